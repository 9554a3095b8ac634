// FILE_EXISTS: whether a file can be opened for reading.
#pragma once

#include <string_view>

namespace file_exists {

// False for an empty name, a directory or a missing file; a failed open is not reported.
bool file_exists(std::string_view name);

}  // namespace file_exists
