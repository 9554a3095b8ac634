// KV_DISP: the paced step of the main loop.
#pragma once

#include <cstdint>

namespace kv_disp {

void init();
// One pass: at most one world update per 5 hundredths of a second; a pass inside a slot
// refreshes a score digit instead. Returns whether the world was updated.
bool disp_step();
// The score the score box shows.
int32_t current_score();

}  // namespace kv_disp
