// The graphics library's two fonts, generated at build time by tools/fontgen from Debian's
// font packages: an 8 x 8 bitmap font (console-setup-linux, Lat15-VGA8) indexed by the 8-bit
// character code, and a stroked font (hershey-fonts-data, Hershey Roman Triplex) for the
// printable ASCII characters.
#pragma once

#include <cstdint>

namespace platform::graph::font_data {

// Bitmap font: 8 rows of 8 pixels per character code, top row first, the leftmost pixel in
// bit 7. Codes 32-126 are ASCII, 128-255 code page 437 (blank where the font lacks a glyph).
extern const uint8_t kBitmap[256][8];

// Stroked font: characters kFirstStroked to kLastStroked.
inline constexpr int kFirstStroked = 32;
inline constexpr int kLastStroked = 126;

// A vertex in font units: x from the character's left edge, y from the top of the font's
// tallest glyph (down is positive). A vertex with x == kPenUp lifts the pen.
struct StrokePoint {
    uint8_t x, y;
};
inline constexpr uint8_t kPenUp = 0xFF;

struct StrokeGlyph {
    uint8_t advance;  // distance to the next character's left edge
    uint16_t first;   // index of the first vertex in kStrokePoints
    uint16_t count;   // vertices, pen lifts included
};

extern const StrokeGlyph kStrokeGlyphs[kLastStroked - kFirstStroked + 1];
extern const StrokePoint kStrokePoints[];
// Height in font units from the top of the tallest glyph to the bottom of the lowest.
extern const int kStrokeHeight;

}  // namespace platform::graph::font_data
