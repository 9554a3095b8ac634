// QUALIFY: minimum and maximum.
#pragma once

#include <cstdint>

namespace qualify {

void init();
int16_t min(int16_t a, int16_t b);       // the first when equal
int16_t max(int16_t a, int16_t b);       // the second when equal
int32_t max_long(int32_t a, int32_t b);  // the second when equal

// A 32-bit value kept in a 16-bit integer: its low 16 bits, as an assignment to one keeps them.
inline int16_t narrow(int32_t v) {
    return static_cast<int16_t>(v);
}

}  // namespace qualify
