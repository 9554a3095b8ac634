/*
 * Reads and writes image-list files: a header, then for each image a record followed by its
 * present planes in index order, mask first. The kTypes table links each FileType to its
 * command-line name, its printed value and its stored 48-bit value. read_list checks every step
 * and says where a short file ends. write_list checks sizes and plane lengths before writing.
 * size_problem is the one size rule shared by make_image, read_list and write_list; read_file and
 * write_file move whole files and report the system's reason for any failure.
 */
#include "pimtool/pim.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pimtool {

namespace {

// Each FileType appears once, and every lookup below scans this table in order.
const TypeInfo kTypes[] = {
    {FileType::kGeneral, "pim", "2.1", pim_format::kGeneralType, "general image list", "PIM"},
    {FileType::kBackground, "bkg", "2.3", pim_format::kBkgType, "background picture", "BKG"},
    {FileType::kLeftToRight, "ltr", "2.4", pim_format::kLtrType, "left-to-right delivery vehicles",
     "LTR"},
    {FileType::kRightToLeft, "rtl", "2.5", pim_format::kRtlType, "right-to-left delivery vehicles",
     "RTL"},
    {FileType::kGroundTargets, "ast", "2.6", pim_format::kAstType, "ground targets", "AST"},
};

// It reads errno, so it must be called right after the failing call and before anything else that
// may change errno.
std::string system_reason() {
    return std::strerror(errno);
}

}  // namespace

std::string real48_text(const Real48& r) {
    char text[64];
    // Six significant digits. If parsing that text and encoding it again gives the same six bytes,
    // the text alone is exact.
    std::snprintf(text, sizeof text, "%.6g", pim_format::from_real48(r));
    if (pim_format::to_real48(std::strtod(text, nullptr)) == r) {
        return text;
    }
    // Otherwise the raw bytes are added, so that two stored values that print alike can still be
    // told apart.
    const auto& b = r.bytes;
    char hex[32];
    std::snprintf(hex, sizeof hex, " (bytes %02X %02X %02X %02X %02X %02X)", b[0], b[1], b[2], b[3],
                  b[4], b[5]);
    return std::string(text) + hex;
}

const TypeInfo& type_info(FileType type) {
    for (const TypeInfo& t : kTypes) {
        if (t.type == type) {
            return t;
        }
    }
    // An unlisted type falls back to the first entry, the general list.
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
    // Lowercased first so that "BKG" and "bkg" both match.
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
    // 32767 is the largest value a signed 16-bit number can hold.
    if (width < 0 || pitch < 0 || height < 0 || width > 32767 || pitch > 32767 || height > 32767) {
        return "width " + std::to_string(width) + ", pitch " + std::to_string(pitch) +
               " and height " + std::to_string(height) + " must each lie in 0..32767";
    }
    // Rounds down: width 15 with pitch 1 passes, although the row holds only 8 pixels.
    if (pitch < width / 8) {
        return "pitch " + std::to_string(pitch) + " is too small for width " +
               std::to_string(width) + " (at least " + std::to_string(width / 8) + " bytes a row)";
    }
    // Includes the spare byte after the rows: pitch 80 and height 160 give 12,801 bytes.
    const long bytes = static_cast<long>(pitch) * height + 1;
    if (bytes >= pim_format::kPlaneLimit) {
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
        // Planes not listed stay empty, which means absent. std::array::at throws
        // std::out_of_range for an index past the last plane.
        image.planes.at(static_cast<size_t>(p)).assign(image.plane_size(), 0);
    }
    return image;
}

