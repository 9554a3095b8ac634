// CROSS: the target cross the player steers with the mouse, drawn in XOR.
#pragma once

#include <cstdint>

namespace cross {

void init();
// Nesting hide/show: the cross is on the screen while the count is 0 or more.
void hide_cross();
void show_cross(int16_t x, int16_t y);
void move_cross(int16_t x, int16_t y);
// The value the cross is drawn with (XOR); the game uses 8.
void set_color(uint8_t color);

// The cross shown again at the mouse position, read from the driver first.
void show_at_mouse();
// Both cursors off the screen before drawing: the cross, then the mouse pointer.
void hide_cursors();
// Both back after drawing: the cross at the mouse position as last read, then the pointer.
void show_cursors();

int16_t show_count();
int16_t cross_x();
int16_t cross_y();

}  // namespace cross
