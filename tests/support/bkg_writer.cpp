/*
 * Builds the bytes of image-list files and data trailers for tests, using pim_writer's header and
 * record writers. filled_image makes an image's planes from a fill function; bkg_stripes cuts one
 * full-screen fill into three stripe images; pim_list, bkg_file and trailer_block wrap these into
 * whole files and length-suffixed blocks.
 */
#include "support/bkg_writer.h"

namespace kvtest {

std::string le32(int32_t value) {
    uint8_t bytes[4];
    pim_format::put_le32(bytes, static_cast<uint32_t>(value));
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

PimImage filled_image(int16_t width, int16_t pitch, int16_t height, uint8_t plane_set,
                      const PlaneFill& fill) {
    PimImage image{width, pitch, height, {}};
    // One byte more than pitch * height, as with_plane makes; when this is zero or less the planes
    // stay empty, which the record writer treats as absent.
    const int bytes = pitch * height + 1;
    for (int p = 0; p < pimage::kPlaneCount; ++p) {
        if ((plane_set & (1 << p)) && bytes > 0) {
            image.planes[p].resize(bytes);
            for (int i = 0; i < bytes; ++i) {
                image.planes[p][i] = fill(p, i);
            }
        }
    }
    return image;
}

std::string pim_list(const pimage::Real48& type, const std::vector<PimImage>& images, int count) {
    std::string out = pim_header(
        type, static_cast<int16_t>(count == -1 ? static_cast<int>(images.size()) : count));
    for (const PimImage& image : images) {
        out += pim_record(image);
    }
    return out;
}

std::vector<PimImage> bkg_stripes(const PlaneFill& fill) {
    std::vector<PimImage> stripes;
    for (int s = 0; s < 3; ++s) {
        // Each stripe holds 80 * 160 = 12800 bytes, so stripe s starts at byte s * 12800 of the
        // full-screen plane; the extra byte at index 12800 is written as zero.
        const int base = s * 12800;
        // plane_set 0b00110 has bits 1 and 2 set, so planes 1 and 2 are filled.
        stripes.push_back(filled_image(640, 80, 160, 0b00110, [&](int p, int i) {
            return i < 12800 ? fill(p, base + i) : uint8_t{0};
        }));
    }
    return stripes;
}

std::string bkg_file(const PlaneFill& fill) {
    return pim_list(pimage::kBkgType, bkg_stripes(fill));
}

std::string trailer_block(const std::string& list, int64_t length) {
    // The default length counts the 4-byte field itself: a 30-byte list is followed by 34.
    const int64_t n = length == -1 ? static_cast<int64_t>(list.size()) + 4 : length;
    return list + le32(static_cast<int32_t>(n));
}

}  // namespace kvtest
