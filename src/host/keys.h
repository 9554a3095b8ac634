// Key names shared by the hosts: the script language and the terminal reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos/dos.h"

namespace host {

using platform::dos::BiosKey;

// ESC, ENTER, BACKSPACE, SPACE, TAB, F1..F10, PGUP, PGDN, HOME, END, UP, DOWN, LEFT, RIGHT
// (any letter case), or one printable character.
std::optional<BiosKey> key_by_name(std::string_view name);
// The key a printable character types.
BiosKey key_for_char(char c);

}  // namespace host
