/*
 * Reads and writes PNG files as 8-bit RGBA pictures through libpng's simplified interface.
 * read_png first opens the file only to check its 8-byte signature, then lets libpng parse the
 * header, rejects empty or oversized dimensions, and decodes straight into the picture's pixel
 * buffer. write_png encodes that buffer directly. A PngImage wrapper frees libpng's state whenever
 * an Error is thrown.
 */
#include "pimtool/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pimtool {

namespace {

// Largest accepted width or height, so a header cannot make Picture allocate more than 8192 x 8192
// pixels.
constexpr png_uint_32 kMaxSide = 8192;

// The simplified libpng interface, freed on every path.
struct PngImage {
    png_image image;
    PngImage() {
        // The simplified interface needs the structure zeroed and its version set before any
        // begin_read or write call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    std::string message() const { return image.message[0] ? image.message : "unknown error"; }
};

}  // namespace

Picture read_png(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        throw Error(path + ": cannot open: " + std::strerror(errno));
    }
    unsigned char signature[8] = {};
    const size_t got = std::fread(signature, 1, sizeof signature, f);
    std::fclose(f);
    // A file shorter than 8 bytes fails the same way as a wrong signature.
    if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        throw Error(path + ": not a PNG file");
    }
    PngImage png;
    if (!png_image_begin_read_from_file(&png.image, path.c_str())) {
        throw Error(path + ": damaged PNG file (" + png.message() + ")");
    }
    if (png.image.width == 0 || png.image.height == 0 || png.image.width > kMaxSide ||
        png.image.height > kMaxSide) {
        throw Error(path + ": a " + std::to_string(png.image.width) + " x " +
                    std::to_string(png.image.height) + " picture is far too large for the game");
    }
    // Set after the header is read, so finish_read converts any colour type or bit depth to 8-bit
    // RGBA.
    png.image.format = PNG_FORMAT_RGBA;
    Picture picture(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
    // Stride 0 means packed rows of width * 4 bytes.
    if (!png_image_finish_read(&png.image, nullptr, picture.rgba.data(), 0, nullptr)) {
        throw Error(path + ": damaged PNG file (" + png.message() + ")");
    }
    return picture;
}

void write_png(const std::string& path, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) {
        throw Error(path + ": cannot write an empty picture");
    }
    PngImage png;
    png.image.width = static_cast<png_uint_32>(picture.width);
    png.image.height = static_cast<png_uint_32>(picture.height);
    png.image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png.image, path.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
        const std::string message = png.message();
        // The partial file is deleted so a failed write leaves nothing behind.
        std::remove(path.c_str());
        throw Error(path + ": cannot write: " + message);
    }
}

}  // namespace pimtool
