// BBOX: repair boxes, the screen areas that a picture left and that must show the background
// again. Boxes are measured in display byte columns (8 pixels) and rows.
#pragma once

#include <cstdint>

#include "graphics/pimage.h"

namespace bbox {

// One repair box: byte columns x1..x2 and rows y1..y2, both inclusive.
struct Bbox {
    Bbox* prev = nullptr;
    Bbox* next = nullptr;
    int16_t x1 = -1;
    int16_t y1 = -1;
    int16_t x2 = -1;
    int16_t y2 = -1;
};

// Logs, links the exit routine and empties the pending list.
void init();
// Notes the screen size and the display segment from the graphics library.
void set_bbox_screen();

// The byte column of pixel x: the floor of x / 8.
int16_t byte_column(int16_t x);

Bbox* new_bbox(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void dispose_bbox(Bbox*& box);
void dispose_bbox_list(Bbox*& ring);
// New boxes covering a minus b (two boxes of the same size), at most two; nil when nothing
// is left or either box is nil.
Bbox* bbox_minus(const Bbox* a, const Bbox* b);

// Adds to the pending list the part of the rectangle at (repair x, repair y) that the same
// rectangle at (keep x, keep y) does not cover; sizes in pixels.
void register_diff(int16_t keep_x, int16_t keep_y, int16_t repair_x, int16_t repair_y,
                   int16_t width, int16_t height);
// Copies the pending boxes from a full-screen image (colour planes in conventional memory,
// the display's pitch) to the screen and empties the list.
void replace_bkg(const pimage::Pimage* image);
// Fills the pending boxes with a colour in the planes of the mask and empties the list.
void fill_bkg(uint8_t color, uint8_t plane_mask);

// The pending list (nil when empty).
Bbox* pending();

}  // namespace bbox
