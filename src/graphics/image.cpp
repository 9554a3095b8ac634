/*
 * Logs its start-up and measures get-image bitmaps: the little-endian first word plus one, or 0
 * for null.
 */
#include "graphics/image.h"

#include <cstdint>

#include "runtime/echo.h"

namespace image {

void init() {
    echo::write_line("IMAGE:  Initializing.");
}

int image_width(const void* bitmap) {
    if (!bitmap) {
        return 0;
    }
    const auto* b = static_cast<const uint8_t*>(bitmap);
    return (b[0] | b[1] << 8) + 1;
}

}  // namespace image
