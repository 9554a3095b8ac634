/*
 * Reads, parses and plays scripts of input, and formats the lines a recording is written in.
 * read_script_file loads a regular file up to a size limit; parse_script splits it into lines,
 * drops comments and blanks, takes an optional @ (absolute) or + (relative) time, and hands the
 * rest to parse_command, which fills the header, the checkpoints or the list of events. Events are
 * then stably sorted by time, so same-time events keep their file order. ScriptPlayer::deliver
 * later feeds every event that is due to the keyboard buffer, the mouse driver or a file.
 * key_line, time_prefix and checkpoint_line produce the forms the parser reads back.
 */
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

#include "host/calendar.h"
#include "host/cursor.h"
#include "host/png_writer.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"

namespace host {

namespace {

// A click's release follows its press by 50 ms: `@1 click left` gives Down at 1000000 us and Up at
// 1050000 us.
constexpr int64_t kClickHoldUs = 50'000;
// The latest time a script may name, in seconds (the longest run `--until` allows).
constexpr int64_t kLatestSeconds = 10'000'000;
// 10^13 microseconds, well inside int64_t, and small enough that adding two such times cannot
// overflow.
constexpr int64_t kLatestUs = kLatestSeconds * 1'000'000;
// The blanks between words; any other control character is refused.
constexpr const char* kBlanks = " \t";

std::string lower(std::string s) {
    for (auto& c : s) {
        // The cast to unsigned char is needed because std::tolower on a negative char value is
        // undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Drops a comment: `#` at the start of the line or after a blank.
std::string strip_comment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // A `#` inside a word is kept, so `key a#b` keeps its word, while `move 1 2 # note` keeps
        // only `move 1 2 `.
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
        // Tabs pass because they separate words; DEL (0x7F) is refused along with 0x00 to 0x1F.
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
    // These character checks run first so strtod never sees a sign, an exponent, hex digits or
    // "inf"; ".5" and "5." pass, a lone "." does not.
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
    // Rounded to the nearest microsecond: "2.5" gives 2500000 and "1.0000004" gives 1000000.
    return static_cast<int64_t>(std::llround(v * 1e6));
}

std::optional<int> parse_int(const std::string& s, int lo, int hi) {
    // At most six digits keeps std::stoi from overflowing int; the caller's range does the rest.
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

// A whole number lo..hi of at most ten digits.
std::optional<int64_t> parse_whole(const std::string& s, int64_t lo, int64_t hi) {
    // Ten digits at most keeps std::stoll within int64_t, so 4294967295 for a seed fits and the
    // range check decides.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    int64_t v = std::stoll(s);
    if (v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

// `start` DATE TIME: YYYY-MM-DD and HH:MM:SS with up to six decimals of the second.
std::optional<LocalTime> parse_start(const std::string& date, const std::string& time) {
    // The separators sit at fixed positions; the digits between them are checked by parse_whole,
    // so "2024-1-05" fails on its length.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || time.size() < 8 ||
        time[2] != ':' || time[5] != ':') {
        return std::nullopt;
    }
    auto year = parse_whole(date.substr(0, 4), 1980, 2099);
    auto month = parse_whole(date.substr(5, 2), 1, 12);
    auto day = parse_whole(date.substr(8, 2), 1, 31);
    auto hour = parse_whole(time.substr(0, 2), 0, 23);
    auto minute = parse_whole(time.substr(3, 2), 0, 59);
    auto second = parse_whole(time.substr(6, 2), 0, 59);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    int64_t micro = 0;
    // The fraction is padded on the right: "12:00:00.5" gives 500000 microseconds and
    // "12:00:00.000123" gives 123.
    if (time.size() > 8) {
        const std::string fraction = time.substr(9);
        if (time[8] != '.' || fraction.empty() || fraction.size() > 6) {
            return std::nullopt;
        }
        auto f = parse_whole(fraction, 0, 999'999);
        if (!f) {
            return std::nullopt;
        }
        micro = *f;
        for (size_t i = fraction.size(); i < 6; ++i) {
            micro *= 10;
        }
    }
    // A day the month does not have (30 February) is refused, not rolled over.
    const int next_month_year = *month == 12 ? int(*year) + 1 : int(*year);
    const int next_month = *month == 12 ? 1 : int(*month) + 1;
    if (platform::dos::day_number(int(*year), int(*month), int(*day)) >=
        platform::dos::day_number(next_month_year, next_month, 1)) {
        return std::nullopt;
    }
    LocalTime t;
    t.year = int(*year);
    t.month = int(*month);
    t.day = int(*day);
    t.hour = int(*hour);
    t.minute = int(*minute);
    t.second = int(*second);
    t.microsecond = int(micro);
    return local_time_after(t, 0);  // with its day of the week
}

// `wave N score S shot B` (from w[first] on) into `c`.
bool parse_checkpoint_words(const std::vector<std::string>& w, size_t first,
                            platform::input_tap::Checkpoint& c) {
    // Six words from `first`: the keywords wave, score, shot in that fixed order,
    // case-insensitive, each followed by its value; a wave starts at 1, score and shot at 0.
    if (w.size() < first + 6 || lower(w[first]) != "wave" || lower(w[first + 2]) != "score" ||
        lower(w[first + 4]) != "shot") {
        return false;
    }
    auto wave = parse_whole(w[first + 1], 1, INT32_MAX);
    auto score = parse_whole(w[first + 3], 0, INT32_MAX);
    auto shot = parse_whole(w[first + 5], 0, INT32_MAX);
    if (!wave || !score || !shot) {
        return false;
    }
    c.wave = static_cast<int>(*wave);
    c.score = static_cast<int32_t>(*score);
    c.shot_down = static_cast<int32_t>(*shot);
    return true;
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
    // Each pass skips the blanks before a word and cuts it at the next blank; when the last word
    // runs to the end, e is npos and the loop stops.
    for (size_t b = s.find_first_not_of(kBlanks); b != std::string::npos;
         b = s.find_first_not_of(kBlanks, b)) {
        size_t e = s.find_first_of(kBlanks, b);
        words.push_back(s.substr(b, e == std::string::npos ? e : e - b));
        b = e;
    }
    return words;
}

// Parses one header line of a recording (seed, start, switch, memory) into `h`; nullopt when
// `cmd` is none of them.
std::optional<std::string> parse_header(const std::string& cmd, const std::string& body,
                                        const std::vector<std::string>& w, bool timed,
                                        ScriptHeader& h) {
    static const char* const kHeaderCommands[] = {"seed", "start", "switch", "memory"};
    // Returning nullopt tells parse_command to try the other kinds of command; any string, even
    // empty, means the line was a header line.
    if (std::find_if(std::begin(kHeaderCommands), std::end(kHeaderCommands),
                     [&](const char* c) { return cmd == c; }) == std::end(kHeaderCommands)) {
        return std::nullopt;
    }
    // A header line with a time prefix is refused, since header values apply before the program
    // runs.
    if (timed) {
        return cmd + " takes no time: it says how the program starts";
    }
    // parse_command only calls this with at least one word, so this cannot underflow.
    const size_t args = w.size() - 1;
    if (cmd == "seed") {
        auto v = args == 1 ? parse_whole(w[1], 0, UINT32_MAX) : std::nullopt;
        if (!v)
            return std::string("seed takes a whole number 0 to 4294967295");
        if (h.seed)
            return std::string("a second seed line");
        h.seed = static_cast<uint32_t>(*v);
    } else if (cmd == "start") {
        auto v = args == 2 ? parse_start(w[1], w[2]) : std::nullopt;
        if (!v)
            return std::string("start takes a date and a time: YYYY-MM-DD HH:MM:SS.UUUUUU");
        if (h.start)
            return std::string("a second start line");
        h.start = *v;
    } else if (cmd == "switch") {
        // The text is everything after the command word and one blank, inner blanks kept; since
        // the body is already trimmed, a second blank after the word stays in the text.
        std::string text = body.substr(std::min(body.size(), w[0].size() + 1));
        if (text.empty())
            return std::string("switch needs the text of one game switch");
        // Any number of switch lines is allowed; their order is kept.
        if (!h.switches)
            h.switches.emplace();
        h.switches->push_back(text);
    } else {
        auto bytes =
            args == 2 ? parse_whole(w[1], 0, platform::arena::kMaxFreeBytes) : std::nullopt;
        auto pages = args == 2 ? parse_whole(w[2], 0, platform::ems::kMaxPages) : std::nullopt;
        if (!bytes || !pages)
            return "memory takes conventional bytes (0 to " +
                   std::to_string(platform::arena::kMaxFreeBytes) + ") and expanded pages (0 to " +
                   std::to_string(platform::ems::kMaxPages) + ")";
        // conventional and ems_pages are only ever set together, so checking one detects a second
        // memory line.
        if (h.conventional)
            return std::string("a second memory line");
        h.conventional = static_cast<uint32_t>(*bytes);
        h.ems_pages = static_cast<int>(*pages);
    }
    // An empty message means the line was accepted.
    return std::string();
}

// Parses a checkpoint line (`wave ...` or `end wave ... screen CRC`) at time `t`; nullopt
// when `cmd` is neither.
std::optional<std::string> parse_checkpoint(const std::string& cmd,
                                            const std::vector<std::string>& w, int line, int64_t t,
                                            std::vector<ScriptCheckpoint>& out) {
    ScriptCheckpoint c;
    c.time_us = t;
    c.line = line;
    if (cmd == "wave") {
        if (w.size() != 6 || !parse_checkpoint_words(w, 0, c.at))
            return std::string("wave takes: wave N score S shot B");
    } else if (cmd == "end") {
        // Nine words: `end`, the six checkpoint words, `screen` and exactly eight hex digits, in
        // either case.
        const bool ok = w.size() == 9 && parse_checkpoint_words(w, 1, c.at) &&
                        lower(w[7]) == "screen" && w[8].size() == 8 &&
                        w[8].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!ok)
            return std::string("end takes: end wave N score S shot B screen CRC (8 hex digits)");
        c.at.game_end = true;
        // Eight hex digits always fit in 32 bits, so the conversion cannot lose anything.
        c.at.screen = static_cast<uint32_t>(std::stoul(w[8], nullptr, 16));
    } else {
        return std::nullopt;
    }
    // Checkpoints keep file order and are not sorted with the events.
    out.push_back(c);
    return std::string();
}

// The key of `key ASCII:SCAN` (two numbers 0-255).
std::optional<BiosKey> parse_raw_key(const std::string& s) {
    size_t colon = s.find(':');
    // Both sides of the colon must be non-empty: ":5", "5:" and "5" are refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) {
        return std::nullopt;
    }
    auto ascii = parse_whole(s.substr(0, colon), 0, 255);
    auto scan = parse_whole(s.substr(colon + 1), 0, 255);
    if (!ascii || !scan) {
        return std::nullopt;
    }
    return BiosKey{static_cast<uint8_t>(*ascii), static_cast<uint8_t>(*scan)};
}

// Parses one command (time prefix already taken off) into events at time `t`.
std::optional<std::string> parse_command(const std::string& body, int line, int64_t t, bool timed,
                                         Script& script) {
    std::vector<ScriptEvent>& out = script.events;
    std::vector<std::string> w = split_words(body);
    if (w.empty()) {
        return "a command is missing";
    }
    std::string cmd = lower(w[0]);
    // Header lines are tried first, then checkpoints, then events; an empty message from either
    // parser means the line was handled.
    if (auto err = parse_header(cmd, body, w, timed, script.header)) {
        return err->empty() ? std::nullopt : err;
    }
    if (auto err = parse_checkpoint(cmd, w, line, t, script.checkpoints)) {
        return err->empty() ? std::nullopt : err;
    }
    // w holds at least one word here, so args cannot underflow.
    size_t args = w.size() - 1;
    ScriptEvent e;
    e.time_us = t;
    e.line = line;

    // Checks the two words from `first` as a screen position and, when valid, stores them in the
    // event being built.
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
        // With a position, a Move at time t comes before the press, so the click lands at that
        // position.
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
        // The release is placed at t + 50 ms; the stable sort in parse_script later moves it after
        // any events the file gives between t and that time.
        e.time_us = t + kClickHoldUs;
        out.push_back(e);
    } else if (cmd == "key") {
        if (args != 1)
            return "key takes one key name";
        // A single-character word is always a key name, so `key 1` is the key 1; longer words are
        // tried as ASCII:SCAN first and then as names, so "F1" falls back to its name.
        auto k = w[1].size() > 1 ? parse_raw_key(w[1]) : std::nullopt;
        if (!k)
            k = key_by_name(w[1]);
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
        // Each character becomes one Key event at the same time t, so they reach the buffer in
        // text order.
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

// Every Button value, including Middle, maps to a driver button.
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
    // The screen is composed with the pointer drawn in, unlike the dump below, which reads only
    // the stored colour indices.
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
    // errno is kept before fclose may overwrite it; a failed write takes precedence over a failed
    // close.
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

// On any error, `text` is left empty so a caller never works from part of a file.
std::string read_script_file(const std::string& path, std::string& text, size_t max_bytes) {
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
            // Checked before appending, so `text` never grows past max_bytes; the message rounds
            // the limit down to whole MiB.
            if (text.size() + static_cast<size_t>(n) > max_bytes) {
                err = "script " + path + " is larger than " + std::to_string(max_bytes >> 20) +
                      " MiB";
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
        // Moves past the newline; a last line without one makes `at` exceed the size and ends the
        // loop.
        at = end + 1;
        bool timed = false;
        ++line_no;
        // A line ending in CR LF loses its CR here, before comment and control-character checks.
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();  // a line ending of two characters
        }
        std::string line = strip_comment(raw);
        // Control characters are checked after the comment is removed, so one inside a comment is
        // ignored.
        if (std::string bad = control_character(line); !bad.empty()) {
            return ScriptError{line_no, bad};
        }
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        if (line[0] == '@' || line[0] == '+') {
            size_t end = line.find_first_of(kBlanks);
            // The number is the first word without its sign: `+0.5 move 1 2` gives "0.5".
            std::string number = line.substr(1, end == std::string::npos ? end : end - 1);
            auto secs = parse_seconds(number);
            if (!secs) {
                return ScriptError{line_no, "bad time '" + line.substr(0, end) + "'"};
            }
            // A `+` time adds to the time of the latest timed line; untimed lines stay at that
            // time. Both values are at most kLatestUs, so the sum cannot overflow.
            int64_t when = line[0] == '@' ? *secs : t + *secs;  // both at most kLatestUs
            if (when > kLatestUs) {
                return ScriptError{line_no,
                                   "time beyond " + std::to_string(kLatestSeconds) + " seconds"};
            }
            // Only an `@` time can go backwards, e.g. `@5` after `@7`; a `+` time never can.
            if (when < t) {
                return ScriptError{line_no, "time goes backwards"};
            }
            t = when;
            timed = true;
            line = end == std::string::npos ? "" : trim(line.substr(end));
            if (line.empty()) {
                return ScriptError{line_no, "a time needs a command after it"};
            }
        }
        if (auto err = parse_command(line, line_no, t, timed, script)) {
            return ScriptError{line_no, *err};
        }
    }
    // A stable sort keeps same-time events in file order while moving a delayed click release to
    // its place.
    std::stable_sort(
        script.events.begin(), script.events.end(),
        [](const ScriptEvent& a, const ScriptEvent& b) { return a.time_us < b.time_us; });
    return script;
}

// Named keys are tried first, then a printable character as itself, and otherwise the ASCII:SCAN
// form that parse_raw_key reads back.
std::string key_line(uint8_t ascii, uint8_t scan) {
    static const char* const kNames[] = {"ESC",  "ENTER", "BACKSPACE", "SPACE", "TAB", "F1",
                                         "F2",   "F3",    "F4",        "F5",    "F6",  "F7",
                                         "F8",   "F9",    "F10",       "HOME",  "UP",  "PGUP",
                                         "LEFT", "RIGHT", "END",       "DOWN",  "PGDN"};
    for (const char* name : kNames) {
        auto k = key_by_name(name);
        if (k && k->ascii == ascii && k->scan == scan) {
            return std::string("key ") + name;
        }
    }
    // A printable character that is not the comment sign, as its own name.
    const char c = static_cast<char>(ascii);
    // Space is excluded because it would split the line into words (it is named SPACE above), and
    // `#` because it would start a comment after the blank.
    if (ascii > ' ' && ascii < 0x7F && c != '#') {
        BiosKey k = key_for_char(c);
        // The character form is used only when the character's usual key has the same scan code;
        // otherwise the numeric form keeps the exact key.
        if (k.ascii == ascii && k.scan == scan) {
            return std::string("key ") + c;
        }
    }
    return "key " + std::to_string(ascii) + ":" + std::to_string(scan);
}

std::string time_prefix(int64_t time_us) {
    char text[40];
    // Six fractional digits always: 1500000 gives "@1.500000", which parse_seconds reads back
    // exactly.
    std::snprintf(text, sizeof text, "@%lld.%06lld", static_cast<long long>(time_us / 1'000'000),
                  static_cast<long long>(time_us % 1'000'000));
    return text;
}

namespace {
// " screen CRC" at the game's end, "" otherwise.
std::string screen_words(const platform::input_tap::Checkpoint& c) {
    if (!c.game_end) {
        return {};
    }
    char crc[24];
    // Written in lowercase hex; the parser accepts either case.
    std::snprintf(crc, sizeof crc, " screen %08x", c.screen);
    return crc;
}
}  // namespace

std::string checkpoint_line(const platform::input_tap::Checkpoint& c) {
    return std::string(c.game_end ? "end " : "") + "wave " + std::to_string(c.wave) + " score " +
           std::to_string(c.score) + " shot " + std::to_string(c.shot_down) + screen_words(c);
}

// The wave is left out because the divergence message already gives it.
std::string describe_checkpoint(const platform::input_tap::Checkpoint& c) {
    return std::string(c.game_end ? "game end, " : "") + "score " + std::to_string(c.score) +
           " shot " + std::to_string(c.shot_down) + screen_words(c);
}

bool writable_switch(const std::string& text) {
    // Mirrors how a switch line is read back: blanks at the ends would be trimmed, a comment would
    // be stripped and a control character would be refused.
    return !text.empty() && control_character(text).empty() && trim(text) == text &&
           strip_comment(text) == text;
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
    // Only the events are kept; the header and checkpoints of the parsed script are dropped.
    events = std::move(std::get<Script>(script).events);
    return {};
}

// Delivers every event due at or before now_us in sorted order and returns whether any was
// delivered.
bool ScriptPlayer::deliver(int64_t now_us) {
    const size_t first = next_;
    while (next_ < events_.size() && events_[next_].time_us <= now_us) {
        const ScriptEvent& e = events_[next_];
        // Only keyboard and pointer events count as input; screenshots, dumps and close do not.
        if (e.kind == ScriptEvent::Kind::Key || e.kind == ScriptEvent::Kind::Move ||
            e.kind == ScriptEvent::Kind::Down || e.kind == ScriptEvent::Kind::Up) {
            ++input_delivered_;
        }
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
                // buttons_ holds one bit per Button value, set on press and cleared on release.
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
                // next_ is advanced before returning so the close is not delivered again; events
                // due at the same time wait for the next call.
                ++next_;
                platform::request_close();
                return true;
        }
        ++next_;
    }
    // Compared with the position on entry, so a call that reaches a Close also returns true.
    return next_ != first;
}

}  // namespace host
