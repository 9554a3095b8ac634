// The PIMAGE drawing routines: planar images written straight into display memory through the
// sequencer's map mask (3C4h index 2) and the graphics controller's read map select (3CEh
// index 4) and bit mask (3CEh index 8), with the card in write mode 0, function replace.
#include <algorithm>

#include "graphics/colors.h"
#include "graphics/pimage.h"
#include "platform/vga/vga.h"

namespace pimage {

namespace {

namespace vga = platform::vga;

// Display memory the screen limits describe: the whole screen must lie in one 64 KB plane at
// the display segment, or nothing is drawn.
bool screen_fits() {
    if (video_seg != vga::kSegment || max_x < 0 || max_y < 0) {
        return false;
    }
    const int32_t sp = max_x / 8 + 1;
    return (max_y + 1) * sp <= static_cast<int32_t>(vga::kPlaneBytes);
}

int32_t screen_pitch() {
    return max_x / 8 + 1;
}

void map_mask(uint8_t planes) {
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, planes);
}

void read_map(uint8_t plane) {
    vga::out(vga::kGraphicsIndex, vga::kReadMapSelect);
    vga::out(vga::kGraphicsData, plane);
}

void bit_mask(uint8_t bits) {
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
    vga::out(vga::kGraphicsData, bits);
}

// Which part of an image placed at (x, y) reaches the screen.
struct Clip {
    int32_t sp;    // screen bytes per row
    int32_t c0;    // first screen byte column
    int32_t k0;    // image bytes skipped at the left of each row
    int32_t s;     // shift of the shifted puts: x modulo 8
    int32_t n;     // bytes per row
    int32_t r0;    // first image row drawn
    int32_t r1;    // last image row drawn
    int32_t row0;  // first screen row
};

bool clip(int32_t x, int32_t y, const Pimage& image, Clip& c) {
    if (!screen_fits()) {
        return false;
    }
    const int32_t w = image.width, h = image.height;
    if (x + w - 1 < 0 || x > max_x || y + h - 1 < 0 || y > max_y) {
        return false;
    }
    c.sp = screen_pitch();
    if (x >= 0) {
        c.c0 = x / 8;
        c.k0 = 0;
        c.s = x % 8;
    } else {
        c.c0 = 0;
        c.k0 = (-x - 1) / 8 + 1;
        c.s = (8 - (-x) % 8) % 8;
    }
    c.n = std::min<int32_t>(c.sp - c.c0, image.pitch) - c.k0;
    if (c.n <= 0) {
        return false;
    }
    c.r0 = y < 0 ? -y : 0;
    c.r1 = y + h - 1 > max_y ? max_y - y : h - 1;
    c.row0 = std::max<int32_t>(y, 0);
    return true;
}

// The image's mask and colour planes, mapped for one draw: the mask through physical page 0,
// then colour plane p through physical page p - 1. Nil for an absent plane.
struct Mapped {
    const uint8_t* mask = nullptr;
    const uint8_t* color[kPlaneCount] = {};
};

Mapped map_planes(const Pimage& image) {
    Mapped m;
    m.mask = static_cast<const uint8_t*>(emm_heap::resolve(image.planes[kMaskPlane]));
    if (!m.mask) {
        return m;
    }
    for (int p = 4; p >= 1; --p) {
        m.color[p] = static_cast<const uint8_t*>(emm_heap::resolve_page(image.planes[p], p - 1));
    }
    return m;
}

using colors::kEmptyColor;

// A plane of a background image, used as a pointer without mapping: only a block of
// conventional memory will do.
const uint8_t* conventional_plane(emm_heap::Handle handle) {
    if (handle.is_nil() || handle.page_or_segment < emm_heap::page_cnt()) {
        return nullptr;
    }
    return static_cast<const uint8_t*>(emm_heap::resolve(handle));
}

// The shifted puts: screen byte i of a row takes image bytes i and i + 1, shifted right by s;
// the pixels under a clear mask bit come from `under`(display plane, screen offset).
template <class Under>
void put_shifted(int16_t x, int16_t y, const Pimage& image, bool select_read_map, Under under) {
    Clip c;
    if (!clip(x, y, image, c)) {
        return;
    }
    const Mapped m = map_planes(image);
    if (!m.mask) {
        return;
    }
    bit_mask(0xFF);
    for (int32_t j = c.r1 - c.r0; j >= 0; --j) {
        const int32_t d = (c.row0 + j) * c.sp + c.c0;
        const int32_t o = (c.r0 + j) * image.pitch + c.k0;
        for (int p = 4; p >= 1; --p) {
            const uint8_t* plane = m.color[p];
            if (!plane) {
                continue;
            }
            const int q = p - 1;
            map_mask(static_cast<uint8_t>(1 << q));
            if (select_read_map) {
                read_map(static_cast<uint8_t>(q));
            }
            for (int32_t i = c.n - 1; i >= 0; --i) {
                // Byte o + i + 1 is the next row's lead byte, or the plane's extra byte.
                const uint32_t mask = m.mask[o + i] << 8 | m.mask[o + i + 1];
                const uint32_t bits = plane[o + i] << 8 | plane[o + i + 1];
                const auto v = static_cast<uint8_t>((bits & mask) >> c.s);
                const auto keep = static_cast<uint8_t>(mask >> c.s);
                vga::write(static_cast<uint32_t>(d + i),
                           static_cast<uint8_t>(v | (under(q, d + i) & ~keep)));
            }
        }
    }
}

}  // namespace

