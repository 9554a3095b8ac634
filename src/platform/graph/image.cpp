// Images: two 16-bit words width - 1 and height - 1, then for each row the bytes of plane 0,
// plane 1, plane 2 and plane 3 ((width + 7) / 8 bytes each, leftmost pixel in bit 7).
//
// getimage reads each plane through the read map select; putimage writes a display byte once
// per colour that the image has in it, with set/reset = that colour, the put operation's
// function and a bit mask of those pixels, so the map mask is honoured as for every drawing.
#include <algorithm>
#include <cstring>

#include "platform/graph/draw.h"
#include "platform/vga/vga.h"

namespace platform::graph {

namespace {

constexpr int64_t kMaxSide = 65536;  // what the 16-bit words of the header can hold
constexpr uint32_t kHeaderBytes = 4;

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t row_bytes(int64_t width) {
    return (width + 7) / 8;
}

// One display byte of the selected read map; 0 off the screen.
uint8_t screen_byte(int64_t y, int64_t b) {
    if (y < 0 || y > detail::kMaxY || b < 0 || b >= vga::kBytesPerRow) {
        return 0;
    }
    return vga::read(static_cast<uint32_t>(y * vga::kBytesPerRow + b));
}

// Eight pixels of the selected plane from screen x onwards, the first in bit 7.
uint8_t screen_bits(int64_t y, int64_t x) {
    const int64_t b = floor_div(x, 8);
    const int shift = static_cast<int>(x - b * 8);
    const uint8_t hi = screen_byte(y, b);
    if (shift == 0) {
        return hi;
    }
    const uint8_t lo = screen_byte(y, b + 1);
    return static_cast<uint8_t>((hi << shift) | (lo >> (8 - shift)));
}

// Eight pixels of one plane's row of an image from column s onwards; 0 outside the row.
uint8_t image_bits(const uint8_t* row, int64_t bytes, int64_t s) {
    const int64_t b = floor_div(s, 8);
    const int shift = static_cast<int>(s - b * 8);
    auto at = [&](int64_t i) -> uint8_t { return i >= 0 && i < bytes ? row[i] : 0; };
    if (shift == 0) {
        return at(b);
    }
    return static_cast<uint8_t>((at(b) << shift) | (at(b + 1) >> (8 - shift)));
}

}  // namespace

uint32_t imagesize(int x1, int y1, int x2, int y2) {
    const int64_t w = (x2 > x1 ? int64_t{x2} - x1 : int64_t{x1} - x2) + 1;
    const int64_t h = (y2 > y1 ? int64_t{y2} - y1 : int64_t{y1} - y2) + 1;
    if (w > kMaxSide || h > kMaxSide) {
        return 0;  // too large for an image's header
    }
    return static_cast<uint32_t>(kHeaderBytes + h * 4 * row_bytes(w));
}

void getimage(int x1, int y1, int x2, int y2, void* image) {
    if (image == nullptr || imagesize(x1, y1, x2, y2) == 0) {
        detail::state().result = kGrError;
        return;
    }
    const ViewPort& v = detail::state().view;
    const int64_t ax = int64_t{v.x1} + std::min(x1, x2);
    const int64_t ay = int64_t{v.y1} + std::min(y1, y2);
    const int64_t w = (x2 > x1 ? int64_t{x2} - x1 : int64_t{x1} - x2) + 1;
    const int64_t h = (y2 > y1 ? int64_t{y2} - y1 : int64_t{y1} - y2) + 1;
    const int64_t bytes = row_bytes(w);
    const uint8_t tail = static_cast<uint8_t>(0xFF << ((8 - w % 8) % 8));

    uint8_t* out = static_cast<uint8_t*>(image);
    const uint16_t header[2] = {static_cast<uint16_t>(w - 1), static_cast<uint16_t>(h - 1)};
    std::memcpy(out, header, sizeof header);
    out += kHeaderBytes;
    detail::CardSetup card(0, 0);  // read mode 0; read map select back to 0 at the end
    for (int64_t r = 0; r < h; ++r) {
        for (int p = 0; p < 4; ++p) {
            detail::gc_write(vga::kReadMapSelect, static_cast<uint8_t>(p));
            for (int64_t k = 0; k < bytes; ++k) {
                *out++ = screen_bits(ay + r, ax + 8 * k);
            }
            out[-1] &= tail;  // pixels past the right edge are 0
        }
    }
}

void putimage(int x, int y, const void* image, int op) {
    if (image == nullptr || op < kCopyPut || op > kNotPut) {
        detail::state().result = kGrError;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(image);
    uint16_t header[2];
    std::memcpy(header, in, sizeof header);
    const int64_t w = int64_t{header[0]} + 1, h = int64_t{header[1]} + 1;
    const int64_t bytes = row_bytes(w);
    const uint8_t* pixels = in + kHeaderBytes;

    const ViewPort& v = detail::state().view;
    const int64_t ax = int64_t{v.x1} + x, ay = int64_t{v.y1} + y;
    const detail::Rect c = detail::clip_rect();
    const int64_t xa = std::max<int64_t>(ax, c.x1), xb = std::min<int64_t>(ax + w - 1, c.x2);
    const int64_t ya = std::max<int64_t>(ay, c.y1), yb = std::min<int64_t>(ay + h - 1, c.y2);
    if (xa > xb || ya > yb) {
        return;
    }

    // 3CEh index 3 function: copy and NOT replace, AND 1, OR 2, XOR 3.
    int function = 0;
    switch (op) {
        case kAndPut:
            function = 1;
            break;
        case kOrPut:
            function = 2;
            break;
        case kXorPut:
            function = 3;
            break;
        default:
            break;
    }
    detail::CardSetup card(0, function);
    for (int64_t sy = ya; sy <= yb; ++sy) {
        const uint8_t* row = pixels + (sy - ay) * 4 * bytes;
        for (int64_t b = xa / 8; b <= xb / 8; ++b) {
            // The pixels of this display byte that the image covers.
            const int64_t first = std::max(xa, b * 8), last = std::min(xb, b * 8 + 7);
            const uint8_t range =
                static_cast<uint8_t>((0xFF >> (first - b * 8)) & (0xFF << (b * 8 + 7 - last)));
            uint8_t plane[4];
            for (int p = 0; p < 4; ++p) {
                plane[p] = image_bits(row + p * bytes, bytes, b * 8 - ax);
            }
            const uint32_t offset = static_cast<uint32_t>(sy * vga::kBytesPerRow + b);
            for (int color = 0; color < 16; ++color) {
                uint8_t bits = range;
                for (int p = 0; p < 4; ++p) {
                    bits &= (color >> p) & 1 ? plane[p] : static_cast<uint8_t>(~plane[p]);
                }
                if (bits == 0) {
                    continue;
                }
                if (((op == kXorPut || op == kOrPut) && color == 0) ||
                    (op == kAndPut && color == 15)) {
                    continue;  // leaves these pixels as they are
                }
                card.set_color(op == kNotPut ? ~color & 15 : color);
                detail::write_bits(offset, bits);
            }
        }
    }
}

}  // namespace platform::graph
