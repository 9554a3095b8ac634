/*
 * Converts between doubles and the 6-byte reals of image-list headers, packs and unpacks the
 * 14-byte list header and the 34-byte image record, walks the chain of lengths at the end of the
 * executable, and checks whether a list's first images can serve as background stripes. Each
 * function works only on the bytes or values handed in and returns its result. No state is shared,
 * so readers, writers and tools can call these in any order.
 */
#include "graphics/pim_format.h"

#include <cmath>

namespace pim_format {

// ---- 48-bit reals ---------------------------------------------------------------------------

Real48 to_real48(double value) {
    Real48 r;
    // Negative zero also returns here, so a zero result never carries the sign bit.
    if (value == 0 || std::isnan(value)) {
        return r;
    }
    const bool negative = std::signbit(value);
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);  // value = m * 2^e, 0.5 <= m < 1
    // frexp gives m in [0.5, 1), and the stored form is 1.f times 2^(exponent - 129). So 1.0 (m =
    // 0.5, e = 1) gets exponent 129 and fraction 0, and 3.0 (m = 0.75, e = 2) gets exponent 130
    // and fraction 2^38.
    int exponent = e - 1 + 129;
    uint64_t fraction = 0;
    if (std::isinf(value)) {
        exponent = 256;
    } else {
        fraction = static_cast<uint64_t>(std::llround((m * 2 - 1) * 0x1p39));
        // When m is just below 1, rounding to 39 bits can carry into 2^39. The value is then the
        // next power of two, so the fraction wraps to 0 and the exponent goes up by one.
        if (fraction == (uint64_t{1} << 39)) {
            fraction = 0;
            ++exponent;
        }
    }
    // Exponents at or below 0 cannot be stored and flush to zero. Above 255 (infinity was given
    // 256) the result saturates to the largest magnitude, keeping the value's sign.
    if (exponent <= 0) {
        return r;
    }
    if (exponent > 255) {
        exponent = 255;
        fraction = (uint64_t{1} << 39) - 1;
    }
    r.bytes[0] = static_cast<uint8_t>(exponent);
    for (int i = 0; i < 5; ++i) {
        r.bytes[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
    }
    // The fraction fills only bits 0..38 of bytes 1..5, which leaves bit 7 of byte 5 free for the
    // sign.
    if (negative) {
        r.bytes[5] |= 0x80;
    }
    return r;
}

double from_real48(const Real48& real) {
    if (real.bytes[0] == 0) {
        return 0;
    }
    uint64_t fraction = 0;
    for (int i = 4; i >= 0; --i) {
        fraction = fraction << 8 | real.bytes[1 + i];
    }
    // Drops the sign bit that shares byte 5 before the implicit leading 1 is added.
    fraction &= (uint64_t{1} << 39) - 1;
    const double v = std::ldexp(1 + static_cast<double>(fraction) / 0x1p39, real.bytes[0] - 129);
    return (real.bytes[5] & 0x80) ? -v : v;
}

// ---- The list header and the image record ---------------------------------------------------

std::array<uint8_t, kHeaderBytes> encode_header(const Header& header) {
    std::array<uint8_t, kHeaderBytes> out{};
    for (int i = 0; i < 6; ++i) {
        out[i] = header.type.bytes[i];
        out[6 + i] = header.version.bytes[i];
    }
    put_le16(&out[12], header.count);
    return out;
}

Header decode_header(const uint8_t* bytes) {
    Header h;
    for (int i = 0; i < 6; ++i) {
        h.type.bytes[i] = bytes[i];
        h.version.bytes[i] = bytes[6 + i];
    }
    h.count = get_le16(bytes + 12);
    return h;
}

int64_t Shape::data_bytes() const {
    int64_t total = 0;
    for (int p = 0; p < kPlaneCount; ++p) {
        // Absent planes take no bytes. A stripe with only colour planes 0 and 1, pitch 80 and 160
        // rows, has 2 x 12,801 = 25,602.
        total += has(p) ? plane_bytes() : 0;
    }
    return total;
}

std::array<uint8_t, kRecordBytes> encode_record(const Record& record) {
    std::array<uint8_t, kRecordBytes> out{};
    put_le32(&out[0], record.prev_link);
    put_le32(&out[4], record.next_link);
    put_le16(&out[8], record.shape.width);
    put_le16(&out[10], record.shape.pitch);
    put_le16(&out[12], record.shape.height);
    for (int p = 0; p < kPlaneCount; ++p) {
        // A present plane is never stored with the zero handle that means "absent".
        const uint32_t handle = record.handles[p] != 0 ? record.handles[p] : p + 1;
        // The handles land at bytes 14, 18, 22, 26 and 30, which fills the record to 34 bytes; an
        // absent plane is written as 0 whatever its handle says.
        put_le32(&out[14 + 4 * p], record.shape.has(p) ? handle : 0);
    }
    return out;
}

Shape decode_record(const uint8_t* bytes) {
    // Only the sizes and whether each handle is non-zero are kept; the two links in bytes 0..7 are
    // never read.
    Shape shape{get_le16(bytes + 8), get_le16(bytes + 10), get_le16(bytes + 12), 0};
    for (int p = 0; p < kPlaneCount; ++p) {
        if (get_le32(bytes + 14 + 4 * p) != 0) {
            shape.planes |= static_cast<uint8_t>(1 << p);
        }
    }
    return shape;
}

// ---- The data trailer -----------------------------------------------------------------------

TrailerWalk walk_trailer(int64_t size,
                         const std::function<std::optional<int32_t>(int64_t)>& read_length) {
    TrailerWalk walk;
    int64_t block_end = size;  // just past the length field of the block being found
    // Blocks are found from last to first (index 5 down to 0) because a block's start is known
    // only from the length stored after it.
    for (int k = kTrailerBlocks - 1; k >= 0; --k) {
        const std::optional<int32_t> length =
            block_end >= 4 ? read_length(block_end - 4) : std::nullopt;
        // This is set before the checks, so after a break it names where the bad length stood, and
        // after success it names block 1's length.
        walk.length_at = block_end - 4;
        if (!length) {
            walk.broken = k;
            walk.why = ChainBreak::kNoLength;
            // Blocks already found keep their start and end; the broken block and the ones before
            // it stay at -1.
            return walk;
        }
        walk.length = *length;
        // The length > block_end test keeps start at or above 0. Example: in a 1000-byte file
        // whose last length is 200, block 6 spans 800..996 and the next length is read at 796.
        if (*length < kShortestBlock || *length > block_end) {
            walk.broken = k;
            walk.why = *length < kShortestBlock ? ChainBreak::kLengthTooSmall
                                                : ChainBreak::kBeforeTheStart;
            return walk;
        }
        walk.start[k] = block_end - *length;
        walk.end[k] = block_end - 4;
        block_end = walk.start[k];
    }
    return walk;
}

// ---- Background pictures --------------------------------------------------------------------

BackgroundCheck check_background(std::span<const Shape> images) {
    // Only the first three images are examined; any further images are ignored.
    if (images.size() < kStripeCount) {
        return {StripeFault::kTooFewStripes, -1};
    }
    for (int s = 0; s < kStripeCount; ++s) {
        const Shape& stripe = images[s];
        StripeFault fault = StripeFault::kNone;
        // The tests run in this order, and only the first fault of the first bad stripe is
        // returned.
        if (stripe.width < kStripeWidth) {
            fault = StripeFault::kTooNarrow;
        } else if (stripe.pitch < kStripePitch) {
            fault = StripeFault::kPitchTooSmall;
        } else if (stripe.height < kStripeHeight) {
            fault = StripeFault::kTooShort;
        } else if (!stripe.has(1) || !stripe.has(2)) {
            fault = StripeFault::kColourPlanesMissing;
        }
        if (fault != StripeFault::kNone) {
            return {fault, s};
        }
    }
    return {};
}

}  // namespace pim_format
