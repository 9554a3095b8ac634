// The input script: timed pointer, button, key and screen commands for either host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/keys.h"
#include "platform/host.h"
#include "platform/input_tap.h"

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

// The lines a recording starts with: how the program was started.
struct ScriptHeader {
    std::optional<uint32_t> seed;                      // seed N
    std::optional<LocalTime> start;                    // start YYYY-MM-DD HH:MM:SS.UUUUUU
    std::optional<std::vector<std::string>> switches;  // switch TEXT (one line each)
    std::optional<uint32_t> conventional;              // memory BYTES PAGES
    std::optional<int> ems_pages;
};

// A checkpoint line of a recording: `wave N score S shot B` or
// `end wave N score S shot B screen CRC`.
struct ScriptCheckpoint {
    int64_t time_us = 0;
    int line = 0;
    platform::input_tap::Checkpoint at;
};

struct Script {
    std::vector<ScriptEvent> events;  // in delivery order
    ScriptHeader header;
    std::vector<ScriptCheckpoint> checkpoints;  // in file order
};

// The largest script file read, and the largest recording.
inline constexpr size_t kMaxScriptBytes = 4u << 20;
inline constexpr size_t kMaxRecordingBytes = 64u << 20;

// Reads a script file into `text`: a regular file of at most `max_bytes`. Returns "" or
// what is wrong with it.
std::string read_script_file(const std::string& path, std::string& text,
                             size_t max_bytes = kMaxScriptBytes);

// Parses the whole script; the first malformed line is the error.
std::variant<Script, ScriptError> parse_script(const std::string& text);

// The script line of a key: its name when it has one, otherwise `key ASCII:SCAN`.
std::string key_line(uint8_t ascii, uint8_t scan);
// A time prefix with every microsecond: `@12.000350`.
std::string time_prefix(int64_t time_us);
// A checkpoint line (without time), as parse_script reads it back.
std::string checkpoint_line(const platform::input_tap::Checkpoint& c);
// A checkpoint as the divergence message shows it: `score 1250 shot 8`.
std::string describe_checkpoint(const platform::input_tap::Checkpoint& c);
// Whether `text` survives as the text of a `switch` line.
bool writable_switch(const std::string& text);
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
    // How many pointer, button and key events have been delivered so far.
    uint64_t input_delivered() const { return input_delivered_; }

    int pointer_x() const { return x_; }
    int pointer_y() const { return y_; }
    bool button_down(Button b) const { return buttons_ & (1u << static_cast<int>(b)); }

  private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    int x_ = 320, y_ = 240;
    unsigned buttons_ = 0;
    uint64_t input_delivered_ = 0;
};

}  // namespace host
