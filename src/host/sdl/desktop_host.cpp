/*
 * Runs the emulated program on the desktop. Each pump call advances program time, either to real
 * time or by a fixed quantum in lockstep. It then opens or closes the game window to follow the
 * text or graphics mode and reads window or terminal input at most every kInputIntervalUs. Next it
 * delivers due script events, lets the bot act, presents a frame when one is due and naps when the
 * pacer allows. Local time is a calendar seeded once from the wall clock and run on by program
 * time. The destructor calls shutdown, which may hold the last text on screen before closing
 * everything.
 */
#include "host/sdl/desktop_host.h"

#include <SDL.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/headless/headless_host.h"
#include "host/text_picture.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_screen.h"
#include "platform/exit_chain.h"
#include "platform/vga/vga.h"

namespace host {

// Only the terminal test decides: with standard output a terminal the text goes there, otherwise
// the window takes it.
bool text_window_wanted(bool stdout_is_terminal) {
    return !stdout_is_terminal;
}

DesktopClocks DesktopClocks::system() {
    DesktopClocks c;
    c.wall = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        LocalTime t;
        t.year = local.tm_year + 1900;
        t.month = local.tm_mon + 1;
        t.day = local.tm_mday;
        t.day_of_week = local.tm_wday;
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        t.second = std::min(local.tm_sec, 59);  // a leap second counts as the one before
        // tv_nsec stays below one billion, so this gives 0 to 999999; 123456789 ns becomes 123456
        // us.
        t.microsecond = static_cast<int>(ts.tv_nsec / 1000);
        return t;
    };
    c.steady_us = [] {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    };
    return c;
}

// The steady start and the wall clock are each read once, here. Both text generations start equal
// to the current one, so text written before the host existed neither opens the window nor gets
// held at the end.
DesktopHost::DesktopHost(std::vector<ScriptEvent> events, Settings settings, DesktopClocks clocks)
    : settings_(settings),
      player_(std::move(events)),
      clocks_(std::move(clocks)),
      start_steady_us_(clocks_.steady_us()),
      calendar_(clocks_.wall()),
      text_at_start_(platform::dos::text_screen().generation()),
      text_at_key_poll_(text_at_start_) {
    if (settings_.autoplay) {
        bot_ = std::make_unique<Autoplay>(*settings_.autoplay);
    }
}

DesktopHost::~DesktopHost() {
    shutdown();
}

// Driven by program time rather than the real clock, so in lockstep the times the program reads
// repeat exactly from run to run.
LocalTime DesktopHost::local_time() {
    return calendar_.at(elapsed_us());
}

int64_t DesktopHost::real_us() {
    // Clamped at 0, so a steady reading below the start never yields negative time.
    return std::max<int64_t>(0, clocks_.steady_us() - start_steady_us_);
}

bool DesktopHost::text_in_window() const {
    return settings_.text_window && !text_window_failed_ && !closed_by_user_;
}

// Opens a window for graphics once; after a failure it never retries while graphics stay on. Text
// mode closes the window when text should not show there. Text mode opens it when text belongs in
// the window and something was written since the host started.
void DesktopHost::follow_graphics_mode() {
    const bool graphics = !platform::dos::text_mode();
    window_.show_text(!graphics);
    if (graphics && !window_.is_open() && !window_failed_) {
        std::string err = window_.open(settings_.scale, settings_.fullscreen);
        if (!err.empty()) {
            // Nobody could see or steer the game: end it as closing the window does.
            window_failed_ = true;
            std::fflush(stdout);
            std::fprintf(stderr, "kestrovar: no game window (%s)\n", err.c_str());
            platform::request_close();
        }
        // Zeroing the input time lets the new window's events be read at the very next pump
        // instead of after the interval.
        next_input_us_ = 0;
    } else if (!graphics && window_.is_open() && !text_in_window()) {
        window_.close();
        // Once the window has closed for text, a later switch to graphics may try to open one
        // again.
        window_failed_ = false;
    } else if (!graphics && !window_.is_open() && text_in_window() &&
               platform::dos::text_screen().generation() != text_at_start_) {
        // Text to show: the window opens for it. Without one, the text still goes to standard
        // output, as it does with a terminal.
        if (!window_.open(settings_.scale, settings_.fullscreen).empty()) {
            text_window_failed_ = true;
        }
        next_input_us_ = 0;
    }
}

// Only sources the pacer has seen polled count. Example for the clock: a calendar microsecond of
// 234567 gives 10000 - 4567 = 5433 us to the next hundredth. For the port, the wait runs to the
// end of the retrace while inside it, otherwise to the next frame's start.
int64_t DesktopHost::next_change_us(int64_t now_us) {
    int64_t next = -1;
    auto sooner = [&next](int64_t t) {
        if (next < 0 || t < next)
            next = t;
    };
    if (pacer_.polled(Poll::Clock)) {
        // The clock the program reads shows hundredths of a second.
        sooner(now_us + (10'000 - calendar_.at(now_us).microsecond % 10'000));
    }
    if (pacer_.polled(Poll::Port)) {
        // Status port 3DAh: the retrace bit turns on and off with the 70 Hz frame clock.
        int64_t phase = now_us % platform::vga::kFrameUs;
        sooner(now_us + (phase < platform::vga::kRetraceUs ? platform::vga::kRetraceUs - phase
                                                           : platform::vga::kFrameUs - phase));
    }
    return next;
}

