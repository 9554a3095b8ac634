/*
 * Tests the message boxes and prompts of the mess module on a striped graphics screen in a
 * headless fixture. Each test takes a full-screen snapshot, the free heap and the cross's show
 * count first, then checks that erasing a box or ending a prompt brings all of them back exactly.
 * Timed host scripts (key_at, button_at, close_at, dump_at) feed keys, mouse buttons and window
 * closes while a prompt runs, and dump_at saves the screen mid-prompt to a file that read_dump
 * loads. Tests that start a scripted host call prepare again after start_host.
 */
#include "ui/mess.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/cross.h"
#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/script_events.h"
#include "ui/viewport.h"

namespace {

namespace g = platform::graph;
namespace arena = platform::arena;
namespace dos = platform::dos;
namespace md = platform::mouse_driver;
using host::ScriptEvent;

// Set after mess::init so frame, text and fill each have a different colour, and a pixel's value
// tells which part of a box drew it.
constexpr int kFrame = 0;
constexpr int kText = 8;
constexpr int kFill = 12;

// Row-major copy of the whole VGA screen, indexed as y * kWidth + x like at(), so snapshots and
// dumps compare byte for byte.
std::vector<uint8_t> screen() {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(platform::vga::kWidth) * platform::vga::kHeight);
    for (int y = 0; y < platform::vga::kHeight; ++y) {
        for (int x = 0; x < platform::vga::kWidth; ++x) {
            pixels.push_back(platform::vga::pixel(x, y));
        }
    }
    return pixels;
}

// Runs f with stdout captured and returns what it printed; with the log echoed to the console,
// this is how the tests read the module's log lines, and "" means f logged nothing.
template <class F>
std::string logged(F f) {
    kvtest::StdoutCapture out;
    f();
    return out.take();
}

using kvtest::button_at;
using kvtest::close_at;
using kvtest::dump_at;
using kvtest::key_at;

class MessTest : public kvtest::HeadlessTest {
  protected:
    // The base SetUp runs first so prepare draws on the fixture's headless screen.
    void SetUp() override {
        kvtest::HeadlessTest::SetUp();
        prepare();
    }

    // Graphics mode over a striped picture, the mouse and the cross started, the game's
    // colours; the log goes to the captured console.
    void prepare() {
        echo::init();
        echo::set_echo(echo::echo_screen);  // the log on the console, captured by logged()
        // kDetect lets initgraph choose driver and mode; a failed ASSERT here only leaves prepare,
        // but it still fails the test.
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        // Lines every 3 rows and every 7 columns in colours 1..15 and 1..13 make a patterned
        // background, so a restore that puts back wrong pixels changes the snapshot.
        for (int y = 0; y <= g::getmaxy(); y += 3) {
            g::setcolor(1 + y % 15);
            g::line(0, y, g::getmaxx(), y);
        }
        for (int x = 0; x <= g::getmaxx(); x += 7) {
            g::setcolor(1 + x % 13);
            g::line(x, 0, x, g::getmaxy());
        }
        // The initialisation log lines are captured and dropped so they don't reach the test
        // output.
        logged([] {
            mouse::init_mouse(true);
            mouse::show_mouse();
            cross::init();
            viewport::init();
            mess::init();
        });
        // Must follow mess::init, which resets the three colours to its defaults (15, 15, 0).
        mess::mess_frame_color = kFrame;
        mess::mess_text_color = kText;
        mess::mess_fill_color = kFill;
        (void)arena::mem_avail();
    }

