// PNG files through libpng.
#pragma once

#include <string>

#include "pimtool/picture.h"

namespace pimtool {

// Reads any PNG as 8-bit RGBA. Throws Error naming the file when it cannot be opened, is not
// a PNG, is damaged, or is larger than 8192 pixels on a side.
Picture read_png(const std::string& path);

// Writes an 8-bit RGBA PNG. Throws Error when the file cannot be written.
void write_png(const std::string& path, const Picture& picture);

}  // namespace pimtool
