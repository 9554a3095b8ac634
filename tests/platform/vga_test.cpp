/*
 * Exercises the emulated VGA in mode 12h through the same port and memory accesses a program would
 * make. Registers are set through index/data port pairs, planes are written and read through
 * write(), read() and the latches, and the attribute, DAC and CRT ports are driven directly.
 * Helpers at the top turn colours into plane bytes, snapshot all four planes and render frames
 * with scan_out, and each test compares the result with values worked out by hand. The fixture
 * resets the card before every test, and many tests reset again per case because register state
 * carries from one write into the next. Later sections check the retrace clock against the
 * headless host's virtual time, register read-back masks, the generation counter and the damage
 * record used for partial scan-out.
 */
#include "platform/vga/vga.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/headless_fixture.h"

namespace {

namespace vga = platform::vga;
using Planes = std::array<uint8_t, 4>;
using Row = std::array<uint8_t, 8>;  // colour indices of the eight pixels of one byte

// The sixteen colours of mode 12h after power-on, as a monitor shows them.
constexpr uint32_t kEgaColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Values of the function field of the data rotate register, bits 3-4, so they can be ORed with a
// rotate count in bits 0-2, as kXor | 3 does.
constexpr uint8_t kReplace = 0x00, kAnd = 0x08, kOr = 0x10, kXor = 0x18;

// Selects a sequencer register through the index port, then writes its value through the data
// port; the order matters because the data port always targets the last index written.
void seq(uint8_t index, uint8_t value) {
    vga::out(vga::kSequencerIndex, index);
    vga::out(vga::kSequencerData, value);
}

// Same index-then-data pair for the graphics controller; gc(kBitMask, 0x0F) leaves the index
// pointing at the bit mask afterwards.
void gc(uint8_t index, uint8_t value) {
    vga::out(vga::kGraphicsIndex, index);
    vga::out(vga::kGraphicsData, value);
}

// Writes an attribute register the way a program must: reset the flip-flop, index, data.
void attr(uint8_t index_with_source, uint8_t value) {
    (void)vga::in(vga::kInputStatus1);
    // The first write after the flip-flop reset is taken as the index, including the palette
    // address source bit the caller passes in, and the second as the data.
    vga::out(vga::kAttributePort, index_with_source);
    // After this data write the flip-flop is back at "index", so a following bare out() to the
    // port is taken as an index.
    vga::out(vga::kAttributePort, value);
}

// One write index followed by three components; the tests rely on the DAC storing the triplet at
// that entry once the third component arrives.
void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    vga::out(vga::kDacWriteIndex, index);
    vga::out(vga::kDacData, r);
    vga::out(vga::kDacData, g);
    vga::out(vga::kDacData, b);
}

// Stores one byte in each plane at `offset`; expects the power-on drawing state.
void store(uint32_t offset, Planes bytes) {
    // With the power-on state (write mode 0, replace, bit mask FF, no set/reset), a write with a
    // single-plane map mask stores the CPU byte unchanged in that plane only.
    for (int p = 0; p < 4; ++p) {
        seq(vga::kMapMask, static_cast<uint8_t>(1 << p));
        vga::write(offset, bytes[p]);
    }
    // Puts the map mask back to all four planes so later writes and tests see the power-on value.
    seq(vga::kMapMask, 0x0F);
}

// Reads the four plane arrays directly rather than through read(), so the result reflects memory
// as stored.
Planes at(uint32_t offset) {
    return {vga::plane(0)[offset], vga::plane(1)[offset], vga::plane(2)[offset],
            vga::plane(3)[offset]};
}

// Stores eight pixels of the given colours, leftmost first, at `offset`.
void store_row(uint32_t offset, const Row& colours) {
    // Builds the four plane bytes of one byte position: pixel i is bit 0x80 >> i, and bit p of its
    // colour goes to plane p. For example colour 5 at pixel 0 sets bit 80h in planes 0 and 2.
    Planes bytes{};
    for (int i = 0; i < 8; ++i) {
        for (int p = 0; p < 4; ++p) {
            if (colours[i] & (1 << p)) {
                bytes[p] |= static_cast<uint8_t>(0x80 >> i);
            }
        }
    }
    // store needs the power-on drawing registers, so callers that changed them must reset first,
    // as the per-case loops do.
    store(offset, bytes);
}

// Colours of the eight pixels at `offset` (which must lie in the visible frame).
Row row_at(uint32_t offset) {
    Row r{};
    // Converts the byte offset to the first of its eight pixels: with kBytesPerRow bytes per row,
    // offset % kBytesPerRow gives the byte column, times 8 gives x, and offset / kBytesPerRow
    // gives y.
    int x = static_cast<int>(offset % vga::kBytesPerRow) * 8;
    int y = static_cast<int>(offset / vga::kBytesPerRow);
    for (int i = 0; i < 8; ++i) {
        r[i] = vga::pixel(x + i, y);
    }
    return r;
}

// A busy picture in all 64 KiB of every plane.
void fill_varied(uint32_t seed) {
    // A linear congruential sequence keyed by `seed`, so each test gets the same picture every run
    // while seeds differ between tests.
    uint32_t s = seed;
    for (int p = 0; p < 4; ++p) {
        seq(vga::kMapMask, static_cast<uint8_t>(1 << p));
        // Covers the whole plane, including the bytes past the visible frame, so tests can also
        // see that nothing outside the drawn area changes.
        for (uint32_t o = 0; o < vga::kPlaneBytes; ++o) {
            s = s * 1664525u + 1013904223u;
            // Only the top byte of the state is stored, since the low bits of this kind of
            // generator repeat with short periods.
            vga::write(o, static_cast<uint8_t>(s >> 24));
        }
    }
    // Restores the map mask; fill_varied, like store, assumes write mode 0 replace with a full bit
    // mask.
    seq(vga::kMapMask, 0x0F);
}

// Copies planes 0-3 end to end, so byte o of plane p sits at p * kPlaneBytes + o; differences and
// the toggle test index it that way.
std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> all;
    all.reserve(4 * vga::kPlaneBytes);
    for (int p = 0; p < 4; ++p) {
        all.insert(all.end(), vga::plane(p), vga::plane(p) + vga::kPlaneBytes);
    }
    return all;
}

// Every (plane, offset) whose byte differs between two snapshots.
std::vector<std::pair<int, uint32_t>> differences(const std::vector<uint8_t>& a,
                                                  const std::vector<uint8_t>& b) {
    // Both snapshots must have the same size; the index i is split back into plane i / kPlaneBytes
    // and offset i % kPlaneBytes.
    std::vector<std::pair<int, uint32_t>> d;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            d.emplace_back(static_cast<int>(i / vga::kPlaneBytes),
                           static_cast<uint32_t>(i % vga::kPlaneBytes));
        }
    }
    return d;
}

std::vector<uint32_t> frame() {
    // Every entry starts at a fill value no palette colour produces, so any pixel scan_out leaves
    // unwritten shows up as a mismatch.
    std::vector<uint32_t> rgb(vga::kWidth * vga::kHeight, 0xDEADBEEF);
    vga::scan_out(rgb.data());
    return rgb;
}

// Fixture for the VGA tests: the headless host is set up first, then the card is put back in its
// power-on state so no test sees another test's registers, planes or DAC.
class VgaTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        vga::reset();
    }
};

// ---- Power-on state ---------------------------------------------------------------------

TEST_F(VgaTest, PowerOnRegistersAreThoseOfMode12h) {
    // Map mask 0F, bit mask FF, write mode 0 and no rotation, function or set/reset are the state
    // the helpers store and store_row depend on.
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
    EXPECT_EQ(vga::graphics(vga::kGraphicsMode), 0x00);
    EXPECT_EQ(vga::graphics(vga::kDataRotate), 0x00);
    EXPECT_EQ(vga::graphics(vga::kEnableSetReset), 0x00);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 0x00);
    // Palette registers map colours 0-5 and 7 to the same DAC index, colour 6 to 20 and colours
    // 8-15 to 56-63, which the power-on DAC turns into kEgaColours.
    const uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(vga::attribute(i), palette[i]) << "palette register " << int(i);
    }
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(vga::plane(p)[0], 0);
        EXPECT_EQ(vga::plane(p)[vga::kPlaneBytes - 1], 0);
    }
    EXPECT_EQ(vga::border_rgb(), 0x000000u);
}

// Paints colours 0-15 in the first sixteen pixels of row 0 and checks each comes out of scan_out
// as its EGA colour; the rest of the frame stays colour 0, black.
TEST_F(VgaTest, PowerOnShowsTheSixteenEgaColours) {
    Row first{0, 1, 2, 3, 4, 5, 6, 7}, second{8, 9, 10, 11, 12, 13, 14, 15};
    store_row(0, first);
    store_row(1, second);
    std::vector<uint32_t> rgb = frame();
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(rgb[c], kEgaColours[c]) << "colour " << c;
    }
    EXPECT_EQ(rgb[16], 0x000000u);
    EXPECT_EQ(rgb[vga::kWidth * vga::kHeight - 1], 0x000000u);
}

