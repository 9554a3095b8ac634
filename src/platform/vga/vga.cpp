/*
 * Emulates a 16-colour planar VGA card: bytes written through out and outw and read through in
 * drive the sequencer, graphics, attribute, CRT controller and DAC registers, while read and write
 * pass display memory through the four latches and the read and write modes. Each display-memory
 * write bumps a generation counter and, when a plane byte really changed, marks its row and unit
 * in the damage record; palette, DAC, pel-mask and palette-source changes can mark the whole frame
 * instead. scan_out turns the planes into RGB pixels through the attribute palette and the DAC,
 * either for the whole frame or only over damaged units. reset loads the mode 12h registers and
 * palette, and clear_damage starts a fresh record.
 */
#include "platform/vga/vga.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/host.h"

namespace platform::vga {

namespace {

// Everything but the display memory.
struct Card {
    // Loaded from all four planes by every read(); write mode 1 copies it back unchanged, and the
    // logical functions combine data with it.
    std::array<uint8_t, 4> latch{};
    std::array<uint8_t, 8> sequencer{};
    uint8_t sequencer_index = 0;
    std::array<uint8_t, 9> graphics{};
    uint8_t graphics_index = 0;
    std::array<uint8_t, 0x15> attribute{};
    uint8_t attribute_index = 0;  // low five bits of the last index write
    bool palette_source = true;   // palette address source bit of that write
    bool attribute_data = false;  // the flip-flop: next 3C0 write is data
    std::array<uint8_t, 0x19> crtc{};
    uint8_t crtc_index = 0;
    uint8_t misc_output = 0;
    uint8_t pel_mask = 0xFF;
    // 256 colour registers whose components are kept to 6 bits (masked with 0x3F on write).
    std::array<std::array<uint8_t, 3>, 256> dac{};
    // The DAC has one address for reads and writes, one colour register that a triplet passes
    // through, and a counter of the component next read or written.
    uint8_t dac_address = 0;
    // Runs 0, 1, 2 and wraps to 0 when the third component passes.
    uint8_t dac_component = 0;
    std::array<uint8_t, 3> dac_colour{};
    bool dac_reading = false;  // the read address was written last
};

// Replaced as a whole by reset, which zeroes every index, the flip-flop and the DAC before loading
// the mode.
Card g;
// Offsets are wrapped with kPlaneBytes - 1, which works as a wrap only while kPlaneBytes is a
// power of two.
std::array<std::array<uint8_t, kPlaneBytes>, 4> g_planes{};
// Bumped by each display-memory write and each attribute, DAC, pel-mask or palette-source change,
// so a caller can compare it with a remembered value to know whether anything may look different.
uint64_t g_generation = 1;
Damage g_damage;

// The palette registers 0-15 that reset loads.
constexpr uint8_t kModePalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// What the BIOS loads for mode 12h into the registers the palette table does not cover.
constexpr std::array<uint8_t, 8> kModeSequencer = {0x03, 0x01, 0x0F, 0x00, 0x06};
constexpr std::array<uint8_t, 9> kModeGraphics = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
constexpr std::array<uint8_t, 0x19> kModeCrtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};
constexpr uint8_t kModeMiscOutput = 0xE3;

// The bits each register has; the others read back as 0.
constexpr std::array<uint8_t, 8> kSequencerBits = {0x03, 0x3D, 0x0F, 0x3F, 0x0E, 0, 0, 0};
// Applied to each graphics-data write; a bit that is 0 here reads back as 0.
constexpr std::array<uint8_t, 9> kGraphicsBits = {0x0F, 0x0F, 0x0F, 0x1F, 0x03,
                                                  0x7B, 0x0F, 0x0F, 0xFF};
// Palette registers 0-15 keep 6 bits; the others get their own masks.
constexpr uint8_t attribute_bits(uint8_t index) {
    switch (index) {
        case kAttrModeControl:
            return 0xEF;
        case kAttrOverscan:
            return 0xFF;
        case kAttrPlaneEnable:
            return 0x3F;
        case kAttrPanning:
        case kAttrColorSelect:
            return 0x0F;
        default:
            return 0x3F;  // palette registers
    }
}
constexpr std::array<uint8_t, 0x19> kCrtcBits = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x3F, 0x7F, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xEF, 0xFF};
constexpr uint8_t kMiscOutputBits = 0xEF;
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kCrtcRetraceEnd = 0x11;
constexpr uint8_t kCrtcProtect = 0x80;      // in the retrace end register
constexpr uint8_t kLineCompareBit8 = 0x10;  // in the overflow register

