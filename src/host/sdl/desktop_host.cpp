#include "host/sdl/desktop_host.h"

#include <SDL.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/calendar.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/vga/vga.h"

namespace host {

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
        t.microsecond = static_cast<int>(ts.tv_nsec / 1000);
        return t;
    };
    c.steady_us = [] {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    };
    return c;
}

DesktopHost::DesktopHost(std::vector<ScriptEvent> events, Settings settings, DesktopClocks clocks)
    : settings_(settings),
      player_(std::move(events)),
      clocks_(std::move(clocks)),
      start_steady_us_(clocks_.steady_us()),
      start_time_(clocks_.wall()) {}

DesktopHost::~DesktopHost() {
    shutdown();
}

LocalTime DesktopHost::local_time() {
    return local_time_after(start_time_, elapsed_us());
}

int64_t DesktopHost::elapsed_us() {
    return std::max<int64_t>(0, clocks_.steady_us() - start_steady_us_);
}

void DesktopHost::follow_graphics_mode() {
    const bool graphics = !platform::dos::text_mode();
    if (graphics && !window_.is_open() && !window_failed_) {
        std::string err = window_.open(settings_.scale, settings_.fullscreen);
        if (!err.empty()) {
            // Nobody could see or steer the game: end it as closing the window does.
            window_failed_ = true;
            std::fflush(stdout);
            std::fprintf(stderr, "kestrovar: no game window (%s)\n", err.c_str());
            platform::request_close();
        }
        next_input_us_ = 0;
    } else if (!graphics && window_.is_open()) {
        window_.close();
        window_failed_ = false;
    }
}

int64_t DesktopHost::next_change_us(int64_t now_us) {
    int64_t next = -1;
    auto sooner = [&next](int64_t t) {
        if (next < 0 || t < next)
            next = t;
    };
    if (pacer_.polled(Poll::Clock)) {
        // The clock the program reads shows hundredths of a second.
        sooner(now_us + (10'000 - local_time_after(start_time_, now_us).microsecond % 10'000));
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
    int64_t now = elapsed_us();
    bool progress = false;
    platform::deliver_held_close(what == Poll::Keyboard);

    follow_graphics_mode();
    if (now >= next_input_us_) {
        next_input_us_ = now + kInputIntervalUs;
        if (window_.is_open()) {
            GameWindow::Events ev = window_.handle_events();
            if (ev.close) {
                platform::request_close();
                return;
            }
            progress |= ev.input;
        } else {
            progress |= terminal_.poll_keys();
        }
    }
    progress |= player_.deliver(now);

    uint64_t generation = platform::vga::generation();
    if (generation != seen_generation_) {
        seen_generation_ = generation;
        progress = true;
    }

    bool frame_pending = false;
    if (window_.is_open()) {
        cursor::State cursor = cursor::driver_state();
        if (window_.stale(generation, cursor)) {
            if (now >= next_frame_us_) {
                window_.present(generation, cursor);
                next_frame_us_ = now + window_.frame_interval_us();
            } else {
                frame_pending = true;
            }
        }
    }

    bool nap = pacer_.should_nap(what, now, progress);
    if (nap) {
        int64_t next = next_change_us(now);
        if (frame_pending && (next < 0 || next_frame_us_ < next)) {
            next = next_frame_us_;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pacer_.nap_us(now, next)));
        now = elapsed_us();
    }
    pacer_.leave(now, nap);
}

void DesktopHost::tone(uint32_t hz) {
    speaker_.tone(hz);
}

void DesktopHost::shutdown() {
    window_.close();
    speaker_.close();
    SDL_Quit();
    terminal_.restore();
}

bool DesktopHost::keyboard_exhausted() {
    return terminal_.exhausted();
}

}  // namespace host
