#include "host/sdl/desktop_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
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

}  // namespace
