/*
 * Tests pim_format's pure helpers: the background stripe check, conversion of doubles to six-byte
 * reals, header and record encoding and decoding, and the backward walk over a file's trailer
 * blocks. Most tests apply a table of changes to a known-good baseline and check the fault or
 * position reported. The walk helper stands in for the file with a map from offsets to length
 * fields, so walk_trailer reads only through its callback. Nothing is shared between tests.
 */
#include "graphics/pim_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace {

using pim_format::Shape;
using pim_format::StripeFault;

// Bit 0 of planes marks the mask and bit i + 1 colour plane i, as the cases below show. This value
// holds colour planes 0 and 1 only.
constexpr uint8_t kColour01 = 0b00110;

std::vector<Shape> plain_stripes() {
    // Each stripe is pitch 80 × 160 rows = 12,800 bytes per plane, the least the check accepts.
    // Each case changes a fresh copy of these three.
    return std::vector<Shape>(3, Shape{640, 80, 160, kColour01});
}

// change edits the baseline; fault and stripe are what the check must report, with stripe -1 where
// no single stripe is at fault.
struct BackgroundCase {
    const char* name;
    std::function<void(std::vector<Shape>&)> change;
    StripeFault fault;
    int stripe;
};

// Refused is only what leaves the 12,800 bytes of colour planes 0 and 1 of one of the first
// three stripes incomplete; anything beyond them is allowed.
TEST(PimFormat, BackgroundRuleRefusesOnlyMissingPictureBytes) {
    const BackgroundCase cases[] = {
        {"three plain stripes", [](auto&) {}, StripeFault::kNone, -1},
        {"a mask", [](auto& s) { s[1].planes |= 1; }, StripeFault::kNone, -1},
        {"colour planes 2 and 3", [](auto& s) { s[2].planes = 0b11110; }, StripeFault::kNone, -1},
        {"a fourth image, even a broken one",
         [](auto& s) {
             // Accepted even though it is broken, because only the first three images are checked.
             s.push_back(Shape{1, 1, 1, 0});
         },
         StripeFault::kNone, -1},
        {"wider, taller, longer rows",
         [](auto& s) {
             // Larger sizes pass; only sizes too small to hold the picture bytes are refused.
             s[0] = Shape{648, 81, 204, kColour01};
         },
         StripeFault::kNone, -1},
        {"no images", [](auto& s) { s.clear(); }, StripeFault::kTooFewStripes, -1},
        {"two stripes", [](auto& s) { s.pop_back(); }, StripeFault::kTooFewStripes, -1},
        {"632 pixels wide", [](auto& s) { s[1].width = 632; }, StripeFault::kTooNarrow, 1},
        {"negative width", [](auto& s) { s[0].width = -640; }, StripeFault::kTooNarrow, 0},
        {"pitch 79", [](auto& s) { s[2].pitch = 79; }, StripeFault::kPitchTooSmall, 2},
        {"159 rows", [](auto& s) { s[2].height = 159; }, StripeFault::kTooShort, 2},
        {"no colour plane 0", [](auto& s) { s[0].planes = 0b11101; },
         StripeFault::kColourPlanesMissing, 0},
        {"no colour plane 1", [](auto& s) { s[1].planes = 0b00011; },
         StripeFault::kColourPlanesMissing, 1},
        {"the first fault counts", [](auto& s) { s[1].height = 1, s[2].width = 1; },
         StripeFault::kTooShort, 1},
    };
    for (const BackgroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shape> shapes = plain_stripes();
        c.change(shapes);
        const pim_format::BackgroundCheck check = pim_format::check_background(shapes);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.stripe, c.stripe);
        // ok() must agree with the fault being kNone in every case.
        EXPECT_EQ(check.ok(), c.fault == StripeFault::kNone);
    }
}

// Values beyond the format's range: too small is zero, too large the largest of its sign,
// for the game's files and pimtool's alike.
TEST(PimFormat, RealsOutOfRangeAreZeroOrTheLargest) {
    // The two values differ only in the top bit of the last byte, the sign.
    const pim_format::Real48 largest{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}};
    const pim_format::Real48 most_negative{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    const struct {
        double value;
        pim_format::Real48 bytes;
    } cases[] = {
        {1e60, largest},
        {std::numeric_limits<double>::infinity(), largest},
        {-1e60, most_negative},
        {-std::numeric_limits<double>::infinity(), most_negative},
        {1e-60, {}},
        {-1e-60, {}},
        {std::nan(""), {}},
        {std::ldexp(1.0, -128), {{0x01, 0, 0, 0, 0, 0}}},  // the smallest there is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pim_format::to_real48(c.value), c.bytes) << c.value;
    }
    // Saturation keeps the magnitude huge instead of wrapping it to something small.
    EXPECT_GT(pim_format::from_real48(largest), 1e38);
}

