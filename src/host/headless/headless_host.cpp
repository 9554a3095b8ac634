/*
 * Runs the game with no window on a virtual clock. Each pump moves the clock on one quantum,
 * delivers the script input due by then, lets the bot act and requests a close once the end time
 * is reached; local time is the start moved on by that clock.
 */
#include "host/headless/headless_host.h"

#include "platform/exit_chain.h"

namespace host {

LocalTime HeadlessHost::virtual_start(int start_seconds) {
    LocalTime start;
    start.year = kVirtualYear;
    start.month = kVirtualMonth;
    start.day = kVirtualDay;
    start.hour = start_seconds / 3600;
    start.minute = start_seconds / 60 % 60;
    start.second = start_seconds % 60;
    // Passing through the calendar with no elapsed time fills in the day of the week.
    return local_time_after(start, 0);
}

// player_ and calendar_ read options_ after it is built, so options_ must stay declared first.
HeadlessHost::HeadlessHost(Options options)
    : options_(std::move(options)),
      player_(std::move(options_.events)),
      calendar_(options_.start ? *options_.start : virtual_start(options_.start_seconds)) {
    if (options_.autoplay) {
        bot_ = std::make_unique<Autoplay>(*options_.autoplay);
    }
}

LocalTime HeadlessHost::local_time() {
    return calendar_.at(elapsed_us_);
}

void HeadlessHost::pump(Poll what) {
    elapsed_us_ += kQuantumUs;
    platform::deliver_held_close(what == Poll::Keyboard);
    player_.deliver(elapsed_us_);
    if (bot_) {
        // The script is the player's own hand: the bot stands aside while it acts.
        bot_->script_input(player_.input_delivered(), elapsed_us_);
        bot_->step(elapsed_us_);
    }
    if (elapsed_us_ >= options_.until_us) {
        platform::request_close();
    }
}

}  // namespace host