// Each bit of a byte spread into its own byte of a 64-bit word, leftmost pixel first.
constexpr std::array<uint64_t, 256> make_spread() {
    // For example byte 0x81 gives 0x0100000000000001: the leftmost bit lands in the lowest byte,
    // the rightmost in the highest.
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint64_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (b & (0x80 >> bit)) {
                v |= uint64_t{1} << (8 * bit);
            }
        }
        t[b] = v;
    }
    return t;
}
constexpr std::array<uint64_t, 256> kSpread = make_spread();

// Leaves the damage alone: touched and the callers decide what area changed.
void changed() {
    ++g_generation;
}

// Something that colours every pixel (or the border) changed.
void changed_all() {
    ++g_generation;
    g_damage.whole = true;
}

// Byte `offset` of display memory took a new value.
void touched(uint32_t offset) {
    // kBytesPerRow * kHeight is the size of the visible frame; planes may hold more bytes.
    if (offset >= uint32_t{kBytesPerRow} * kHeight) {
        return;  // below the frame: never shown
    }
    const int row = static_cast<int>(offset / kBytesPerRow);
    const uint32_t col = offset % kBytesPerRow;
    Damage& d = g_damage;
    // Byte col covers pixels col * 8 onward, and each bit of units[row] stands for kDamageUnit
    // pixels, so kWidth / kDamageUnit must stay within 64 for the shift.
    d.units[row] |= uint64_t{1} << (col * 8 / kDamageUnit);
    // top and bottom grow to a half-open row range [top, bottom) holding every marked row.
    if (row < d.top) {
        d.top = row;
    }
    if (row >= d.bottom) {
        d.bottom = row + 1;
    }
}

uint8_t rotate_right(uint8_t v, int n) {
    // The (8 - n) & 7 makes a rotate by 0 shift left by 0 instead of 8; rotate_right(0x01, 1)
    // gives 0x80.
    n &= 7;
    return static_cast<uint8_t>((v >> n) | (v << ((8 - n) & 7)));
}

uint8_t apply_function(uint8_t data, uint8_t latch) {
    // Bits 3-4 of the data rotate register pick the function: 0 replace, 1 AND, 2 OR, 3 XOR.
    switch ((g.graphics[kDataRotate] >> 3) & 3) {
        case 1:
            return data & latch;
        case 2:
            return data | latch;
        case 3:
            return data ^ latch;
        default:
            return data;
    }
}

uint32_t to_rgb(const std::array<uint8_t, 3>& c) {
    // Copies the top two bits of a 6-bit component into the low two: 63 gives 255, 42 gives 170,
    // 21 gives 85.
    auto widen = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return (widen(c[0]) << 16) | (widen(c[1]) << 8) | widen(c[2]);
}

// The DAC register that colour index c shows through the attribute controller.
uint8_t dac_index(uint8_t c) {
    uint8_t enabled = c & g.attribute[kAttrPlaneEnable] & 0x0F;
    uint8_t value = g.attribute[enabled] & 0x3F;
    // Colour select bits 2-3 become DAC bits 6-7: colour select 0x04 with palette value 0x14 gives
    // 0x54, before the pel mask.
    return static_cast<uint8_t>((((g.attribute[kAttrColorSelect] & 0x0C) << 4) | value) &
                                g.pel_mask);
}

