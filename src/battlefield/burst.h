// BURST: the blasts.
//
// A blast is a patch of screen pixels whose foreground layer (planes 2 and 3) has been flipped
// by XOR with 12; the hit tests of the game read one pixel and ask whether its foreground
// layer is 0. A blast grows ring by ring from its centre to radius 39 and then shrinks ring by
// ring in reverse order until it is gone; drawing a ring a second time erases it. Circular
// rings come from CIRCLE, square rings are four lines of the graphics library.
#pragma once

#include <cstdint>

namespace burst {

// Shapes, and the shape setting's third value.
inline constexpr uint8_t kCircle = 2;
inline constexpr uint8_t kSquare = 3;
inline constexpr uint8_t kRandom = 4;

// Options of the "Blast Shapes" menu; the shape options carry the shape's number.
inline constexpr uint8_t kColorBlastsOpt = 1;

struct BurstRec {
    BurstRec* prev = nullptr;
    BurstRec* next = nullptr;
    int16_t x = -1;  // centre; -1 while unset
    int16_t y = -1;
    // > 0: growing, the radius of the next ring to draw; < 0: shrinking, minus the radius of
    // the next ring to erase; 0 only before the blast is added.
    int16_t radius = 0;
    uint8_t shape = 0;  // kCircle or kSquare
};

// All live blasts (a DLINK ring; nil when empty).
extern BurstRec* burst_list;
// Growth stops when the radius counter reaches it: the largest ring has radius 39. Start-up
// also keeps the mouse out of the bottom rows with it.
extern int32_t max_radius;
// The shape setting: kCircle, kSquare or kRandom.
extern uint8_t blast_shape;
// The "Color Blasts" setting.
extern bool color_blasts;
// The number of the "Blast Shapes" menu on the menu bar.
extern uint8_t blast_menu;

// Logs "BURST:  Initializing.", links the exit routine (which disposes the burst list) and
// sets the state above to its initial values: no blasts, 40, circle, off.
void init();

// A fresh record from the heap: links nil, centre (-1, -1), radius 0, the shape setting's
// shape (random: circle or square with equal chance). nullptr, logged, when memory is out.
BurstRec* new_burst();
// Clears and frees the record; the variable becomes nil. A nil record is logged.
void dispose_burst(BurstRec*& record);

// A blast of radius 1 centred at (x, y): the centre pixel XOR 12, the record at the tail of
// the list. When no record can be had it is logged and no blast is made.
void add_burst(BurstRec*& list, int16_t x, int16_t y);
// Frees every record without drawing; the list becomes nil. A nil list is logged.
void dispose_burst_list(BurstRec*& list);

// Draws the ring of the record's radius (XOR, so this erases it when it is there).
void disp_burst(const BurstRec* record);
// Draws the ring of radius |radius|, erasing it.
void remove_burst(const BurstRec* record);

// Advances every blast by one ring; a blast whose last ring is erased takes its centre pixel
// away and leaves the list.
void update_bursts(BurstRec*& list);
// Draws every blast again on a freshly painted battlefield: rings 1 to |radius| - 1 and the
// centre; a shrinking blast comes back as a growing one.
void disp_all_bursts(BurstRec* list);

// Creates the "Blast Shapes" menu on the menu bar, with the marks of the settings.
void new_burst_popup();
// A choice of the "Blast Shapes" menu: 0 nothing, 1 color blasts on/off, 2-4 the shape
// setting; any other number is a fatal internal error.
void process_burst_opt(uint8_t option);
// Flips the color blasts setting (and its mark), writes game palette entries 1-3 for it and fades
// to the game palette.
void toggle_color_blasts();

}  // namespace burst
