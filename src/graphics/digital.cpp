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
    std::array<graph::Point, 6> points;
};

int16_t g_w = 20, g_h = 30, g_t = 4, g_g = 4;
std::array<Segment, kSegments> g_segments{};

int16_t g_lit = 15, g_unlit = 0, g_panel = 8;

std::array<void*, kGlyphCount> g_images{};
uint32_t g_image_size = 0;

// The image last put at each digit position (nullptr: nothing).
std::array<const void*, kMaxPositions> g_shown{};
int16_t g_current = -1;

graph::Point pt(int x, int y) {
    return graph::Point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

void compute_segments() {
    const int w = g_w, h = g_h, t = g_t, m = g_h / 2;
    g_segments[0] = {4, {pt(0, 0), pt(w - 1, 0), pt(w - t, t - 1), pt(t - 1, t - 1)}};
    g_segments[1] = {4, {pt(0, h - 1), pt(t - 1, h - t), pt(w - t, h - t), pt(w - 1, h - 1)}};
    g_segments[2] = {6,
                     {pt(0, m - 1), pt(t - 1, m - t), pt(w - t, m - t), pt(w - 1, m - 1),
                      pt(w - t, m + t - 1), pt(t - 1, m + t - 1)}};
    g_segments[3] = {4, {pt(0, 0), pt(t - 1, t - 1), pt(t - 1, m - t), pt(0, m - 1)}};
    g_segments[5] = {4, {pt(w - 1, 0), pt(w - 1, m - 1), pt(w - t, m - t), pt(w - t, t - 1)}};
    // The lower sides are the upper ones moved down by M - 1.
    for (int upper : {3, 5}) {
        Segment lower = g_segments[upper];
        for (int i = 0; i < lower.count; ++i) {
            lower.points[i].y = static_cast<int16_t>(lower.points[i].y + m - 1);
        }
        g_segments[upper + 1] = lower;
    }
}

void clear_display() {
    g_shown.fill(nullptr);
}

// Left edge of digit position i (0 = units) of a panel whose digits end at `right`.
int position_x(int right, int i) {
    return right - (i + 1) * g_w - i * g_g + 2;
}

int panel_right(int x, int n) {
    return x + n * g_w + (n - 1) * g_g;
}

// Shows a glyph image at (x, y) as what the current position holds.
void put_digit(int glyph, int x, int y, int put_mode) {
    if (glyph < 0 || glyph >= kGlyphCount) {
        echo::write_text("DIGITAL.PUT_DIGIT:  Illegal digit = ");
        echo::write_int(glyph);
        echo::end_line();
        echo::fatal_error("Internal program error:  DIGITAL.PUT_IMAGE.", true);
    }
    const void* image = g_images[glyph];
    if (image == nullptr) {
        echo::write_line("DIGITAL.PUT_DIGIT:  Cannot put a nil digit.");
        return;
    }
    if (g_current < 0 || g_current >= kMaxPositions) {
        return;  // no position to show it in
    }
    const void*& shown = g_shown[g_current];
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
    set_digit_geometry(20, 30, 4, 4);
    set_digit_colors(15, 0, 8);
    g_images.fill(nullptr);
    g_image_size = 0;
    clear_display();
    g_current = -1;
}

void set_digit_geometry(int16_t w, int16_t h, int16_t t, int16_t g) {
    g_w = w;
    g_h = qualify::max(h, kMinHeight);
    g_t = t;
    g_g = g;
    compute_segments();
}

void set_digit_colors(int16_t lit, int16_t unlit, int16_t panel) {
    g_lit = lit;
    g_unlit = unlit;
    g_panel = panel;
}

void disp_digit(int16_t glyph, int16_t x, int16_t y) {
    if (glyph < 0 || glyph >= kGlyphCount) {
        echo::write_text("DIGITAL.DISP_DIGIT:  Illegal digit val = ");
        echo::write_int(glyph);
        echo::end_line();
        echo::fatal_error("Internal program error:  DIGITAL.DISP_DIGIT", true);
    }
    graph::setcolor(g_unlit);
    for (int s = 0; s < kSegments; ++s) {
        const bool lit = (kGlyphSegments[glyph] >> s) & 1;
        graph::setfillstyle(graph::kSolidFill, lit ? g_lit : g_unlit);
        const Segment& seg = g_segments[s];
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
    const int bottom = y + g_h + 2;
    graph::setcolor(g_panel);
    for (int row = y; row <= bottom; ++row) {
        graph::line(x, row, right + 4, row);
    }
    graph::setcolor(g_lit);
    graph::rectangle(x, y, right + 4, bottom);
    mouse::show_mouse();
}

void* get_image() {
    // The digit's lowest row is left out; the column right of it is panel background.
    const int x2 = g_w + 2, y2 = g_h;
    const uint32_t size = graph::imagesize(2, 2, x2, y2);
    g_image_size = size;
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
    const int x2 = g_w + 4, y2 = g_h + 3;
    const uint32_t temp_size = graph::imagesize(0, 0, x2, y2);
    void* temp = temp_size != 0 ? platform::arena::get(temp_size) : nullptr;
    if (temp == nullptr) {
        echo::write_line("DIGITAL.GEN_IMAGES:  Unable to allocate the temp image rec.");
        echo::fatal_error("Memory allocation error:  DIGITAL.GEN_IMAGE.", false);
    }
    graph::getimage(0, 0, x2, y2, temp);

    disp_panel(0, 0, 1);
    free_digit_images();
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
        disp_digit(static_cast<int16_t>(glyph), 2, 2);
        g_images[glyph] = get_image();
    }

    graph::putimage(0, 0, temp, graph::kCopyPut);
    platform::arena::free(temp, temp_size);
    mouse::show_mouse();
}

void free_digit_images() {
    for (void*& image : g_images) {
        if (image != nullptr) {
            platform::arena::free(image, g_image_size);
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
    if (v < 0) {
        g_current = static_cast<int16_t>(count - 1);
        v = -v;
        put_digit(kMinus, x + 2, y + 2, put_mode);
        --count;  // the leftmost position is the sign's
    }
    for (int i = 0; i < count; ++i) {
        g_current = static_cast<int16_t>(i);
        if (v != 0) {
            put_digit(static_cast<int>(v % 10), position_x(right, i), y + 2, put_mode);
            v /= 10;
        } else {
            put_digit(i == 0 ? 0 : kBlank, position_x(right, i), y + 2, put_mode);
        }
    }
    if (v != 0) {
        for (int j = 0; j < count; ++j) {
            g_current = static_cast<int16_t>(j);
            put_digit(kOverflow, position_x(right, j), y + 2, put_mode);
        }
    }
}

void disp_number_step(int32_t value, int16_t x, int16_t y, int16_t n, int16_t put_mode) {
    int count = qualify::min(n, kMaxPositions);
    if (count < 1) {
        return;
    }
    const int current = ((g_current + 1) % count + count) % count;
    g_current = static_cast<int16_t>(current);
    const int right = panel_right(x, count);
    int64_t v = value;
    if (v < 0) {
        v = -v;
        if (current == count - 1) {
            put_digit(kMinus, x + 2, y + 2, put_mode);
        }
        --count;
    }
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
    return g_w;
}
int16_t digit_height() {
    return g_h;
}
int16_t segment_thickness() {
    return g_t;
}
int16_t digit_gap() {
    return g_g;
}
int16_t lit_color() {
    return g_lit;
}
int16_t unlit_color() {
    return g_unlit;
}
int16_t panel_color() {
    return g_panel;
}
const void* glyph_image(int glyph) {
    return glyph >= 0 && glyph < kGlyphCount ? g_images[glyph] : nullptr;
}
uint32_t image_size() {
    return g_image_size;
}
int16_t current_position() {
    return g_current;
}

}  // namespace digital
