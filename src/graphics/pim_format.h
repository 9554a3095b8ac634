// The image-list file format, on its own: no memory manager, no files, no logging, so that the
// game, pimtool and the tests all read and write it through the same definitions.
#pragma once

#include <cstdint>
#include <span>

namespace pim_format {

// ---- Background pictures --------------------------------------------------------------------

// A background is 640 x 480, held as stripes of 160 rows at 80 bytes a row, so that one plane
// of a stripe (12,801 bytes) fits one 16 KB expanded-memory page.
inline constexpr int kStripeCount = 3;
inline constexpr int16_t kStripeWidth = 640;
inline constexpr int16_t kStripePitch = 80;
inline constexpr int16_t kStripeHeight = 160;
inline constexpr int32_t kStripeBytes = kStripePitch * kStripeHeight;  // 12,800

// The sizes and planes of one image, as its record gives them.
struct Shape {
    int32_t width = 0;
    int32_t pitch = 0;
    int32_t height = 0;
    uint8_t planes = 0;  // bit p set: plane index p is present (0 the mask, 1..4 colour 0..3)

    bool has(int plane) const { return (planes >> plane) & 1; }
};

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
