#include "host/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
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
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

std::string lower(std::string s) {
    for (auto& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Drops a comment: `#` at the start of the line or after a blank.
std::string strip_comment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Every white-space character the words are split at, so that a line of white space alone is
// blank (and never a command without a word).
constexpr const char* kWhiteSpace = " \t\r\v\f";

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(kWhiteSpace);
    if (b == std::string::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(kWhiteSpace);
    return s.substr(b, e - b + 1);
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
    if (*end != '\0' || !std::isfinite(v) || v < 0 || v > 1e7) {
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

std::vector<std::string> split_words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Parses one command (time prefix already taken off) into events at time `t`.
std::optional<std::string> parse_command(const std::string& body, int line, int64_t t,
                                         std::vector<ScriptEvent>& out) {
    std::vector<std::string> w = split_words(body);
    std::string cmd = lower(w[0]);
    size_t args = w.size() - 1;
    ScriptEvent e;
    e.time_us = t;
    e.line = line;

    auto position = [&](size_t first) -> std::optional<std::string> {
        auto x = parse_int(w[first], 0, kScreenWidth - 1);
        auto y = parse_int(w[first + 1], 0, kScreenHeight - 1);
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

std::variant<Script, ScriptError> parse_script(const std::string& text) {
    Script script;
    std::istringstream in(text);
    int line_no = 0;
    int64_t t = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++line_no;
        std::string line = trim(strip_comment(raw));
        if (line.empty()) {
            continue;
        }
        if (line[0] == '@' || line[0] == '+') {
            size_t end = line.find_first_of(" \t");
            std::string number = line.substr(1, end == std::string::npos ? end : end - 1);
            auto secs = parse_seconds(number);
            if (!secs) {
                return ScriptError{line_no, "bad time '" + line.substr(0, end) + "'"};
            }
            int64_t when = line[0] == '@' ? *secs : t + *secs;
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

bool ScriptPlayer::deliver(int64_t now_us) {
    const size_t first = next_;
    while (next_ < events_.size() && events_[next_].time_us <= now_us) {
        const ScriptEvent& e = events_[next_];
        switch (e.kind) {
            case ScriptEvent::Kind::Key:
                if (!platform::dos::push_key(e.key.ascii, e.key.scan)) {
                    return next_ != first;  // buffer full: the key waits for room
                }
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
