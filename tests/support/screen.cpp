#include "support/screen.h"

#include <gtest/gtest.h>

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
            EXPECT_EQ(before[i] ^ after[i], xor_value)
                << "pixel " << i % vga::kWidth << ", " << i / vga::kWidth;
            p.insert({i % vga::kWidth, i / vga::kWidth});
        }
    }
    return p;
}

}  // namespace kvtest
