/*
 * Draws seven-segment digits as filled polygons and shows numbers in framed panels from a cached
 * image of each glyph. compute_segments turns the digit size into segment outlines. gen_images
 * draws every glyph once in the screen's top-left corner and keeps its image. disp_number and
 * disp_number_step then put those images into panel positions, counted from the units digit. The
 * geometry, the images and what each position last showed live in the shared state g; the images
 * keep the size and colours in force when gen_images ran, and until it has run put_digit finds no
 * image and only logs.
 */
#include "graphics/digital.h"

#include <array>

#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/echo.h"
#include "runtime/qualify.h"

namespace digital {

namespace {

namespace graph = platform::graph;

constexpr int kSegments = 7;
constexpr int kMinHeight = 18;

// Lit segments of each glyph, bit s for segment s: 0 top, 1 bottom, 2 middle, 3 upper left,
// 4 lower left, 5 upper right, 6 lower right.
constexpr std::array<uint8_t, kGlyphCount> kGlyphSegments = {
    0b1111011,  // 0
    0b1100000,  // 1
    0b0110111,  // 2
    0b1100111,  // 3
    0b1101100,  // 4
    0b1001111,  // 5
    0b1011110,  // 6, drawn without its top bar
    0b1100001,  // 7
    0b1111111,  // 8
    0b1101111,  // 9
    0b0000000,  // blank
    0b0011111,  // overflow: an E
    0b0000100,  // minus
};

struct Segment {
    int count;
    // Outline relative to the digit's top-left pixel; only the first count points are used.
    std::array<graph::Point, 6> points;
};

struct State {
    int16_t w = 20;
    int16_t h = 30;
    int16_t t = 4;
    int16_t gap = 4;
    std::array<Segment, kSegments> segments{};
    int16_t lit = 15;
    int16_t unlit = 0;
    int16_t panel = 8;
    // One image per glyph, all captured from the same rectangle, so image_size fits each of them.
    std::array<void*, kGlyphCount> images{};
    uint32_t image_size = 0;
    // The image last put at each digit position (nullptr: nothing).
    std::array<const void*, kMaxPositions> shown{};
    // The position put_digit draws into; -1 after init.
    int16_t current = -1;
};

State g;

graph::Point pt(int x, int y) {
    return graph::Point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

void compute_segments() {
    // m is the middle row. With the defaults w 20, h 30, t 4, m is 15: the top bar runs along row
    // 0 and narrows to columns 3..16 on row 3, and the middle hexagon spans rows 11..18.
    const int w = g.w, h = g.h, t = g.t, m = g.h / 2;
    g.segments[0] = {4, {pt(0, 0), pt(w - 1, 0), pt(w - t, t - 1), pt(t - 1, t - 1)}};
    g.segments[1] = {4, {pt(0, h - 1), pt(t - 1, h - t), pt(w - t, h - t), pt(w - 1, h - 1)}};
    g.segments[2] = {6,
                     {pt(0, m - 1), pt(t - 1, m - t), pt(w - t, m - t), pt(w - 1, m - 1),
                      pt(w - t, m + t - 1), pt(t - 1, m + t - 1)}};
    g.segments[3] = {4, {pt(0, 0), pt(t - 1, t - 1), pt(t - 1, m - t), pt(0, m - 1)}};
    g.segments[5] = {4, {pt(w - 1, 0), pt(w - 1, m - 1), pt(w - t, m - t), pt(w - t, t - 1)}};
    // The lower sides are the upper ones moved down by M - 1.
    for (int upper : {3, 5}) {
        // With the defaults the upper left side covers rows 0..14 and its lower copy covers rows
        // 14..28, so the two share row 14.
        Segment lower = g.segments[upper];
        for (int i = 0; i < lower.count; ++i) {
            lower.points[i].y = static_cast<int16_t>(lower.points[i].y + m - 1);
        }
        g.segments[upper + 1] = lower;
    }
}

void clear_display() {
    // After this, the next put_digit at each position draws its glyph without putting an old one
    // again.
    g.shown.fill(nullptr);
}

// Left edge of digit position i (0 = units) of a panel whose digits end at `right`.
int position_x(int right, int i) {
    // With the defaults, a three-digit panel at x 0 ends at 68, and positions 0, 1 and 2 start at
    // 50, 26 and 2; the leftmost position is x + 2 for any panel width.
    return right - (i + 1) * g.w - i * g.gap + 2;
}

int panel_right(int x, int n) {
    return x + n * g.w + (n - 1) * g.gap;
}

// Shows a glyph image at (x, y) as what the current position holds.
void put_digit(int glyph, int x, int y, int put_mode) {
    if (glyph < 0 || glyph >= kGlyphCount) {
        echo::write_text("DIGITAL.PUT_DIGIT:  Illegal digit = ");
        echo::write_int(glyph);
        echo::end_line();
        echo::fatal_error("Internal program error:  DIGITAL.PUT_IMAGE.", true);
    }
    const void* image = g.images[glyph];
    if (image == nullptr) {
        echo::write_line("DIGITAL.PUT_DIGIT:  Cannot put a nil digit.");
        return;
    }
    if (g.current < 0 || g.current >= kMaxPositions) {
        return;  // no position to show it in
    }
    const void*& shown = g.shown[g.current];
    if (shown == image) {
        return;
    }
    mouse::hide_mouse();
    if (shown != nullptr) {
        graph::putimage(x, y, shown, put_mode);  // in XOR mode this takes the old glyph away
    }
    graph::putimage(x, y, image, put_mode);
    mouse::show_mouse();
    shown = image;
}

void exit_routine() {
    echo::write_line("DIGITAL:  Shutting down.");
    free_digit_images();
}

}  // namespace

void init() {
    echo::write_line("DIGITAL:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
    compute_segments();
}

void set_digit_geometry(int16_t w, int16_t h, int16_t t, int16_t gap) {
    g.w = w;
    g.h = qualify::max(h, kMinHeight);
    g.t = t;
    g.gap = gap;
    compute_segments();
}

void set_digit_colors(int16_t lit, int16_t unlit, int16_t panel) {
    g.lit = lit;
    g.unlit = unlit;
    g.panel = panel;
}

void disp_digit(int16_t glyph, int16_t x, int16_t y) {
    if (glyph < 0 || glyph >= kGlyphCount) {
        echo::write_text("DIGITAL.DISP_DIGIT:  Illegal digit val = ");
        echo::write_int(glyph);
        echo::end_line();
        echo::fatal_error("Internal program error:  DIGITAL.DISP_DIGIT", true);
    }
    // Every outline is drawn in the unlit colour; only the fill tells lit segments from unlit
    // ones.
    graph::setcolor(g.unlit);
    for (int s = 0; s < kSegments; ++s) {
        const bool lit = (kGlyphSegments[glyph] >> s) & 1;
        graph::setfillstyle(graph::kSolidFill, lit ? g.lit : g.unlit);
        const Segment& seg = g.segments[s];
        std::array<graph::Point, 6> moved{};
        for (int i = 0; i < seg.count; ++i) {
            moved[i] = pt(seg.points[i].x + x, seg.points[i].y + y);
        }
        graph::fillpoly(seg.count, moved.data());
    }
}

void disp_panel(int16_t x, int16_t y, int16_t n) {
    mouse::hide_mouse();
    const int right = panel_right(x, n);
    // The panel reaches 4 pixels past the last digit and 2 below the digit height: one digit at
    // 0,0 with the defaults fills (0,0)-(24,32).
    const int bottom = y + g.h + 2;
    graph::setcolor(g.panel);
    for (int row = y; row <= bottom; ++row) {
        graph::line(x, row, right + 4, row);
    }
    graph::setcolor(g.lit);
    graph::rectangle(x, y, right + 4, bottom);
    mouse::show_mouse();
}

void* get_image() {
    // The digit's lowest row is left out; the column right of it is panel background.
    const int x2 = g.w + 2, y2 = g.h;
    const uint32_t size = graph::imagesize(2, 2, x2, y2);
    // Each call records the size; free_digit_images frees every image with the size last recorded
    // here.
    g.image_size = size;
    void* image = size != 0 ? platform::arena::get(size) : nullptr;
    if (image == nullptr) {
        echo::write_line("DIGITAL.GET_IMAGE:  Could not allocate an image rec.");
        echo::fatal_error("Memory allocation error:  DIGITAL.GET_IMAGE.", false);
    }
    graph::getimage(2, 2, x2, y2, image);
    return image;
}

void gen_images() {
    mouse::hide_mouse();
    // The saved rectangle covers the one-digit panel drawn next at the corner, (0,0)-(w+4,h+2), so
    // the screen there is put back afterwards.
    const int x2 = g.w + 4, y2 = g.h + 3;
    const uint32_t temp_size = graph::imagesize(0, 0, x2, y2);
    void* temp = temp_size != 0 ? platform::arena::get(temp_size) : nullptr;
    if (temp == nullptr) {
        echo::write_line("DIGITAL.GEN_IMAGES:  Unable to allocate the temp image rec.");
        echo::fatal_error("Memory allocation error:  DIGITAL.GEN_IMAGE.", false);
    }
    graph::getimage(0, 0, x2, y2, temp);

    disp_panel(0, 0, 1);
    // Old images are freed before any new one is captured, while image_size still holds their
    // size.
    free_digit_images();
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
        disp_digit(static_cast<int16_t>(glyph), 2, 2);
        g.images[glyph] = get_image();
    }

    graph::putimage(0, 0, temp, graph::kCopyPut);
    platform::arena::free(temp, temp_size);
    mouse::show_mouse();
}

void free_digit_images() {
    for (void*& image : g.images) {
        if (image != nullptr) {
            platform::arena::free(image, g.image_size);
            image = nullptr;
        }
    }
    clear_display();
}

void disp_number(int32_t value, int16_t x, int16_t y, int16_t n, int16_t put_mode) {
    clear_display();
    int count = qualify::min(n, kMaxPositions);
    if (count < 1) {
        return;
    }
    const int right = panel_right(x, count);
    int64_t v = value;  // wide enough for the magnitude of the most negative value
    // The sign takes the leftmost position, at x + 2, and the digits fill the rest. Example: -7 in
    // three positions shows minus, blank, 7.
    if (v < 0) {
        g.current = static_cast<int16_t>(count - 1);
        v = -v;
        put_digit(kMinus, x + 2, y + 2, put_mode);
        --count;  // the leftmost position is the sign's
    }
    for (int i = 0; i < count; ++i) {
        g.current = static_cast<int16_t>(i);
        if (v != 0) {
            put_digit(static_cast<int>(v % 10), position_x(right, i), y + 2, put_mode);
            v /= 10;
        } else {
            // Leading zeros are blank, but a zero value still shows 0 in the units position.
            put_digit(i == 0 ? 0 : kBlank, position_x(right, i), y + 2, put_mode);
        }
    }
    // Digits left over mean the value does not fit: 1234 in three positions leaves 1 after 4, 3
    // and 2, and all three positions then show E.
    if (v != 0) {
        for (int j = 0; j < count; ++j) {
            g.current = static_cast<int16_t>(j);
            put_digit(kOverflow, position_x(right, j), y + 2, put_mode);
        }
    }
}

void disp_number_step(int32_t value, int16_t x, int16_t y, int16_t n, int16_t put_mode) {
    int count = qualify::min(n, kMaxPositions);
    if (count < 1) {
        return;
    }
    // Each call draws one position, going round them in turn: starting from -1 it gives 0, and the
    // double modulo keeps the result in 0..count - 1. Nothing is forgotten first, so unchanged
    // positions are skipped and, in XOR mode, the old glyph is taken away.
    const int current = ((g.current + 1) % count + count) % count;
    g.current = static_cast<int16_t>(current);
    const int right = panel_right(x, count);
    int64_t v = value;
    if (v < 0) {
        v = -v;
        if (current == count - 1) {
            put_digit(kMinus, x + 2, y + 2, put_mode);
        }
        --count;
    }
    // The value is still divided down through every position, so the current position gets its own
    // digit and any overflow is found, though only that position is drawn.
    for (int i = 0; i < count; ++i) {
        if (v != 0) {
            if (i == current) {
                put_digit(static_cast<int>(v % 10), position_x(right, i), y + 2, put_mode);
            }
            v /= 10;
        } else if (i == current) {
            put_digit(i == 0 ? 0 : kBlank, position_x(right, i), y + 2, put_mode);
        }
    }
    if (v != 0) {
        // Kept as designed: unlike disp_number, this also covers the sign's position, so a
        // negative number that does not fit ends up as overflow glyphs in every position.
        put_digit(kOverflow, position_x(right, current), y + 2, put_mode);
    }
}

int16_t digit_width() {
    return g.w;
}
int16_t digit_height() {
    return g.h;
}
int16_t segment_thickness() {
    return g.t;
}
int16_t digit_gap() {
    return g.gap;
}
int16_t lit_color() {
    return g.lit;
}
int16_t unlit_color() {
    return g.unlit;
}
int16_t panel_color() {
    return g.panel;
}
// Nil for glyph numbers outside the table, and for every glyph before gen_images has run.
const void* glyph_image(int glyph) {
    return glyph >= 0 && glyph < kGlyphCount ? g.images[glyph] : nullptr;
}
uint32_t image_size() {
    return g.image_size;
}
int16_t current_position() {
    return g.current;
}

}  // namespace digital
