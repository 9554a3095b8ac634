// The input script's fuzz harness: each input is a script, parsed as the hosts parse it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace script_fuzz {

struct Outcome {
    bool accepted = false;
    int events = 0;
    // What is wrong with the answer; "" when it is sound: a refusal names a line of the text
    // and says why, and accepted events come in time order, from lines of the text, at
    // non-negative times, with positions on the screen.
    std::string fault;
};

Outcome run(const uint8_t* data, size_t size);

}  // namespace script_fuzz
