// The data trailer's fuzz harness: each input is the program's executable file, whose trailer
// the background library walks back from the end, reading the opening picture, the ground
// targets and both vehicle sets, then the default battlefield picture, on a freshly started
// emulated PC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trailer_fuzz {

struct Outcome {
    int end_code = -1;             // the program's exit code when it ended, else -1
    bool error_file = false;       // an error report file was written (an internal error)
    int sets_read = 0;             // of the ground targets and the two vehicle sets
    bool default_loaded = false;   // the default battlefield picture joined the library
    bool memory_balanced = false;  // after a run that did not end: every byte given back
};

Outcome run(const uint8_t* data, size_t size);

}  // namespace trailer_fuzz