void put_pimage_masked(int16_t x, int16_t y, const Pimage* image) {
    Clip c;
    if (image && clip(x, y, *image, c)) {
        const Mapped m = map_planes(*image);
        if (m.mask) {
            for (int32_t j = c.r1 - c.r0; j >= 0; --j) {
                const int32_t d = (c.row0 + j) * c.sp + c.c0;
                const int32_t o = (c.r0 + j) * image->pitch + c.k0;
                for (int p = 4; p >= 1; --p) {
                    const uint8_t* plane = m.color[p];
                    if (!plane) {
                        continue;
                    }
                    map_mask(static_cast<uint8_t>(1 << (p - 1)));
                    read_map(static_cast<uint8_t>(p - 1));
                    for (int32_t i = c.n - 1; i >= 0; --i) {
                        // The read loads the latches: bits outside the mask keep the screen's.
                        bit_mask(m.mask[o + i]);
                        vga::read(static_cast<uint32_t>(d + i));
                        vga::write(static_cast<uint32_t>(d + i), plane[o + i]);
                    }
                }
            }
        }
    }
    map_mask(15);
}

void put_pimage_rows(int16_t first_row, int16_t last_row, const Pimage* image) {
    if (!image || !screen_fits() || image->width - 1 != max_x || image->pitch != screen_pitch()) {
        return;
    }
    const int32_t sp = screen_pitch();
    // Only rows of the screen, and no more rows than the image holds.
    const int32_t first = std::max<int32_t>(first_row, 0);
    const int32_t last = std::min<int32_t>(last_row, max_y);
    const int32_t rows = std::min<int32_t>(last - first + 1, image->height);
    bit_mask(0xFF);
    for (int p = 4; p >= 1; --p) {
        const auto* plane = static_cast<const uint8_t*>(emm_heap::resolve(image->planes[p]));
        if (!plane) {
            continue;
        }
        map_mask(static_cast<uint8_t>(1 << (p - 1)));
        // Kept from the original: the copy starts at the plane's first row whatever the first
        // screen row is (the game always redraws rows 0 to the last).
        for (int32_t k = 0; k < rows * sp; ++k) {
            vga::write(static_cast<uint32_t>(first * sp + k), plane[k]);
        }
    }
    map_mask(0xFF);
}

void put_pimage_over(int16_t x, int16_t y, const Pimage* image, const Pimage* background) {
    // The background must cover the screen, and each colour plane it has that the image also
    // has must be in conventional memory. A plane the background lacks reads as the empty
    // screen (colour 12) there: 0 in display planes 0 and 1, 1 in planes 2 and 3 (the clear
    // foreground), which is what the look without a background paints around an image.
    bool usable = image && background && screen_fits() && background->pitch == screen_pitch() &&
                  background->height > max_y;
    const uint8_t* under[kPlaneCount] = {};
    for (int p = 1; usable && p < kPlaneCount; ++p) {
        if (!image->planes[p].is_nil() && !background->planes[p].is_nil()) {
            under[p] = conventional_plane(background->planes[p]);
            usable = under[p] != nullptr;
        }
    }
    if (usable) {
        put_shifted(x, y, *image, true, [&under](int q, int32_t offset) {
            const uint8_t* plane = under[q + 1];
            return plane ? plane[offset] : (kEmptyColor >> q & 1 ? uint8_t{0xFF} : uint8_t{0});
        });
    }
    map_mask(15);
}

void put_pimage_on_color(int16_t x, int16_t y, const Pimage* image, uint8_t color) {
    if (image) {
        put_shifted(x, y, *image, false, [color](int q, int32_t) {
            return static_cast<uint8_t>((color >> q) & 1 ? 0xFF : 0x00);
        });
    }
    map_mask(15);
}

}  // namespace pimage
