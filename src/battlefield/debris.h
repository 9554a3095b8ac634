// DEBRIS: explosion debris, single-pixel particles thrown from a destroyed site or vehicle.
// Particles are drawn by XORing 12 into the pixel straight in video memory, which puts them
// in the blast layer, so a bomb that flies into one is destroyed as by a blast.
#pragma once

#include <cstdint>

#include "graphics/colors.h"

namespace debris {

inline constexpr int kParticleCount = 20;
// The value a particle XORs into its pixel.
inline constexpr int16_t kParticleColor = colors::kEmptyColor;

struct Particle {
    int16_t x = -1;  // -1 until the debris is started
    int16_t y = -1;
    int16_t color = kParticleColor;
    int16_t vx = 0;  // quarter pixels per step, to the right
    int16_t vy = 0;  // eighth pixels per step, upwards
};

// A "debris rec": one explosion's particles in a DLINK ring.
struct DebrisRec {
    DebrisRec* prev = nullptr;
    DebrisRec* next = nullptr;
    Particle particles[kParticleCount];
};

// Logs, links the exit routine, empties the list and picks a wind.
void init();
// Notes the screen limits from the graphics library and the video segment.
void set_debris_screen();
// A new wind, -2 to 2 pixels per step.
void new_wind();

DebrisRec* new_debris();
void dispose_debris(DebrisRec*& rec);
// Unlinks and disposes every record of the list, without drawing.
void dispose_debris_list(DebrisRec*& list);

// Throws a new debris from (x, y).
void start_debris(int16_t x, int16_t y);
// Moves every particle one step; debris whose particles have all fallen below the screen
// is removed.
void update_debris();
// Draws every particle again, starting at `list` (after a repaint of the battlefield).
void disp_all_debris(DebrisRec* list);
// Toggles the foreground layer (planes 2 and 3) of one pixel; nothing outside the screen.
void xor_pixel(int16_t x, int16_t y);

// The list of live debris (nil when empty), the number of records in it, and the wind.
DebrisRec*& debris_list();
int16_t debris_count();
int16_t wind();

}  // namespace debris
