// REGION: a fixed table of screen rectangles, each with a handler, an active flag and a
// parameter, and the dispatcher that calls the handler of the newest active rectangle under
// the mouse. Region 0 is the fallback: never handed out, its rectangle never tested.
#pragma once

#include <cstdint>

namespace region {

inline constexpr int kMaxRegions = 55;

using Handler = void (*)(int32_t parameter);

// One region: it covers x to x + width and y to y + height, all four edges included.
struct RegionRec {
    int16_t x = -1;
    int16_t y = -1;
    int16_t width = 0;
    int16_t height = 0;
    Handler handler = nullptr;
    bool active = false;
    int32_t parameter = 0;
};

// Logs, links the exit routine, resets every region and starts handing out ids at 1.
void init();

// Hands out the next id (1 to 54); asking for more is a fatal internal error.
uint8_t new_id();

void set_region(uint8_t id, int16_t x, int16_t y, int16_t width, int16_t height);
void set_region_proc(uint8_t id, Handler handler);
void set_region_active(uint8_t id, bool active);
void set_region_param(uint8_t id, int32_t value);

// Calls the handler of the newest active region under mouse::mouse_x, mouse::mouse_y (as
// last read); with no hit, the fallback region's handler when it is active and skip_fallback
// is false.
void check_regions(bool skip_fallback);

// The id new_id() hands out next: the handed-out ids plus the fallback region.
int16_t next_region_id();
// A region record; nil for an id outside the table.
const RegionRec* region(uint8_t id);

}  // namespace region
