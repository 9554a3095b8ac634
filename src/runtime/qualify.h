// QUALIFY: minimum and maximum.
#pragma once

#include <cstdint>

namespace qualify {

void init();
int16_t min(int16_t a, int16_t b);       // the first when equal
int16_t max(int16_t a, int16_t b);       // the second when equal
int32_t max_long(int32_t a, int32_t b);  // the second when equal

}  // namespace qualify
