// Image lists as whole files in memory, read and written through the format of
// graphics/pim_format.h (the one the game reads), with messages for the person at the command
// line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/pim_format.h"

namespace pimtool {

// Every refusal of the tool: a message meant for the person at the command line.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- 48-bit reals -------------------------------------------------------------------------
// The codec and the stored values are those of graphics/pim_format.h.
using Real48 = pim_format::Real48;

std::string real48_text(const Real48& r);  // "2.3"; hex bytes too when the value is not short

// ---- File types ---------------------------------------------------------------------------
enum class FileType { kGeneral, kBackground, kLeftToRight, kRightToLeft, kGroundTargets };

struct TypeInfo {
    FileType type;
    const char* name;       // as given to `pack --type`: "pim", "bkg", "ltr", "rtl", "ast"
    const char* value;      // "2.1" ...
    Real48 bytes;           // the value as stored
    const char* kind;       // "ground targets" ...
    const char* extension;  // "PIM", "BKG", ...
};

const TypeInfo& type_info(FileType type);
std::optional<FileType> type_from_bytes(const Real48& bytes);
std::optional<FileType> type_from_name(std::string_view name);  // any letter case

// ---- Images -------------------------------------------------------------------------------
using pim_format::kMaskPlane;   // plane index 0 is the transparency mask
using pim_format::kPlaneCount;  // mask, then colour planes 0..3 at indices 1..4

struct Image {
    int width = 0;  // pixels, counted from the first pixel of each row's first byte
    int pitch = 0;  // bytes per row in every plane
    int height = 0;
    // An empty vector is an absent plane; a present one holds pitch * height + 1 bytes (rows,
    // then one spare byte that the drawing routines may read).
    std::array<std::vector<uint8_t>, kPlaneCount> planes;

    size_t plane_size() const { return static_cast<size_t>(pitch) * height + 1; }
    bool has(int plane) const { return !planes[plane].empty(); }
    // Bit of pixel (x, y) in a present plane; x counts from the row's first byte.
    bool bit(int plane, int x, int y) const {
        return (planes[plane][static_cast<size_t>(y) * pitch + x / 8] >> (7 - x % 8)) & 1;
    }
    void set_bit(int plane, int x, int y) {
        planes[plane][static_cast<size_t>(y) * pitch + x / 8] |=
            static_cast<uint8_t>(0x80 >> (x % 8));
    }
};

// A new image with the given planes present and cleared; refuses sizes the game cannot hold.
Image make_image(int width, int pitch, int height, std::initializer_list<int> planes);

// Why the game would refuse these sizes ("" when it would take them): pitch below width div 8,
// negative sizes, or a plane of 64 KB or more.
std::string size_problem(int width, int pitch, int height);

struct ImageList {
    FileType type = FileType::kGeneral;
    std::vector<Image> images;
};

// The bytes of an image-list file. Throws Error for sizes or counts the format cannot hold.
std::vector<uint8_t> write_list(const ImageList& list);

// Reads the image list at the start of `data`. Throws Error naming what is wrong (a short
// file, an unknown type, a version other than 1.2, impossible sizes). `used`, when given,
// receives the number of bytes the list takes.
ImageList read_list(const uint8_t* data, size_t size, size_t* used = nullptr);
inline ImageList read_list(const std::vector<uint8_t>& data, size_t* used = nullptr) {
    return read_list(data.data(), data.size(), used);
}

// Whole files. Both throw Error with the path and the system's reason.
std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace pimtool
