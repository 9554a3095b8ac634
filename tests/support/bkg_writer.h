// Background pictures and data trailers for tests, written with the image-list writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/pimage.h"
#include "support/pim_writer.h"

namespace kvtest {

// Byte i of a plane as a function of the plane index and i.
using PlaneFill = std::function<uint8_t(int plane, int index)>;

// An image whose present planes (bit p of `plane_set` for plane index p) are pitch * height + 1
// bytes, byte i of plane p being fill(p, i).
PimImage filled_image(int16_t width, int16_t pitch, int16_t height, uint8_t plane_set,
                      const PlaneFill& fill);

// An image-list file whose header counts `count` images (the number given when -1).
std::string pim_list(const pimage::Real48& type, const std::vector<PimImage>& images,
                     int count = -1);

// A background picture: three 640 x 160 stripes of pitch 80 with colour planes 0 and 1; byte
// i of the full-screen plane p (1 or 2) is fill(p, i), i = row * 80 + column.
std::vector<PimImage> bkg_stripes(const PlaneFill& fill);
// The whole picture as an image-list file of type 2.3.
std::string bkg_file(const PlaneFill& fill);

// A block of a data trailer: the list followed by its 32-bit length, which counts the length
// field too; `length` overrides it when it is not -1.
std::string trailer_block(const std::string& list, int64_t length = -1);

// Four bytes, little-endian.
std::string le32(int32_t value);

}  // namespace kvtest
