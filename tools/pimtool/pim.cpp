#include "pimtool/pim.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pimtool {

namespace {

constexpr double kTwo39 = 549755813888.0;  // 2^39
constexpr size_t kHeaderSize = 14;
constexpr size_t kRecordSize = 34;

const TypeInfo kTypes[] = {
    {FileType::kGeneral,
     "pim",
     "2.1",
     {0x82, 0x66, 0x66, 0x66, 0x66, 0x06},
     "general image list",
     "PIM"},
    {FileType::kBackground,
     "bkg",
     "2.3",
     {0x82, 0x33, 0x33, 0x33, 0x33, 0x13},
     "background picture",
     "BKG"},
    {FileType::kLeftToRight,
     "ltr",
     "2.4",
     {0x82, 0x9A, 0x99, 0x99, 0x99, 0x19},
     "left-to-right delivery vehicles",
     "LTR"},
    {FileType::kRightToLeft,
     "rtl",
     "2.5",
     {0x82, 0x00, 0x00, 0x00, 0x00, 0x20},
     "right-to-left delivery vehicles",
     "RTL"},
    {FileType::kGroundTargets,
     "ast",
     "2.6",
     {0x82, 0x66, 0x66, 0x66, 0x66, 0x26},
     "ground targets",
     "AST"},
};

int get16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<int>(v & 0xFFFF));
    put16(out, static_cast<int>(v >> 16));
}

std::string system_reason() {
    return std::strerror(errno);
}

}  // namespace

Real48 encode_real48(double value) {
    Real48 r{};
    if (value == 0 || !std::isfinite(value)) {
        return r;
    }
    const bool negative = value < 0;
    int exp = 0;
    // frexp gives m in [0.5, 1): value = m * 2^exp = (2m) * 2^(exp - 1).
    const double m = std::frexp(std::fabs(value), &exp) * 2.0;
    uint64_t fraction = static_cast<uint64_t>(std::llround((m - 1.0) * kTwo39));
    int biased = exp - 1 + 129;
    if (fraction >> 39) {  // rounded up to the next power of two
        fraction = 0;
        ++biased;
    }
    if (biased <= 0 || biased > 255) {
        return r;  // out of range: stored as zero
    }
    r[0] = static_cast<uint8_t>(biased);
    for (int i = 1; i <= 5; ++i) {
        r[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
    }
    r[5] = static_cast<uint8_t>((r[5] & 0x7F) | (negative ? 0x80 : 0));
    return r;
}

double decode_real48(const Real48& r) {
    if (r[0] == 0) {
        return 0.0;
    }
    uint64_t fraction = 0;
    for (int i = 5; i >= 1; --i) {
        fraction = fraction << 8 | (i == 5 ? (r[i] & 0x7F) : r[i]);
    }
    const double v = std::ldexp(1.0 + static_cast<double>(fraction) / kTwo39, r[0] - 129);
    return (r[5] & 0x80) ? -v : v;
}

std::string real48_text(const Real48& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", decode_real48(r));
    if (encode_real48(std::strtod(text, nullptr)) == r) {
        return text;
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, " (bytes %02X %02X %02X %02X %02X %02X)", r[0], r[1], r[2], r[3],
                  r[4], r[5]);
    return std::string(text) + hex;
}

const TypeInfo& type_info(FileType type) {
    for (const TypeInfo& t : kTypes) {
        if (t.type == type) {
            return t;
        }
    }
    return kTypes[0];
}

std::optional<FileType> type_from_bytes(const Real48& bytes) {
    for (const TypeInfo& t : kTypes) {
        if (t.bytes == bytes) {
            return t.type;
        }
    }
    return std::nullopt;
}

std::optional<FileType> type_from_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const TypeInfo& t : kTypes) {
        if (lower == t.name) {
            return t.type;
        }
    }
    return std::nullopt;
}

std::string size_problem(int width, int pitch, int height) {
    if (width < 0 || pitch < 0 || height < 0 || width > 32767 || pitch > 32767 || height > 32767) {
        return "width " + std::to_string(width) + ", pitch " + std::to_string(pitch) +
               " and height " + std::to_string(height) + " must each lie in 0..32767";
    }
    if (pitch < width / 8) {
        return "pitch " + std::to_string(pitch) + " is too small for width " +
               std::to_string(width) + " (at least " + std::to_string(width / 8) + " bytes a row)";
    }
    const long bytes = static_cast<long>(pitch) * height + 1;
    if (bytes > 65535) {
        return "a plane of " + std::to_string(pitch) + " x " + std::to_string(height) +
               " bytes + 1 is " + std::to_string(bytes) + " bytes; a plane must stay below 64 KB";
    }
    return "";
}

