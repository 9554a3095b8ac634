/*
 * Writes a buffer of 0x00RRGGBB pixels to disk as an 8-bit RGB PNG through libpng. write_png
 * repacks each pixel into three bytes, builds a table of row pointers into that buffer, opens the
 * file and hands everything to encode, which owns every libpng structure. libpng reports failures
 * by calling on_error, which stores the message in the ErrorState given as the error pointer and
 * jumps back to encode's setjmp, where the structures are freed. Stdio write and close errors are
 * checked after encoding, and the first failure's message is what the caller gets.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

// libpng reports its errors through a longjmp; the message is kept for the caller.
struct ErrorState {
    // Set by on_error, or by encode and write_png for failures libpng does not report itself; the
    // caller reads it only when the write failed.
    std::string message;
};

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    state->message = message ? message : "libpng error";
    // Does not return: control resumes at encode's setjmp, which then sees a nonzero value.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the write.
void on_warning(png_structp, png_const_charp) {}

// Everything that touches the png structures, kept apart from C++ objects with destructors
// so that the longjmp skips nothing that needs cleaning up.
bool encode(std::FILE* f, ErrorState& state, const std::vector<png_bytep>& rows, int width,
            int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!png) {
        state.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        state.message = "out of memory";
        return false;
    }
    // Reached a second time when on_error jumps back; the structures must be freed here because
    // none of the later steps run after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The const_cast only matches the pointer type libpng's prototype asks for.
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string write_png(const std::string& path, const uint32_t* rgb, int width, int height) {
    if (width <= 0 || height <= 0) {
        return "empty picture";
    }
    // Three bytes per pixel, red first: 0x00123456 becomes 0x12, 0x34, 0x56, and the top byte is
    // dropped.
    std::vector<png_byte> bytes(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        bytes[3 * i] = static_cast<png_byte>(rgb[i] >> 16);
        bytes[3 * i + 1] = static_cast<png_byte>(rgb[i] >> 8);
        bytes[3 * i + 2] = static_cast<png_byte>(rgb[i]);
    }
    // Each row pointer points into `bytes`, which must outlive the call to encode.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] = bytes.data() + static_cast<size_t>(y) * width * 3;
    }

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return std::strerror(errno);
    }
    ErrorState state;
    bool ok = encode(f, state, rows, width, height);
    // libpng writes through the stdio stream, so a failed write may only show in the stream's
    // error flag.
    if (ok && std::ferror(f)) {
        ok = false;
        state.message = std::strerror(errno);
    }
    // fclose flushes what is still buffered, so its failure counts as well, but an earlier message
    // is kept.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        state.message = std::strerror(errno);
    }
    return ok ? std::string() : state.message;
}

}  // namespace host