    // Reads a dump as raw bytes; a missing file yields an empty vector, so the size check in the
    // caller fails instead of reading out of range.
    std::vector<uint8_t> read_dump(const std::string& name) const {
        std::ifstream in(dir() + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Queues keys in the keyboard buffer before the prompt reads them; a false return from
    // push_key fails the test.
    static void press(std::initializer_list<uint8_t> keys) {
        for (uint8_t k : keys) {
            ASSERT_TRUE(dos::push_key(k, 0));
        }
    }
};

// No bounds check: callers keep x and y on the screen.
uint8_t at(const std::vector<uint8_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * platform::vga::kWidth + x];
}

// ---- Life cycle ---------------------------------------------------------------------------

TEST_F(MessTest, InitSetsTheColoursAndTheExitRoutineLogsOnce) {
    // A single init logs one line and sets the default colours.
    EXPECT_EQ(logged([] { mess::init(); }), "MESS:  Initializing.\n");
    EXPECT_EQ(mess::mess_frame_color, 15);
    EXPECT_EQ(mess::mess_text_color, 15);
    EXPECT_EQ(mess::mess_fill_color, 0);
    // Clearing the chain leaves only the next init's routine on it, so running the chain twice
    // shows that the routine removes itself.
    platform::exit_chain::clear();
    logged([] { mess::init(); });
    EXPECT_EQ(logged([] { platform::exit_chain::run(); }), "MESS:  Shutting down.\n");
    // It unlinked itself: nothing the second time.
    EXPECT_EQ(logged([] { platform::exit_chain::run(); }), "");
}

// ---- Messages -----------------------------------------------------------------------------

TEST_F(MessTest, AMessageIsDrawnAndItsErasureRestoresTheScreenAndTheHeap) {
    const auto before = screen();
    const uint32_t free_before = arena::mem_avail();
    const int16_t cross_count = cross::show_count();
    void* save = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(logged([&] { mess::disp_mess("Hello", 100, 50, save, size); }), "");
    ASSERT_NE(save, nullptr);
    // With an 8-pixel font "Hello" is 40 wide, so w = 48. The frame sits on both corners (100,50)
    // and (148,62), so the box covers w + 1 by h + 1 pixels.
    const int w = g::textwidth("Hello") + 8, h = 12;
    EXPECT_EQ(size, g::imagesize(100, 50, 100 + w, 50 + h));
    // The heap takes whole 8-byte units: a saved image of 100 bytes uses 104.
    EXPECT_EQ(arena::mem_avail(), free_before - (size + 7) / 8 * 8);

    const auto shown = screen();
    EXPECT_EQ(at(shown, 100, 50), kFrame);
    EXPECT_EQ(at(shown, 100 + w, 50 + h), kFrame);
    // Just inside the frame at both corners is fill.
    EXPECT_EQ(at(shown, 100 + w - 1, 50 + h - 1), kFill);
    EXPECT_EQ(at(shown, 101, 51), kFill);
    int text_pixels = 0;
    // Text starts at x + 5, y + 3 and spans 8 rows and 40 columns for five 8-pixel cells; more
    // than 20 text pixels shows glyphs were drawn without depending on their shapes.
    for (int y = 53; y < 53 + 8; ++y) {
        for (int x = 105; x < 105 + 40; ++x) {
            text_pixels += at(shown, x, y) == kText;
        }
    }
    EXPECT_GT(text_pixels, 20);
    EXPECT_EQ(at(shown, 99, 50), at(before, 99, 50));  // nothing outside the box
    EXPECT_EQ(at(shown, 100 + w + 1, 50 + h + 1), at(before, 100 + w + 1, 50 + h + 1));
    // disp_mess leaves the cross count and the mouse cursor as it found them.
    EXPECT_EQ(cross::show_count(), cross_count);
    EXPECT_TRUE(md::cursor_visible());

    // Erasing frees the saved image, clears save and size, and puts back every pixel and byte of
    // heap; an empty viewport stack means every viewport pushed was popped.
    EXPECT_EQ(logged([&] { mess::erase_mess(save, size, 100, 50); }), "");
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(screen() == before);
    EXPECT_EQ(arena::mem_avail(), free_before);
    EXPECT_EQ(cross::show_count(), cross_count);
    EXPECT_TRUE(md::cursor_visible());
    EXPECT_EQ(viewport::viewport_stack(), nullptr);
}

TEST_F(MessTest, TheCallersViewportAndAShownCrossSurviveAMessage) {
    // Clipping is on and the viewport lies away from the box, so an unclipped box at (100,50)
    // shows the message ignores it.
    g::setviewport(200, 100, 300, 200, true);
    mouse::set_mouse_pos(110, 55);
    cross::show_cross(110, 55);  // right under the box
    const auto before = screen();
    void* save = nullptr;
    uint32_t size = 0;
    mess::disp_mess("Over the cross", 100, 50, save, size);
    ASSERT_NE(save, nullptr);
    // Drawn in screen coordinates and unclipped although the viewport is elsewhere.
    EXPECT_EQ(platform::vga::pixel(100, 50), kFrame);
    EXPECT_EQ(cross::show_count(), 0);
    mess::erase_mess(save, size, 100, 50);
    // The identical screen includes the cross pixels under the box, and the caller's viewport
    // comes back with its clip flag.
    EXPECT_TRUE(screen() == before);
    const g::ViewPort v = g::getviewsettings();
    EXPECT_EQ(v.x1, 200);
    EXPECT_EQ(v.y1, 100);
    EXPECT_EQ(v.x2, 300);
    EXPECT_EQ(v.y2, 200);
    EXPECT_TRUE(v.clip);
}

// Calling disp_mess while save is still set removes the longer box first: the screen matches "Hi"
// drawn alone and the heap is fully returned after one erase.
TEST_F(MessTest, ASecondMessageWithTheSameSaveReplacesTheFirstWithoutTrace) {
    const auto before = screen();
    const uint32_t free_before = arena::mem_avail();
    void* save = nullptr;
    uint32_t size = 0;
    mess::disp_mess("Hi", 10, 10, save, size);
    const auto short_alone = screen();
    mess::erase_mess(save, size, 10, 10);

    mess::disp_mess("A much longer notice", 10, 10, save, size);
    mess::disp_mess("Hi", 10, 10, save, size);
    EXPECT_TRUE(screen() == short_alone);
    mess::erase_mess(save, size, 10, 10);
    EXPECT_TRUE(screen() == before);
    EXPECT_EQ(arena::mem_avail(), free_before);
}

// With a null save erase_mess draws nothing, but size still goes to 0.
TEST_F(MessTest, EraseWithoutASaveOnlyClearsTheVariables) {
    const auto before = screen();
    void* save = nullptr;
    uint32_t size = 77;
    mess::erase_mess(save, size, 10, 10);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(screen() == before);
}

TEST_F(MessTest, BoxesThatLeaveTheScreenAreLoggedAsClippedAndNotDrawn) {
    const int w = g::textwidth("Hello") + 8;  // 48
    const int h = 12;
    const int maxx = g::getmaxx(), maxy = g::getmaxy();
    struct Case {
        int x, y;
        bool drawn;
    };
    // The box spans x..x + w and y..y + h, so x = maxx - w puts the right frame on the last column
    // and one pixel more leaves the screen; negative origins are clipped too.
    const Case cases[] = {
        {maxx - w, 0, true},      {maxx - w + 1, 0, false}, {0, maxy - h, true},
        {0, maxy - h + 1, false}, {-1, 0, false},           {0, -1, false},
    };
    const auto before = screen();
    const uint32_t free_before = arena::mem_avail();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        void* save = nullptr;
        uint32_t size = 0;
        const std::string log = logged([&] {
            mess::disp_mess("Hello", static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), save,
                            size);
        });
        if (c.drawn) {
            EXPECT_NE(save, nullptr);
            EXPECT_EQ(log, "");
            // Drawn boxes are erased at once so every case compares against the same snapshot.
            mess::erase_mess(save, size, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y));
        } else {
            EXPECT_EQ(save, nullptr);
            EXPECT_EQ(log, "MESS.DISP_MESS:  'Hello' was clipped.\n");
        }
        EXPECT_TRUE(screen() == before);
        EXPECT_EQ(arena::mem_avail(), free_before);
    }
}

