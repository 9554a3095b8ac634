#include "host/sdl/desktop_host.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/kv_help.h"
#include "host/text_picture.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_screen.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "support/headless_fixture.h"

namespace {

int g_closes = 0;
void count_close() {
    ++g_closes;
}

// The desktop host on SDL's dummy video driver.
class DesktopHostTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        platform::vga::reset();
        platform::mouse_driver::install(true);
        g_closes = 0;
        platform::set_close_handler(count_close);
        desktop_ = std::make_unique<host::DesktopHost>(std::vector<host::ScriptEvent>{},
                                                       host::DesktopSettings{1, false});
        host::install(desktop_.get());
    }
    void TearDown() override {
        host::install(nullptr);
        desktop_.reset();
        platform::mouse_driver::install(false);
        HeadlessTest::TearDown();
    }
    std::unique_ptr<host::DesktopHost> desktop_;
};

TEST_F(DesktopHostTest, TheWindowExistsWhileTheGraphicsModeIsOn) {
    platform::dos::get_time();
    EXPECT_FALSE(desktop_->window_open());
    platform::dos::set_text_mode(false);
    EXPECT_FALSE(desktop_->window_open());  // it opens at the next pump
    platform::dos::get_time();
    EXPECT_TRUE(desktop_->window_open());
    platform::dos::key_pressed();
    EXPECT_TRUE(desktop_->window_open());
    platform::dos::set_text_mode(true);
    platform::dos::get_time();
    EXPECT_FALSE(desktop_->window_open());
    platform::dos::set_text_mode(false);
    platform::dos::get_time();
    EXPECT_TRUE(desktop_->window_open());
    EXPECT_EQ(g_closes, 0);
}

TEST_F(DesktopHostTest, ClosingTheWindowAsksTheProgramToClose) {
    platform::dos::set_text_mode(false);
    platform::dos::get_time();
    ASSERT_TRUE(desktop_->window_open());
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    // Input is read at least every few milliseconds of polling.
    for (int i = 0; i < 2000 && g_closes == 0; ++i) {
        platform::dos::get_time();
    }
    EXPECT_EQ(g_closes, 1);
    EXPECT_TRUE(platform::close_requested());
}

TEST_F(DesktopHostTest, KeysTypedInTheWindowReachTheProgram) {
    platform::dos::set_text_mode(false);
    platform::dos::get_time();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F3;
    SDL_PushEvent(&e);
    bool waiting = false;
    for (int i = 0; i < 2000 && !waiting; ++i) {
        waiting = platform::dos::key_pressed();
    }
    ASSERT_TRUE(waiting);
    EXPECT_EQ(platform::dos::read_key(), 0);
    EXPECT_EQ(platform::dos::read_key(), 61);
}

// The game's wait for a click: poll until a button is down, then until all are up. A click
// whose press and release reach the window together must end both loops.
TEST_F(DesktopHostTest, AClickArrivingAllAtOnceEndsAWaitForAClick) {
    platform::dos::set_text_mode(false);
    platform::dos::get_time();
    ASSERT_TRUE(desktop_->window_open());
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    auto left_down = [] {
        platform::Registers r;
        r.ax = 5;
        r.bx = platform::mouse_driver::kLeft;
        platform::mouse_driver::int33(r);
        return (r.ax & 1) != 0;
    };
    // Each loop gives up after two seconds (a fault, not a measure of speed).
    const int64_t give_up = desktop_->elapsed_us() + 2'000'000;
    bool seen = false;
    while (!(seen = left_down()) && desktop_->elapsed_us() < give_up) {
    }
    EXPECT_TRUE(seen) << "the press was never seen";
    bool released = false;
    while (!(released = !left_down()) && desktop_->elapsed_us() < give_up + 2'000'000) {
    }
    EXPECT_TRUE(released) << "the release was never seen";
}

