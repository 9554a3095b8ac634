// CIRCLE: one ring of a circular blast, toggled straight into the VGA planes.
//
// A ring toggles the foreground layer (planes 2 and 3: colour XOR 12) of every pixel of a
// digital circle exactly once, and the rings of different radii around one centre share no
// pixel, so a blast drawn ring by ring can be erased ring by ring in any order. The graphics
// library's colour, write mode and viewport play no part.
#pragma once

#include <cstdint>

namespace circle {

// Logs "CIRCLE:  Initializing.". Until set_circle_screen() nothing is drawn.
void init();

// Takes the screen's largest x and y from the graphics library and the video segment (A000h).
// Called once graphics mode is set, before any blast is drawn.
void set_circle_screen();

// Toggles bits 2 and 3 of every pixel of the ring of radius r around (cx, cy), clipped to the
// screen. r = 0 changes nothing. Leaves the card with map mask 0Fh, function replace and bit
// mask FFh.
void xor_circle(int16_t cx, int16_t cy, int16_t r);

// The values set_circle_screen() took.
int16_t max_x();
int16_t max_y();
uint16_t video_segment();

}  // namespace circle