// Takes every free block of the heap; gives them back when it goes.
class HeapHog {
  public:
    // Takes the largest free block until less than 8 bytes remain in one piece, so any later
    // allocation of a box fails.
    HeapHog() {
        while (arena::max_avail() >= 8) {
            const uint32_t n = arena::max_avail();
            blocks_.push_back({arena::get(n), n});
        }
    }
    // Each block goes back with the size it was taken with, as arena::free needs.
    ~HeapHog() {
        for (auto& [p, n] : blocks_) {
            arena::free(p, n);
        }
    }

  private:
    std::vector<std::pair<void*, uint32_t>> blocks_;
};

TEST_F(MessTest, AMessageWithoutMemoryIsLoggedAndNotDrawn) {
    const auto before = screen();
    void* save = nullptr;
    uint32_t size = 0;
    std::string log;
    {
        // The hog sits in its own scope so the heap is returned before the checks.
        HeapHog hog;
        log = logged([&] { mess::disp_mess("Hello", 10, 10, save, size); });
    }
    // A failed allocation leaves save null and size 0.
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(log, "MESS.DISP_MESS:  Could not allocate a mess rec.\n");
    EXPECT_TRUE(screen() == before);
}

// ---- Prompts ------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    // Longest answer the prompt accepts; 0 makes it a notice with no answer.
    int max;
    std::string answer;
    // Queued before the prompt opens; the last key must end it.
    std::vector<uint8_t> keys;
    std::string expected;
};

