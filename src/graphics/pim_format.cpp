#include "graphics/pim_format.h"

namespace pim_format {

BackgroundCheck check_background(std::span<const Shape> images) {
    if (images.size() < kStripeCount) {
        return {StripeFault::kTooFewStripes, -1};
    }
    for (int s = 0; s < kStripeCount; ++s) {
        const Shape& stripe = images[s];
        StripeFault fault = StripeFault::kNone;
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
