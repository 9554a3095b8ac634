/*
 * Sets the text cursor's shape with a video BIOS call and remembers the scan lines it passed,
 * which start_line and end_line report. init sets both lines to 0, and only a successful
 * set_cursor_type changes them.
 */
#include "ui/cursor.h"

#include "platform/interrupts.h"
#include "runtime/echo.h"

namespace cursor {

namespace {

constexpr uint8_t kVideoInt = 0x10;
constexpr uint8_t kSetCursorShape = 1;

struct State {
    uint8_t start = 0;
    uint8_t end = 0;
};

State g;

}  // namespace

void init() {
    echo::write_line("CURSOR:  Initializing.");
    g = State{};
}

void set_cursor_type(uint8_t type, int16_t cell_kind) {
    const bool small_cell = cell_kind == 1;
    uint8_t start = 0;
    uint8_t end = 0;
    switch (type) {
        case kUnderline:
            start = small_cell ? 6 : 12;
            end = small_cell ? 7 : 13;
            break;
        case kHalfBlock:
            start = small_cell ? 2 : 6;
            end = small_cell ? 5 : 13;
            break;
        case kFullBlock:
            start = 0;
            end = small_cell ? 7 : 13;
            break;
        // An unknown type is logged, and neither the BIOS nor the stored lines change.
        default:
            echo::write_text("CURSOR.SET_CURSOR_TYPE:  Unknown cursor type = ");
            echo::write_int(type);
            echo::end_line();
            return;
    }
    platform::Registers regs;
    regs.set_ah(kSetCursorShape);
    // Start line in CH, end line in CL: an underline on a 14-line cell gives (12 << 8) | 13 =
    // 0x0C0D.
    regs.cx = static_cast<uint16_t>((start << 8) | end);
    platform::intr(kVideoInt, regs);
    g.start = start;
    g.end = end;
}

uint8_t start_line() {
    return g.start;
}

uint8_t end_line() {
    return g.end;
}

}  // namespace cursor
