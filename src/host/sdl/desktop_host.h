// The desktop host: real local time, the terminal's keys in text mode, an optional script
// played in real time, and while the graphics are on, the game window with the PC speaker's
// sound.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/autoplay.h"
#include "host/calendar.h"
#include "host/script.h"
#include "host/sdl/game_window.h"
#include "host/sdl/pacer.h"
#include "host/sdl/square_wave.h"
#include "host/terminal.h"
#include "platform/host.h"

namespace host {

// The window's command-line settings.
struct DesktopSettings {
    int scale = 0;  // window scale factor; 0 fits the desktop
    bool fullscreen = false;
    // The console's text mode shows in the window too (and its keys come from there), from
    // the first text written on it; see text_window_wanted.
    bool text_window = false;
    // The bot plays as an attract demo (--autoplay): the player's own mouse or keys make it
    // stand aside.
    std::optional<Autoplay::Settings> autoplay;
    // Program time steps as the headless host's virtual clock does, by a fixed amount at every
    // platform call, and the host waits whenever it runs ahead of the real clock: the program
    // then sees exactly what the headless host would show it, so a recording made this way
    // replays exactly. (On a machine too slow to keep up, the game slows down instead.)
    bool lockstep = false;
};

// Whether the text mode belongs in the window: when standard output is not a terminal (the
// game started from a desktop menu), nobody would see it otherwise.
bool text_window_wanted(bool stdout_is_terminal);

// The clocks the desktop host runs on: the wall clock is read once, at start, and from then
// on local time runs with the steady clock, so that a step of the system clock (a change to
// or from summer time, a correction from the network) never makes a wait last an hour.
struct DesktopClocks {
    std::function<LocalTime()> wall;     // local date and time now
    std::function<int64_t()> steady_us;  // microseconds, never going back
    static DesktopClocks system();       // the machine's own
};

class DesktopHost : public Host {
  public:
    using Settings = DesktopSettings;

    explicit DesktopHost(std::vector<ScriptEvent> events, Settings settings = {},
                         DesktopClocks clocks = DesktopClocks::system());
    ~DesktopHost() override;

    LocalTime local_time() override;
    // Program time: the time of the latest platform call, held until the next one, so that
    // what the program sees at a call, input included, is a function of that one time.
    int64_t elapsed_us() override { return program_us_; }
    void pump(Poll what) override;
    void tone(uint32_t hz) override;
    void shutdown() override;
    bool keyboard_exhausted() override;

    bool window_open() const { return window_.is_open(); }
    bool window_shows_text() const { return window_.is_open() && window_.showing_text(); }

    // How long the window stays at the end, showing the text written since the program last
    // looked at the keyboard, unless a key or a button is pressed first.
    static constexpr int64_t kTextHoldUs = 5'000'000;

  private:
    // The time of the next change the program's waiting loop could see (the clock's next
    // hundredth, the retrace bit's next turn), or -1 when unknown.
    int64_t next_change_us(int64_t now_us);
    // Opens or closes the window to follow the graphics mode; false when it cannot open.
    void follow_graphics_mode();
    // Whether the text mode shows in the window now.
    bool text_in_window() const;
    // Brings the window's picture up to date when a frame is due; true when one is due later.
    bool present_if_due(int64_t now_us);
    // At the end: keeps the text on screen until a key or a button, a close or kTextHoldUs.
    void hold_text();

    // Microseconds of the steady clock since the host started.
    int64_t real_us();

    // Input is read at most this often; the program polls far more often than that.
    static constexpr int64_t kInputIntervalUs = 1000;
    // In lockstep, how far program time may run ahead of the real clock before the host
    // waits for it.
    static constexpr int64_t kLockstepAheadUs = 2000;

    Settings settings_;
    ScriptPlayer player_;
    std::unique_ptr<Autoplay> bot_;
    Terminal terminal_;
    GameWindow window_;
    SquareWave speaker_;
    Pacer pacer_;
    DesktopClocks clocks_;
    int64_t start_steady_us_ = 0;
    Calendar calendar_;  // the wall clock read once at start, run on by the steady clock
    bool window_failed_ = false;
    bool text_window_failed_ = false;
    bool closed_by_user_ = false;
    uint64_t text_at_start_ = 0;     // the text screen's generation as the host started
    uint64_t text_at_key_poll_ = 0;  // and as the program last looked at the keyboard
    int64_t next_input_us_ = 0;
    int64_t program_us_ = 0;
    int64_t next_frame_us_ = 0;
    uint64_t seen_generation_ = 0;
};

}  // namespace host
