// KV_DISP: the paced step of the main loop.
#pragma once

namespace kv_disp {

void init();
// One pass: at most one world update per 5 hundredths of a second; a pass inside a slot
// refreshes a score digit instead. Returns whether the world was updated.
bool disp_step();

}  // namespace kv_disp
