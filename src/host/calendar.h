// Local time that runs on from a starting moment: both hosts read a clock of their own (the
// headless host's virtual one, the desktop's steady one) and add it to the time they started.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace host {

// `start` moved on by `elapsed_us` (not negative): the time of day rolls over at midnight
// into the next date, with its day of the week.
LocalTime local_time_after(const LocalTime& start, int64_t elapsed_us);

}  // namespace host