TEST_F(VgaTest, ResetClearsEverythingAProgramLeftBehind) {
    // Dirties planes, drawing registers, DAC entry 0 and the attribute flip-flop so that reset has
    // something to undo in each area.
    fill_varied(7);
    gc(vga::kBitMask, 0x01);
    gc(vga::kDataRotate, kXor | 3);
    gc(vga::kGraphicsMode, 0x0B);
    seq(vga::kMapMask, 0x02);
    set_dac(0, 63, 63, 63);
    (void)vga::in(vga::kInputStatus1);
    // The flip-flop is now waiting for data, and the picture is cut off because the source bit was
    // clear.
    vga::out(vga::kAttributePort, vga::kAttrOverscan);  // source bit clear, flip-flop at data

    vga::reset();

    EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
    EXPECT_EQ(vga::graphics(vga::kDataRotate), 0x00);
    EXPECT_EQ(vga::graphics(vga::kGraphicsMode), 0x00);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(vga::plane(p)[1234], 0) << "plane " << p;
    }
    // Picture shown again (source bit set), DAC 0 black, and the next 3C0h write is an index.
    vga::out(vga::kAttributePort, vga::kAttrOverscan | vga::kPaletteAddressSource);
    vga::out(vga::kAttributePort, 4);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 4);
    std::vector<uint32_t> rgb = frame();
    // Pixel 0 is colour 0 after reset, so black here also shows DAC 0 lost the white written
    // before reset and the picture is no longer border.
    EXPECT_EQ(rgb[0], 0x000000u);
}

// ---- Write mode 0 -------------------------------------------------------------------------

constexpr uint32_t kSource = 100, kTarget = 200;
// Source bytes chosen so each plane has a different bit pattern; combined with the data byte 3Ch
// every function gives distinct results per plane.
constexpr Planes kSourceBytes = {0xF0, 0xCC, 0xAA, 0x0F};
constexpr Planes kTargetBytes = {0x11, 0x22, 0x33, 0x44};

// One write mode 0 case: the logical function and bit mask applied when 3Ch is written to kTarget
// after a read of kSource loaded the latches.
struct FunctionCase {
    const char* name;
    uint8_t function;
    uint8_t bit_mask;
    Planes expected;  // after writing 3Ch with the latches loaded from kSourceBytes
};

// The latches come from kSource while the write goes to kTarget, so any expected byte built from
// kTargetBytes would show the target's old contents being used. Under bit mask 0F each bit is
// (function result & 0F) | (latch & F0); for "replace, low nibble" in plane 2 that is 0C | A0 =
// ACh.
TEST_F(VgaTest, WriteMode0CombinesRotatedDataWithTheLatchesNotWithTheTarget) {
    const FunctionCase cases[] = {
        {"replace", kReplace, 0xFF, {0x3C, 0x3C, 0x3C, 0x3C}},
        {"and", kAnd, 0xFF, {0x30, 0x0C, 0x28, 0x0C}},
        {"or", kOr, 0xFF, {0xFC, 0xFC, 0xBE, 0x3F}},
        {"xor", kXor, 0xFF, {0xCC, 0xF0, 0x96, 0x33}},
        {"replace, low nibble", kReplace, 0x0F, {0xFC, 0xCC, 0xAC, 0x0C}},
        {"and, low nibble", kAnd, 0x0F, {0xF0, 0xCC, 0xA8, 0x0C}},
        {"or, low nibble", kOr, 0x0F, {0xFC, 0xCC, 0xAE, 0x0F}},
        {"xor, low nibble", kXor, 0x0F, {0xFC, 0xC0, 0xA6, 0x03}},
        // Nothing of the data gets through: the latches are copied.
        {"xor, no bits", kXor, 0x00, kSourceBytes},
    };
    // Reset per case because each case leaves the function and bit mask set, and store needs the
    // power-on state.
    for (const FunctionCase& c : cases) {
        vga::reset();
        store(kSource, kSourceBytes);
        store(kTarget, kTargetBytes);
        (void)vga::read(kSource);
        gc(vga::kDataRotate, c.function);
        gc(vga::kBitMask, c.bit_mask);
        vga::write(kTarget, 0x3C);
        EXPECT_EQ(at(kTarget), c.expected) << c.name;
        // The source bytes must survive, showing the read only loaded the latches.
        EXPECT_EQ(at(kSource), kSourceBytes) << c.name;
    }
}

// Each case writes through all four planes with replace and a full bit mask, so every plane
// receives the rotated byte. Rotating right by 1 moves bit 0 of 81h to bit 7: 81h becomes C0h, and
// by 5 the 01h becomes 08h.
TEST_F(VgaTest, DataRotateTurnsTheCpuByteRight) {
    const struct {
        uint8_t rotate;
        uint8_t value;
        uint8_t expected;
    } cases[] = {{0, 0x81, 0x81}, {1, 0x81, 0xC0}, {2, 0x81, 0x60}, {3, 0x81, 0x30},
                 {4, 0x81, 0x18}, {7, 0x81, 0x03}, {5, 0x01, 0x08}};
    for (const auto& c : cases) {
        gc(vga::kDataRotate, c.rotate);
        vga::write(kTarget, c.value);
        EXPECT_EQ(at(kTarget), Planes({c.expected, c.expected, c.expected, c.expected}))
            << "rotate " << int(c.rotate) << " of " << int(c.value);
    }
}

// XOR with rotate 4 checks the order: 0Fh rotates to F0h before it meets the latches, giving F0^F0
// = 00, CC^F0 = 3C, AA^F0 = 5A and 0F^F0 = FF.
TEST_F(VgaTest, RotationHappensBeforeTheFunction) {
    store(kSource, kSourceBytes);
    (void)vga::read(kSource);
    gc(vga::kDataRotate, kXor | 4);
    vga::write(kTarget, 0x0F);  // turned into F0h, then XORed with the latches
    EXPECT_EQ(at(kTarget), Planes({0x00, 0x3C, 0x5A, 0xFF}));
}

// Enable set/reset 05 selects planes 0 and 2. Plane 0 takes set/reset bit 0 (1) as FFh, plane 2
// takes bit 2 (0) as 00h, and planes 1 and 3 take the CPU byte F0h.
TEST_F(VgaTest, SetResetReplacesTheDataOfEnabledPlanesOnly) {
    gc(vga::kSetReset, 0x03);
    gc(vga::kEnableSetReset, 0x05);
    vga::write(kTarget, 0xF0);
    EXPECT_EQ(at(kTarget), Planes({0xFF, 0xF0, 0x00, 0xF0}));

    // The rotation applies to the CPU byte, not to set/reset.
    gc(vga::kDataRotate, 3);
    vga::write(kTarget, 0xF0);
    EXPECT_EQ(at(kTarget), Planes({0xFF, 0x1E, 0x00, 0x1E}));

    // Set/reset without its enable bits has no effect.
    gc(vga::kDataRotate, 0);
    gc(vga::kEnableSetReset, 0x00);
    vga::write(kTarget, 0x5A);
    EXPECT_EQ(at(kTarget), Planes({0x5A, 0x5A, 0x5A, 0x5A}));
}

// With all planes on set/reset the data byte does not matter; the bit mask 81h takes the leftmost
// and rightmost pixels from set/reset colour 6 and the other six from the latches loaded by the
// read.
TEST_F(VgaTest, SetResetUnderABitMaskPaintsOnlyTheMaskedPixels) {
    const Row before{7, 3, 9, 15, 0, 12, 5, 1};
    store_row(kTarget, before);
    (void)vga::read(kTarget);
    gc(vga::kSetReset, 6);
    gc(vga::kEnableSetReset, 0x0F);
    gc(vga::kBitMask, 0x81);
    vga::write(kTarget, 0x00);
    EXPECT_EQ(row_at(kTarget), Row({6, 3, 9, 15, 0, 12, 5, 6}));
}

// Masks cover no plane, one plane, two non-adjacent pairs and all planes; store restores the
// target each pass, so planes outside the mask must keep kTargetBytes.
TEST_F(VgaTest, MapMaskChoosesThePlanesWritten) {
    for (uint8_t mask : {0x0, 0x1, 0x6, 0xA, 0xF}) {
        store(kTarget, kTargetBytes);
        seq(vga::kMapMask, mask);
        vga::write(kTarget, 0x5A);
        seq(vga::kMapMask, 0x0F);
        Planes expected = kTargetBytes;
        for (int p = 0; p < 4; ++p) {
            if (mask & (1 << p)) {
                expected[p] = 0x5A;
            }
        }
        EXPECT_EQ(at(kTarget), expected) << "map mask " << int(mask);
    }
}

// A word output sends the low byte to the index port and the high byte to the data port: 0A02h
// sets map mask (index 2) to 0Ah, and 3C08h sets bit mask (index 8) to 3Ch.
TEST_F(VgaTest, WordOutputSetsIndexThenData) {
    vga::outw(vga::kSequencerIndex, 0x0A02);
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0A);
    vga::outw(vga::kGraphicsIndex, 0x3C08);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0x3C);
    // Reading the index port returns the index the word output left there.
    EXPECT_EQ(vga::in(vga::kGraphicsIndex), vga::kBitMask);
}

// ---- Reads and latches --------------------------------------------------------------------

TEST_F(VgaTest, AReadLoadsAllFourLatchesAndReturnsTheSelectedPlane) {
    // Reset for each map so the read map select and latches of the previous pass cannot affect
    // this one.
    for (uint8_t map = 0; map < 4; ++map) {
        vga::reset();
        store(kSource, kSourceBytes);
        gc(vga::kReadMapSelect, map);
        EXPECT_EQ(vga::read(kSource), kSourceBytes[map]) << "read map " << int(map);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(vga::latch(p), kSourceBytes[p]) << "read map " << int(map);
        }
    }
}

