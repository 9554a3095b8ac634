// Writes image-list files (and data trailers made of them) for tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/pimage.h"

namespace kvtest {

// One image of a list; an empty plane is absent.
struct PimImage {
    int16_t width = 0;
    int16_t pitch = 0;
    int16_t height = 0;
    std::array<std::vector<uint8_t>, pimage::kPlaneCount> planes;
};

// An image whose present planes (bit p of `plane_set` for plane index p) are pitch * height + 1
// bytes, byte i of plane p being fill(p, i).
PimImage pim_image(int16_t width, int16_t pitch, int16_t height, uint8_t plane_set,
                   const std::function<uint8_t(int plane, int index)>& fill);

// The bytes of an image-list file: type, version, count, then each record and its planes.
// `count` overrides the number of images written into the header when it is not -1.
std::string pim_list(const pimage::Real48& type, const std::vector<PimImage>& images,
                     int count = -1, const pimage::Real48& version = pimage::kPimVersion);

// A background picture: three 640 x 160 stripes of pitch 80 with colour planes 0 and 1; byte
// i of the full-screen plane p (1 or 2) is fill(p, i), i = row * 80 + column.
std::vector<PimImage> bkg_stripes(const std::function<uint8_t(int plane, int index)>& fill);
// The whole picture as an image-list file of type 2.3.
std::string bkg_file(const std::function<uint8_t(int plane, int index)>& fill);

// A block of a data trailer: the list followed by its 32-bit length, which counts the length
// field too; `length` overrides it when it is not -1.
std::string trailer_block(const std::string& list, int64_t length = -1);

std::string le32(int32_t value);

}  // namespace kvtest
