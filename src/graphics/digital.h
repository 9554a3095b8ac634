// DIGITAL: the score box, a framed panel of seven-segment digits.
//
// The 13 glyphs (digits 0-9, blank, an E for overflow and a minus sign) are drawn once with
// filled polygons and captured as graphics-library images; afterwards a number is shown by
// putting those images, normally in XOR mode. The module remembers which image each digit
// position shows, so a position is only touched when its glyph changes.
#pragma once

#include <cstdint>

namespace digital {

// Glyph numbers besides the digits 0-9.
inline constexpr int kBlank = 10;
inline constexpr int kOverflow = 11;
inline constexpr int kMinus = 12;
inline constexpr int kGlyphCount = 13;
// Digit positions the module remembers; a panel shows at most this many.
inline constexpr int kMaxPositions = 30;

// Logs "DIGITAL:  Initializing.", links the exit routine (which frees the glyph images), sets
// the default geometry (20, 30, 4, 4) and colours (15, 0, 8), forgets the images and the
// display and sets the current position to -1.
void init();

// Digit width, height (at least 18), segment thickness and the gap between digits.
void set_digit_geometry(int16_t w, int16_t h, int16_t t, int16_t g);
// The lit colour (also the panel's frame), the unlit colour (also every segment's outline)
// and the panel's background colour.
void set_digit_colors(int16_t lit, int16_t unlit, int16_t panel);

// Draws glyph 0-12 with filled polygons, top-left at (x, y); any other glyph is a fatal
// internal error.
void disp_digit(int16_t glyph, int16_t x, int16_t y);
// The frame and background of a panel for n digits, top-left at (x, y), in the current write
// mode; it measures n * W + (n - 1) * G + 5 by H + 3 pixels.
void disp_panel(int16_t x, int16_t y, int16_t n);
// Captures the glyph just drawn at (2, 2) as an image on the heap of image_size() bytes.
void* get_image();
// (Re)generates the 13 glyph images; the screen corner it draws in is restored afterwards.
void gen_images();
// Frees the glyph images and forgets what every position shows.
void free_digit_images();

// Shows a whole number in a panel for n digits at (x, y), the panel having just been painted.
// n is taken as at most kMaxPositions; a panel of fewer than one digit shows nothing.
void disp_number(int32_t value, int16_t x, int16_t y, int16_t n, int16_t put_mode);
// Moves the current position on by one (cyclically over n) and brings only that position up
// to date; n calls in a row show the whole number.
void disp_number_step(int32_t value, int16_t x, int16_t y, int16_t n, int16_t put_mode);

// Current settings and state.
int16_t digit_width();
int16_t digit_height();
int16_t segment_thickness();
int16_t digit_gap();
int16_t lit_color();
int16_t unlit_color();
int16_t panel_color();
// The image of a glyph (nullptr before gen_images or for an unknown glyph) and the byte size
// every glyph image has.
const void* glyph_image(int glyph);
uint32_t image_size();
int16_t current_position();

}  // namespace digital
