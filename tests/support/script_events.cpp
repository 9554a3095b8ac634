/*
 * Builds host::ScriptEvent values stamped with a time in microseconds, one helper for each event
 * kind. Each helper default-constructs the event and then fills only the time, the kind and the
 * fields that kind uses.
 */
#include "support/script_events.h"

#include <utility>

namespace kvtest {

using host::ScriptEvent;

ScriptEvent key_at(int64_t us, uint8_t ascii, uint8_t scan) {
    ScriptEvent e;
    e.time_us = us;
    e.kind = ScriptEvent::Kind::Key;
    e.key = {ascii, scan};
    return e;
}

ScriptEvent button_at(int64_t us, bool down, host::Button button) {
    ScriptEvent e;
    e.time_us = us;
    // Presses and releases share one helper and the button field; the bool alone picks the kind.
    e.kind = down ? ScriptEvent::Kind::Down : ScriptEvent::Kind::Up;
    e.button = button;
    return e;
}

ScriptEvent move_at(int64_t us, int x, int y) {
    ScriptEvent e;
    e.time_us = us;
    e.kind = ScriptEvent::Kind::Move;
    e.x = x;
    e.y = y;
    return e;
}

ScriptEvent dump_at(int64_t us, std::string file) {
    ScriptEvent e;
    e.time_us = us;
    e.kind = ScriptEvent::Kind::Dump;
    // The name is taken by value and moved in, so a temporary argument is not copied twice.
    e.file = std::move(file);
    return e;
}

ScriptEvent close_at(int64_t us) {
    ScriptEvent e;
    e.time_us = us;
    e.kind = ScriptEvent::Kind::Close;
    return e;
}

}  // namespace kvtest