// Read mode 1 returns one bit per pixel, set where the pixel's colour equals the compare value on
// every plane enabled in colour don't care. Comparing 5 on all planes matches pixels 1, 2, 4 and
// 7, giving 40h|20h|08h|01h = 69h.
TEST_F(VgaTest, ReadMode1ComparesEveryPixelWithTheColourCompareRegister) {
    const Row row{0, 5, 5, 12, 5, 15, 7, 5};
    const struct {
        uint8_t compare;
        uint8_t dont_care;  // planes that take part
        uint8_t expected;
    } cases[] = {
        {5, 0x0F, 0x69},  // pixels 1, 2, 4, 7
        {5, 0x01, 0x6F},  // only plane 0 counts: every odd colour matches
        {12, 0x0F, 0x10}, {0, 0x0F, 0x80}, {7, 0x0C, 0x6B},  // planes 2 and 3 only: colours 4-7
        {9, 0x00, 0xFF},  // no plane takes part: everything matches
        {14, 0x0F, 0x00},
    };
    // The row is stored before switching to read mode 1 and nothing writes afterwards, so every
    // case reads the same eight pixels.
    store_row(kSource, row);
    gc(vga::kGraphicsMode, 0x08);
    for (const auto& c : cases) {
        gc(vga::kColorCompare, c.compare);
        gc(vga::kColorDontCare, c.dont_care);
        EXPECT_EQ(vga::read(kSource), c.expected)
            << "colour " << int(c.compare) << ", planes " << int(c.dont_care);
    }
    // After the comparisons the latches must hold the four plane bytes, showing read mode 1 still
    // loads them.
    Planes planes = at(kSource);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(vga::latch(p), planes[p]) << "read mode 1 loads latch " << p;
    }
}

// ---- Write modes 1-3 ----------------------------------------------------------------------

TEST_F(VgaTest, WriteMode1CopiesTheLatchesIgnoringDataAndBitMask) {
    // Write mode 1 copies each latch to its plane; bit mask 00 and data 99h would change the
    // result if either were used. Map mask 0B leaves plane 2 at the target's 33h while planes 0, 1
    // and 3 get F0, CC and 0F.
    store(kSource, kSourceBytes);
    store(kTarget, kTargetBytes);
    (void)vga::read(kSource);
    gc(vga::kGraphicsMode, 1);
    gc(vga::kBitMask, 0x00);
    seq(vga::kMapMask, 0x0B);
    vga::write(kTarget, 0x99);
    EXPECT_EQ(at(kTarget), Planes({0xF0, 0xCC, 0x33, 0x0F}));
}

// Write mode 2 takes the low nibble of the CPU byte as a colour, one bit per plane, spreads it
// over all eight pixels and applies the function and bit mask against the latches. Mask 18h covers
// pixels 3 and 4, so XOR with 0Ah turns colours 4 and 5 into 14 and 15.
TEST_F(VgaTest, WriteMode2PaintsTheColourOfTheCpuByteUnderTheBitMask) {
    const Row before{1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        uint8_t function;
        uint8_t bit_mask;
        uint8_t value;
        Row expected;
    } cases[] = {
        {kReplace, 0x18, 0xFA, {1, 2, 3, 10, 10, 6, 7, 8}},  // high nibble ignored
        {kXor, 0x18, 0x0A, {1, 2, 3, 14, 15, 6, 7, 8}},
        {kAnd, 0xFF, 0x03, {1, 2, 3, 0, 1, 2, 3, 0}},
        {kReplace, 0x00, 0x0F, before},
    };
    // Reset per case since each case leaves write mode 2, a function and a bit mask behind, which
    // store_row cannot work under.
    for (const auto& c : cases) {
        vga::reset();
        store_row(kTarget, before);
        (void)vga::read(kTarget);
        gc(vga::kGraphicsMode, 2);
        // A rotate count of 5 is set on purpose so the expected rows show it has no effect in
        // write mode 2.
        gc(vga::kDataRotate, static_cast<uint8_t>(c.function | 5));  // no rotation in mode 2
        gc(vga::kBitMask, c.bit_mask);
        vga::write(kTarget, c.value);
        EXPECT_EQ(row_at(kTarget), c.expected)
            << "function " << int(c.function) << ", mask " << int(c.bit_mask);
    }
}

// Write mode 3 rotates the CPU byte, ANDs it with the bit mask and uses the result as the mask for
// painting the set/reset colour. Data 0F with mask 3C gives 0C, so only pixels 4 and 5 turn to
// colour 9; with XOR, pixels 4-7 become 5^9=12, 6^9=15, 7^9=14 and 8^9=1.
TEST_F(VgaTest, WriteMode3PaintsSetResetWhereRotatedDataAndBitMaskAgree) {
    const Row before{1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        uint8_t rotate_and_function;
        uint8_t bit_mask;
        uint8_t value;
        Row expected;
    } cases[] = {
        {0, 0xFF, 0x0F, {1, 2, 3, 4, 9, 9, 9, 9}},       {0, 0x3C, 0x0F, {1, 2, 3, 4, 9, 9, 7, 8}},
        {4, 0xFF, 0xF0, {1, 2, 3, 4, 9, 9, 9, 9}},       {0, 0xFF, 0x00, before},
        {kXor, 0xFF, 0x0F, {1, 2, 3, 4, 12, 15, 14, 1}},  // the function still applies
    };
    // Reset per case for the same reason as the write mode 2 loop.
    for (const auto& c : cases) {
        vga::reset();
        store_row(kTarget, before);
        (void)vga::read(kTarget);
        gc(vga::kGraphicsMode, 3);
        gc(vga::kSetReset, 9);
        // Enable set/reset 0 would leave the CPU byte in every plane in write mode 0, so colour 9
        // in the results shows mode 3 uses set/reset regardless.
        gc(vga::kEnableSetReset, 0x00);  // not consulted in write mode 3
        gc(vga::kDataRotate, c.rotate_and_function);
        gc(vga::kBitMask, c.bit_mask);
        vga::write(kTarget, c.value);
        EXPECT_EQ(row_at(kTarget), c.expected)
            << "rotate/function " << int(c.rotate_and_function) << ", mask " << int(c.bit_mask);
    }
}

// ---- The game's own ways of drawing -------------------------------------------------------

// Inverts planes 2 and 3 of one pixel through the registers, then puts them back.
void toggle_pixel(int x, int y) {
    // Map mask 0C limits the write to planes 2 and 3, the colour bits this toggle flips.
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, 0x0C);
    vga::out(vga::kGraphicsIndex, vga::kDataRotate);
    // 18h is the XOR function with no rotation.
    vga::out(vga::kGraphicsData, 0x18);
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
    // Bit mask with only the pixel's bit, so the other seven pixels of the byte come back from the
    // latches unchanged.
    vga::out(vga::kGraphicsData, static_cast<uint8_t>(0x80 >> (x % 8)));
    uint32_t offset = static_cast<uint32_t>(y * vga::kBytesPerRow + x / 8);
    (void)vga::read(offset);
    // FFh XORed with the latches flips the masked bit in planes 2 and 3.
    vga::write(offset, 0xFF);
    // Map mask and data rotate are put back to their power-on values afterwards; the bit mask
    // keeps the single pixel bit.
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, 0x0F);
    vga::out(vga::kGraphicsIndex, vga::kDataRotate);
    vga::out(vga::kGraphicsData, 0x00);
}

// Covers the first and last pixel of a byte, the first pixel of the next byte, a middle pixel, one
// near the right edge and the last pixel of the frame. Flipping colour bits 2 and 3 is XOR with
// 12, and it must change exactly two bytes, planes 2 and 3 at the pixel's offset, each by the
// pixel's bit.
TEST_F(VgaTest, PixelToggleFlipsColourBits2And3OfExactlyOnePixel) {
    fill_varied(1);
    for (auto [x, y] : {std::pair{0, 0}, {7, 0}, {8, 0}, {321, 200}, {634, 333}, {639, 479}}) {
        const std::vector<uint8_t> before = snapshot();
        const uint8_t colour = vga::pixel(x, y);
        toggle_pixel(x, y);
        EXPECT_EQ(vga::pixel(x, y), colour ^ 12) << x << "," << y;
        const uint32_t offset = static_cast<uint32_t>(y * vga::kBytesPerRow + x / 8);
        const std::vector<uint8_t> after = snapshot();
        const auto changed = differences(before, after);
        for (auto [p, o] : changed) {
            EXPECT_TRUE((p == 2 || p == 3) && o == offset)
                << "toggling " << x << "," << y << " changed plane " << p << " at " << o;
            EXPECT_EQ(before[p * vga::kPlaneBytes + o] ^ after[p * vga::kPlaneBytes + o],
                      0x80 >> (x % 8));
        }
        // Two changed bytes holds because fill_varied gives both planes a byte there and XOR
        // always changes the masked bit.
        EXPECT_EQ(changed.size(), 2u) << x << "," << y;
        toggle_pixel(x, y);
        // A second toggle must undo the first byte for byte.
        EXPECT_TRUE(snapshot() == before) << "second toggle restores " << x << "," << y;
    }
}

