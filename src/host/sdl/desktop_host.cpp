#include "host/sdl/desktop_host.h"

#include <sys/time.h>
#include <time.h>

#include <thread>

namespace host {

DesktopHost::DesktopHost(std::vector<ScriptEvent> events)
    : player_(std::move(events)), start_(std::chrono::steady_clock::now()) {}

DesktopHost::~DesktopHost() {
    terminal_.restore();
}

LocalTime DesktopHost::local_time() {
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
    t.second = local.tm_sec;
    t.microsecond = static_cast<int>(ts.tv_nsec / 1000);
    return t;
}

int64_t DesktopHost::elapsed_us() {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

void DesktopHost::pump(Poll) {
    terminal_.poll_keys();
    player_.deliver(elapsed_us());
    // Every poll may be a busy-wait: give the core back for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DesktopHost::tone(uint32_t) {}

void DesktopHost::shutdown() {
    terminal_.restore();
}

bool DesktopHost::keyboard_exhausted() {
    return terminal_.exhausted();
}

}  // namespace host
