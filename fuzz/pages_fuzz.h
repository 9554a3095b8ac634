// The text page reader's fuzz harness: each input is a block of length-prefixed lines, from
// which the page viewer builds the screenfuls of the instructions and the copyright page and
// draws each of them, on a freshly started emulated PC in graphics mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pages_fuzz {

struct Outcome {
    int screenfuls = 0;  // of both pages
    // What is wrong; "" when the answer is sound: every screenful starts inside the block and
    // holds at most a screenful of lines, and every byte of memory is given back.
    std::string fault;
};

Outcome run(const uint8_t* data, size_t size);

}  // namespace pages_fuzz