// Copies a six-byte image run into row 37 from byte 10 on, plane by plane, under a different bit
// mask per byte. Each masked pixel must take its image colour, each unmasked pixel must keep its
// old colour, and no other byte may change.
TEST_F(VgaTest, MaskedPutChangesOnlyThePixelsUnderTheMask) {
    fill_varied(2);
    const uint32_t first = 37 * vga::kBytesPerRow + 10;
    const uint8_t masks[] = {0x00, 0xFF, 0x81, 0x3C, 0x55, 0xF0};
    // Six masks, so the run covers 48 pixels; mask 00 and FF cover the nothing and everything
    // cases.
    constexpr int n = sizeof masks;
    // The image: pixel i of the run has colour (3 i + 5) mod 16.
    std::array<std::array<uint8_t, n>, 4> image{};
    // Pixel i gets colour (3 i + 5) mod 16; for i = 0 that is colour 5, so bit 80h of byte 0 is
    // set in planes 0 and 2.
    for (int i = 0; i < n * 8; ++i) {
        uint8_t colour = static_cast<uint8_t>((3 * i + 5) % 16);
        for (int p = 0; p < 4; ++p) {
            if (colour & (1 << p)) {
                image[p][i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
        }
    }
    std::vector<Row> old_rows;
    for (int b = 0; b < n; ++b) {
        old_rows.push_back(row_at(first + b));
    }
    const std::vector<uint8_t> before = snapshot();

    // Planes from 3 down and bytes from last to first, so a result that depended on a running
    // order would show up.
    for (int p = 3; p >= 0; --p) {
        seq(vga::kMapMask, static_cast<uint8_t>(1 << p));
        // Read map select follows the plane being written; the read value itself is discarded,
        // only the latches loaded from the byte matter.
        gc(vga::kReadMapSelect, static_cast<uint8_t>(p));
        for (int b = n - 1; b >= 0; --b) {
            // Each byte's mask is set before its read and write, so pixels outside the mask come
            // from the latch and thus from that byte's own old contents.
            gc(vga::kBitMask, masks[b]);
            (void)vga::read(first + b);
            vga::write(first + b, image[p][b]);
        }
    }
    seq(vga::kMapMask, 0x0F);

    for (int b = 0; b < n; ++b) {
        Row expected = old_rows[b];
        for (int i = 0; i < 8; ++i) {
            if (masks[b] & (0x80 >> i)) {
                // The expected colour uses the pixel's position in the whole run, 8 b + i,
                // matching how the image was built.
                expected[i] = static_cast<uint8_t>((3 * (8 * b + i) + 5) % 16);
            }
        }
        EXPECT_EQ(row_at(first + b), expected) << "byte " << b << ", mask " << int(masks[b]);
    }
    // Any changed byte must lie in [first, first + n) of some plane.
    for (auto [p, o] : differences(before, snapshot())) {
        EXPECT_TRUE(o >= first && o < first + n) << "plane " << p << " changed at " << o;
    }
}

// ---- Attribute controller -----------------------------------------------------------------

TEST_F(VgaTest, AttributePortAlternatesIndexAndDataUntilInputStatusResetsIt) {
    (void)vga::in(vga::kInputStatus1);
    // The source bit is set on both index writes so the picture stays on; the four writes
    // alternate index, data, index, data.
    vga::out(vga::kAttributePort, vga::kAttrOverscan | vga::kPaletteAddressSource);
    vga::out(vga::kAttributePort, 4);
    vga::out(vga::kAttributePort, vga::kAttrPlaneEnable | vga::kPaletteAddressSource);
    vga::out(vga::kAttributePort, 0x0E);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 4);
    EXPECT_EQ(vga::attribute(vga::kAttrPlaneEnable), 0x0E);
    // The attribute read port returns the register at the current index, here the one written
    // last.
    EXPECT_EQ(vga::in(vga::kAttributeRead), 0x0E);  // the register at the current index

    // After a lone index write the port expects data: the next pair goes the wrong way round.
    vga::out(vga::kAttributePort, vga::kAttrOverscan | vga::kPaletteAddressSource);
    // The port was expecting data, so this second copy of the index byte is written into the
    // overscan register as its value, 31h.
    vga::out(vga::kAttributePort, vga::kAttrOverscan | vga::kPaletteAddressSource);
    // The flip-flop is now back at index, so this byte becomes the index 09h with the source bit.
    vga::out(vga::kAttributePort, 0x09 | vga::kPaletteAddressSource);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 0x31);
    EXPECT_EQ(vga::in(vga::kAttributeRead), vga::attribute(9));

    // 29h was taken as an index, so the port expects data again; reading input status puts
    // it back to expecting an index.
    (void)vga::in(vga::kInputStatus1);
    vga::out(vga::kAttributePort, vga::kAttrOverscan | vga::kPaletteAddressSource);
    vga::out(vga::kAttributePort, 9);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 9);
}

// The source bit set means the display reads the palette, and in that state palette register 3
// keeps its power-on value 3. Only with the bit clear does 3Fh get in. Overscan is outside the
// palette and takes writes in both states.
TEST_F(VgaTest, PaletteRegistersTakeWritesOnlyWhileTheDisplayIsCutOffFromThem) {
    attr(3 | vga::kPaletteAddressSource, 0x3F);
    EXPECT_EQ(vga::attribute(3), 3) << "ignored while the source bit is set";
    attr(3, 0x3F);
    EXPECT_EQ(vga::attribute(3), 0x3F);
    attr(vga::kAttrOverscan | vga::kPaletteAddressSource, 5);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 5) << "overscan takes writes either way";
    attr(vga::kAttrOverscan, 7);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 7);
}

// Clearing the source bit cuts the display off from the palette, so every pixel and the border
// show the overscan colour. DAC 12 is set to (63, 21, 0), which widens to FFh, 55h and 00h.
TEST_F(VgaTest, WithTheSourceBitClearTheWholePictureIsBorder) {
    fill_varied(3);
    set_dac(12, 63, 21, 0);
    // The border sequence: reset the flip-flop, overscan index with the source bit clear.
    (void)vga::in(vga::kInputStatus1);
    vga::out(vga::kAttributePort, vga::kAttrOverscan);
    vga::out(vga::kAttributePort, 12);
    EXPECT_EQ(vga::border_rgb(), 0xFF5500u);
    std::vector<uint32_t> rgb = frame();
    EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0xFF5500u), vga::kWidth * vga::kHeight);

    // An index write with the source bit set shows the picture again.
    vga::out(vga::kAttributePort, vga::kPaletteAddressSource);
    rgb = frame();
    int wrong = 0;
    for (int y = 0; y < vga::kHeight; ++y) {
        for (int x = 0; x < vga::kWidth; ++x) {
            // The palette stays at power-on because its registers ignored writes while the source
            // bit was set, so kEgaColours gives the expected colour for every pixel.
            wrong += rgb[y * vga::kWidth + x] != kEgaColours[vga::pixel(x, y)];
        }
    }
    EXPECT_EQ(wrong, 0);
    // The border keeps the overscan colour set while cut off.
    EXPECT_EQ(vga::border_rgb(), 0xFF5500u);
}

// Plane enable 07 drops plane 3 before the palette lookup: colour 15 becomes 7 and colour 8
// becomes 0, while colour 7 is unaffected.
TEST_F(VgaTest, PlaneEnableAndColourSelectShapeTheDacIndex) {
    store_row(0, {15, 8, 7, 0, 0, 0, 0, 0});
    attr(vga::kAttrPlaneEnable | vga::kPaletteAddressSource, 0x07);
    std::vector<uint32_t> rgb = frame();
    EXPECT_EQ(rgb[0], kEgaColours[7]) << "colour 15 without plane 3";
    EXPECT_EQ(rgb[1], kEgaColours[0]) << "colour 8 without plane 3";
    EXPECT_EQ(rgb[2], kEgaColours[7]);

    attr(vga::kAttrPlaneEnable | vga::kPaletteAddressSource, 0x0F);
    // Colour select 04 puts 1 into DAC index bits 6-7, adding 64 to the palette value: colour 15
    // (palette 63) uses DAC 127 and colour 7 (palette 7) uses DAC 71.
    attr(vga::kAttrColorSelect | vga::kPaletteAddressSource, 0x04);  // DAC 64-127
    set_dac(64 + 63, 63, 0, 63);
    set_dac(64 + 7, 0, 63, 0);
    rgb = frame();
    EXPECT_EQ(rgb[0], 0xFF00FFu);
    EXPECT_EQ(rgb[2], 0x00FF00u);
}

// ---- DAC ----------------------------------------------------------------------------------

TEST_F(VgaTest, DacWritesRedGreenBlueAndMovesToTheNextRegister) {
    // After the write index, every third component stores an entry and moves the index on; six
    // components fill entries 5 and 6 and leave the write index at 7.
    vga::out(vga::kDacWriteIndex, 5);
    for (uint8_t v : {63, 0, 21, 1, 2, 3}) {
        vga::out(vga::kDacData, v);
    }
    EXPECT_EQ(vga::in(vga::kDacWriteIndex), 7);
    uint8_t r, g, b;
    vga::dac(5, r, g, b);
    EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), (std::array<uint8_t, 3>{63, 0, 21}));
    vga::dac(6, r, g, b);
    EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), (std::array<uint8_t, 3>{1, 2, 3}));

    // Setting the read index lets in() of the data port return the same components in the same
    // red, green, blue order across two entries.
    vga::out(vga::kDacReadIndex, 5);
    std::vector<uint8_t> read;
    for (int i = 0; i < 6; ++i) {
        read.push_back(vga::in(vga::kDacData));
    }
    EXPECT_EQ(read, (std::vector<uint8_t>{63, 0, 21, 1, 2, 3}));
}