void attribute_write(uint8_t value) {
    // The flip-flop alternates index and data writes; reading the input status register puts it
    // back on index.
    if (!g.attribute_data) {
        g.attribute_index = value & 0x1F;
        bool source = (value & kPaletteAddressSource) != 0;
        // scan_out shows only the border colour while the source bit is clear, so flipping it
        // recolours every pixel.
        if (source != g.palette_source) {
            g.palette_source = source;
            changed_all();
        }
    } else if (g.attribute_index < g.attribute.size()) {
        // Palette registers can be written only while the display is cut off from them.
        if (g.attribute_index >= 16 || !g.palette_source) {
            uint8_t kept = value & attribute_bits(g.attribute_index);
            if (g.attribute[g.attribute_index] != kept) {
                // Whole damage only for a real change, while the generation is bumped on every
                // accepted write.
                g_damage.whole = true;
            }
            g.attribute[g.attribute_index] = kept;
            changed();
        }
    }
    // Toggles after a data write to an index past the table too, which is dropped.
    g.attribute_data = !g.attribute_data;
}

// The CRT controller's registers 0-7 ignore writes while the protect bit is set, all but the
// overflow register's line compare bit.
void crtc_write(uint8_t value) {
    uint8_t i = g.crtc_index;
    if (i >= g.crtc.size()) {
        return;
    }
    uint8_t writable = kCrtcBits[i];
    if (i <= kCrtcOverflow && (g.crtc[kCrtcRetraceEnd] & kCrtcProtect)) {
        writable = i == kCrtcOverflow ? kLineCompareBit8 : 0;
    }
    // Bits outside writable keep their old value: with protect set, writing 0xFF to the overflow
    // register changes only bit 4.
    g.crtc[i] = static_cast<uint8_t>((g.crtc[i] & ~writable) | (value & writable));
}

// A third component written stores the colour register at the address; a third one read
// loads the colour register from the address. Either way the address moves on.
void dac_write_data(uint8_t value) {
    // Components collect in the colour register; the DAC entry changes only when the third
    // arrives.
    g.dac_colour[g.dac_component] = value & 0x3F;
    if (++g.dac_component == 3) {
        g.dac_component = 0;
        if (g.dac[g.dac_address] != g.dac_colour) {
            g_damage.whole = true;
        }
        // The address is a uint8_t, so writing past entry 255 wraps to entry 0.
        g.dac[g.dac_address++] = g.dac_colour;
        changed();
    }
}

uint8_t dac_read_data() {
    // The colour register was loaded by the read-index write or by the previous third read.
    uint8_t v = g.dac_colour[g.dac_component];
    if (++g.dac_component == 3) {
        g.dac_component = 0;
        g.dac_colour = g.dac[g.dac_address++];
    }
    return v;
}

}  // namespace

void reset() {
    g = Card{};
    for (auto& p : g_planes) {
        p.fill(0);
    }
    g.sequencer = kModeSequencer;
    g.graphics = kModeGraphics;
    g.crtc = kModeCrtc;
    g.misc_output = kModeMiscOutput;
    for (int i = 0; i < 16; ++i) {
        g.attribute[i] = kModePalette[i];
    }
    g.attribute[kAttrModeControl] = 0x01;
    g.attribute[kAttrPlaneEnable] = 0x0F;
    // Only the first 64 DAC entries get colours; the others stay zero from Card{}.
    for (int i = 0; i < 64; ++i) {
        // The EGA's rgbRGB colour bits: high intensity 42, low intensity 21.
        g.dac[i][0] = static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
        g.dac[i][1] = static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
        g.dac[i][2] = static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
    }
    changed_all();
}

