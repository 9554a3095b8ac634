// The image-list file format, on its own: no memory manager, no files, no logging, so that the
// game, pimtool and the tests all read and write it through the same definitions.
//
// An image-list file, at the byte offset a reader is given: file type and version (48-bit
// reals), a signed 16-bit count, then per image the 34-byte record (two links a reader ignores,
// width, pitch, height, five plane handles where four zero bytes mean "absent") followed by the
// bytes of each present plane in plane order: pitch * height rows plus one extra byte. All
// integers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace pim_format {

// ---- 48-bit reals ---------------------------------------------------------------------------

// Byte 0 the exponent biased by 129 (0: the value zero), bytes 1..5 the 39-bit fraction, least
// significant byte first, the sign in bit 7 of byte 5.
struct Real48 {
    std::array<uint8_t, 6> bytes{};
    bool operator==(const Real48&) const = default;
};

// The nearest 48-bit real: zero for values too small to hold (and NaN), the largest value of
// the sign for values too large (and infinities).
Real48 to_real48(double value);
double from_real48(const Real48& real);

// File types of image lists, and the one version there is.
inline constexpr Real48 kGeneralType{{0x82, 0x66, 0x66, 0x66, 0x66, 0x06}};  // 2.1, "PIM"
inline constexpr Real48 kBkgType{{0x82, 0x33, 0x33, 0x33, 0x33, 0x13}};      // 2.3, .BKG
inline constexpr Real48 kLtrType{{0x82, 0x9A, 0x99, 0x99, 0x99, 0x19}};      // 2.4, .LTR
inline constexpr Real48 kRtlType{{0x82, 0x00, 0x00, 0x00, 0x00, 0x20}};      // 2.5, .RTL
inline constexpr Real48 kAstType{{0x82, 0x66, 0x66, 0x66, 0x66, 0x26}};      // 2.6, .AST
inline constexpr Real48 kPimVersion{{0x81, 0x9A, 0x99, 0x99, 0x99, 0x19}};   // 1.2

// ---- Little-endian integers -----------------------------------------------------------------

inline int16_t get_le16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
inline uint32_t get_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put_le16(uint8_t* p, int32_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// ---- The list header and the image record ---------------------------------------------------

inline constexpr int kHeaderBytes = 14;
inline constexpr int kRecordBytes = 34;
inline constexpr int kPlaneCount = 5;  // index 0 the mask, 1..4 colour planes 0..3
inline constexpr int kMaskPlane = 0;
// A plane, with its extra byte, must stay below 64 KB.
inline constexpr int32_t kPlaneLimit = 65536;

struct Header {
    Real48 type;
    Real48 version = kPimVersion;
    int16_t count = 0;
};

std::array<uint8_t, kHeaderBytes> encode_header(const Header& header);
Header decode_header(const uint8_t* bytes);  // kHeaderBytes bytes

// The sizes and planes of one image, as its record gives them.
struct Shape {
    int32_t width = 0;
    int32_t pitch = 0;
    int32_t height = 0;
    uint8_t planes = 0;  // bit p set: plane index p is present

    bool has(int plane) const { return (planes >> plane) & 1; }
    // Bytes of each present plane: pitch * height rows and the extra byte.
    int64_t plane_bytes() const { return int64_t{pitch} * height + 1; }
    // Bytes of all its present planes together.
    int64_t data_bytes() const;
};

// The record's fields as they are stored. The links and the handles' values mean nothing on
// disk; a reader only asks whether a handle is zero.
struct Record {
    uint32_t prev_link = 0;
    uint32_t next_link = 0;
    Shape shape;
    // The handle stored for each present plane (an absent plane's is 0 whatever this says,
    // and a present plane given 0 gets p + 1); by default plane p's is p + 1.
    std::array<uint32_t, kPlaneCount> handles = {1, 2, 3, 4, 5};
};

std::array<uint8_t, kRecordBytes> encode_record(const Record& record);
Shape decode_record(const uint8_t* bytes);  // kRecordBytes bytes

// ---- The data trailer -----------------------------------------------------------------------

// The executable ends with six image-list blocks, each followed by a signed 32-bit length that
// counts the whole block, the length included; the last 4 bytes of the file give the length of
// block 6, the 4 bytes before any block's start the length of the block before it.
inline constexpr int kTrailerBlocks = 6;
// The shortest block: an empty list's header and the length.
inline constexpr int32_t kShortestBlock = 4 + kHeaderBytes;

enum class ChainBreak {
    kNone,
    kNoLength,        // fewer than 4 bytes before the block's end, or they cannot be read
    kLengthTooSmall,  // shorter than kShortestBlock
    kBeforeTheStart,  // the block would start before the file
};

struct TrailerWalk {
    // Per block (index 0 = block 1): where its list starts and where the list must end (at
    // its length field); -1 for a block the chain does not reach.
    std::array<int64_t, kTrailerBlocks> start{-1, -1, -1, -1, -1, -1};
    std::array<int64_t, kTrailerBlocks> end{-1, -1, -1, -1, -1, -1};
    // Where the chain broke: the block (0-based) whose length was wrong, why, the length read
    // and where it stands. broken = -1 when all six blocks were found.
    int broken = -1;
    ChainBreak why = ChainBreak::kNone;
    int32_t length = 0;
    int64_t length_at = 0;
};

// Walks the chain back from the end of a file of `size` bytes. `read_length` gives the 4-byte
// length stored at a position, or nothing when it cannot be read.
TrailerWalk walk_trailer(int64_t size,
                         const std::function<std::optional<int32_t>(int64_t)>& read_length);

// ---- Background pictures --------------------------------------------------------------------

// A background is 640 x 480, held as stripes of 160 rows at 80 bytes a row, so that one plane
// of a stripe (12,801 bytes) fits one 16 KB expanded-memory page.
inline constexpr int kStripeCount = 3;
inline constexpr int16_t kStripeWidth = 640;
inline constexpr int16_t kStripePitch = 80;
inline constexpr int16_t kStripeHeight = 160;
inline constexpr int32_t kStripeBytes = kStripePitch * kStripeHeight;  // 12,800

// Why a list cannot be a background picture.
enum class StripeFault {
    kNone,
    kTooFewStripes,        // fewer than three images
    kTooNarrow,            // width below 640
    kPitchTooSmall,        // fewer than 80 bytes a row
    kTooShort,             // fewer than 160 rows
    kColourPlanesMissing,  // colour plane 0 or 1 absent
};

struct BackgroundCheck {
    StripeFault fault = StripeFault::kNone;
    int stripe = -1;  // 0-based index of the stripe at fault; -1 for the list as a whole

    bool ok() const { return fault == StripeFault::kNone; }
};

// Whether a list of these shapes can be shown as a background. The picture is made of colour
// planes 0 and 1 of the first three images, 12,800 bytes of each taken as 160 rows of 80 bytes,
// so a list is refused only when those bytes are not all there: fewer than three images, or a
// stripe narrower than 640 pixels, with fewer than 80 bytes a row or 160 rows, or without both
// colour planes. A mask, colour planes 2 and 3, larger stripes and more images are allowed.
BackgroundCheck check_background(std::span<const Shape> images);

}  // namespace pim_format
