/*
 * Writes image-list files byte by byte through pim_format's encoders: pim_header gives the header,
 * pim_record an image's record followed by its raw plane bytes, and pim_file joins them.
 * PimImage::with_plane fills a plane with an arithmetic sequence, which background_stripes uses so
 * each stripe and plane gets distinct bytes.
 */
#include "support/pim_writer.h"

namespace kvtest {

namespace {

// Copies one of the encoders' fixed-size byte arrays onto the end of s.
template <size_t N>
void append(std::string& s, const std::array<uint8_t, N>& bytes) {
    s.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

PimImage& PimImage::with_plane(int index, uint8_t first, uint8_t step) {
    // Computed in 32 bits so the product cannot overflow 16: pitch 80 by 160 rows gives 12801
    // bytes.
    const int32_t bytes = int32_t{pitch} * height + 1;
    auto& plane = planes[index];
    plane.resize(static_cast<size_t>(bytes));
    for (int32_t k = 0; k < bytes; ++k) {
        // The byte wraps modulo 256: with first 1 and step 7, k = 40 gives 281, stored as 25.
        plane[k] = static_cast<uint8_t>(first + k * step);
    }
    return *this;
}

std::string pim_header(const pimage::Real48& type, int16_t count, const pimage::Real48& version) {
    std::string s;
    append(s, pim_format::encode_header({type, version, count}));
    return s;
}

std::string pim_record(const PimImage& image) {
    pim_format::Record record;
    record.prev_link = 0xDEADBEEF;
    record.next_link = 0x0BADF00D;
    record.shape = {image.width, image.pitch, image.height, 0};
    for (int i = 0; i < pimage::kPlaneCount; ++i) {
        if (!image.planes[i].empty()) {
            // Bit i of the shape's plane set is on only for a plane with bytes.
            record.shape.planes |= static_cast<uint8_t>(1 << i);
        }
        // Any non-zero value marks a present plane; one with a zero low word is among them.
        record.handles[i] = 0x00010000u * (i + 1);
    }
    std::string s;
    append(s, pim_format::encode_record(record));
    // Plane bytes follow the record in index order; an empty plane adds nothing.
    for (const auto& plane : image.planes) {
        s.append(plane.begin(), plane.end());
    }
    return s;
}

std::string pim_file(const pimage::Real48& type, const std::vector<PimImage>& images) {
    std::string s = pim_header(type, static_cast<int16_t>(images.size()));
    for (const auto& image : images) {
        s += pim_record(image);
    }
    return s;
}

std::vector<PimImage> background_stripes() {
    std::vector<PimImage> stripes(3);
    for (int s = 0; s < 3; ++s) {
        stripes[s] = PimImage{640, 80, 160, {}};
        for (int p = 1; p <= 2; ++p) {
            // Stripe s, plane p starts at s * 16 + p: stripe 2, plane 1 starts at 33.
            stripes[s].with_plane(p, static_cast<uint8_t>(s * 16 + p), 7);
        }
    }
    return stripes;
}

}  // namespace kvtest
