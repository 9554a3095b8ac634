#include "support/pim_writer.h"

namespace kvtest {

namespace {

void put16(std::string& out, int16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::string le32(int32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return out;
}

PimImage pim_image(int16_t width, int16_t pitch, int16_t height, uint8_t plane_set,
                   const std::function<uint8_t(int plane, int index)>& fill) {
    PimImage image;
    image.width = width;
    image.pitch = pitch;
    image.height = height;
    const int bytes = pitch * height + 1;
    for (int p = 0; p < pimage::kPlaneCount; ++p) {
        if (plane_set & (1 << p)) {
            image.planes[p].resize(bytes);
            for (int i = 0; i < bytes; ++i) {
                image.planes[p][i] = fill(p, i);
            }
        }
    }
    return image;
}

std::string pim_list(const pimage::Real48& type, const std::vector<PimImage>& images, int count,
                     const pimage::Real48& version) {
    std::string out(type.bytes.begin(), type.bytes.end());
    out.append(version.bytes.begin(), version.bytes.end());
    put16(out, static_cast<int16_t>(count == -1 ? static_cast<int>(images.size()) : count));
    for (const PimImage& image : images) {
        out += std::string(8, '\x55');  // links: ignored by the reader
        put16(out, image.width);
        put16(out, image.pitch);
        put16(out, image.height);
        for (int p = 0; p < pimage::kPlaneCount; ++p) {
            out += image.planes[p].empty() ? std::string(4, '\0') : std::string("\x01\x02\x03\x04");
        }
        for (int p = 0; p < pimage::kPlaneCount; ++p) {
            out.append(image.planes[p].begin(), image.planes[p].end());
        }
    }
    return out;
}

std::vector<PimImage> bkg_stripes(const std::function<uint8_t(int plane, int index)>& fill) {
    std::vector<PimImage> stripes;
    for (int s = 0; s < 3; ++s) {
        const int base = s * 12800;
        stripes.push_back(pim_image(640, 80, 160, 0b00110, [&](int p, int i) {
            return i < 12800 ? fill(p, base + i) : uint8_t{0};
        }));
    }
    return stripes;
}

std::string bkg_file(const std::function<uint8_t(int plane, int index)>& fill) {
    return pim_list(pimage::kBkgType, bkg_stripes(fill));
}

std::string trailer_block(const std::string& list, int64_t length) {
    const int64_t n = length == -1 ? static_cast<int64_t>(list.size()) + 4 : length;
    return list + le32(static_cast<int32_t>(n));
}

}  // namespace kvtest
