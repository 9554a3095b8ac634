/*
 * Small comparison helpers on 16- and 32-bit integers; init only logs.
 */
#include "runtime/qualify.h"

#include "runtime/echo.h"

namespace qualify {

void init() {
    echo::write_line("QUALIFY:  Initializing.");
}

int16_t min(int16_t a, int16_t b) {
    // When a equals b, b < a is false, so a comes back.
    return b < a ? b : a;
}
int16_t max(int16_t a, int16_t b) {
    return a > b ? a : b;
}
int32_t max_long(int32_t a, int32_t b) {
    return a > b ? a : b;
}

}  // namespace qualify