TEST_F(MessTest, PromptsEditTheAnswerAndRestoreTheScreen) {
    // The cases cover Enter, a key on a full answer, Backspace at and before the start of the
    // answer, Escape stored as character 27, and a notice that ends on any key.
    const TextCase cases[] = {
        {"enter keeps the default", 1, "Y", {13}, "Y"},
        {"a key on a full answer only ends", 1, "Y", {'N'}, "Y"},
        {"backspace then a new answer", 1, "Y", {8, 'N', 13}, "N"},
        {"typing up to the maximum", 3, "5", {'1', '2', '9'}, "512"},
        {"backspace on an empty answer", 2, "", {8, 8, 'a', 13}, "a"},
        {"escape is a character", 3, "", {27, 13}, "\x1b"},
        {"backspace past the start", 4, "ab", {8, 8, 8, 'c', 13}, "c"},
        {"a notice ends on any key", 0, "", {'x'}, ""},
    };
    const auto before = screen();
    const uint32_t free_before = arena::mem_avail();
    const int16_t cross_count = cross::show_count();
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t k : c.keys) {
            ASSERT_TRUE(dos::push_key(k, 0));
        }
        std::string answer = c.answer;
        const std::string log = logged(
            [&] { mess::get_text("Answer: ", 20, 30, static_cast<uint8_t>(c.max), answer); });
        EXPECT_EQ(log, "");
        EXPECT_EQ(answer, c.expected);
        // Every queued key was read, including the one that ended the prompt.
        EXPECT_FALSE(dos::key_pressed());  // every key was read, the last one too
        EXPECT_TRUE(screen() == before);
        EXPECT_EQ(arena::mem_avail(), free_before);
        EXPECT_EQ(cross::show_count(), cross_count);
        EXPECT_TRUE(md::cursor_visible());
        EXPECT_EQ(viewport::viewport_stack(), nullptr);
    }
}

// The prompt draws in its own colour and viewport and must put back the caller's.
TEST_F(MessTest, ThePromptRestoresTheDrawingColourAndTheViewport) {
    g::setcolor(5);
    g::setviewport(10, 10, 100, 100, true);
    press({13});
    std::string answer = "x";
    mess::get_text("Q? ", 200, 200, 4, answer);
    EXPECT_EQ(g::getcolor(), 5);
    const g::ViewPort v = g::getviewsettings();
    EXPECT_EQ(v.x1, 10);
    EXPECT_EQ(v.x2, 100);
    EXPECT_TRUE(v.clip);
}