void out(uint16_t port, uint8_t value) {
    switch (port) {
        case kAttributePort:
            attribute_write(value);
            break;
        case kMiscOutputWrite:
            g.misc_output = value & kMiscOutputBits;
            break;
        case kSequencerIndex:
            // Three bits keep the index inside the 8-entry sequencer table; indices 5-7 mask every
            // written bit to 0.
            g.sequencer_index = value & 7;
            break;
        case kSequencerData:
            g.sequencer[g.sequencer_index] = value & kSequencerBits[g.sequencer_index];
            break;
        case kDacMask:
            // Every pixel passes through the pel mask, so a change is whole-frame damage.
            if (g.pel_mask != value) {
                g.pel_mask = value;
                changed_all();
            }
            break;
        case kDacReadIndex:
            g.dac_address = value;
            g.dac_component = 0;
            g.dac_reading = true;
            // Preloading and advancing means three data reads after writing 5 return entry 5 and
            // leave the address at 7, ready for entry 6.
            g.dac_colour = g.dac[g.dac_address++];
            break;
        case kDacWriteIndex:
            g.dac_address = value;
            g.dac_component = 0;
            g.dac_reading = false;
            break;
        case kDacData:
            dac_write_data(value);
            break;
        case kGraphicsIndex:
            // The index can exceed the table, so data reads and writes check it against the size.
            g.graphics_index = value & 0x0F;
            break;
        case kGraphicsData:
            if (g.graphics_index < g.graphics.size()) {
                g.graphics[g.graphics_index] = value & kGraphicsBits[g.graphics_index];
            }
            break;
        case kCrtcIndex:
            g.crtc_index = value & 0x1F;
            break;
        case kCrtcData:
            crtc_write(value);
            break;
        default:
            break;
    }
}

