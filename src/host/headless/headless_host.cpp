#include "host/headless/headless_host.h"

#include <algorithm>

#include "host/calendar.h"
#include "platform/exit_chain.h"

namespace host {

HeadlessHost::HeadlessHost(Options options)
    : options_(std::move(options)), player_(std::move(options_.events)) {}

LocalTime HeadlessHost::local_time() {
    if (options_.start) {
        return local_time_after(*options_.start, elapsed_us_);
    }
    LocalTime start;
    start.year = kVirtualYear;
    start.month = kVirtualMonth;
    start.day = kVirtualDay;
    start.hour = options_.start_seconds / 3600;
    start.minute = options_.start_seconds / 60 % 60;
    start.second = options_.start_seconds % 60;
    return local_time_after(start, elapsed_us_);
}

void HeadlessHost::pump(Poll what) {
    int64_t step = kQuantumUs;
    if (options_.land_on_events) {
        // Steps of an eighth of the time left (at least 1 us) as the next event nears.
        const int64_t left = player_.next_time_us() - elapsed_us_;
        if (left > 0) {
            step = std::clamp<int64_t>(left / 8, 1, kQuantumUs);
        }
    }
    elapsed_us_ += step;
    platform::deliver_held_close(what == Poll::Keyboard);
    player_.deliver(elapsed_us_);
    if (elapsed_us_ >= options_.until_us) {
        platform::request_close();
    }
}

}  // namespace host