TEST_F(DesktopHostTest, WithoutADisplayTheProgramIsToldToCloseWithAMessage) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    platform::dos::set_text_mode(false);
    testing::internal::CaptureStderr();
    platform::dos::get_time();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("kestrovar: no game window (cannot start SDL video: ", 0), 0u) << err;
    EXPECT_FALSE(desktop_->window_open());
    EXPECT_EQ(g_closes, 1);
    platform::dos::get_time();  // no second attempt, no second message
    EXPECT_EQ(g_closes, 1);
}

// The wall clock is read once; from then on the time the program reads runs with the steady
// clock, whatever the wall clock does, and rolls into the next day at midnight.
TEST_F(DesktopHostTest, LocalTimeRunsOnTheSteadyClockFromTheWallClockAtStart) {
    static int64_t steady = 0;
    static host::LocalTime wall;
    steady = 5'000'000'000;  // the steady clock's own starting point means nothing
    wall = host::LocalTime{1999, 12, 31, 23, 59, 58, 250'000, 5};  // a Friday
    host::DesktopClocks clocks;
    clocks.wall = [] { return wall; };
    clocks.steady_us = [] { return steady; };
    host::install(nullptr);
    desktop_ = std::make_unique<host::DesktopHost>(std::vector<host::ScriptEvent>{},
                                                   host::DesktopSettings{1, false}, clocks);
    host::install(desktop_.get());

    // The system clock is stepped an hour on (and later back): nothing the program sees moves.
    wall.hour = 0;
    wall.day = 1;
    EXPECT_EQ(desktop_->elapsed_us(), 0);
    platform::dos::Time t = platform::dos::get_time();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
    EXPECT_EQ(t.hundredths, 25);

    struct Step {
        int64_t steady_us;  // since the host started
        int hour, minute, second, hundredths;
        int year, month, day, day_of_week;
    };
    const Step steps[] = {
        {1'749'999, 23, 59, 59, 99, 1999, 12, 31, 5},
        {1'750'000, 0, 0, 0, 0, 2000, 1, 1, 6},
        {3'600'000'000 + 1'750'000, 1, 0, 0, 0, 2000, 1, 1, 6},
        {86'400'000'000LL * 60 + 1'750'000, 0, 0, 0, 0, 2000, 3, 1, 3},  // past 29 February
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.steady_us);
        steady = 5'000'000'000 + s.steady_us;
        wall.hour = static_cast<int>(s.steady_us % 24);  // the wall clock wanders on its own
        t = platform::dos::get_time();
        // Program time is that of the latest platform call.
        EXPECT_EQ(desktop_->elapsed_us(), s.steady_us);
        EXPECT_EQ(t.hour, s.hour);
        EXPECT_EQ(t.minute, s.minute);
        EXPECT_EQ(t.second, s.second);
        EXPECT_EQ(t.hundredths, s.hundredths);
        platform::dos::Date d = platform::dos::get_date();
        EXPECT_EQ(d.year, s.year);
        EXPECT_EQ(d.month, s.month);
        EXPECT_EQ(d.day, s.day);
        EXPECT_EQ(d.day_of_week, s.day_of_week);
    }
}

// ---- The text mode in the window -----------------------------------------------------------

namespace dos = platform::dos;
namespace tp = host::text_picture;

SDL_Window* the_window() {
    for (Uint32 id = 1; id < 1000; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) {
            return w;
        }
    }
    return nullptr;
}

// Whether the window (at scale 1, presenting through its surface) shows the text screen's
// rows above the cursor's, pixel for pixel, and those rows are not all blank.
bool window_shows(const dos::TextScreen& screen) {
    SDL_Window* window = the_window();
    SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!s || s->w != tp::kFrameWidth || s->h != tp::kFrameHeight) {
        return false;
    }
    std::vector<uint32_t> shown(static_cast<size_t>(s->w) * s->h);
    SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB888,
                      shown.data(), s->w * 4);
    std::vector<uint32_t> want(shown.size());
    tp::draw(screen, false, want.data());
    const size_t first = static_cast<size_t>(tp::kTop) * tp::kFrameWidth;
    const size_t end =
        first + static_cast<size_t>(screen.cursor_row()) * tp::kCellHeight * tp::kFrameWidth;
    bool grey = false;
    for (size_t i = first; i < end; ++i) {
        if ((shown[i] & 0xFFFFFF) != want[i]) {
            return false;
        }
        grey |= want[i] == tp::colour(7);
    }
    return grey;
}