TEST_F(MessTest, APromptOverTheShownCrossLeavesTheScreenAsItWas) {
    // Timed events in microseconds: 'a' and 'b' (scan codes 30 and 48) are typed, then Enter ends
    // the prompt.
    start_host({key_at(50'000, 'a', 30), key_at(400'000, 'b', 48), key_at(700'000, 13)});
    prepare();
    cross::set_color(8);
    mouse::set_mouse_pos(40, 36);
    // The cross lies inside the box; the unchanged screen shows it is back where it was after the
    // prompt.
    cross::show_cross(40, 36);  // inside the prompt's box
    const auto before = screen();
    std::string answer;
    mess::get_text("Go: ", 20, 30, 4, answer);
    EXPECT_EQ(answer, "ab");
    EXPECT_EQ(cross::show_count(), 0);
    EXPECT_TRUE(screen() == before);
}

TEST_F(MessTest, AnExtendedKeyChangesNothingAndKeysTypedAheadAreLost) {
    start_host({key_at(100'000, 13)});
    prepare();
    // These keys are queued before get_text starts; none reaches the answer, and the prompt still
    // waits for the scripted Enter.
    ASSERT_TRUE(dos::push_key(0, 72));  // up arrow
    ASSERT_TRUE(dos::push_key('x', 45));
    ASSERT_TRUE(dos::push_key('y', 21));
    std::string answer = "5";
    mess::get_text("Number: ", 20, 30, 3, answer);
    EXPECT_EQ(answer, "5");
    EXPECT_GE(host().elapsed_us(), 100'000);  // it waited for the Enter
}

// Extended keys as the keyboard gives them: 0, then the scan code.
struct ExtendedKey {
    const char* name;
    // Second byte of an extended key, pushed with 0 as its character.
    uint8_t scan;
};
// Scan codes of paging, arrow and function keys.
constexpr ExtendedKey kExtendedKeys[] = {
    {"PgDn", 81},  {"PgUp", 73}, {"Up", 72}, {"Down", 80}, {"Left", 75},
    {"Right", 77}, {"F1", 59},   {"F2", 60}, {"F8", 66},   {"F10", 68},
};

TEST_F(MessTest, AnExtendedKeyThatEndsAPromptIsReadWhole) {
    // A notice ends on any key, a full answer on any key but Backspace: the key's scan code
    // goes with it and is never read afterwards as a key of its own (81 would read as Q).
    struct Prompt {
        const char* name;
        int max;
        const char* answer;
    };
    const Prompt prompts[] = {{"notice", 0, ""}, {"full answer", 1, "Y"}};
    const auto before = screen();
    const uint32_t free_before = arena::mem_avail();
    for (const Prompt& p : prompts) {
        for (const ExtendedKey& k : kExtendedKeys) {
            SCOPED_TRACE(std::string(p.name) + " " + k.name);
            // One extended key ends each prompt; the unchanged answer, empty buffer, screen and
            // heap show it was taken as one key.
            ASSERT_TRUE(dos::push_key(0, k.scan));
            std::string answer = p.answer;
            mess::get_text("Click a mouse button to start!", 20, 30, static_cast<uint8_t>(p.max),
                           answer);
            EXPECT_EQ(answer, p.answer);
            EXPECT_FALSE(dos::key_pressed());
            EXPECT_TRUE(screen() == before);
            EXPECT_EQ(arena::mem_avail(), free_before);
        }
    }
}

TEST_F(MessTest, ClosingTheWindowEndsAPromptWithTheAnswerAsGiven) {
    struct CloseCase {
        const char* name;
        int max;
        const char* answer;
        std::vector<ScriptEvent> events;
    };
    // Each case ends by a close at 300 ms with no Enter, so the answer, even after a typed 'a' or
    // a Backspace, stays as it was given.
    const CloseCase cases[] = {
        {"while typing", 8, "", {key_at(50'000, 'a', 30), close_at(300'000)}},
        {"after a backspace", 1, "Y", {key_at(50'000, 8, 14), close_at(300'000)}},
        {"a notice", 0, "", {close_at(300'000)}},
        // The button is never let go: the close lets go of it.
        {"with a button held", 4, "ab", {button_at(100'000, true), close_at(300'000)}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        start_host(c.events);
        prepare();
        // An empty close handler, so the close is only recorded and read back through
        // close_requested.
        platform::set_close_handler([] {});
        const auto before = screen();
        const uint32_t free_before = arena::mem_avail();
        const int16_t cross_count = cross::show_count();
        std::string answer = c.answer;
        mess::get_text("Answer: ", 20, 30, static_cast<uint8_t>(c.max), answer);
        EXPECT_TRUE(platform::close_requested());
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(screen() == before);
        EXPECT_EQ(arena::mem_avail(), free_before);
        EXPECT_EQ(cross::show_count(), cross_count);
        EXPECT_EQ(viewport::viewport_stack(), nullptr);
        // Returning before 400 ms shows the prompt ended soon after the close at 300 ms.
        EXPECT_LT(host().elapsed_us(), 400'000);  // ended by the close
    }
}

TEST_F(MessTest, TypedKeysAppearInTheBoxWhileThePromptIsOpen) {
    // The dump at 100 ms falls after the 'A' at 50 ms and before the Enter at 150 ms.
    start_host({key_at(50'000, 'A', 30), dump_at(100'000, "typed.dmp"), key_at(150'000, 13)});
    prepare();
    const auto before = screen();
    std::string answer;
    mess::get_text("N: ", 20, 30, 3, answer);
    EXPECT_EQ(answer, "A");
    const auto during = read_dump("typed.dmp");
    ASSERT_EQ(during.size(), before.size());
    // The A's cell: after "N: " (3 characters) at x + 5.
    const int left = 20 + 5 + 24;
    int text_pixels = 0;
    // Rows y + 3 .. y + 10 of a prompt at y = 30.
    for (int y = 33; y < 41; ++y) {
        for (int x = left; x < left + 8; ++x) {
            text_pixels += at(during, x, y) == kText;
        }
    }
    EXPECT_GT(text_pixels, 8);
    EXPECT_TRUE(screen() == before);
}

TEST_F(MessTest, AMouseClickEndsThePromptAfterTheButtonIsReleased) {
    // The press at 200 ms removes the box; the dump at 300 ms shows the bare screen while the
    // button is still held.
    start_host({key_at(10'000, 'a', 30), button_at(200'000, true), dump_at(300'000, "held.dmp"),
                button_at(400'000, false)});
    prepare();
    const auto before = screen();
    const uint32_t free_before = arena::mem_avail();
    std::string answer;
    mess::get_text("Name: ", 20, 30, 8, answer);
    EXPECT_EQ(answer, "a");
    EXPECT_GE(host().elapsed_us(), 400'000);       // returned only after the release
    EXPECT_TRUE(read_dump("held.dmp") == before);  // the box went at the press
    EXPECT_TRUE(screen() == before);
    EXPECT_EQ(arena::mem_avail(), free_before);
    EXPECT_TRUE(mouse::buttons_up());
}

// Colours of the rows y + 3 .. y + h - 2 of columns [x1, x2) in a dump.
std::vector<uint8_t> cell(const std::vector<uint8_t>& pixels, int x1, int x2, int y) {
    std::vector<uint8_t> out;
    // Rows y + 3 through y + 10, 12 being the box height: 8 rows, so 8 columns give the 64 values
    // the blink tests compare.
    for (int row = y + 3; row <= y + 12 - 2; ++row) {
        for (int x = x1; x < x2; ++x) {
            out.push_back(at(pixels, x, row));
        }
    }
    return out;
}

TEST_F(MessTest, TheTextCursorBlinksEveryQuarterSecond) {
    // Dumps every 250 ms starting at 100 ms catch the cursor cell in alternate states before the
    // Enter at 950 ms.
    start_host({dump_at(100'000, "t1.dmp"), dump_at(350'000, "t2.dmp"), dump_at(600'000, "t3.dmp"),
                dump_at(850'000, "t4.dmp"), key_at(950'000, 13)});
    prepare();
    std::string answer = "ab";
    mess::get_text("P: ", 20, 30, 5, answer);
    EXPECT_EQ(answer, "ab");
    // The block after "P: ab" (5 characters).
    const int left = 20 + 5 + 40;
    // Off, the cell is all fill; on, it is a solid block of text colour.
    const std::vector<uint8_t> filled(8 * 8, kFill), solid(8 * 8, kText);
    EXPECT_EQ(cell(read_dump("t1.dmp"), left, left + 8, 30), filled);
    EXPECT_EQ(cell(read_dump("t2.dmp"), left, left + 8, 30), solid);
    EXPECT_EQ(cell(read_dump("t3.dmp"), left, left + 8, 30), filled);
    EXPECT_EQ(cell(read_dump("t4.dmp"), left, left + 8, 30), solid);
}

TEST_F(MessTest, ANoticeBlinksItsLastCharacterInvertedAndEndsOnAClick) {
    start_host({dump_at(100'000, "off.dmp"), dump_at(350'000, "on.dmp"), button_at(450'000, true),
                button_at(500'000, false)});
    prepare();
    std::string answer;
    mess::get_text("Click!", 20, 30, 0, answer);
    EXPECT_EQ(answer, "");
    EXPECT_GE(host().elapsed_us(), 500'000);
    // "Click!" has six characters, so its last one starts at 20 + 5 + 5 * 8.
    const int left = 20 + 5 + 40;  // the "!"
    const auto off = cell(read_dump("off.dmp"), left, left + 8, 30);
    const auto on = cell(read_dump("on.dmp"), left, left + 8, 30);
    ASSERT_EQ(off.size(), on.size());
    int glyph = 0;
    for (size_t i = 0; i < off.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(off[i] == kText || off[i] == kFill);
        // On, every pixel of the cell swaps text and fill colour.
        EXPECT_EQ(on[i], off[i] == kText ? kFill : kText);
        glyph += off[i] == kText;
    }
    // More than 3 text pixels shows the cell holds a glyph, not just fill.
    EXPECT_GT(glyph, 3);
}

TEST_F(MessTest, PromptFailuresLeaveTheAnswerAndTheScreen) {
    const auto before = screen();
    std::string answer = "42";
    EXPECT_EQ(logged([&] {
                  // At maxx - 20 the box cannot fit; the log names the prompt together with the
                  // answer.
                  mess::get_text("Minutes: ", static_cast<int16_t>(g::getmaxx() - 20), 10, 4,
                                 answer);
              }),
              "MESS.GET_TEXT:  'Minutes: 42' was clipped.\n");
    EXPECT_EQ(answer, "42");
    std::string log;
    {
        HeapHog hog;
        // With no heap the prompt logs and leaves the answer unchanged.
        log = logged([&] { mess::get_text("Minutes: ", 10, 10, 4, answer); });
    }
    EXPECT_EQ(answer, "42");
    EXPECT_EQ(log, "MESS.GET_TEXT:  Could not allocate a prompt mess rec.\n");
    EXPECT_TRUE(screen() == before);
}

TEST_F(MessTest, ThePromptBoxWidthCountsTheRoomLeftForTheAnswer) {
    // "Q" + "ab" + 3 free cells + 8 = 56: fits exactly at the right edge, one pixel more not.
    const int x = g::getmaxx() - 56;
    // The Enter ends the first prompt, which fits; the second is clipped before reading any key.
    press({13});
    std::string answer = "ab";
    EXPECT_EQ(logged([&] { mess::get_text("Q", static_cast<int16_t>(x), 10, 5, answer); }), "");
    EXPECT_FALSE(dos::key_pressed());  // the Enter ended that prompt
    // One pixel further right the same prompt is clipped and logs its text with the answer.
    EXPECT_EQ(logged([&] { mess::get_text("Q", static_cast<int16_t>(x + 1), 10, 5, answer); }),
              "MESS.GET_TEXT:  'Qab' was clipped.\n");
}

}  // namespace
