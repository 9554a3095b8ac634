// Local time that runs on from a starting moment: both hosts read a clock of their own (the
// headless host's virtual one, the desktop's steady one) and add it to the time they started.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace host {

// `start` moved on by `elapsed_us` (not negative): the time of day rolls over at midnight
// into the next date, with its day of the week.
LocalTime local_time_after(const LocalTime& start, int64_t elapsed_us);

// The same for one starting moment read many times: the game polls the clock in every waiting
// loop, so the date is worked out again only when the day changes.
class Calendar {
  public:
    explicit Calendar(const LocalTime& start);
    LocalTime at(int64_t elapsed_us);

  private:
    int64_t start_day_;     // day number of the start's date
    int64_t start_in_day_;  // microseconds into that day
    int64_t day_ = -1;      // the day the date below belongs to (days after the start)
    LocalTime date_;        // its date and day of the week
};

}  // namespace host