// Components keep their low six bits: FFh becomes 63, 40h becomes 0 and 7Fh becomes 63. The entry
// after 255 is 0, so the second triplet lands in entry 0.
TEST_F(VgaTest, DacKeepsSixBitsAndWrapsAfterTheLastRegister) {
    vga::out(vga::kDacWriteIndex, 255);
    for (uint8_t v : {0xFF, 0x40, 0x7F, 10, 20, 30}) {
        vga::out(vga::kDacData, v);
    }
    uint8_t r, g, b;
    vga::dac(255, r, g, b);
    EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), (std::array<uint8_t, 3>{63, 0, 63}));
    vga::dac(0, r, g, b);
    EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), (std::array<uint8_t, 3>{10, 20, 30}));
}

// A 6-bit level v widens to 8 bits as (v << 2) | (v >> 4), copying the top two bits into the
// bottom: 21 gives 84|1 = 85 and 32 gives 128|2 = 130.
TEST_F(VgaTest, ScanOutWidensSixBitLevelsToEight) {
    const struct {
        uint8_t level;
        uint32_t widened;
    } cases[] = {{0, 0}, {1, 4}, {21, 85}, {32, 130}, {42, 170}, {62, 251}, {63, 255}};
    store_row(0, {1, 0, 0, 0, 0, 0, 0, 0});
    // Source bit clear so the palette write is taken; the next line sets the source bit again so
    // the picture is shown.
    attr(1, 9);  // palette register 1 -> DAC 9
    vga::out(vga::kAttributePort, vga::kPaletteAddressSource);
    // Overscan 40 routes the border through DAC 40, which gets the level in green and 21 (55h) in
    // blue.
    attr(vga::kAttrOverscan | vga::kPaletteAddressSource, 40);
    for (const auto& c : cases) {
        set_dac(9, c.level, 0, 63);
        set_dac(40, 0, c.level, 21);
        std::vector<uint32_t> rgb = frame();
        EXPECT_EQ(rgb[0], (c.widened << 16) | 0xFF) << "level " << int(c.level);
        EXPECT_EQ(vga::border_rgb(), (c.widened << 8) | 0x55) << "level " << int(c.level);
    }
}

// ---- Scan-out -----------------------------------------------------------------------------

