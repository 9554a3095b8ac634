// The game's text pages, ".copyright" and ".instruct", compiled into the program as one block
// for the page viewer (READDATA).
#pragma once

#include <cstdint>
#include <span>

namespace kv_pages {

// The whole block: length-prefixed lines, each page from its label line to ".end", and the
// end-of-block line (length 1, character 0) last.
std::span<const uint8_t> page_block();

}  // namespace kv_pages
