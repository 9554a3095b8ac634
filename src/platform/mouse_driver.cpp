#include "platform/mouse_driver.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/host.h"
#include "platform/input_tap.h"
#include "platform/vga/vga.h"

namespace platform::mouse_driver {

namespace {

constexpr int kButtonCount = 3;
// A press stays in the button status the program reads for a while, even when its release
// came at once (a tap, a quick click: both in one batch of events), as a real button stays
// down for tens of milliseconds: until the status has reported it at least once and this
// much program time has gone by since the press...
constexpr int64_t kPressShownUs = 30'000;
// ... or, when the program does not read the status at all, until this much time has gone
// by, so that an old click never answers a later question.
constexpr int64_t kPressUnreadUs = 500'000;

// The driver state that functions 22 and 23 save and restore, as little-endian words:
// x, y, buttons, x min, x max, y min, y max, show count, mask, handler offset, segment.
constexpr int kStateWords = 11;
constexpr uint16_t kStateBytes = kStateWords * 2;

struct Driver {
    bool present = false;
    int x = 0, y = 0;
    int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    int show = -1;
    uint16_t buttons = 0;
    uint16_t kept = 0;      // buttons released whose press the status may still show
    uint16_t reported = 0;  // buttons whose latest press a status read has shown
    std::array<int64_t, kButtonCount> press_us{};
    std::array<uint16_t, kButtonCount> presses{};
    std::array<int, kButtonCount> press_x{}, press_y{};
    uint16_t mask = 0;
    arena::FarPtr handler;
    // The position the input listener last heard of (or the program itself set).
    int told_x = 0, told_y = 0;
};

Driver g;
uint16_t g_reported_buttons = kButtonCount;
uint32_t g_calls = 0;

// The 16-bit register value of a signed coordinate, and back.
uint16_t word(int v) {
    return static_cast<uint16_t>(v);
}
int signed_word(uint16_t v) {
    return static_cast<int16_t>(v);
}

// Tells the input listener where the pointer is when that changed since it last heard:
// pointer moves reach it only as far as the program can see them.
void tell_position() {
    if (g.x == g.told_x && g.y == g.told_y) {
        return;
    }
    g.told_x = g.x;
    g.told_y = g.y;
    if (input_tap::Listener* l = input_tap::listener()) {
        l->move(g.x, g.y);
    }
}

// The program moved the pointer itself: nothing for the listener.
void position_set_by_program() {
    g.told_x = g.x;
    g.told_y = g.y;
}

void clamp_position() {
    g.x = std::clamp(g.x, g.min_x, g.max_x);
    g.y = std::clamp(g.y, g.min_y, g.max_y);
}

// A minimum above the maximum is taken the other way round.
void order_limits(int& lo, int& hi, int a, int b) {
    lo = std::min(a, b);
    hi = std::max(a, b);
}

void set_limits(int& lo, int& hi, int a, int b) {
    order_limits(lo, hi, a, b);
    clamp_position();
}

void reset() {
    uint16_t held = g.buttons;  // the buttons are physical: a reset does not release them
    bool present = g.present;
    g = Driver{};
    g.present = present;
    g.buttons = held;
    g.max_x = vga::kWidth - 1;
    g.max_y = vga::kHeight - 1;
    g.x = vga::kWidth / 2;
    g.y = vga::kHeight / 2;
    position_set_by_program();
}

int64_t now_us() {
    return host::installed() ? host::current().elapsed_us() : 0;
}

// The button status the program reads: the buttons down, and the presses still kept.
uint16_t read_buttons() {
    if (!g.kept) {  // the usual case, read in every pass of the game's loops
        g.reported |= g.buttons;
        return g.buttons;
    }
    const int64_t now = now_us();
    for (int b = 0; b < kButtonCount; ++b) {
        const uint16_t bit = static_cast<uint16_t>(1u << b);
        const int64_t age = now - g.press_us[b];
        // (A clock that went back belongs to another host: the press is old.)
        if ((g.kept & bit) &&
            (((g.reported & bit) && age > kPressShownUs) || age > kPressUnreadUs || age < 0)) {
            g.kept &= static_cast<uint16_t>(~bit);
        }
    }
    const uint16_t shown = g.buttons | g.kept;
    g.reported |= shown;
    return shown;
}

// Calls the event handler for `condition` when the mask asks for it.
void notify(uint16_t condition) {
    if (!(g.mask & condition)) {
        return;
    }
    FarRoutine routine = routine_at(g.handler);
    if (!routine) {
        return;
    }
    Registers regs;
    regs.ax = condition;
    regs.bx = g.buttons;
    regs.cx = word(g.x);
    regs.dx = word(g.y);
    routine(regs);
}

// The host bytes of `bytes` bytes at ES:DX, or nullptr when they are not one block of
// emulated memory.
uint8_t* state_buffer(const Registers& regs) {
    arena::FarPtr first{regs.dx, regs.es};
    auto* p = static_cast<uint8_t*>(far_pointer(first));
    uint32_t last = uint32_t(regs.es) * 16 + regs.dx + kStateBytes - 1;
    if (!p || last > 0xFFFFF) {
        return nullptr;
    }
    arena::FarPtr end{static_cast<uint16_t>(last & 0xF), static_cast<uint16_t>(last >> 4)};
    return far_pointer(end) == p + kStateBytes - 1 ? p : nullptr;
}

void save_state(const Registers& regs) {
    uint8_t* buf = state_buffer(regs);
    if (!buf) {
        return;
    }
    const std::array<uint16_t, kStateWords> w = {
        word(g.x),     word(g.y),    g.buttons, word(g.min_x),    word(g.max_x),    word(g.min_y),
        word(g.max_y), word(g.show), g.mask,    g.handler.offset, g.handler.segment};
    for (int i = 0; i < kStateWords; ++i) {
        buf[2 * i] = static_cast<uint8_t>(w[i] & 0xFF);
        buf[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
}

void restore_state(const Registers& regs) {
    const uint8_t* buf = state_buffer(regs);
    if (!buf) {
        return;
    }
    std::array<uint16_t, kStateWords> w{};
    for (int i = 0; i < kStateWords; ++i) {
        w[i] = static_cast<uint16_t>(buf[2 * i] | (buf[2 * i + 1] << 8));
    }
    g.x = signed_word(w[0]);
    g.y = signed_word(w[1]);
    // w[2], the buttons held at the save, is not brought back: the buttons are physical, and a
    // button released since then would otherwise stay down and swallow its next press.
    order_limits(g.min_x, g.max_x, signed_word(w[3]), signed_word(w[4]));
    order_limits(g.min_y, g.max_y, signed_word(w[5]), signed_word(w[6]));
    clamp_position();
    g.show = std::min(signed_word(w[7]), 0);
    g.mask = w[8];
    g.handler = {w[9], w[10]};
}

}  // namespace

void install(bool present) {
    g.present = present;
    g.buttons = 0;
    g_reported_buttons = kButtonCount;
    g_calls = 0;
    reset();
}

bool installed() {
    return g.present;
}

void int33(Registers& regs) {
    ++g_calls;
    // A program that polls the driver waits for the mouse to change: let the host deliver.
    if (host::installed()) {
        host::current().pump(host::Poll::Mouse);
    }
    tell_position();
    switch (regs.ax) {
        case 0:  // reset and status
            if (!g.present) {
                regs.ax = 0;
                break;
            }
            reset();
            regs.ax = 0xFFFF;
            regs.bx = g_reported_buttons;
            break;
        case 1:  // show cursor
            if (g.show < 0) {
                ++g.show;
            }
            break;
        case 2:  // hide cursor
            if (g.show > INT16_MIN) {
                --g.show;
            }
            break;
        case 3:  // position and button status
            regs.bx = read_buttons();
            regs.cx = word(g.x);
            regs.dx = word(g.y);
            break;
        case 4:  // set cursor position
            g.x = signed_word(regs.cx);
            g.y = signed_word(regs.dx);
            clamp_position();
            position_set_by_program();
            break;
        case 5: {  // button press information
            regs.ax = read_buttons();
            uint16_t b = regs.bx;
            if (b >= kButtonCount) {
                regs.bx = regs.cx = regs.dx = 0;
                break;
            }
            regs.bx = g.presses[b];
            regs.cx = word(g.press_x[b]);
            regs.dx = word(g.press_y[b]);
            g.presses[b] = 0;
            break;
        }
        case 7:  // horizontal limits
            set_limits(g.min_x, g.max_x, signed_word(regs.cx), signed_word(regs.dx));
            position_set_by_program();
            break;
        case 8:  // vertical limits
            set_limits(g.min_y, g.max_y, signed_word(regs.cx), signed_word(regs.dx));
            position_set_by_program();
            break;
        case 20: {  // swap interrupt subroutines
            uint16_t mask = regs.cx;
            arena::FarPtr handler{regs.dx, regs.es};
            regs.cx = g.mask;
            regs.dx = g.handler.offset;
            regs.es = g.handler.segment;
            g.mask = mask;
            g.handler = handler;
            break;
        }
        case 21:  // state storage size
            regs.bx = kStateBytes;
            break;
        case 22:  // save driver state
            save_state(regs);
            break;
        case 23:  // restore driver state
            restore_state(regs);
            position_set_by_program();
            break;
        default:
            break;
    }
}

void host_move(int x, int y) {
    if (!g.present) {
        return;
    }
    int old_x = g.x, old_y = g.y;
    g.x = x;
    g.y = y;
    clamp_position();
    if ((g.x != old_x || g.y != old_y) && (g.mask & kMoved)) {
        tell_position();  // the handler sees it at once
        notify(kMoved);
    }
}

void host_button(Button button, bool down) {
    if (!g.present || button >= kButtonCount) {
        return;
    }
    uint16_t bit = static_cast<uint16_t>(1u << button);
    if (bool(g.buttons & bit) == down) {
        return;  // no change
    }
    tell_position();  // where the press or release happened
    if (input_tap::Listener* l = input_tap::listener()) {
        l->button(button, down);
    }
    static constexpr uint16_t kPressed[kButtonCount] = {kLeftPressed, kRightPressed,
                                                        kMiddlePressed};
    static constexpr uint16_t kReleased[kButtonCount] = {kLeftReleased, kRightReleased,
                                                         kMiddleReleased};
    if (down) {
        g.buttons |= bit;
        g.kept &= static_cast<uint16_t>(~bit);
        g.reported &= static_cast<uint16_t>(~bit);
        g.press_us[button] = now_us();
        if (g.presses[button] < 0xFFFF) {
            ++g.presses[button];
        }
        g.press_x[button] = g.x;
        g.press_y[button] = g.y;
        notify(kPressed[button]);
    } else {
        g.buttons &= static_cast<uint16_t>(~bit);
        if (host::installed()) {
            g.kept |= bit;  // until the status has shown the press for long enough
        }
        notify(kReleased[button]);
    }
}

bool cursor_visible() {
    return g.present && g.show >= 0;
}
int cursor_x() {
    return g.x;
}
int cursor_y() {
    return g.y;
}
int show_count() {
    return g.show;
}
uint16_t buttons() {
    return g.buttons;
}

void set_button_count(int count) {
    g_reported_buttons = static_cast<uint16_t>(count);
}
uint32_t call_count() {
    return g_calls;
}

}  // namespace platform::mouse_driver