TEST(PimFormat, HeaderAndRecordKeepTheirFields) {
    const pim_format::Header header{pim_format::kAstType, pim_format::kPimVersion, -3};
    const auto h = pim_format::encode_header(header);
    // Type and version are written as six-byte reals. The count follows in little-endian order:
    // 0xFD, 0xFF is -3.
    EXPECT_EQ(h, (std::array<uint8_t, pim_format::kHeaderBytes>{0x82, 0x66, 0x66, 0x66, 0x66, 0x26,
                                                                0x81, 0x9A, 0x99, 0x99, 0x99, 0x19,
                                                                0xFD, 0xFF}));
    const pim_format::Header back = pim_format::decode_header(h.data());
    EXPECT_EQ(back.type, header.type);
    EXPECT_EQ(back.version, header.version);
    EXPECT_EQ(back.count, -3);

    pim_format::Record record;
    record.prev_link = 0x11223344;
    record.shape = {91, 12, -30, 0b10101};
    // Planes 0b10101 are 0, 2 and 4. Handles 7 and 9 belong to absent planes 1 and 3, and present
    // plane 2 is given 0.
    record.handles = {0x00010000, 7, 0, 9, 0xFFFFFFFF};
    const auto r = pim_format::encode_record(record);
    // An absent plane's handle is zero whatever was given; a present one given zero is not.
    EXPECT_EQ(r, (std::array<uint8_t, pim_format::kRecordBytes>{
                     0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 91, 0, 12, 0, 0xE2, 0xFF, 0,    0,   1, 0,
                     0,    0,    0,    0,    3, 0, 0, 0, 0,  0, 0,  0, 0xFF, 0xFF, 0xFF, 0xFF}));
    const pim_format::Shape shape = pim_format::decode_record(r.data());
    EXPECT_EQ(shape.width, 91);
    EXPECT_EQ(shape.pitch, 12);
    EXPECT_EQ(shape.height, -30);
    EXPECT_EQ(shape.planes, 0b10101) << "a handle with a zero low word, or given as zero, still "
                                        "marks its plane";
    // Each of the three planes present takes pitch × height plus one byte: 3 × 5 + 1 = 16, and 3 ×
    // 16 = 48.
    EXPECT_EQ((pim_format::Shape{24, 3, 5, 0b00111}).data_bytes(), 3 * 16);
}

// A file of blocks with these lengths (the true length where 0), walked back from its end.
pim_format::TrailerWalk walk(const std::vector<int32_t>& lengths,
                             const std::map<int, int32_t>& wrong, int64_t prefix) {
    // Maps the offset of each block's length field to the value stored there.
    std::map<int64_t, int32_t> fields;
    int64_t at = prefix;
    for (size_t i = 0; i < lengths.size(); ++i) {
        at += lengths[i];
        const auto w = wrong.find(static_cast<int>(i));
        // A block's length sits in its last four bytes. For example, the first block of length 30
        // after a 100-byte prefix ends at 130, so its field is at 126.
        fields[at - 4] = w == wrong.end() ? lengths[i] : w->second;
    }
    // The walk starts from the file's end, at, and reads lengths backwards.
    return pim_format::walk_trailer(at, [&fields](int64_t where) -> std::optional<int32_t> {
        const auto f = fields.find(where);
        // Offsets with no field read as 0, not as a failed read.
        return f == fields.end() ? std::optional<int32_t>(0) : f->second;
    });
}

TEST(PimFormat, TrailerWalkFindsEachBlockOrSaysWhereTheChainBreaks) {
    const std::vector<int32_t> lengths = {30, 40, 50, 60, 70, 80};
    // The prefix puts the first block at offset 100 rather than 0.
    const pim_format::TrailerWalk whole = walk(lengths, {}, 100);
    EXPECT_EQ(whole.broken, -1);
    int64_t start = 100;
    for (int k = 0; k < pim_format::kTrailerBlocks; ++k) {
        EXPECT_EQ(whole.start[k], start);
        // end is the offset of the block's length field. For block 0 that is 100 + 30 - 4 = 126.
        EXPECT_EQ(whole.end[k], start + lengths[k] - 4);
        start += lengths[k];
    }
    // Trace: block 1 ends at 170. A length of 1000 would start it before offset 0. A length of 168
    // starts it at 2, with no four bytes left for block 0's length, so the break is at block 0. A
    // length of 130 for block 0 starts it exactly at 0, which is still accepted.
    const struct {
        const char* name;
        std::map<int, int32_t> wrong;
        int64_t prefix;
        int broken;
        pim_format::ChainBreak why;
    } cases[] = {
        {"block 6 too short", {{5, 17}}, 100, 5, pim_format::ChainBreak::kLengthTooSmall},
        {"block 4 negative", {{3, -4}}, 100, 3, pim_format::ChainBreak::kLengthTooSmall},
        {"block 2 before the file", {{1, 1000}}, 100, 1, pim_format::ChainBreak::kBeforeTheStart},
        {"block 1 reaching exactly the start", {{0, 130}}, 100, -1, pim_format::ChainBreak::kNone},
        {"no room for block 1's length",
         {{1, 40 + 30 + 100 - 2}},
         100,
         0,
         pim_format::ChainBreak::kNoLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pim_format::TrailerWalk w = walk(lengths, c.wrong, c.prefix);
        EXPECT_EQ(w.broken, c.broken);
        EXPECT_EQ(w.why, c.why);
        // Blocks after the one whose length is wrong are where they are in the whole file.
        for (int k = pim_format::kTrailerBlocks - 1; k > c.wrong.begin()->first; --k) {
            EXPECT_EQ(w.start[k], whole.start[k]) << k;
        }
        // The broken block and every block before it report start -1.
        for (int k = c.broken; k >= 0; --k) {
            EXPECT_EQ(w.start[k], -1) << k;
        }
    }
}

}  // namespace
