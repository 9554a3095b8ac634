// Pictures of the screen as PNG files (8-bit RGB), through libpng.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Writes `width` x `height` pixels of 0x00RRGGBB, rows top to bottom, to `path` as an RGB
// PNG. Returns "" on success, otherwise what went wrong (the file may then be incomplete).
std::string write_png(const std::string& path, const uint32_t* rgb, int width, int height);

}  // namespace host
