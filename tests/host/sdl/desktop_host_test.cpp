#include "host/sdl/desktop_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/dos.h"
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
        EXPECT_EQ(desktop_->elapsed_us(), s.steady_us);
        t = platform::dos::get_time();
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

}  // namespace