void outw(uint16_t port, uint16_t value) {
    // Low byte to the index port, high byte to the data port that follows it.
    out(port, static_cast<uint8_t>(value & 0xFF));
    out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t in(uint16_t port) {
    switch (port) {
        case kInputStatus1: {
            host::Host& h = host::current();
            // A program polling this port is waiting for retrace, so the host gets a chance to
            // deliver events and let time pass.
            h.pump(host::Poll::Port);
            g.attribute_data = false;
            // Retrace is reported during the first kRetraceUs of each kFrameUs of host time.
            bool retrace = h.elapsed_us() % kFrameUs < kRetraceUs;
            return retrace ? (kStatusVerticalRetrace | kStatusDisplayDisabled) : 0;
        }
        case kAttributePort:
            return static_cast<uint8_t>(g.attribute_index |
                                        (g.palette_source ? kPaletteAddressSource : 0));
        case kAttributeRead:
            return g.attribute_index < g.attribute.size() ? g.attribute[g.attribute_index] : 0;
        case kMiscOutputRead:
            return g.misc_output;
        case kSequencerIndex:
            return g.sequencer_index;
        case kSequencerData:
            return g.sequencer[g.sequencer_index];
        case kDacMask:
            return g.pel_mask;
        case kDacState:
            return g.dac_reading ? 0x03 : 0x00;
        // Returns the current address, which the reads and writes have moved on.
        case kDacWriteIndex:
            return g.dac_address;
        case kDacData:
            return dac_read_data();
        case kGraphicsIndex:
            return g.graphics_index;
        case kGraphicsData:
            return g.graphics_index < g.graphics.size() ? g.graphics[g.graphics_index] : 0;
        case kCrtcIndex:
            return g.crtc_index;
        case kCrtcData:
            return g.crtc_index < g.crtc.size() ? g.crtc[g.crtc_index] : 0;
        default:
            // Ports without a handler read as 0xFF.
            return 0xFF;
    }
}

uint8_t read(uint32_t offset) {
    offset &= kPlaneBytes - 1;
    for (int p = 0; p < 4; ++p) {
        g.latch[p] = g_planes[p][offset];
    }
    // Graphics mode bit 3 selects read mode 1.
    if (g.graphics[kGraphicsMode] & 0x08) {
        // Read mode 1: a bit is set where the pixel matches the colour compare register
        // in the planes that count.
        uint8_t differs = 0;
        for (int p = 0; p < 4; ++p) {
            // Only planes with their colour don't care bit set are compared: compare 0x0A with
            // don't care 0x0F gives 1 where planes 1 and 3 are set and planes 0 and 2 clear.
            if (g.graphics[kColorDontCare] & (1 << p)) {
                uint8_t want = (g.graphics[kColorCompare] >> p) & 1 ? 0xFF : 0x00;
                differs |= g.latch[p] ^ want;
            }
        }
        return static_cast<uint8_t>(~differs);
    }
    // Read mode 0: the plane picked by the read map select register.
    return g.latch[g.graphics[kReadMapSelect] & 3];
}

void write(uint32_t offset, uint8_t value) {
    offset &= kPlaneBytes - 1;
    const uint8_t map_mask = g.sequencer[kMapMask] & 0x0F;
    const uint8_t set_reset = g.graphics[kSetReset];
    const uint8_t write_mode = g.graphics[kGraphicsMode] & 3;
    uint8_t bit_mask = g.graphics[kBitMask];
    const uint8_t rotated = rotate_right(value, g.graphics[kDataRotate] & 7);
    if (write_mode == 3) {
        // In write mode 3 the rotated data only narrows the bit mask, and set/reset supplies the
        // data.
        bit_mask &= rotated;
    }
    uint8_t differs = 0;
    for (int p = 0; p < 4; ++p) {
        if (!(map_mask & (1 << p))) {
            continue;
        }
        uint8_t result;
        if (write_mode == 1) {
            // Write mode 1 copies the latches, ignoring the bit mask and the logical function.
            result = g.latch[p];
        } else {
            uint8_t data;
            if (write_mode == 2) {
                // Write mode 2 spreads bit p of the value over all eight pixels of plane p.
                data = (value >> p) & 1 ? 0xFF : 0x00;
            } else if (write_mode == 3 || (g.graphics[kEnableSetReset] >> p) & 1) {
                data = (set_reset >> p) & 1 ? 0xFF : 0x00;
            } else {
                data = rotated;
            }
            data = apply_function(data, g.latch[p]);
            // Bits in the bit mask come from the data, the others from the latch.
            result = static_cast<uint8_t>((data & bit_mask) | (g.latch[p] & ~bit_mask));
        }
        // Only a real change of a plane byte marks damage.
        differs |= static_cast<uint8_t>(g_planes[p][offset] ^ result);
        g_planes[p][offset] = result;
    }
    if (differs) {
        touched(offset);
    }
    // The generation moves on even when no plane byte changed.
    changed();
}

const uint8_t* plane(int p) {
    return g_planes[p & 3].data();
}

uint8_t pixel(int x, int y) {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) {
        return 0;
    }
    // Eight pixels per byte, leftmost in bit 7: x 10, y 2 gives byte 2 * kBytesPerRow + 1 and bit
    // 0x20.
    uint32_t offset = static_cast<uint32_t>(y * kBytesPerRow + x / 8);
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p) {
        if (g_planes[p][offset] & bit) {
            c |= static_cast<uint8_t>(1 << p);
        }
    }
    return c;
}

uint8_t sequencer(uint8_t index) {
    return g.sequencer[index & 7];
}
uint8_t graphics(uint8_t index) {
    return index < g.graphics.size() ? g.graphics[index] : 0;
}
uint8_t attribute(uint8_t index) {
    return index < g.attribute.size() ? g.attribute[index] : 0;
}
uint8_t crtc(uint8_t index) {
    return index < g.crtc.size() ? g.crtc[index] : 0;
}
uint8_t latch(int p) {
    return g.latch[p & 3];
}

void dac(int index, uint8_t& red, uint8_t& green, uint8_t& blue) {
    const auto& c = g.dac[index & 0xFF];
    red = c[0];
    green = c[1];
    blue = c[2];
}

