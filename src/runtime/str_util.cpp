/*
 * Text helpers plus a console typewriter: type_text writes one character at a time through DOS and
 * waits typing_delay milliseconds after each. type_int pads a number on the left before typing it.
 * The delay is 0 after init and changes only through set_typing_delay.
 */
#include "runtime/str_util.h"

#include "platform/dos/dos.h"
#include "runtime/echo.h"
#include "runtime/timer.h"

namespace str_util {

namespace {
struct State {
    int16_t typing_delay = 0;
};

State g;
}  // namespace

void init() {
    echo::write_line("STR_UTIL:  Initializing.");
    g = State{};
}

std::string upper(std::string_view text) {
    std::string u(text);
    for (auto& c : u) {
        // Only ASCII a to z change; every other byte passes through as it is.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return u;
}

std::string trim(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string spaces(int16_t count) {
    // A count of zero or below gives an empty string.
    return std::string(count > 0 ? count : 0, ' ');
}

void type_text(std::string_view text) {
    for (char c : text) {
        platform::dos::write(std::string_view(&c, 1));
        // timer::delay waits ms / 10 hundredths, so any delay below 10 ms makes no pause at all.
        timer::delay(g.typing_delay);
    }
}

void type_int(int32_t value, int16_t width) {
    std::string digits = std::to_string(value);
    // Counted in int: a very negative width less the digits would wrap round as a 16-bit count.
    int pad = width - static_cast<int>(digits.size());
    // For -42 at width 5 the digits are "-42", pad is 2, and "  -42" is typed; at width 2 pad is
    // -1, so there is no padding.
    type_text(std::string(pad > 0 ? pad : 0, ' ') + digits);
}

int16_t typing_delay() {
    return g.typing_delay;
}
void set_typing_delay(int16_t ms) {
    g.typing_delay = ms;
}

}  // namespace str_util
