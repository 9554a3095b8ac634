#include "platform/random.h"

#include <optional>

#include "platform/dos/dos.h"

namespace platform {

namespace {
uint32_t g_seed = 0;
std::optional<uint32_t> g_fixed_seed;
}  // namespace

int32_t random(int32_t k) {
    // A 32-bit linear congruential generator; the high half of seed * k is the result.
    g_seed = g_seed * 134775813u + 1u;
    if (k <= 0) {
        return 0;
    }
    return static_cast<int32_t>((uint64_t(g_seed) * uint32_t(k)) >> 32);
}

void randomize() {
    if (g_fixed_seed) {
        g_seed = *g_fixed_seed;
        return;
    }
    dos::Time t = dos::get_time();
    g_seed = ((uint32_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

void set_fixed_seed(uint32_t seed) {
    g_fixed_seed = seed;
}
void clear_fixed_seed() {
    g_fixed_seed.reset();
}
void set_rand_seed(uint32_t seed) {
    g_seed = seed;
}

}  // namespace platform
