// Events of the headless host's input script, built in tests.
#pragma once

#include <cstdint>
#include <string>

#include "host/script.h"

namespace kvtest {

host::ScriptEvent key_at(int64_t us, uint8_t ascii, uint8_t scan = 0);
host::ScriptEvent button_at(int64_t us, bool down, host::Button button = host::Button::Left);
host::ScriptEvent move_at(int64_t us, int x, int y);
host::ScriptEvent dump_at(int64_t us, std::string file);
// The window closed (a script's `close`).
host::ScriptEvent close_at(int64_t us);

}  // namespace kvtest
