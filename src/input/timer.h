// TIMER: the program's one blocking wait.
#pragma once

#include <cstdint>

namespace timer {

void init();
// Busy-waits until ms div 10 hundredths of a second have passed on the time of day
// (across midnight too). Nothing else runs meanwhile.
void delay(int32_t ms);

}  // namespace timer