void DesktopHost::pump(Poll what) {
    const int64_t real = real_us();
    // Program time never goes backwards. Outside lockstep it is the later of real time and the
    // previous program time. In lockstep it steps one headless quantum per call, whatever the real
    // clock says.
    int64_t now =
        settings_.lockstep ? program_us_ + HeadlessHost::kQuantumUs : std::max(real, program_us_);
    // Input is read at most once per kInputIntervalUs of program time; script events below are
    // delivered at every call regardless.
    const bool input_turn = now >= next_input_us_;
    program_us_ = now;
    bool progress = false;
    platform::deliver_held_close(what == Poll::Keyboard);

    follow_graphics_mode();
    if (what == Poll::Keyboard) {
        // Remembered so that shutdown can tell whether text appeared after the program last read
        // keys.
        text_at_key_poll_ = platform::dos::text_screen().generation();
    }
    if (input_turn) {
        next_input_us_ = now + kInputIntervalUs;
        if (window_.is_open()) {
            GameWindow::Events ev = window_.handle_events();
            // A window close ends this pump at once, with no script, bot or frame. In text mode
            // the window goes now; in graphics it stays until shutdown.
            if (ev.close) {
                closed_by_user_ = true;
                if (platform::dos::text_mode()) {
                    window_.close();
                }
                platform::request_close();
                return;
            }
            progress |= ev.input;
            if (ev.input && bot_) {
                bot_->player_input(now);
            }
        }
        // With no window, or with the window showing text, the terminal's keys count as well.
        if (!window_.is_open() || platform::dos::text_mode()) {
            progress |= terminal_.poll_keys();
        }
    }
    progress |= player_.deliver(now);
    if (bot_) {
        // The script is the player's own hand: the bot stands aside while it acts.
        bot_->script_input(player_.input_delivered(), now);
        if (window_.is_open() && !platform::dos::text_mode()) {
            bot_->step(now);
        }
    }

    // A new VGA generation counts as progress, so the pacer does not nap while the picture keeps
    // changing.
    uint64_t generation = platform::vga::generation();
    if (generation != seen_generation_) {
        seen_generation_ = generation;
        progress = true;
    }

    // The frame is presented before any wait. A frame held back by the frame interval is reported
    // here so the nap below can end in time for it.
    const bool frame_pending = present_if_due(now);

    if (settings_.lockstep) {
        // Lockstep never uses the pacer. Once program time leads by more than kLockstepAheadUs, it
        // sleeps the whole lead, not just the excess.
        if (now - real > kLockstepAheadUs) {
            std::this_thread::sleep_for(std::chrono::microseconds(now - real));
        }
        return;
    }
    bool nap = pacer_.should_nap(what, now, progress);
    if (nap) {
        int64_t next = next_change_us(now);
        // The nap ends at the sooner of the next clock or retrace change and a held-back frame, so
        // neither is shown late.
        if (frame_pending && (next < 0 || next_frame_us_ < next)) {
            next = next_frame_us_;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pacer_.nap_us(now, next)));
        // Re-read so the pacer learns the real time it woke at.
        now = real_us();
    }
    pacer_.leave(now, nap);
}

// Returns true only when the picture is stale but the frame interval has not yet passed. It
// returns false when nothing is stale or a frame was just presented.
bool DesktopHost::present_if_due(int64_t now) {
    if (!window_.is_open()) {
        return false;
    }
    bool stale;
    bool cursor_on = false;
    cursor::State cursor;
    const bool text = platform::dos::text_mode();
    if (text) {
        // Cursor blink from program time: on for kBlinkFrames frames, then off for as many.
        cursor_on = now / (text_picture::kBlinkFrames * platform::vga::kFrameUs) % 2 == 0;
        stale = window_.text_stale(platform::dos::text_screen(), cursor_on);
    } else {
        cursor = cursor::driver_state();
        stale = window_.stale(platform::vga::generation(), cursor);
    }
    if (!stale) {
        return false;
    }
    if (now < next_frame_us_) {
        return true;
    }
    if (text) {
        window_.present_text(platform::dos::text_screen(), cursor_on);
    } else {
        window_.present(platform::vga::generation(), cursor);
    }
    next_frame_us_ = now + window_.frame_interval_us();
    return false;
}

// Uses real time, since the program no longer runs. It polls events and presents every 10 ms until
// kTextHoldUs has passed or a key, a button or a close arrives.
void DesktopHost::hold_text() {
    const int64_t until = real_us() + kTextHoldUs;
    for (int64_t now = real_us(); now < until; now = real_us()) {
        GameWindow::Events ev = window_.handle_events();
        if (ev.close || ev.pressed) {
            return;
        }
        present_if_due(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DesktopHost::tone(uint32_t hz) {
    speaker_.tone(hz);
}

void DesktopHost::shutdown() {
    const platform::dos::TextScreen& screen = platform::dos::text_screen();
    // Holds only when the window shows text mode and the program wrote non-blank text after it
    // last looked at the keyboard. A final message the program never waited on then stays
    // readable.
    if (window_.is_open() && platform::dos::text_mode() && text_in_window() &&
        screen.generation() != text_at_key_poll_ && !screen.blank()) {
        hold_text();
    }
    window_.close();
    speaker_.close();
    // SDL is quit only after the window and the speaker are closed; the terminal is restored last.
    SDL_Quit();
    terminal_.restore();
}

bool DesktopHost::keyboard_exhausted() {
    // While the window is open its keys count, whatever standard input is.
    return terminal_.exhausted() && !window_.is_open();
}

}  // namespace host
