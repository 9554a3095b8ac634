// pimtool's readers' fuzz harness: each input is a file given to `pimtool info` (an image
// list, or a program with a data trailer), read as a PNG picture, read as an image list and
// walked as a data trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pimtool_fuzz {

struct Outcome {
    int info_code = -1;     // pimtool info's exit code
    bool png_read = false;  // the input read as a PNG picture
    bool list_read = false;
    bool trailer_read = false;
    // What is wrong; "" when the answer is sound: info ends with 0 or with 1 and a message,
    // and the readers answer a value or refuse with pimtool's own error, nothing else.
    std::string fault;
};

Outcome run(const uint8_t* data, size_t size);

}  // namespace pimtool_fuzz
