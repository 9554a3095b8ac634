#include "host/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/cursor.h"
#include "host/png_writer.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"

namespace host {

namespace {

constexpr int64_t kClickHoldUs = 50'000;
// The latest time a script may name, in seconds (the longest run `--until` allows).
constexpr int64_t kLatestSeconds = 10'000'000;
constexpr int64_t kLatestUs = kLatestSeconds * 1'000'000;
// The blanks between words; any other control character is refused.
constexpr const char* kBlanks = " \t";

std::string lower(std::string s) {
    for (auto& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Drops a comment: `#` at the start of the line or after a blank.
std::string strip_comment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

// The first control character other than a tab, described, or "" when there is none.
std::string control_character(const std::string& s) {
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            char text[64];
            std::snprintf(text, sizeof text,
                          "control character 0x%02X (words are separated by "
                          "spaces or tabs)",
                          u);
            return text;
        }
    }
    return {};
}

// Seconds as a non-negative decimal number (digits with at most one point), to whole
// microseconds.
std::optional<int64_t> parse_seconds(const std::string& s) {
    if (s.find_first_not_of("0123456789.") != std::string::npos ||
        s.find_first_of("0123456789") == std::string::npos ||
        std::count(s.begin(), s.end(), '.') > 1) {
        return std::nullopt;
    }
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v < 0 || v > double(kLatestSeconds)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(std::llround(v * 1e6));
}

std::optional<int> parse_int(const std::string& s, int lo, int hi) {
    if (s.empty() || s.size() > 6) {
        return std::nullopt;
    }
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    int v = std::stoi(s);
    if (v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

std::optional<Button> parse_button(const std::string& s) {
    std::string b = lower(s);
    if (b == "left")
        return Button::Left;
    if (b == "right")
        return Button::Right;
    if (b == "middle")
        return Button::Middle;
    return std::nullopt;
}

// The words of a line, split at the same blanks that trim() takes off.
std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    for (size_t b = s.find_first_not_of(kBlanks); b != std::string::npos;
         b = s.find_first_not_of(kBlanks, b)) {
        size_t e = s.find_first_of(kBlanks, b);
        words.push_back(s.substr(b, e == std::string::npos ? e : e - b));
        b = e;
    }
    return words;
}

// Parses one command (time prefix already taken off) into events at time `t`.
std::optional<std::string> parse_command(const std::string& body, int line, int64_t t,
                                         std::vector<ScriptEvent>& out) {
    std::vector<std::string> w = split_words(body);
    if (w.empty()) {
        return "a command is missing";
    }
    std::string cmd = lower(w[0]);
    size_t args = w.size() - 1;
    ScriptEvent e;
    e.time_us = t;
    e.line = line;

    auto position = [&](size_t first) -> std::optional<std::string> {
        auto x = parse_int(w[first], 0, platform::vga::kWidth - 1);
        auto y = parse_int(w[first + 1], 0, platform::vga::kHeight - 1);
        if (!x || !y) {
            return "position must be X 0-639 and Y 0-479";
        }
        e.x = *x;
        e.y = *y;
        return std::nullopt;
    };

    if (cmd == "move") {
        if (args != 2)
            return "move takes X and Y";
        if (auto err = position(1))
            return err;
        e.kind = ScriptEvent::Kind::Move;
        out.push_back(e);
    } else if (cmd == "down" || cmd == "up") {
        if (args != 1)
            return cmd + " takes one button: left, middle or right";
        auto b = parse_button(w[1]);
        if (!b)
            return "unknown button '" + w[1] + "' (left, middle or right)";
        e.kind = cmd == "down" ? ScriptEvent::Kind::Down : ScriptEvent::Kind::Up;
        e.button = *b;
        out.push_back(e);
    } else if (cmd == "click") {
        if (args != 1 && args != 3)
            return "click takes a button and, optionally, X and Y";
        auto b = parse_button(w[1]);
        if (!b)
            return "unknown button '" + w[1] + "' (left, middle or right)";
        e.button = *b;
        if (args == 3) {
            if (auto err = position(2))
                return err;
            e.kind = ScriptEvent::Kind::Move;
            out.push_back(e);
        }
        e.kind = ScriptEvent::Kind::Down;
        out.push_back(e);
        e.kind = ScriptEvent::Kind::Up;
        e.time_us = t + kClickHoldUs;
        out.push_back(e);
    } else if (cmd == "key") {
        if (args != 1)
            return "key takes one key name";
        auto k = key_by_name(w[1]);
        if (!k)
            return "unknown key '" + w[1] + "'";
        e.kind = ScriptEvent::Kind::Key;
        e.key = *k;
        out.push_back(e);
    } else if (cmd == "type") {
        // The text is the rest of the line after one blank, inner blanks kept.
        std::string text = body.substr(std::min(body.size(), w[0].size() + 1));
        if (text.empty())
            return "type needs a text";
        for (char c : text) {
            if (!std::isprint(static_cast<unsigned char>(c)))
                return "type takes printable text";
            e.kind = ScriptEvent::Kind::Key;
            e.key = key_for_char(c);
            out.push_back(e);
        }
    } else if (cmd == "screenshot" || cmd == "dump") {
        if (args != 1)
            return cmd + " takes one file name";
        e.kind = cmd == "dump" ? ScriptEvent::Kind::Dump : ScriptEvent::Kind::Screenshot;
        e.file = w[1];
        out.push_back(e);
    } else if (cmd == "close") {
        if (args != 0)
            return "close takes nothing";
        e.kind = ScriptEvent::Kind::Close;
        out.push_back(e);
    } else {
        return "unknown command '" + w[0] + "'";
    }
    return std::nullopt;
}

platform::mouse_driver::Button driver_button(Button b) {
    switch (b) {
        case Button::Left:
            return platform::mouse_driver::kLeft;
        case Button::Right:
            return platform::mouse_driver::kRight;
        case Button::Middle:
            break;
    }
    return platform::mouse_driver::kMiddle;
}

void report_unwritable(const ScriptEvent& e, const char* what, const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestrovar: script line %d: cannot write %s %s: %s\n", e.line, what,
                 e.file.c_str(), reason.c_str());
}

// What the player sees, as a PNG.
void save_screenshot(const ScriptEvent& e) {
    std::vector<uint32_t> rgb(static_cast<size_t>(platform::vga::kWidth) * platform::vga::kHeight);
    cursor::compose_screen(rgb.data());
    std::string err = write_png(e.file, rgb.data(), platform::vga::kWidth, platform::vga::kHeight);
    if (!err.empty()) {
        report_unwritable(e, "screenshot", err);
    }
}

// The colour index of every pixel, one byte each, rows top to bottom.
void save_dump(const ScriptEvent& e) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(platform::vga::kWidth) * platform::vga::kHeight);
    for (int y = 0; y < platform::vga::kHeight; ++y) {
        for (int x = 0; x < platform::vga::kWidth; ++x) {
            bytes.push_back(platform::vga::pixel(x, y));
        }
    }
    std::FILE* f = std::fopen(e.file.c_str(), "wb");
    if (!f) {
        report_unwritable(e, "dump", std::strerror(errno));
        return;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        report_unwritable(e, "dump", std::strerror(err));
    }
}

}  // namespace

