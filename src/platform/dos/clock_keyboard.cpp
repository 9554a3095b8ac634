/*
 * Reads the host's local clock as DOS time and date records, and keeps the BIOS keyboard buffer as
 * a bounded queue that hosts fill with push_key. Readers take keys one byte at a time, so an
 * extended key comes out as 0 and then, on the next read, its scan code. Clock reads and keyboard
 * waits pump the current host first, so its latest events are taken in before the state is read.
 */
#include <deque>

#include "platform/dos/dos.h"
#include "platform/host.h"
#include "platform/input_tap.h"

namespace platform::dos {

// ---- Clock ----------------------------------------------------------------------------------

Time get_time() {
    host::Host& h = host::current();
    h.pump(host::Poll::Clock);
    // Hundredths come from dividing microseconds by 10000, so 456789 microseconds gives 45.
    host::LocalTime t = h.local_time();
    return {static_cast<uint16_t>(t.hour), static_cast<uint16_t>(t.minute),
            static_cast<uint16_t>(t.second), static_cast<uint16_t>(t.microsecond / 10000)};
}

Date get_date() {
    host::Host& h = host::current();
    h.pump(host::Poll::Clock);
    host::LocalTime t = h.local_time();
    return {static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month),
            static_cast<uint16_t>(t.day), static_cast<uint16_t>(t.day_of_week)};
}

// The year is shifted to start in March so a leap day falls last; for 1970-01-01, y becomes 1969,
// era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
int32_t day_number(int y, int m, int d) {
    y -= m <= 2;
    const int32_t era = (y >= 0 ? y : y - 399) / 400;
    const int32_t yoe = y - era * 400;
    const int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// ---- Keyboard -------------------------------------------------------------------------------

namespace {

struct Key {
    uint8_t ascii;
    uint8_t scan;
};

std::deque<Key> g_buffer;
int g_pending_scan = -1;  // second half of an extended key already half read

// A text-mode keyboard whose input has ended always has a key waiting: Enter.
bool exhausted_text_input() {
    return text_mode() && host::current().keyboard_exhausted();
}

}  // namespace

// Only a key the buffer accepts is reported to the input tap listener.
bool push_key(uint8_t ascii, uint8_t scan) {
    if (keyboard_full()) {
        return false;
    }
    g_buffer.push_back({ascii, scan});
    if (input_tap::Listener* l = input_tap::listener()) {
        l->key(ascii, scan);
    }
    return true;
}

bool keyboard_full() {
    return static_cast<int>(g_buffer.size()) >= kKeyboardCapacity;
}

void clear_keyboard() {
    g_buffer.clear();
    // Dropping a half-read extended key as well keeps its scan code from coming out as the next
    // key.
    g_pending_scan = -1;
}

bool key_pressed() {
    // A waiting scan code counts as a key without pumping the host.
    if (g_pending_scan >= 0) {
        return true;
    }
    host::current().pump(host::Poll::Keyboard);
    return !g_buffer.empty() || exhausted_text_input();
}

char read_key() {
    if (g_pending_scan >= 0) {
        char scan = static_cast<char>(g_pending_scan);
        g_pending_scan = -1;
        return scan;
    }
    // Pumps until a key arrives; ended text input yields Enter without consuming anything, so
    // every later read returns Enter again.
    while (g_buffer.empty()) {
        if (exhausted_text_input()) {
            return '\r';
        }
        host::current().pump(host::Poll::Keyboard);
    }
    Key k = g_buffer.front();
    g_buffer.pop_front();
    if (k.ascii == 0) {
        // An extended key leaves its scan code for the next call, which returns it before touching
        // the buffer.
        g_pending_scan = k.scan;
    }
    return static_cast<char>(k.ascii);
}

KeyPress read_key_press() {
    const char key = read_key();
    if (key != 0) {
        return {key, 0};
    }
    return {0, static_cast<uint8_t>(read_key())};
}

}  // namespace platform::dos