TEST_F(VgaTest, ScanOutShowsEveryPixelThroughPaletteAndDac) {
    // Replaces all 16 palette registers and DAC entries 0-63, so a pixel that came out right under
    // the power-on palette would still fail here.
    fill_varied(4);
    // A palette and DAC of our own: every colour distinct from the power-on ones.
    uint8_t palette[16];
    for (uint8_t c = 0; c < 16; ++c) {
        // (c * 5 + 17) mod 64 gives distinct DAC indices for c = 0..15, from 17 for colour 0 up to
        // 28 for colour 15.
        palette[c] = static_cast<uint8_t>((c * 5 + 17) % 64);
        attr(c, palette[c]);
    }
    // The palette writes were done with the source bit clear; this index write sets it so scan_out
    // shows the picture.
    vga::out(vga::kAttributePort, vga::kPaletteAddressSource);
    for (int i = 0; i < 64; ++i) {
        set_dac(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(63 - i),
                static_cast<uint8_t>((i * 7) % 64));
    }
    // Same widening as checked in ScanOutWidensSixBitLevelsToEight; each expected RGB is built
    // from DAC index i holding (i, 63 - i, 7 i mod 64).
    auto widen = [](uint32_t v) { return (v << 2) | (v >> 4); };
    uint32_t expected[16];
    for (int c = 0; c < 16; ++c) {
        uint32_t i = palette[c];
        expected[c] = widen(i) << 16 | widen(63 - i) << 8 | widen((i * 7) % 64);
    }
    std::vector<uint32_t> rgb = frame();
    int wrong = 0;
    for (int y = 0; y < vga::kHeight; ++y) {
        for (int x = 0; x < vga::kWidth; ++x) {
            // Counts every mismatch but only reports the first five, so a systematic failure does
            // not flood the output.
            if (rgb[y * vga::kWidth + x] != expected[vga::pixel(x, y)] && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The first frame is rendered before the changes, so any state left from that scan_out would show
// as a stale pixel.
TEST_F(VgaTest, ScanOutFollowsEveryChange) {
    fill_varied(5);
    (void)frame();
    toggle_pixel(17, 23);
    std::vector<uint32_t> rgb = frame();
    EXPECT_EQ(rgb[23 * vga::kWidth + 17], kEgaColours[vga::pixel(17, 23)]);

    const uint8_t colour = vga::pixel(17, 23);
    // Changes the DAC entry that pixel's palette register points to; (1, 2, 3) widens to 04h, 08h
    // and 0Ch.
    set_dac(vga::attribute(colour), 1, 2, 3);
    rgb = frame();
    EXPECT_EQ(rgb[23 * vga::kWidth + 17], 0x04080Cu);

    // attr leaves the source bit clear so the palette register takes 0; the next line turns the
    // picture back on, and DAC 0 is black.
    attr(colour, 0);
    vga::out(vga::kAttributePort, vga::kPaletteAddressSource);
    rgb = frame();
    EXPECT_EQ(rgb[23 * vga::kWidth + 17], 0x000000u);
}

// ---- Input status and the frame clock ------------------------------------------------------

class VgaClockTest : public VgaTest {
  protected:
    // Input status read so that the read itself happens at virtual time `t`.
    uint8_t status_at(int64_t t) {
        // Advances to one quantum before `t`; the expectation after the read shows that an input
        // status read is expected to move virtual time on by kQuantumUs.
        host().advance(t - host::HeadlessHost::kQuantumUs - host().elapsed_us());
        uint8_t s = vga::in(vga::kInputStatus1);
        EXPECT_EQ(host().elapsed_us(), t);
        return s;
    }
};

// The retrace bit must be set from each multiple of kFrameUs up to, but not including, kRetraceUs
// later, and clear for the rest of the frame, including far into the run at frame 700.
TEST_F(VgaClockTest, RetraceBitIsSetForTheFirstPartOfEveryFrame) {
    const int64_t f = vga::kFrameUs, r = vga::kRetraceUs;
    const struct {
        int64_t t;
        bool retrace;
    } cases[] = {{f, true},          {f + r - 1, true}, {f + r, false},
                 {2 * f - 1, false}, {2 * f, true},     {2 * f + 700, true},
                 {2 * f + r, false}, {700 * f, true},   {700 * f + f / 2, false}};
    for (const auto& c : cases) {
        uint8_t s = status_at(c.t);
        EXPECT_EQ((s & vga::kStatusVerticalRetrace) != 0, c.retrace) << "at " << c.t << " us";
    }
}

TEST_F(VgaClockTest, SeventyRetracesASecond) {
    int rises = 0;
    // Each input status read moves virtual time on, so this loop reaches one second of host time
    // without advancing the host itself.
    bool was = (vga::in(vga::kInputStatus1)&vga::kStatusVerticalRetrace) != 0;
    while (host().elapsed_us() < 1'000'000) {
        bool now = (vga::in(vga::kInputStatus1)&vga::kStatusVerticalRetrace) != 0;
        // Counts rising edges only, so a retrace already in progress at the first read does not
        // count.
        rises += now && !was;
        was = now;
    }
    EXPECT_EQ(rises, 70);
}

TEST_F(VgaClockTest, WaitingForRetraceAlwaysEnds) {
    for (int64_t phase : {int64_t{0}, int64_t{1}, vga::kRetraceUs - 1, vga::kRetraceUs,
                          vga::kFrameUs / 2, vga::kFrameUs - 1}) {
        // Moves to `phase` microseconds into a frame at least three frames later: adding 3
        // kFrameUs - elapsed % kFrameUs lands on a frame start, then the phase is added.
        host().advance(vga::kFrameUs * 3 - host().elapsed_us() % vga::kFrameUs + phase);
        const int64_t start = host().elapsed_us();
        int polls = 0;
        // The poll cap only ends the loop if the bit never sets; the check after it asks for the
        // bit within one frame of the start.
        while (!(vga::in(vga::kInputStatus1)&vga::kStatusVerticalRetrace) && polls < 100'000) {
            ++polls;
        }
        EXPECT_LE(host().elapsed_us() - start, vga::kFrameUs) << "phase " << phase;

        // The start of the next retrace: wait for the bit to clear, then to be set.
        polls = 0;
        // Waits for the current retrace to end and the next to start, the pattern a program uses
        // to catch the leading edge of a retrace.
        while ((vga::in(vga::kInputStatus1)&vga::kStatusVerticalRetrace) && polls < 100'000) {
            ++polls;
        }
        while (!(vga::in(vga::kInputStatus1)&vga::kStatusVerticalRetrace) && polls < 100'000) {
            ++polls;
        }
        EXPECT_LT(polls, 100'000) << "phase " << phase;
        // The read that saw the new retrace must be within one quantum of the frame start, since
        // each poll advances time by one quantum.
        EXPECT_LT(host().elapsed_us() % vga::kFrameUs, host::HeadlessHost::kQuantumUs)
            << "phase " << phase;
    }
}

// ---- Register read-back -------------------------------------------------------------------

// One port access: a write of `value`, or a read that must give `value` (any value when not
// `checked`).
struct PortStep {
    // True for a read that checks the port's value, false for a write of `value`.
    bool read;
    uint16_t port;
    uint8_t value;
    // Reads with checked false still happen, for their side effects, but their result is not
    // compared.
    bool checked = true;
};
// A write step for run_port_cases.
PortStep w(uint16_t port, uint8_t value) {
    return {false, port, value};
}
// A read step that must return `expected`.
PortStep r(uint16_t port, uint8_t expected) {
    return {true, port, expected};
}
// Reading input status 1 puts the attribute flip-flop back to "index"; its retrace bit
// depends on the clock.
const PortStep kFlipFlopReset{true, vga::kInputStatus1, 0, false};

// A named list of port steps run in order on one freshly reset card.
struct PortCase {
    const char* what;
    std::vector<PortStep> steps;
};

// Runs each case on a freshly reset card, checking every read along the way.
void run_port_cases(const std::vector<PortCase>& cases, const std::vector<PortStep>& setup = {}) {
    // Reset per case so each case sees power-on registers plus the setup writes.
    for (const PortCase& c : cases) {
        vga::reset();
        for (const PortStep& s : setup) {
            // Setup steps are always sent as writes, whatever their read flag says.
            vga::out(s.port, s.value);
        }
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const PortStep& s = c.steps[i];
            if (!s.read) {
                vga::out(s.port, s.value);
                continue;
            }
            uint8_t got = vga::in(s.port);
            if (!s.checked) {
                continue;
            }
            EXPECT_EQ(int(got), int(s.value))
                << c.what << ", step " << i << ": read of port " << std::hex << s.port;
        }
    }
}

// Short names for the ports so the step lists in the read-back tests stay readable.
constexpr uint16_t kSeqI = vga::kSequencerIndex, kSeqD = vga::kSequencerData;
constexpr uint16_t kGcI = vga::kGraphicsIndex, kGcD = vga::kGraphicsData;
constexpr uint16_t kAttr = vga::kAttributePort, kAttrR = vga::kAttributeRead;
constexpr uint16_t kCrtI = vga::kCrtcIndex, kCrtD = vga::kCrtcData;
constexpr uint16_t kDacR = vga::kDacReadIndex, kDacW = vga::kDacWriteIndex;
constexpr uint16_t kDacD = vga::kDacData;

// Steps through every index of each register block right after reset and checks the data port
// returns the mode 12h value, plus the miscellaneous output read, DAC mask and DAC state ports.
TEST_F(VgaTest, RegistersTheProgramNeverWritesReadBackTheirMode12hValues) {
    std::vector<PortCase> cases = {
        {"sequencer 0-4", {}},
        {"graphics controller 0-8", {}},
        {"attribute controller 10h-14h", {}},
        {"CRT controller 0-18h", {}},
        {"miscellaneous output, DAC mask and state",
         {r(vga::kMiscOutputRead, 0xE3), r(vga::kDacMask, 0xFF), r(vga::kDacState, 0x00)}},
    };
    const uint8_t sequencer[] = {0x03, 0x01, 0x0F, 0x00, 0x06};
    for (uint8_t i = 0; i < 5; ++i) {
        cases[0].steps.insert(cases[0].steps.end(), {w(kSeqI, i), r(kSeqD, sequencer[i])});
    }
    const uint8_t graphics[] = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
    for (uint8_t i = 0; i < 9; ++i) {
        cases[1].steps.insert(cases[1].steps.end(), {w(kGcI, i), r(kGcD, graphics[i])});
    }
    const uint8_t attribute[] = {0x01, 0x00, 0x0F, 0x00, 0x00};
    for (uint8_t i = 0; i < 5; ++i) {
        // Each attribute register needs its own flip-flop reset and index write; index 30h + i is
        // register 10h + i with the source bit set.
        cases[2].steps.insert(
            cases[2].steps.end(),
            {kFlipFlopReset, w(kAttr, static_cast<uint8_t>(0x30 + i)), r(kAttrR, attribute[i])});
    }
    const uint8_t crtc[] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                            0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                            0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};
    // Indices 0 to 18h of the CRT controller, 25 values in all.
    for (uint8_t i = 0; i < sizeof crtc; ++i) {
        cases[3].steps.insert(cases[3].steps.end(), {w(kCrtI, i), r(kCrtD, crtc[i])});
    }
    run_port_cases(cases);
}

TEST_F(VgaTest, BitsARegisterDoesNotHaveReadBackAsZero) {
    std::vector<PortCase> cases;
    // Writes FFh to register `index` through its data port, the index port plus one, and expects
    // only the bits in `kept` to read back set.
    auto all_ones = [&](const char* what, uint16_t index_port, uint8_t index, uint8_t kept) {
        cases.push_back({what,
                         {w(index_port, index), w(static_cast<uint16_t>(index_port + 1), 0xFF),
                          r(static_cast<uint16_t>(index_port + 1), kept)}});
    };
    all_ones("reset", kSeqI, 0, 0x03);
    all_ones("clocking mode", kSeqI, 1, 0x3D);
    all_ones("map mask", kSeqI, 2, 0x0F);
    all_ones("character map select", kSeqI, 3, 0x3F);
    all_ones("memory mode", kSeqI, 4, 0x0E);
    all_ones("set/reset", kGcI, 0, 0x0F);
    all_ones("enable set/reset", kGcI, 1, 0x0F);
    all_ones("colour compare", kGcI, 2, 0x0F);
    all_ones("data rotate", kGcI, 3, 0x1F);
    all_ones("read map select", kGcI, 4, 0x03);
    all_ones("graphics mode", kGcI, 5, 0x7B);
    all_ones("miscellaneous", kGcI, 6, 0x0F);
    all_ones("colour don't care", kGcI, 7, 0x0F);
    all_ones("bit mask", kGcI, 8, 0xFF);
    all_ones("preset row scan", kCrtI, 0x08, 0x7F);
    all_ones("cursor start", kCrtI, 0x0A, 0x3F);
    all_ones("underline location", kCrtI, 0x14, 0x7F);
    all_ones("CRT mode control", kCrtI, 0x17, 0xEF);
    const struct {
        const char* what;
        uint8_t index, kept;
    } attributes[] = {{"palette register", 0x05, 0x3F},   {"mode control", 0x10, 0xEF},
                      {"overscan", 0x11, 0xFF},           {"colour plane enable", 0x12, 0x3F},
                      {"horizontal panning", 0x13, 0x0F}, {"colour select", 0x14, 0x0F}};
    // Each attribute case resets the flip-flop, writes index and FFh, writes the index again to
    // move the read pointer there, then reads through kAttributeRead.
    for (const auto& a : attributes) {
        // Source bit clear, so that palette registers take the write.
        cases.push_back({a.what,
                         {kFlipFlopReset, w(kAttr, a.index), w(kAttr, 0xFF), w(kAttr, a.index),
                          r(kAttrR, a.kept)}});
    }
    // Index ports keep only the bits needed for their register count: 07 for the sequencer, 0F for
    // the graphics controller and 1F for the CRT controller.
    cases.push_back({"index registers",
                     {w(kSeqI, 0xFF), r(kSeqI, 0x07), w(kGcI, 0xFF), r(kGcI, 0x0F), w(kCrtI, 0xFF),
                      r(kCrtI, 0x1F)}});
    cases.push_back(
        {"miscellaneous output", {w(vga::kMiscOutputWrite, 0xFF), r(vga::kMiscOutputRead, 0xEF)}});
    // DAC components keep six bits: FFh reads back as 3Fh, 80h as 00h and 41h as 01h.
    cases.push_back({"DAC entry",
                     {w(kDacW, 9), w(kDacD, 0xFF), w(kDacD, 0x80), w(kDacD, 0x41), w(kDacR, 9),
                      r(kDacD, 0x3F), r(kDacD, 0x00), r(kDacD, 0x01)}});
    cases.push_back({"registers that do not exist",
                     {w(kSeqI, 6), w(kSeqD, 0xFF), r(kSeqD, 0), w(kGcI, 9), w(kGcD, 0xFF),
                      r(kGcD, 0), w(kCrtI, 0x1C), w(kCrtD, 0xFF), r(kCrtD, 0)}});
    // The setup writes CRT register 11h before each case so the protected registers 0-7 take the
    // FFh writes.
    run_port_cases(cases, {w(kCrtI, 0x11), w(kCrtD, 0x0C)});  // CRT registers unprotected
}

// A read of the attribute port returns the last index written, with the source bit, and does not
// change whether the next write is taken as index or data.
TEST_F(VgaTest, AttributeAddressReadsBackAtItsOwnPortWithoutMovingTheFlipFlop) {
    run_port_cases({
        {"index with the source bit",
         {kFlipFlopReset, w(kAttr, 0x31), r(kAttr, 0x31), w(kAttr, 0x07), r(kAttrR, 0x07),
          r(kAttr, 0x31)}},
        {"index without it", {kFlipFlopReset, w(kAttr, 0x12), r(kAttr, 0x12)}},
        {"only address and source bits", {kFlipFlopReset, w(kAttr, 0xFF), r(kAttr, 0x3F)}},
        {"power-on", {r(kAttr, 0x20)}},
        // Had the read moved the flip-flop, 0Ch would be taken as an index.
        {"a read between index and data",
         {kFlipFlopReset, w(kAttr, 0x31), r(kAttr, 0x31), w(kAttr, 0x0C), r(kAttr, 0x31),
          r(kAttrR, 0x0C)}},
    });
}

// After reset, registers 0-7 keep their mode 12h values through writes; in the overflow register
// only bit 4 follows the writes (2Eh and 3Eh differ by 10h). Writing 0Ch to register 11h lifts the
// protection.
TEST_F(VgaTest, CrtRegistersZeroToSevenIgnoreWritesWhileProtected) {
    run_port_cases({
        {"protected by mode 12h",
         {w(kCrtI, 0), w(kCrtD, 0x12), r(kCrtD, 0x5F), w(kCrtI, 6), w(kCrtD, 0x77),
          r(kCrtD, 0x0B)}},
        {"overflow keeps only its line compare bit writable",
         {w(kCrtI, 7), w(kCrtD, 0x00), r(kCrtD, 0x2E), w(kCrtD, 0xFF), r(kCrtD, 0x3E)}},
        {"registers from 8 on are writable", {w(kCrtI, 0x13), w(kCrtD, 0x50), r(kCrtD, 0x50)}},
        {"unprotected",
         {w(kCrtI, 0x11), w(kCrtD, 0x0C), w(kCrtI, 0), w(kCrtD, 0x12), r(kCrtD, 0x12)}},
    });
}

// The DAC keeps one address for reads and writes and one colour register. Setting the read
// address loads that entry and moves the address on; the third component read loads the next
// entry, the third written stores the colour register; either moves the address on.
TEST_F(VgaTest, DacStateAddressAndMixedReadsAndWritesFollowTheOneAddress) {
    // Entries 5 = (1, 2, 3) and 6 = (4, 5, 6); the colour register then holds (4, 5, 6).
    const std::vector<PortStep> entries = {w(kDacW, 5), w(kDacD, 1), w(kDacD, 2), w(kDacD, 3),
                                           w(kDacD, 4), w(kDacD, 5), w(kDacD, 6)};
    // Each case starts with entries 5 and 6 filled by the setup and the colour register holding
    // (4, 5, 6). For example, in "a read mid-write" the write of 20 fills red, the read returns
    // green 5 from the colour register, and the write of 22 stores (20, 5, 22) in entry 5.
    run_port_cases(
        {
            {"state after the write address", {w(kDacW, 5), r(kDacR, 0x00)}},
            {"state after the read address", {w(kDacR, 5), r(kDacR, 0x03)}},
            {"state back to write", {w(kDacR, 5), w(kDacW, 5), r(kDacR, 0x00)}},
            {"write address reads back", {w(kDacW, 0x42), r(kDacW, 0x42)}},
            {"read address loads and moves on", {w(kDacR, 5), r(kDacW, 6)}},
            {"read address wraps", {w(kDacR, 255), r(kDacW, 0)}},
            {"reads go through the colour register",
             {w(kDacR, 5), r(kDacD, 1), r(kDacW, 6), r(kDacD, 2), r(kDacD, 3), r(kDacW, 7),
              r(kDacD, 4), r(kDacD, 5), r(kDacD, 6), r(kDacW, 8)}},
            {"writes after a read address go to the next entry",
             {w(kDacR, 5), w(kDacD, 10), w(kDacD, 11), w(kDacD, 12), r(kDacW, 7), w(kDacR, 5),
              r(kDacD, 1), r(kDacD, 2), r(kDacD, 3), r(kDacD, 10), r(kDacD, 11), r(kDacD, 12)}},
            {"a write address mid-read starts a fresh triplet",
             {w(kDacR, 5), r(kDacD, 1), w(kDacW, 5), w(kDacD, 7), w(kDacD, 8), w(kDacD, 9),
              w(kDacR, 5), r(kDacD, 7), r(kDacD, 8), r(kDacD, 9)}},
            {"a read mid-write sees the colour register and moves the counter",
             {w(kDacW, 5), w(kDacD, 20), r(kDacD, 5), w(kDacD, 22), r(kDacW, 6), w(kDacR, 5),
              r(kDacD, 20), r(kDacD, 5), r(kDacD, 22)}},
            {"a write mid-read completes the triplet at the moved address",
             {w(kDacR, 5), r(kDacD, 1), r(kDacD, 2), w(kDacD, 30), r(kDacW, 7), w(kDacR, 6),
              r(kDacD, 1), r(kDacD, 2), r(kDacD, 30)}},
        },
        entries);
}

// The DAC mask is ANDed with each palette value before the DAC lookup: mask 07 maps palette 63 to
// DAC 7, palette 56 to DAC 0 and overscan 3Ch to DAC 4, which is why pixel 0 shows colour 7.
TEST_F(VgaTest, DacMaskSelectsTheDacBitsThatReachTheMonitor) {
    store_row(0, {15, 8, 7, 0, 0, 0, 0, 0});
    attr(vga::kAttrOverscan | vga::kPaletteAddressSource, 0x3C);
    vga::out(vga::kDacMask, 0x07);
    EXPECT_EQ(vga::in(vga::kDacMask), 0x07);
    std::vector<uint32_t> rgb = frame();
    EXPECT_EQ(rgb[0], kEgaColours[7]) << "palette 63 masked to DAC 7";
    EXPECT_EQ(rgb[1], kEgaColours[0]) << "palette 56 masked to DAC 0";
    EXPECT_EQ(rgb[2], kEgaColours[7]);
    EXPECT_EQ(vga::border_rgb(), kEgaColours[4]) << "overscan 3Ch masked to DAC 4";
    // Mask FFh passes all bits again, so colour 15 is back to white.
    vga::out(vga::kDacMask, 0xFF);
    EXPECT_EQ(frame()[0], kEgaColours[15]);
}

// ---- Generation ---------------------------------------------------------------------------

TEST_F(VgaTest, GenerationMovesWithWhatTheMonitorShowsAndNotWithReads) {
    // kSource holds data so the read cases read something other than zeros.
    store(kSource, kSourceBytes);
    const struct {
        const char* what;
        // Cases run one after another on the same card, so each act starts from the state the
        // previous ones left.
        std::function<void()> act;
        bool changes;
    } cases[] = {
        {"plane write", [] { vga::write(kTarget, 0x12); }, true},
        {"plane write under a bit mask",
         [] {
             gc(vga::kBitMask, 0x0F);
             vga::write(kTarget, 0x34);
         },
         true},
        {"display memory read", [] { (void)vga::read(kSource); }, false},
        {"read mode 1",
         [] {
             gc(vga::kGraphicsMode, 8);
             (void)vga::read(kSource);
         },
         false},
        {"input status read", [] { (void)vga::in(vga::kInputStatus1); }, false},
        {"DAC read",
         [] {
             vga::out(vga::kDacReadIndex, 3);
             (void)vga::in(vga::kDacData);
         },
         false},
        {"attribute read", [] { (void)vga::in(vga::kAttributeRead); }, false},
        {"register read-back",
         [] {
             (void)vga::in(vga::kAttributePort);
             (void)vga::in(vga::kDacState);
             (void)vga::in(vga::kCrtcData);
         },
         false},
        {"DAC mask", [] { vga::out(vga::kDacMask, 0x0F); }, true},
        {"DAC write", [] { set_dac(3, 1, 2, 3); }, true},
        {"source bit cleared",
         [] {
             (void)vga::in(vga::kInputStatus1);
             // Clearing the source bit changes the picture even before any data is written.
             vga::out(vga::kAttributePort, vga::kAttrOverscan);  // the index alone
         },
         true},
        {"overscan write with the source bit clear", [] { vga::out(vga::kAttributePort, 1); },
         true},
        {"palette register write", [] { attr(2, 9); }, true},
        {"source bit set", [] { vga::out(vga::kAttributePort, vga::kPaletteAddressSource); }, true},
        {"overscan write", [] { attr(vga::kAttrOverscan | vga::kPaletteAddressSource, 3); }, true},
    };
    // Each case checks only whether the counter moved during its own act, not by how much.
    for (const auto& c : cases) {
        uint64_t before = vga::generation();
        c.act();
        EXPECT_EQ(vga::generation() != before, c.changes) << c.what;
    }
}

// ---- Damage: what changed since the last frame ------------------------------------------

// The damage as a set of (row, unit) pairs, for comparison.
std::vector<std::pair<int, int>> damaged_units() {
    // Collects set bits of each row's unit mask and checks each lies inside the top/bottom bounds
    // kept alongside them.
    std::vector<std::pair<int, int>> out;
    const vga::Damage& d = vga::damage();
    for (int row = 0; row < vga::kHeight; ++row) {
        for (int u = 0; u < vga::kDamageUnits; ++u) {
            // >> binds tighter than &, so this tests bit u of the row's mask.
            if (d.units[row] >> u & 1) {
                EXPECT_TRUE(row >= d.top && row < d.bottom) << "row " << row << " outside";
                out.emplace_back(row, u);
            }
        }
    }
    return out;
}

// Each case draws on a cleared damage record and must mark exactly the listed (row, unit) pairs,
// with pixels() counting kDamageUnit pixels for each marked unit.
TEST_F(VgaTest, DamageCoversExactlyTheUnitsThatDrawingChanged) {
    constexpr int U = vga::kDamageUnit;
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::vector<std::pair<int, int>> units;  // (row, unit)
    };
    const Case cases[] = {
        {"a horizontal line of pixels 40-95 of row 100",
         [] {
             gc(vga::kSetReset, 9);
             gc(vga::kEnableSetReset, 0x0F);
             // Bytes 5-11 of row 100 cover pixels 40-95 and are written with set/reset colour 9,
             // so the damage spans every unit those pixels touch.
             for (uint32_t o = 100 * vga::kBytesPerRow + 5; o < 100 * vga::kBytesPerRow + 12; ++o) {
                 vga::write(o, 0xFF);
             }
             // Switches set/reset back off so the following cases write CPU bytes again.
             gc(vga::kEnableSetReset, 0);
         },
         {{100, 40 / U}, {100, 48 / U}, {100, 64 / U}, {100, 80 / U}}},
        {"a vertical line at x 630, rows 7-9",
         [] {
             // One pixel per row at the same x marks one unit in each of rows 7-9.
             for (int y = 7; y < 10; ++y) {
                 toggle_pixel(630, y);
             }
         },
         {{7, 630 / U}, {8, 630 / U}, {9, 630 / U}}},
        {"an XOR pixel", [] { toggle_pixel(333, 222); }, {{222, 333 / U}}},
        {"the same pixel XORed twice: changed, even though back as it was",
         [] {
             // Damage is recorded by write, not by comparing before and after, so two toggles that
             // cancel still mark the unit.
             toggle_pixel(17, 479);
             toggle_pixel(17, 479);
         },
         {{479, 1}}},
        {"a write that stores what is there", [] { vga::write(4000, 0); }, {}},
        {"a write with no plane enabled",
         [] {
             // A write with map mask 0 changes no plane and must mark no damage.
             seq(vga::kMapMask, 0);
             vga::write(4000, 0xFF);
             seq(vga::kMapMask, 0x0F);
         },
         {}},
        {"a write below the frame",
         [] { vga::write(vga::kBytesPerRow * vga::kHeight + 3, 0xFF); },
         {}},
        {"reads and register writes",
         [] {
             (void)vga::read(500);
             gc(vga::kBitMask, 0x0F);
             gc(vga::kBitMask, 0xFF);
             (void)vga::in(vga::kInputStatus1);
         },
         {}},
    };
    // The cases share one card without reset, so each draws on top of what the earlier ones left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first makes each case's expected list only what its draw changed.
        vga::clear_damage();
        ASSERT_TRUE(vga::damage().empty());
        c.draw();
        // None of these actions touches colours, so whole-frame damage would be an overreach.
        EXPECT_FALSE(vga::damage().whole);
        EXPECT_EQ(damaged_units(), c.units);
        EXPECT_EQ(vga::damage().empty(), c.units.empty());
        EXPECT_EQ(vga::damage().pixels(), static_cast<int>(c.units.size()) * U);
    }
}

// Any change to what a colour index looks like needs every pixel again, so it marks the whole
// frame; rewriting a DAC entry or palette register with the value it already holds changes no
// colour and marks nothing.
TEST_F(VgaTest, ColourChangesDamageTheWholeFrame) {
    struct Case {
        const char* what;
        std::function<void()> prepare;  // before the damage is cleared
        std::function<void()> act;
        bool whole;
    };
    auto nothing = [] {};
    // Leaves the source bit clear so palette register writes in the act are taken; the cut-off
    // itself happens before the damage is cleared.
    auto cut_off = [] {  // the source bit clear: palette registers writable
        (void)vga::in(vga::kInputStatus1);
        vga::out(vga::kAttributePort, 0);
    };
    const Case cases[] = {
        {"DAC write", nothing, [] { set_dac(3, 1, 2, 3); }, true},
        {"DAC write of the levels it holds", nothing, [] { set_dac(0, 0, 0, 0); }, false},
        {"palette register write", cut_off, [] { attr(2, 9); }, true},
        {"palette register write of its value", cut_off, [] { attr(2, 2); }, false},
        {"overscan write", nothing,
         [] { attr(vga::kAttrOverscan | vga::kPaletteAddressSource, 3); }, true},
        {"colour select write", nothing,
         [] { attr(vga::kAttrColorSelect | vga::kPaletteAddressSource, 4); }, true},
        {"source bit cleared", nothing,
         [] {
             (void)vga::in(vga::kInputStatus1);
             vga::out(vga::kAttributePort, vga::kAttrOverscan);
         },
         true},
        {"source bit set again", cut_off,
         [] { vga::out(vga::kAttributePort, vga::kPaletteAddressSource); }, true},
        {"reset", nothing, [] { vga::reset(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case, and the prepare step, both come before clear_damage, so only the act
        // counts.
        vga::reset();
        c.prepare();
        vga::clear_damage();
        c.act();
        EXPECT_EQ(vga::damage().whole, c.whole);
        EXPECT_EQ(vga::damage().pixels(), c.whole ? vga::kWidth * vga::kHeight : 0);
    }
}

TEST_F(VgaTest, ScanningOutTheDamageBringsAnOldFrameUpToDate) {
    fill_varied(9);
    // `kept` is the old frame; after drawing, scan_out with the damage must bring it level with a
    // full render.
    std::vector<uint32_t> kept = frame();
    vga::clear_damage();
    // Pixels here and there, a line across a row, a block at the right edge, the last pixel.
    uint32_t s = 99;
    for (int i = 0; i < 300; ++i) {
        s = s * 1664525u + 1013904223u;
        toggle_pixel(static_cast<int>(s >> 8) % vga::kWidth,
                     static_cast<int>(s >> 20) % vga::kHeight);
    }
    gc(vga::kSetReset, 5);
    gc(vga::kEnableSetReset, 0x0F);
    // One full row written with set/reset colour 5 through all 80 bytes' worth of kBytesPerRow.
    for (uint32_t o = 300 * vga::kBytesPerRow; o < 301 * vga::kBytesPerRow; ++o) {
        vga::write(o, 0xFF);
    }
    for (int row = 470; row < 480; ++row) {
        // The last byte of rows 470-479, a block at the right edge of the frame.
        vga::write(static_cast<uint32_t>(row) * vga::kBytesPerRow + 79, 0xFF);
    }
    gc(vga::kEnableSetReset, 0);
    // The bottom-right pixel checks the damage reaches the last unit and row.
    toggle_pixel(639, 479);
    ASSERT_FALSE(vga::damage().whole);
    // Only damaged units are redrawn into `kept`, so any change the damage missed leaves an old
    // pixel that the comparison with frame() catches.
    vga::scan_out(kept.data(), vga::damage());
    EXPECT_TRUE(kept == frame());

    // A colour change needs every pixel again, even where no byte changed.
    vga::clear_damage();
    // A DAC change marks the whole frame, so the damaged scan-out redraws every pixel using colour
    // 7.
    set_dac(7, 63, 0, 0);
    vga::scan_out(kept.data(), vga::damage());
    EXPECT_TRUE(kept == frame());
}

// ---- Bad input ----------------------------------------------------------------------------

TEST_F(VgaTest, UnknownPortsAndRegistersAreHarmless) {
    // Port 3B0h is not one of the card's ports: reads give FFh and writes are dropped. Graphics
    // index 0Fh and attribute index 1Fh hold no register, so they read as 0 and leave planes, bit
    // mask and map mask as they were.
    fill_varied(6);
    const std::vector<uint8_t> before = snapshot();
    EXPECT_EQ(vga::in(0x3B0), 0xFF);
    vga::out(0x3B0, 0x12);
    gc(0x0F, 0x55);  // no such graphics register
    EXPECT_EQ(vga::graphics(0x0F), 0);
    EXPECT_EQ(vga::in(vga::kGraphicsData), 0);
    attr(0x1F | vga::kPaletteAddressSource, 0x55);  // no such attribute register
    EXPECT_EQ(vga::attribute(0x1F), 0);
    EXPECT_EQ(vga::in(vga::kAttributeRead), 0);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F);
}

TEST_F(VgaTest, OffsetsWrapInsideTheSegment) {
    // The offset is taken modulo kPlaneBytes, so kPlaneBytes + 5 writes byte 5 of each plane and 2
    // kPlaneBytes + 5 reads it back.
    vga::write(vga::kPlaneBytes + 5, 0x77);
    EXPECT_EQ(at(5), Planes({0x77, 0x77, 0x77, 0x77}));
    EXPECT_EQ(vga::read(2 * vga::kPlaneBytes + 5), 0x77);
}

TEST_F(VgaTest, PixelsOutsideTheFrameReadAsZero) {
    // Set/reset 0F on all planes makes every byte FFh in every plane, so every pixel of the frame
    // is colour 15.
    gc(vga::kSetReset, 0x0F);
    gc(vga::kEnableSetReset, 0x0F);
    for (uint32_t o = 0; o < vga::kPlaneBytes; ++o) {
        vga::write(o, 0);
    }
    EXPECT_EQ(vga::pixel(0, 0), 15);
    EXPECT_EQ(vga::pixel(639, 479), 15);
    // Coordinates left of, right of, above and below the frame, and far outside it, all read as
    // colour 0 even though the planes are full.
    for (auto [x, y] : {std::pair{-1, 0}, {640, 0}, {0, -1}, {0, 480}, {100000, 100000}}) {
        EXPECT_EQ(vga::pixel(x, y), 0) << x << "," << y;
    }
}

}  // namespace