Image make_image(int width, int pitch, int height, std::initializer_list<int> planes) {
    const std::string problem = size_problem(width, pitch, height);
    if (!problem.empty()) {
        throw Error(problem);
    }
    Image image;
    image.width = width;
    image.pitch = pitch;
    image.height = height;
    for (int p : planes) {
        image.planes.at(static_cast<size_t>(p)).assign(image.plane_size(), 0);
    }
    return image;
}

std::vector<uint8_t> write_list(const ImageList& list) {
    if (list.images.size() > 32767) {
        throw Error("an image list holds at most 32767 images, not " +
                    std::to_string(list.images.size()));
    }
    std::vector<uint8_t> out;
    const TypeInfo& info = type_info(list.type);
    out.insert(out.end(), info.bytes.begin(), info.bytes.end());
    out.insert(out.end(), kVersion.begin(), kVersion.end());
    put16(out, static_cast<int>(list.images.size()));
    for (size_t n = 0; n < list.images.size(); ++n) {
        const Image& image = list.images[n];
        const std::string problem = size_problem(image.width, image.pitch, image.height);
        if (!problem.empty()) {
            throw Error("image " + std::to_string(n + 1) + ": " + problem);
        }
        put32(out, 0);  // previous link
        put32(out, 0);  // next link
        put16(out, image.width);
        put16(out, image.pitch);
        put16(out, image.height);
        for (int p = 0; p < kPlaneCount; ++p) {
            if (image.has(p) && image.planes[p].size() != image.plane_size()) {
                throw Error("image " + std::to_string(n + 1) + ": plane " + std::to_string(p) +
                            " holds " + std::to_string(image.planes[p].size()) + " bytes, not " +
                            std::to_string(image.plane_size()));
            }
            // Any non-zero handle marks a present plane; its value means nothing on disk.
            put32(out, image.has(p) ? static_cast<uint32_t>(p + 1) : 0);
        }
        for (int p = 0; p < kPlaneCount; ++p) {
            out.insert(out.end(), image.planes[p].begin(), image.planes[p].end());
        }
    }
    return out;
}

ImageList read_list(const uint8_t* data, size_t size, size_t* used) {
    if (size < kHeaderSize) {
        throw Error("too short for an image list: " + std::to_string(size) +
                    " bytes, the header alone takes 14");
    }
    Real48 type_bytes, version;
    std::memcpy(type_bytes.data(), data, 6);
    std::memcpy(version.data(), data + 6, 6);
    const std::optional<FileType> type = type_from_bytes(type_bytes);
    if (!type) {
        throw Error("not an image list: unknown file type " + real48_text(type_bytes) +
                    " (known types: 2.1, 2.3, 2.4, 2.5, 2.6)");
    }
    if (version != kVersion) {
        throw Error("image-list version " + real48_text(version) + "; only version 1.2 is read");
    }
    const int count = get16(data + 12);
    if (count < 0) {
        throw Error("negative image count " + std::to_string(count));
    }
    ImageList list;
    list.type = *type;
    size_t at = kHeaderSize;
    for (int n = 1; n <= count; ++n) {
        const std::string which = "image " + std::to_string(n) + " of " + std::to_string(count);
        if (size - at < kRecordSize) {
            throw Error(which + ": the file ends inside its 34-byte record (at byte " +
                        std::to_string(at) + ")");
        }
        const uint8_t* rec = data + at;
        Image image;
        image.width = get16(rec + 8);
        image.pitch = get16(rec + 10);
        image.height = get16(rec + 12);
        const std::string problem = size_problem(image.width, image.pitch, image.height);
        if (!problem.empty()) {
            throw Error(which + ": " + problem);
        }
        at += kRecordSize;
        for (int p = 0; p < kPlaneCount; ++p) {
            if (get32(rec + 14 + 4 * p) == 0) {
                continue;
            }
            if (size - at < image.plane_size()) {
                throw Error(which + ": the file ends inside plane " + std::to_string(p) + " (" +
                            std::to_string(image.plane_size()) + " bytes from byte " +
                            std::to_string(at) + ", " + std::to_string(size - at) + " left)");
            }
            image.planes[p].assign(data + at, data + at + image.plane_size());
            at += image.plane_size();
        }
        list.images.push_back(std::move(image));
    }
    if (used) {
        *used = at;
    }
    return list;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        throw Error(path + ": cannot open: " + system_reason());
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    const bool failed = std::ferror(f) != 0;
    const std::string reason = failed ? system_reason() : "";
    std::fclose(f);
    if (failed) {
        throw Error(path + ": cannot read: " + reason);
    }
    return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        throw Error(path + ": cannot create: " + system_reason());
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const std::string reason = written ? "" : system_reason();
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        throw Error(path + ": cannot write: " + (reason.empty() ? system_reason() : reason));
    }
}

}  // namespace pimtool