std::string read_script_file(const std::string& path, std::string& text) {
    text.clear();
    // Opened without blocking, so that a named pipe is refused rather than waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "cannot read script " + path + ": " + std::strerror(errno);
    }
    std::string err;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        err = "cannot read script " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        err = "script " + path + " is not a regular file";
    } else {
        // Read to the end, which may come later than the size said, but no further than the
        // limit.
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                err = "cannot read script " + path + ": " + std::strerror(errno);
                break;
            }
            if (n == 0) {
                break;
            }
            if (text.size() + static_cast<size_t>(n) > kMaxScriptBytes) {
                err = "script " + path + " is larger than " +
                      std::to_string(kMaxScriptBytes >> 20) + " MiB";
                break;
            }
            text.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!err.empty()) {
        text.clear();
    }
    return err;
}

std::variant<Script, ScriptError> parse_script(const std::string& text) {
    Script script;
    int line_no = 0;
    int64_t t = 0;
    // Lines end at a newline; a last line without one counts too. (No streams: the browser
    // build carries this reader.)
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const size_t end = nl == std::string::npos ? text.size() : nl;
        std::string raw = text.substr(at, end - at);
        at = end + 1;
        ++line_no;
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();  // a line ending of two characters
        }
        std::string line = strip_comment(raw);
        if (std::string bad = control_character(line); !bad.empty()) {
            return ScriptError{line_no, bad};
        }
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        if (line[0] == '@' || line[0] == '+') {
            size_t end = line.find_first_of(kBlanks);
            std::string number = line.substr(1, end == std::string::npos ? end : end - 1);
            auto secs = parse_seconds(number);
            if (!secs) {
                return ScriptError{line_no, "bad time '" + line.substr(0, end) + "'"};
            }
            int64_t when = line[0] == '@' ? *secs : t + *secs;  // both at most kLatestUs
            if (when > kLatestUs) {
                return ScriptError{line_no,
                                   "time beyond " + std::to_string(kLatestSeconds) + " seconds"};
            }
            if (when < t) {
                return ScriptError{line_no, "time goes backwards"};
            }
            t = when;
            line = end == std::string::npos ? "" : trim(line.substr(end));
            if (line.empty()) {
                return ScriptError{line_no, "a time needs a command after it"};
            }
        }
        if (auto err = parse_command(line, line_no, t, script.events)) {
            return ScriptError{line_no, *err};
        }
    }
    std::stable_sort(
        script.events.begin(), script.events.end(),
        [](const ScriptEvent& a, const ScriptEvent& b) { return a.time_us < b.time_us; });
    return script;
}

