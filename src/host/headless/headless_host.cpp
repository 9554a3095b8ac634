#include "host/headless/headless_host.h"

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
    elapsed_us_ += kQuantumUs;
    platform::deliver_held_close(what == Poll::Keyboard);
    player_.deliver(elapsed_us_);
    if (elapsed_us_ >= options_.until_us) {
        platform::request_close();
    }
}

}  // namespace host
