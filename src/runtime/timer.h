// TIMER: the program's one blocking wait, and the clock that spans are measured on.
#pragma once

#include <cstdint>

namespace timer {

void init();
// The date and the time of day as one count of hundredths of a second, so that spans measured
// on it go on across midnight.
int64_t instant();
// Busy-waits until ms div 10 hundredths of a second have passed on the time of day
// (across midnight too). Nothing else runs meanwhile.
void delay(int32_t ms);

}  // namespace timer