void push_key_down(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

std::string screen_text(const dos::TextScreen& screen) {
    std::string out;
    for (int r = 0; r < dos::TextScreen::kRows; ++r) {
        out += screen.row_text(r) + "\n";
    }
    return out;
}

// The desktop host with a player at the window: whenever the window shows a new page that
// ends in the prompt for a key, the page is noted and a key pressed in the window.
class PlayerAtWindow : public host::DesktopHost {
  public:
    using DesktopHost::DesktopHost;
    void pump(host::Poll what) override {
        DesktopHost::pump(what);
        if (elapsed_us() > kGiveUpUs && !gave_up) {
            // The window never showed the page: closed, so that the test fails, not hangs.
            gave_up = true;
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
        const dos::TextScreen& screen = dos::text_screen();
        if (!window_shows_text() || elapsed_us() < next_look_us_ || screen.cursor_row() == 0 ||
            screen.row_text(screen.cursor_row() - 1) != "Press any key to continue...") {
            return;
        }
        next_look_us_ = elapsed_us() + 10'000;
        std::string page = screen_text(screen);
        if ((!pages.empty() && pages.back() == page) || !window_shows(screen)) {
            return;
        }
        pages.push_back(page);
        push_key_down(SDLK_RETURN);
    }
    std::vector<std::string> pages;
    bool gave_up = false;
    static constexpr int64_t kGiveUpUs = 10'000'000;

  private:
    int64_t next_look_us_ = 0;
};

class TextWindowTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);  // pixels read back from the surface
        platform::vga::reset();
        platform::mouse_driver::install(true);
        dos::set_text_mode(true);
        dos::clear_screen();
    }
    void TearDown() override {
        host::install(nullptr);
        host_.reset();
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
        platform::mouse_driver::install(false);
        HeadlessTest::TearDown();
    }
    template <class H = host::DesktopHost>
    H& start(bool text_window, host::DesktopClocks clocks = host::DesktopClocks::system()) {
        host::install(nullptr);
        host_.reset();
        auto h = std::make_unique<H>(std::vector<host::ScriptEvent>{},
                                     host::DesktopSettings{1, false, text_window}, clocks);
        H& ref = *h;
        host_ = std::move(h);
        host::install(host_.get());
        return ref;
    }
    std::unique_ptr<host::DesktopHost> host_;
};

TEST(TextWindowDecisionTest, TheTextModeGoesToTheWindowOnlyWithoutATerminal) {
    EXPECT_TRUE(host::text_window_wanted(false));
    EXPECT_FALSE(host::text_window_wanted(true));
}

// The help pages, each waiting for a key: every page shows in the window, a key pressed there
// turns it, and the last key ends the program at once.
TEST_F(TextWindowTest, TheHelpPagesShowInTheWindowAndItsKeysTurnThem) {
    auto& player = start<PlayerAtWindow>(true);
    dos::set_command_line("kestrovar", {"?"});
    kvtest::StdoutCapture out;
    const int code = kvtest::end_code([] { kv_help::init(); });
    const std::string text = out.take();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(player.gave_up);
    ASSERT_EQ(player.pages.size(), 4u);
    EXPECT_NE(player.pages[0].find("Kestrovar hardware requirements:"), std::string::npos);
    EXPECT_NE(player.pages[1].find("Mouse button switches:"), std::string::npos);
    EXPECT_NE(player.pages[2].find("/DATA=directory_path"), std::string::npos);
    EXPECT_NE(player.pages[3].find("Additional HELP:"), std::string::npos);
    EXPECT_FALSE(player.window_open());
    // Standard output has the text as before.
    EXPECT_NE(text.find("Kestrovar hardware requirements:"), std::string::npos);
}

