// Internals shared by the graphics library's source files: the library's state, the clip
// rectangle, the card set-up for one drawing operation and the pixel mask that every shape is
// collected in before it goes to display memory.
#pragma once

#include <cstdint>

#include "platform/graph/graph.h"

namespace platform::graph::detail {

inline constexpr int kMaxX = 639;
inline constexpr int kMaxY = 479;

struct State {
    bool active = false;
    int result = kGrOk;
    int color = 15;
    int bk_color = 0;
    int fill_pattern = kSolidFill;
    int fill_color = 15;
    int write_mode = kCopyPut;
    int line_style = kSolidLine;
    uint16_t line_pattern = 0xFFFF;
    int thickness = kNormWidth;
    ViewPort view{0, 0, kMaxX, kMaxY, true};
    int active_page = 0;
    int visual_page = 0;
};

State& state();

// Inclusive rectangle in screen coordinates.
struct Rect {
    int x1, y1, x2, y2;
};

// Where drawing may go: the viewport when clipping is on, else the whole screen.
Rect clip_rect();
// The colour that bars and polygon interiors are filled with.
int fill_value();

// The graphics controller set up for one operation, put back to write mode 0, function
// replace, no rotation, set/reset disabled, bit mask FFh and read map 0 when it ends. The
// sequencer map mask is never touched.
class CardSetup {
  public:
    // function: 0 replace, 1 AND, 2 OR, 3 XOR (3CEh index 3, bits 3-4).
    CardSetup(int color, int function);
    CardSetup(const CardSetup&) = delete;
    CardSetup& operator=(const CardSetup&) = delete;
    ~CardSetup();
    void set_color(int color);
    void set_function(int function);
};

void gc_write(uint8_t index, uint8_t value);

// Read-modify-write of one display byte: the read loads the latches, the write changes the
// pixels of `bits` to the set/reset colour through the function.
void write_bits(uint32_t offset, uint8_t bits);

// The pixels of one operation (one mask at a time: they share one buffer). Shapes are added pixel
// by pixel or span by span (screen coordinates, clipped here); a pixel added twice is still one
// pixel, so an XOR shape toggles each of its pixels once.
class Mask {
  public:
    Mask();  // clipped to clip_rect()
    explicit Mask(Rect clip);
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    ~Mask();
    void add(int64_t x, int64_t y);                    // ignored outside the clip rectangle
    void add_span(int64_t y, int64_t x1, int64_t x2);  // clipped; x1 <= x2
    const Rect& clip() const { return clip_; }
    // Writes the collected pixels in `color` through `function` and empties the mask.
    void flush(int color, int function);

  private:
    Rect clip_;
    int row_min_, row_max_;  // rows and bytes of a row that may hold pixels
    int byte_min_, byte_max_;
};

// A line between screen points, thin or thick, into the mask (only the pixels inside the
// mask's clip rectangle are visited).
void add_line(Mask& mask, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int thickness);

inline int write_function(int write_mode) {
    return write_mode == kXorPut ? 3 : 0;
}

}  // namespace platform::graph::detail
