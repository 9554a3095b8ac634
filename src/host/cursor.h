// The mouse driver's cursor as the hosts draw it: an arrow over the picture, never in video
// memory, so the program's pixel reads never see it.
#pragma once

#include <cstdint>

namespace host::cursor {

// The arrow's size; its tip (the hot spot) is its top-left pixel.
inline constexpr int kWidth = 11;
inline constexpr int kHeight = 17;
inline constexpr uint32_t kOutline = 0x000000;
inline constexpr uint32_t kFill = 0xFFFFFF;

// Where the driver shows its cursor, if it does.
struct State {
    bool visible = false;
    int x = 0, y = 0;
    bool operator==(const State&) const = default;
};
State driver_state();

// The arrow's pixel at (col, row) of its box: kOutline, kFill, or nothing (false).
bool shape_pixel(int col, int row, uint32_t& rgb);

// Draws the arrow with its tip at (x, y) into a `width` x `height` picture of 0x00RRGGBB
// pixels, clipped at the picture's edges.
void draw(uint32_t* rgb, int width, int height, int x, int y);

// What the player sees: the VGA picture (640 x 480) with the driver's cursor over it when the
// driver shows it.
void compose_screen(uint32_t* rgb);

}  // namespace host::cursor
