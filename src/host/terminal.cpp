/*
 * Puts standard input, when it is a terminal, into non-canonical, non-echoing mode where reads
 * return at once, and turns the bytes read into BIOS keys pushed into the emulated keyboard
 * buffer. The constructor saves the old settings in file-level state that the destructor,
 * restore() and the signal handler all use to put them back. poll_keys() reads up to 64 bytes,
 * puts what an earlier full buffer left over in front of them, and hands the lot to deliver().
 * deliver() matches escape sequences first and maps other bytes one at a time; what the buffer
 * refuses waits in pending_ for the next poll.
 */
#include "host/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "host/keys.h"
#include "platform/dos/dos.h"

namespace host {

namespace scan = platform::dos::scan;

namespace {

termios g_saved{};
// Set only after tcgetattr succeeded, so restore_saved() never writes back a termios that was
// never filled in.
bool g_saved_valid = false;

void restore_saved() {
    if (g_saved_valid) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    }
}

// Restores the terminal, then reinstalls the default action and raises the signal again so the
// process still ends as that signal would end it.
void on_signal(int sig) {
    restore_saved();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

struct Sequence {
    const char* bytes;
    BiosKey key;
};

// Escape sequences of common terminals (xterm, linux console).
constexpr Sequence kSequences[] = {
    {"\x1b[A", {0, scan::kUp}},      {"\x1b[B", {0, scan::kDown}},
    {"\x1b[C", {0, scan::kRight}},   {"\x1b[D", {0, scan::kLeft}},
    {"\x1b[H", {0, scan::kHome}},    {"\x1b[F", {0, scan::kEnd}},
    {"\x1b[1~", {0, scan::kHome}},   {"\x1b[4~", {0, scan::kEnd}},
    {"\x1b[5~", {0, scan::kPageUp}}, {"\x1b[6~", {0, scan::kPageDown}},
    {"\x1bOP", {0, scan::kF1}},      {"\x1bOQ", {0, scan::kF2}},
    {"\x1bOR", {0, scan::kF3}},      {"\x1bOS", {0, scan::kF4}},
    {"\x1b[11~", {0, scan::kF1}},    {"\x1b[12~", {0, scan::kF2}},
    {"\x1b[13~", {0, scan::kF3}},    {"\x1b[14~", {0, scan::kF4}},
    {"\x1b[15~", {0, scan::kF5}},    {"\x1b[17~", {0, scan::kF6}},
    {"\x1b[18~", {0, scan::kF7}},    {"\x1b[19~", {0, scan::kF8}},
    {"\x1b[20~", {0, scan::kF9}},    {"\x1b[21~", {0, scan::kF10}},
    {"\x1b[[A", {0, scan::kF1}},     {"\x1b[[B", {0, scan::kF2}},
    {"\x1b[[C", {0, scan::kF3}},     {"\x1b[[D", {0, scan::kF4}},
    {"\x1b[[E", {0, scan::kF5}},
};

}  // namespace

Terminal::Terminal() {
    interactive_ = isatty(STDIN_FILENO);
    if (!interactive_ || tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        return;
    }
    g_saved_valid = true;
    termios raw = g_saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    // VMIN and VTIME of 0 make read() return at once with whatever is waiting, possibly nothing,
    // so poll_keys() does not wait for keys.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // The handlers are installed only once raw mode is really on; otherwise there is nothing for
    // them to restore.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        raw_ = true;
        std::signal(SIGINT, on_signal);
        std::signal(SIGTERM, on_signal);
        std::signal(SIGHUP, on_signal);
    }
}

Terminal::~Terminal() {
    restore();
}

void Terminal::restore() {
    if (raw_) {
        restore_saved();
        raw_ = false;
    }
}

bool Terminal::poll_keys() {
    if (!interactive_ || ended_) {
        return false;
    }
    char buf[64];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
        // Bytes held back from a full buffer go in front of the new ones, so keys keep their
        // order.
        deliver(pending_ + std::string(buf, static_cast<size_t>(n)));
        return true;
    }
    // With nothing new to read, the held-back keys are tried again; the result says whether the
    // buffer took at least one.
    if (!pending_.empty()) {
        size_t waiting = pending_.size();
        deliver(std::string(pending_));    // a copy: deliver() starts by clearing pending_
        return pending_.size() < waiting;  // a full buffer took nothing
    }
    return false;
}

void Terminal::deliver(const std::string& bytes) {
    pending_.clear();
    size_t i = 0;
    while (i < bytes.size()) {
        BiosKey key{0, 0};
        size_t used = 1;
        bool matched = false;
        if (bytes[i] == '\x1b') {
            // The first entry in table order that matches wins.
            for (const auto& s : kSequences) {
                size_t len = std::strlen(s.bytes);
                // compare() stops at the end of the string, so a sequence cut off at the end of a
                // read does not match and its bytes go through one by one.
                if (bytes.compare(i, len, s.bytes) == 0) {
                    key = s.key;
                    used = len;
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) {
            char c = bytes[i];
            // Terminals send line feed for Enter and DEL for Backspace; the PC keyboard gives
            // carriage return and backspace.
            if (c == '\n') {
                c = '\r';
            } else if (c == 0x7f) {
                c = '\b';
            }
            key = key_for_char(c);
        }
        // On refusal i is still at the key not taken, and it only ever moves past a whole matched
        // sequence, so the kept rest starts with a whole key.
        if (!platform::dos::push_key(key.ascii, key.scan)) {
            pending_ = bytes.substr(i);  // the BIOS buffer is full: keep the rest for later
            return;
        }
        i += used;
    }
}

}  // namespace host
