#include "support/pim_writer.h"

namespace kvtest {

namespace {

void put16(std::string& s, int32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<int32_t>(v & 0xFFFF));
    put16(s, static_cast<int32_t>(v >> 16));
}

void put_real(std::string& s, const pimage::Real48& r) {
    s.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

}  // namespace

PimImage& PimImage::with_plane(int index, uint8_t first, uint8_t step) {
    const int32_t bytes = int32_t{pitch} * height + 1;
    auto& plane = planes[index];
    plane.resize(static_cast<size_t>(bytes));
    for (int32_t k = 0; k < bytes; ++k) {
        plane[k] = static_cast<uint8_t>(first + k * step);
    }
    return *this;
}

std::string pim_header(const pimage::Real48& type, int16_t count, const pimage::Real48& version) {
    std::string s;
    put_real(s, type);
    put_real(s, version);
    put16(s, count);
    return s;
}

std::string pim_record(const PimImage& image) {
    std::string s;
    put32(s, 0xDEADBEEF);  // previous link
    put32(s, 0x0BADF00D);  // next link
    put16(s, image.width);
    put16(s, image.pitch);
    put16(s, image.height);
    for (int i = 0; i < pimage::kPlaneCount; ++i) {
        // Any non-zero value marks a present plane; one with a zero low word is among them.
        put32(s, image.planes[i].empty() ? 0 : 0x00010000u * (i + 1));
    }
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
            stripes[s].with_plane(p, static_cast<uint8_t>(s * 16 + p), 7);
        }
    }
    return stripes;
}

}  // namespace kvtest
