#include "platform/random.h"

#include <optional>

#include "platform/dos/dos.h"

namespace platform {

namespace {
struct State {
    uint32_t seed = 0;
    std::optional<uint32_t> fixed_seed{};
};

State g;
}  // namespace

int32_t random(int32_t k) {
    // A 32-bit linear congruential generator; the high half of seed * k is the result.
    g.seed = g.seed * 134775813u + 1u;
    if (k <= 0) {
        return 0;
    }
    return static_cast<int32_t>((uint64_t(g.seed) * uint32_t(k)) >> 32);
}

void randomize() {
    if (g.fixed_seed) {
        g.seed = *g.fixed_seed;
        return;
    }
    dos::Time t = dos::get_time();
    g.seed = ((uint32_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

void set_fixed_seed(uint32_t seed) {
    g.fixed_seed = seed;
}
void clear_fixed_seed() {
    g.fixed_seed.reset();
}
void set_rand_seed(uint32_t seed) {
    g.seed = seed;
}

}  // namespace platform