std::string load_script(const std::string& path, std::vector<ScriptEvent>& events) {
    std::string text;
    if (std::string err = read_script_file(path, text); !err.empty()) {
        return err;
    }
    auto script = parse_script(text);
    if (auto* err = std::get_if<ScriptError>(&script)) {
        return path + " line " + std::to_string(err->line) + ": " + err->message;
    }
    events = std::move(std::get<Script>(script).events);
    return {};
}

bool ScriptPlayer::deliver(int64_t now_us) {
    const size_t first = next_;
    while (next_ < events_.size() && events_[next_].time_us <= now_us) {
        const ScriptEvent& e = events_[next_];
        switch (e.kind) {
            case ScriptEvent::Kind::Key:
                // A key that finds the buffer full is lost, as the BIOS loses it.
                platform::dos::push_key(e.key.ascii, e.key.scan);
                break;
            case ScriptEvent::Kind::Move:
                x_ = e.x;
                y_ = e.y;
                platform::mouse_driver::host_move(e.x, e.y);
                break;
            case ScriptEvent::Kind::Down:
                buttons_ |= 1u << static_cast<int>(e.button);
                platform::mouse_driver::host_button(driver_button(e.button), true);
                break;
            case ScriptEvent::Kind::Up:
                buttons_ &= ~(1u << static_cast<int>(e.button));
                platform::mouse_driver::host_button(driver_button(e.button), false);
                break;
            case ScriptEvent::Kind::Screenshot:
                save_screenshot(e);
                break;
            case ScriptEvent::Kind::Dump:
                save_dump(e);
                break;
            case ScriptEvent::Kind::Close:
                ++next_;
                platform::request_close();
                return true;
        }
        ++next_;
    }
    return next_ != first;
}

}  // namespace host
