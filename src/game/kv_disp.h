// KV_DISP: the paced step of the main loop.
#pragma once

#include <cstdint>

namespace kv_disp {

void init();
// One pass: at most one world update per 5 hundredths of a second; a pass inside a slot
// refreshes a score digit instead. Returns whether the world was updated.
bool disp_step();
// The score the score box shows: the current player's.
int32_t current_score();
// Paints the whole battlefield again: background, score box, emblem, name, sites and
// everything in flight.
void redraw_screen();

}  // namespace kv_disp