std::vector<uint8_t> write_list(const ImageList& list) {
    // The count is stored as a 16-bit signed value.
    if (list.images.size() > 32767) {
        throw Error("an image list holds at most 32767 images, not " +
                    std::to_string(list.images.size()));
    }
    std::vector<uint8_t> out;
    pim_format::Header header;
    header.type = type_info(list.type).bytes;
    header.count = static_cast<int16_t>(list.images.size());
    const auto header_bytes = pim_format::encode_header(header);
    out.insert(out.end(), header_bytes.begin(), header_bytes.end());
    for (size_t n = 0; n < list.images.size(); ++n) {
        const Image& image = list.images[n];
        const std::string problem = size_problem(image.width, image.pitch, image.height);
        if (!problem.empty()) {
            throw Error("image " + std::to_string(n + 1) + ": " + problem);
        }
        pim_format::Record record;  // links 0; plane p's handle p + 1
        record.shape = {image.width, image.pitch, image.height, 0};
        for (int p = 0; p < kPlaneCount; ++p) {
            // A present plane must hold exactly pitch * height + 1 bytes, because read_list reads
            // back exactly that many.
            if (image.has(p) && image.planes[p].size() != image.plane_size()) {
                throw Error("image " + std::to_string(n + 1) + ": plane " + std::to_string(p) +
                            " holds " + std::to_string(image.planes[p].size()) + " bytes, not " +
                            std::to_string(image.plane_size()));
            }
            record.shape.planes |= static_cast<uint8_t>(image.has(p) ? 1 << p : 0);
        }
        const auto record_bytes = pim_format::encode_record(record);
        out.insert(out.end(), record_bytes.begin(), record_bytes.end());
        // Absent planes are empty and add nothing. The index order written here is the order
        // read_list expects.
        for (int p = 0; p < kPlaneCount; ++p) {
            out.insert(out.end(), image.planes[p].begin(), image.planes[p].end());
        }
    }
    return out;
}

ImageList read_list(const uint8_t* data, size_t size, size_t* used) {
    if (size < pim_format::kHeaderBytes) {
        throw Error("too short for an image list: " + std::to_string(size) +
                    " bytes, the header alone takes 14");
    }
    const pim_format::Header header = pim_format::decode_header(data);
    const std::optional<FileType> type = type_from_bytes(header.type);
    if (!type) {
        throw Error("not an image list: unknown file type " + real48_text(header.type) +
                    " (known types: 2.1, 2.3, 2.4, 2.5, 2.6)");
    }
    if (header.version != pim_format::kPimVersion) {
        throw Error("image-list version " + real48_text(header.version) +
                    "; only version 1.2 is read");
    }
    // A count of 0 gives an empty list that takes just the 14 header bytes.
    const int count = header.count;
    if (count < 0) {
        throw Error("negative image count " + std::to_string(count));
    }
    ImageList list;
    list.type = *type;
    size_t at = pim_format::kHeaderBytes;
    for (int n = 1; n <= count; ++n) {
        const std::string which = "image " + std::to_string(n) + " of " + std::to_string(count);
        // Every advance of `at` is checked before it happens, so `at` never passes `size` and
        // `size - at` cannot wrap.
        if (size - at < pim_format::kRecordBytes) {
            throw Error(which + ": the file ends inside its 34-byte record (at byte " +
                        std::to_string(at) + ")");
        }
        const pim_format::Shape shape = pim_format::decode_record(data + at);
        Image image;
        image.width = shape.width;
        image.pitch = shape.pitch;
        image.height = shape.height;
        const std::string problem = size_problem(image.width, image.pitch, image.height);
        if (!problem.empty()) {
            throw Error(which + ": " + problem);
        }
        at += pim_format::kRecordBytes;
        for (int p = 0; p < kPlaneCount; ++p) {
            // Only planes flagged in the record take bytes in the file; the others stay empty.
            if (!shape.has(p)) {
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
    // The caller can use this to find where the list ends and any data after it begins.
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
    // Reads in 64 KB chunks until fread returns 0, whether at end of file or on an error.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // ferror tells a read error apart from a normal end of file. The reason is taken before
    // fclose, which may change errno.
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
    // A short write is judged by fwrite's count. Its reason is taken before fclose can change
    // errno.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const std::string reason = written ? "" : system_reason();
    // fclose can fail while flushing buffered data even when fwrite reported success. In either
    // case the partial file is removed.
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        throw Error(path + ": cannot write: " + (reason.empty() ? system_reason() : reason));
    }
}

}  // namespace pimtool
