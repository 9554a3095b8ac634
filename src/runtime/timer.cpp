#include "runtime/timer.h"

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"

namespace timer {

namespace {

constexpr int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

void exit_routine() {
    echo::write_line("TIMER:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
}

}  // namespace

void init() {
    platform::exit_chain::link(exit_routine);
}

int64_t instant() {
    namespace dos = platform::dos;
    dos::Date date = dos::get_date();
    dos::Time time = dos::get_time();
    dos::Date after = dos::get_date();
    if (after.day != date.day) {  // midnight passed between the two reads
        date = after;
        time = dos::get_time();
    }
    int64_t day = dos::day_number(date.year, date.month, date.day);
    return day * kHundredthsPerDay + ((time.hour * 60LL + time.minute) * 60 + time.second) * 100 +
           time.hundredths;
}

void delay(int32_t ms) {
    int64_t target = instant() + ms / 10;
    // Once the window is closed nobody is left to wait for: the game hurries to its end.
    while (instant() < target && !platform::close_requested()) {
    }
}

}  // namespace timer