uint32_t border_rgb() {
    // The overscan register goes straight to the DAC, masked by the pel mask, without the palette
    // lookup.
    return to_rgb(g.dac[g.attribute[kAttrOverscan] & g.pel_mask]);
}

namespace {

// The colours of the sixteen colour indices as the monitor shows them now.
struct Colours {
    uint32_t lut[16];
    // Built once per scan, so each pixel costs a single table lookup.
    Colours() {
        for (uint8_t c = 0; c < 16; ++c) {
            lut[c] = to_rgb(g.dac[dac_index(c)]);
        }
    }
};

// Display-memory bytes [begin, end) into their 8 pixels each, written from `rgb` on.
void scan_bytes(const Colours& colours, uint32_t begin, uint32_t end, uint32_t* rgb) {
    const uint32_t* lut = colours.lut;
    const uint8_t* p0 = g_planes[0].data();
    const uint8_t* p1 = g_planes[1].data();
    const uint8_t* p2 = g_planes[2].data();
    const uint8_t* p3 = g_planes[3].data();
    for (uint32_t i = begin; i < end; ++i) {
        // Eight colour indices at once, one per byte, leftmost pixel in the lowest byte.
        uint64_t idx =
            kSpread[p0[i]] | (kSpread[p1[i]] << 1) | (kSpread[p2[i]] << 2) | (kSpread[p3[i]] << 3);
        for (int k = 0; k < 8; ++k) {
            *rgb++ = lut[(idx >> (8 * k)) & 0x0F];
        }
    }
}

}  // namespace

void scan_out(uint32_t* rgb) {
    // With the palette cut off from the display the whole frame shows the border colour.
    if (!g.palette_source) {
        uint32_t border = border_rgb();
        std::fill(rgb, rgb + kWidth * kHeight, border);
        return;
    }
    scan_bytes(Colours{}, 0, uint32_t{kBytesPerRow} * kHeight, rgb);
}

void scan_out(uint32_t* rgb, const Damage& area) {
    // Whole damage or a cut-off palette needs every pixel redrawn.
    if (area.whole || !g.palette_source) {
        scan_out(rgb);
        return;
    }
    if (area.empty()) {
        return;
    }
    const Colours colours;
    // Each damage unit covers kUnitBytes bytes of a row, so kDamageUnit must be a multiple of 8.
    constexpr uint32_t kUnitBytes = kDamageUnit / 8;
    for (int row = area.top; row < area.bottom; ++row) {
        const uint32_t base = static_cast<uint32_t>(row) * kBytesPerRow;
        uint64_t units = area.units[row];
        while (units) {
            // One run of changed units [u0, u1).
            const int u0 = std::countr_zero(units);
            // For units 0b0111000, u0 is 3 and u1 is 6; the mask then clears bits below 6, leaving
            // 0.
            const int u1 = u0 + std::countr_one(units >> u0);
            // Shifting a 64-bit value by 64 is undefined, hence the u1 >= 64 case.
            units &= u1 >= 64 ? 0 : ~uint64_t{0} << u1;
            scan_bytes(colours, base + u0 * kUnitBytes, base + u1 * kUnitBytes,
                       rgb + static_cast<size_t>(row) * kWidth + u0 * kDamageUnit);
        }
    }
}

int Damage::pixels() const {
    if (whole) {
        return kWidth * kHeight;
    }
    int n = 0;
    for (int row = top; row < bottom; ++row) {
        // Each marked unit counts kDamageUnit pixels.
        n += std::popcount(units[row]) * kDamageUnit;
    }
    return n;
}

const Damage& damage() {
    return g_damage;
}

void clear_damage() {
    g_damage = Damage{};
    // whole is set false explicitly, so the cleared record marks nothing.
    g_damage.whole = false;
}

uint64_t generation() {
    return g_generation;
}

}  // namespace platform::vga
