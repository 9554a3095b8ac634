// The command line's fuzz harness: each input is a command line, one argument a line (or
// between NUL bytes). The host takes its options off; the game's modules then read their
// switches (/NOEMS, /BUTTONS=, /DATA= and the data directory's pictures, ? and /HELP) on a
// freshly started emulated PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace command_line_fuzz {

struct Outcome {
    bool refused = false;          // the host refused an option
    std::string message;           // its message
    int end_code = -1;             // the program's exit code when it ended (the help), else -1
    int buttons = 0;               // the mouse's button count after the switches
    bool memory_balanced = false;  // after a run that did not end: every byte given back
};

Outcome run(const uint8_t* data, size_t size);

}  // namespace command_line_fuzz
