// The input script: timed pointer, button, key and screen commands for either host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/keys.h"

namespace host {

enum class Button : uint8_t { Left, Right, Middle };

struct ScriptEvent {
    enum class Kind : uint8_t { Move, Down, Up, Key, Screenshot, Dump, Close };
    int64_t time_us = 0;  // virtual microseconds since the program started
    Kind kind = Kind::Close;
    int line = 0;  // script line it came from
    int x = 0, y = 0;
    Button button = Button::Left;
    BiosKey key{0, 0};
    std::string file;
};

struct ScriptError {
    int line;
    std::string message;
};

struct Script {
    std::vector<ScriptEvent> events;  // in delivery order
};

// The largest script file read.
inline constexpr size_t kMaxScriptBytes = 4u << 20;

// Reads a script file into `text`: a regular file of at most kMaxScriptBytes. Returns "" or
// what is wrong with it.
std::string read_script_file(const std::string& path, std::string& text);

// Parses the whole script; the first malformed line is the error.
std::variant<Script, ScriptError> parse_script(const std::string& text);

// Reads and parses the script file `path` into `events`. Returns "" or what is wrong, for the
// player ("FILE line N: ..." for a malformed line).
std::string load_script(const std::string& path, std::vector<ScriptEvent>& events);

// Delivers the events that are due into the emulated PC.
class ScriptPlayer {
  public:
    explicit ScriptPlayer(std::vector<ScriptEvent> events = {}) : events_(std::move(events)) {}
    // Delivers every event due at `now_us`, in order. A key that finds the keyboard buffer
    // full is dropped, as the BIOS drops it; nothing waits behind it. `screenshot` and `dump`
    // write their files there and then; a file that cannot be written is reported on standard
    // error. Returns whether anything was delivered.
    bool deliver(int64_t now_us);
    bool done() const { return next_ >= events_.size(); }

    int pointer_x() const { return x_; }
    int pointer_y() const { return y_; }
    bool button_down(Button b) const { return buttons_ & (1u << static_cast<int>(b)); }

  private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    int x_ = 320, y_ = 240;
    unsigned buttons_ = 0;
};

}  // namespace host