// With a terminal the text mode stays there: no window, and input that has ended counts as a
// key, as it always did.
TEST_F(TextWindowTest, WithATerminalTheTextModeOpensNoWindow) {
    auto& h = start(false);
    dos::write_line("Kestrovar Version 1.3D");
    dos::write_line("Press any key to continue...");
    for (int i = 0; i < 50; ++i) {
        dos::key_pressed();
        dos::get_time();
    }
    EXPECT_FALSE(h.window_open());
    EXPECT_EQ(h.keyboard_exhausted(), !isatty(STDIN_FILENO));
    h.shutdown();
}

TEST_F(TextWindowTest, TheWindowOpensForTextOnlyAndThenKeysAreWaitedFor) {
    auto& h = start(true);
    for (int i = 0; i < 20; ++i) {
        dos::get_time();
    }
    EXPECT_FALSE(h.window_open()) << "nothing written yet";
    dos::write("Your final Kestrovar score was ");
    dos::get_time();
    ASSERT_TRUE(h.window_shows_text());
    EXPECT_FALSE(h.keyboard_exhausted());
    EXPECT_FALSE(dos::key_pressed());
    // The graphics mode takes the same window over, and the text mode comes back to it.
    dos::set_text_mode(false);
    dos::get_time();
    EXPECT_TRUE(h.window_open());
    EXPECT_FALSE(h.window_shows_text());
    dos::set_text_mode(true);
    dos::get_time();
    EXPECT_TRUE(h.window_shows_text());
    h.shutdown();
}

// At the end, text typed since the program last looked at the keyboard stays in the window
// until a key, a button or a close, or kTextHoldUs (on a clock that runs 100 ms a reading).
TEST_F(TextWindowTest, TheLastTextStaysUntilAKeyOrAWhile) {
    struct Case {
        const char* name;
        bool key_poll_after_text;  // the program looked at the keyboard after writing
        Uint32 event;              // pressed in the window before the end; 0: none
        bool held;                 // stayed the whole while
    };
    const Case cases[] = {
        {"nobody there", false, 0, true},
        {"a key", false, SDL_KEYDOWN, false},
        {"a button", false, SDL_MOUSEBUTTONDOWN, false},
        {"the window closed", false, SDL_QUIT, false},
        {"a motion of the pointer is no answer", false, SDL_MOUSEMOTION, true},
        {"read by the program already", true, 0, false},
    };
    static int64_t steady = 0;
    host::DesktopClocks clocks = host::DesktopClocks::system();
    clocks.steady_us = [] { return steady += 100'000; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dos::clear_screen();
        auto& h = start(true, clocks);
        dos::write_line("Your final Kestrovar score was 1500 points.");
        dos::get_time();
        ASSERT_TRUE(h.window_shows_text());
        if (c.key_poll_after_text) {
            dos::key_pressed();
        }
        dos::get_time();
        if (c.event) {
            SDL_Event e{};
            e.type = c.event;
            if (c.event == SDL_KEYDOWN) {
                e.key.keysym.sym = SDLK_SPACE;
            } else {
                e.button.button = SDL_BUTTON_LEFT;
            }
            SDL_PushEvent(&e);
        }
        // (Measured on the steady clock: program time stays at the program's last call.)
        const int64_t start_us = steady;
        h.shutdown();
        const int64_t held = steady - start_us;
        EXPECT_FALSE(h.window_open());
        EXPECT_EQ(held >= host::DesktopHost::kTextHoldUs, c.held) << held;
    }
}

}  // namespace
