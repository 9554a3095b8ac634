// IMAGE: measuring a bitmap of the graphics library's get-image and put-image format (two
// 16-bit words, width - 1 and height - 1, then the pixels).
#pragma once

namespace image {

void init();

// The bitmap's width (first word + 1); 0 for nil.
int image_width(const void* bitmap);

}  // namespace image
