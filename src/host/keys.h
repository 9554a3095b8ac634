// Key names shared by the hosts: the script language and the terminal reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

struct BiosKey {
    uint8_t ascii;  // 0 for an extended key
    uint8_t scan;
};

// ESC, ENTER, BACKSPACE, SPACE, TAB, F1..F10, PGUP, PGDN, HOME, END, UP, DOWN, LEFT, RIGHT
// (any letter case), or one printable character.
std::optional<BiosKey> key_by_name(std::string_view name);
// The key a printable character types.
BiosKey key_for_char(char c);

}  // namespace host
