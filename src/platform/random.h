// The run-time library's random numbers.
#pragma once

#include <cstdint>

namespace platform {

// A uniformly distributed integer 0 .. k - 1; 0 for every k <= 0.
int32_t random(int32_t k);
// Seeds the generator from the time of day, or with the fixed seed when one is set.
void randomize();
// A fixed seed (host option) that randomize() uses instead of the clock.
void set_fixed_seed(uint32_t seed);
void clear_fixed_seed();
void set_rand_seed(uint32_t seed);

}  // namespace platform
