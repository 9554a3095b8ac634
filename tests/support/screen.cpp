/*
 * Reads the emulated VGA screen pixel by pixel into a flat row-major vector of colour indices, and
 * compares two such snapshots to find the pixels that changed. It also paints a striped test
 * background through the graphics calls, restoring whatever write mode was set before.
 */
#include "support/screen.h"

#include <gtest/gtest.h>

#include "platform/graph/graph.h"
#include "platform/vga/vga.h"

namespace kvtest {

namespace vga = platform::vga;

Screen snapshot() {
    Screen s(vga::kWidth * vga::kHeight);
    for (int y = 0; y < vga::kHeight; ++y) {
        for (int x = 0; x < vga::kWidth; ++x) {
            s[y * vga::kWidth + x] = vga::pixel(x, y);
        }
    }
    return s;
}

Pixels toggled(const Screen& before, const Screen& after, uint8_t xor_value) {
    Pixels p;
    for (int i = 0; i < vga::kWidth * vga::kHeight; ++i) {
        if (before[i] != after[i]) {
            // Only pixels that differ are checked, and each must differ by exactly xor_value; the
            // pixel is recorded even when the check fails.
            EXPECT_EQ(before[i] ^ after[i], xor_value)
                << "pixel " << i % vga::kWidth << ", " << i / vga::kWidth;
            p.insert({i % vga::kWidth, i / vga::kWidth});
        }
    }
    return p;
}

void paint_striped_battlefield() {
    namespace g = platform::graph;
    const int mode = g::getwritemode();
    g::setwritemode(g::kCopyPut);
    for (int x = 0; x < vga::kWidth; ++x) {
        // Colour 12 + (x / 3) % 4 cycles through 12..15 in three-pixel columns: x 0..2 give 12,
        // 3..5 give 13, 9..11 give 15, and 12 starts over at 12.
        g::setfillstyle(g::kSolidFill, 12 + (x / 3) % 4);
        g::bar(x, 0, x, vga::kHeight - 1);
    }
    g::setwritemode(mode);
}

}  // namespace kvtest
