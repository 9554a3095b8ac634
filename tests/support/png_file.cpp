/*
 * Writes and reads PNG files through libpng's simplified png_image interface, converting between
 * 8-bit RGB byte triples and pixels packed as 0xRRGGBB in a uint32_t. read_picture bundles
 * read_png's outputs with its success flag.
 */
#include "support/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace kvtest {

bool write_png(const std::string& path, const std::vector<uint32_t>& rgb, int width, int height) {
    // Non-positive sizes, or a pixel count that does not match width times height, are refused
    // before any file is written.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height) {
        return false;
    }
    std::vector<png_byte> bytes(rgb.size() * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Pixel 0x123456 becomes the bytes 0x12, 0x34, 0x56; the top byte of the word is dropped.
        bytes[i * 3] = static_cast<png_byte>(rgb[i] >> 16);
        bytes[i * 3 + 1] = static_cast<png_byte>(rgb[i] >> 8);
        bytes[i * 3 + 2] = static_cast<png_byte>(rgb[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng derive it from the width and format.
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (!ok) {
        // A failed write removes whatever part of the file was made.
        std::remove(path.c_str());
    }
    return ok;
}

bool read_png(const std::string& path, std::vector<uint32_t>& rgb, int& width, int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        png_image_free(&image);
        return false;
    }
    // The format is set after the header is read, so the finish step converts whatever the file
    // holds to 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE sizes the buffer for the RGB format just set.
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The outputs change only after a successful read; on failure the caller's values are left as
    // they were.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.assign(static_cast<size_t>(width) * height, 0);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<uint32_t>(bytes[i * 3]) << 16 |
                 static_cast<uint32_t>(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    }
    png_image_free(&image);
    return true;
}

Picture read_picture(const std::string& path) {
    Picture p;
    p.ok = read_png(path, p.rgb, p.width, p.height);
    return p;
}

}  // namespace kvtest
