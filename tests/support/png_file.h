// PNG files of 0x00RRGGBB pictures, for tests that save or compare what the screen shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Writes an 8-bit RGB PNG; false (with nothing left behind) when it cannot.
bool write_png(const std::string& path, const std::vector<uint32_t>& rgb, int width, int height);
// Reads a PNG as 8-bit RGB; false when the file is not one.
bool read_png(const std::string& path, std::vector<uint32_t>& rgb, int& width, int& height);

// A picture read back from a PNG file; `ok` is false when the file is not one.
struct Picture {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
Picture read_picture(const std::string& path);

}  // namespace kvtest
