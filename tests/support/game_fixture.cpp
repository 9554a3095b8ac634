/*
 * Starts the whole game for tests the way the program does, and checks drawn text against the
 * game's own drawing of it. SetUp builds on HeadlessTest's fresh machine, points the command line
 * at the real executable so the start-up finds its data trailer, runs the module start-up and
 * INIT_KV with a key already waiting, and parks the pointer. shows_text draws the text itself to
 * learn the wanted pixels, then compares only the text's area.
 */
#include "support/game_fixture.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "game/kv.h"
#include "input/mouse.h"
#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "runtime/echo.h"
#include "support/executable.h"
#include "ui/mess.h"

namespace kvtest {

namespace g = platform::graph;
using host::ScriptEvent;

// The wanted pixels come from drawing the message in copy mode, taking a snapshot and erasing it
// from the saved background; the write mode is restored afterwards, so the caller's screen state
// is left as it was.
testing::AssertionResult shows_text(const Screen& seen, const std::string& text, int x, int y) {
    // A screen of a different size than the current snapshot means nothing was captured.
    if (seen.size() != snapshot().size()) {
        return testing::AssertionFailure() << "no screen";
    }
    const int old_mode = g::getwritemode();
    g::setwritemode(g::kCopyPut);
    void* save = nullptr;
    uint32_t size = 0;
    mess::disp_mess(text, static_cast<int16_t>(x), static_cast<int16_t>(y), save, size);
    const Screen want = snapshot();
    mess::erase_mess(save, size, static_cast<int16_t>(x), static_cast<int16_t>(y));
    g::setwritemode(old_mode);
    const int w = g::textwidth(text.substr(0, text.size() - 2));
    const int h = g::textheight(text);
    // The compared area starts 5 pixels right of and 3 below the box corner and spans the text's
    // width and height.
    for (int py = y + 3; py < y + 3 + h; ++py) {
        for (int px = x + 5; px < x + 5 + w; ++px) {
            // Pixels are stored row after row, 640 to a row.
            const size_t i = static_cast<size_t>(py) * 640 + px;
            if (seen[i] != want[i]) {
                return testing::AssertionFailure()
                       << "'" << text << "' differs at (" << px << ", " << py << ")";
            }
        }
    }
    return testing::AssertionSuccess();
}

void GameTest::SetUp() {
    HeadlessTest::SetUp();
    // The start-up reads the default pictures from the program's own data trailer.
    platform::dos::set_command_line(kvtest::executable(), {});
    kv::init_modules();
    // The key is queued before INIT_KV so the opening screen finds it waiting and ends at once;
    // the assertion stops set-up if it cannot be queued.
    ASSERT_TRUE(platform::dos::push_key(' ', 57));  // ends the opening screen at once
    kv::init_kv();
    platform::mouse_driver::host_move(kRestX, kRestY);
    mouse::read_mouse();
    // top_ is the roster's current player right after start-up.
    top_ = player::roster;
}

void GameTest::TearDown() {
    // Switched before the base TearDown deletes the scratch directory the log file lives in.
    echo::set_echo(echo::echo_memory);  // closes the log file if it is open
    HeadlessTest::TearDown();
}

void GameTest::script(std::vector<ScriptEvent> events) {
    // A move to the rest point at time zero goes first, so the restarted host starts with the
    // pointer where set-up left it.
    events.insert(events.begin(), move_at(0, kRestX, kRestY));
    start_host(std::move(events));
}

Screen GameTest::read_dump(const std::string& name) const {
    // A missing file gives an empty Screen.
    std::ifstream in(dir() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kvtest
