// Writes image-list files byte by byte, for tests of the image reader: well-formed ones and
// ones broken on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pimage.h"

namespace kvtest {

// One image of a file. A plane with no bytes is absent (its handle is written as four zero
// bytes); a present plane's bytes are written as given, so a test can write too few.
struct PimImage {
    int16_t width = 0;
    int16_t pitch = 0;
    int16_t height = 0;
    std::array<std::vector<uint8_t>, pimage::kPlaneCount> planes;

    // A present plane of pitch * height + 1 bytes, byte k = first + k * step (mod 256).
    PimImage& with_plane(int index, uint8_t first = 1, uint8_t step = 1);
};

// The 14-byte header: file type, version, count.
std::string pim_header(const pimage::Real48& type, int16_t count,
                       const pimage::Real48& version = pimage::kPimVersion);
// An image's 34-byte record and its plane bytes. The links and the present handles hold
// arbitrary non-zero values, which the reader must ignore.
std::string pim_record(const PimImage& image);
// A whole file: header with the images' count, then the images.
std::string pim_file(const pimage::Real48& type, const std::vector<PimImage>& images);

// Three stripes of a 640 x 480 background (pitch 80, 160 rows each) with colour planes 1 and
// 2; stripe s, plane p holds bytes s * 16 + p + k * 7.
std::vector<PimImage> background_stripes();

}  // namespace kvtest
