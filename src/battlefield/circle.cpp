#include "battlefield/circle.h"

#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"

namespace circle {

namespace {

namespace vga = platform::vga;

struct State {
    int16_t max_x = -1;  // -1: no screen yet, every pixel is clipped away
    int16_t max_y = -1;
    uint16_t segment = 0;
};

State g;

// Map mask 0Ch (planes 2 and 3), function XOR, and the graphics controller's index left on
// the bit mask, so each pixel needs one data write to 3CFh.
void prepare_card() {
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, 0x0C);
    vga::out(vga::kGraphicsIndex, vga::kDataRotate);
    vga::out(vga::kGraphicsData, 0x18);
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
}

// All planes, function replace, and bit mask FFh, the state the graphics library and the
// direct image routines expect between operations.
void restore_card() {
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, 0x0F);
    vga::out(vga::kGraphicsIndex, vga::kDataRotate);
    vga::out(vga::kGraphicsData, 0x00);
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
    vga::out(vga::kGraphicsData, 0xFF);
}

// One pixel, the card prepared: the read loads the latches, the write of FFh through the bit
// mask inverts planes 2 and 3 of that pixel alone.
void toggle(int x, int y) {
    const uint32_t offset = static_cast<uint32_t>(y) * static_cast<uint32_t>((g.max_x + 1) / 8) +
                            static_cast<uint32_t>(x / 8);
    vga::out(vga::kGraphicsData, static_cast<uint8_t>(0x80 >> (x % 8)));
    vga::read(offset);
    vga::write(offset, 0xFF);
}

void toggle_clipped(int x, int y) {
    if (x >= 0 && x <= g.max_x && y >= 0 && y <= g.max_y) {
        toggle(x, y);
    }
}

}  // namespace

void init() {
    echo::write_line("CIRCLE:  Initializing.");
    g = State{};
}

void set_circle_screen() {
    g.max_x = static_cast<int16_t>(platform::graph::getmaxx());
    g.max_y = static_cast<int16_t>(platform::graph::getmaxy());
    g.segment = vga::kSegment;
}

void xor_circle(int16_t cx, int16_t cy, int16_t r) {
    // Computed in 32 bits: a centre near the 16-bit limits must not wrap onto the screen.
    const int x0 = cx, y0 = cy, radius = r;
    prepare_card();
    const bool clip =
        !(x0 - radius >= 0 && x0 + radius <= g.max_x && y0 - radius >= 0 && y0 + radius <= g.max_y);
    auto plot = clip ? toggle_clipped : toggle;

    int i = 0;
    int j = radius;
    int d = 3 - 2 * radius;
    while (i < j) {
        // In the first pass (i = 0) each axis point is toggled twice and left as it was; the
        // axis points are drawn once below.
        plot(x0 + i, y0 + j);
        plot(x0 + i, y0 - j);
        plot(x0 - i, y0 - j);
        plot(x0 - i, y0 + j);
        plot(x0 - j, y0 + i);
        plot(x0 - j, y0 - i);
        plot(x0 + j, y0 - i);
        plot(x0 + j, y0 + i);
        if (d < 0) {
            d += 4 * i + 6;
        } else {
            d += 4 * (i - j) + 10;
            --j;
        }
        ++i;
    }
    toggle_clipped(x0, y0 + radius);
    toggle_clipped(x0, y0 - radius);
    toggle_clipped(x0 - radius, y0);
    toggle_clipped(x0 + radius, y0);
    // The diagonal points, which the eight-way symmetry would have toggled twice.
    if (i == j) {
        toggle_clipped(x0 + i, y0 + j);
        toggle_clipped(x0 + i, y0 - j);
        toggle_clipped(x0 - i, y0 - j);
        toggle_clipped(x0 - i, y0 + j);
    }
    restore_card();
}

int16_t max_x() {
    return g.max_x;
}
int16_t max_y() {
    return g.max_y;
}
uint16_t video_segment() {
    return g.segment;
}

}  // namespace circle
