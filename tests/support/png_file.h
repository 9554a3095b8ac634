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

}  // namespace kvtest
