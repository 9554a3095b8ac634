#include "input/mousebuf.h"

#include "input/circ_buf.h"
#include "input/mouse.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "runtime/echo.h"

namespace mousebuf {

namespace {

constexpr uint8_t kMouseInterrupt = 0x33;
constexpr uint16_t kSwapSubroutines = 20;  // driver function: swap interrupt subroutines

// Condition masks: press and release of all three buttons, or of left and right only.
constexpr uint16_t kThreeButtonMask = 126;
constexpr uint16_t kTwoButtonMask = 30;

// The driver's bits run left, right, middle; the codes run left, middle, right.
struct MaskCode {
    uint16_t mask;
    EventCode code;
};
constexpr MaskCode kMaskCodes[] = {
    {2, ev_left_down}, {4, ev_left_up},      {8, ev_right_down},
    {16, ev_right_up}, {32, ev_middle_down}, {64, ev_middle_up},
};

circ_buf::CircBuf* g_buf = nullptr;  // MOUSE_BUF
bool g_installed = false;            // HANDLER_INSTALLED
platform::arena::FarPtr g_saved_handler;
uint16_t g_saved_mask = 0;

constexpr MouseEvent kNoEvent{ev_none, -1, -1};

EventCode code_of_mask(uint16_t mask) {
    for (const MaskCode& m : kMaskCodes) {
        if (mask == m.mask) {
            return m.code;
        }
    }
    return ev_other;
}

// Driver function 20: installs `handler` with `mask`; the previous ones come back in place.
void swap_subroutines(uint16_t& mask, platform::arena::FarPtr& handler) {
    platform::Registers regs;
    regs.ax = kSwapSubroutines;
    regs.cx = mask;
    regs.dx = handler.offset;
    regs.es = handler.segment;
    platform::intr(kMouseInterrupt, regs);
    mask = regs.cx;
    handler = {regs.dx, regs.es};
}

void exit_routine() {
    echo::write_line("MOUSEBUF:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    if (g_buf) {
        dispose_mousebuf();
    }
}

}  // namespace

void init() {
    echo::write_line("MOUSEBUF:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g_installed = false;
    g_saved_handler = {};
    g_saved_mask = 0;
    g_buf = nullptr;
}

bool init_mousebuf(int16_t capacity) {
    if (g_buf) {
        circ_buf::dispose_buf(g_buf);  // a second buffer replaces the first
    }
    g_buf = circ_buf::new_buf(capacity, sizeof(MouseEvent));
    if (!g_buf) {
        echo::write_line("MOUSEBUF.INIT_MOUSEBUF:  Could not allocate the mouse buf.");
        return false;
    }
    return true;
}

// A fatal error cuts the exit chain back to the timer, so the exit routine of this module
// does not run on that path. The driver still gets its handler back: while ours is
// installed, remove_handler is also a hand-back routine, which the program's end runs
// whatever became of the chain.
void install_handler() {
    if (g_installed) {
        return;
    }
    uint16_t mask = mouse::button_count == 3 ? kThreeButtonMask : kTwoButtonMask;
    platform::arena::FarPtr handler = platform::far_address(mouse_handler);
    swap_subroutines(mask, handler);
    g_saved_mask = mask;
    g_saved_handler = handler;
    g_installed = true;
    platform::exit_chain::link_hand_back(remove_handler);
}

void remove_handler() {
    if (!g_installed) {
        return;
    }
    swap_subroutines(g_saved_mask, g_saved_handler);
    g_installed = false;
    platform::exit_chain::unlink_hand_back(remove_handler);
}

bool handler_installed() {
    return g_installed;
}

void get_event(MouseEvent& event) {
    if (!g_buf) {
        echo::write_line("MOUSEBUF.GET_EVENT:  Cannot get event from a nil mouse buf.");
        event = kNoEvent;
        return;
    }
    if (circ_buf::buf_empty(g_buf)) {
        event = kNoEvent;
        return;
    }
    circ_buf::get_entry(g_buf, &event);
}

// put_event and clear_mousebuf write head from the main loop while the handler may append.
// The driver calls the handler only from the host's event pump, which runs inside platform
// calls, and neither makes a platform call between reading and writing head: the handler's
// delivery is held back while they run, so no lock is needed.
void put_event(const MouseEvent& event) {
    if (circ_buf::buf_full(g_buf)) {  // a nil buffer counts as full, with its log line
        return;
    }
    circ_buf::add_entry(g_buf, &event);
}

void clear_mousebuf() {
    if (!g_buf) {
        echo::write_line("MOUSEBUF.CLEAR_MOUSEBUF:  Cannot clear a nil mouse buf.");
        return;
    }
    circ_buf::clear_buf(g_buf);
}

void dispose_mousebuf() {
    if (!g_buf) {
        echo::write_line("MOUSEBUF.DISPOSE_MOUSEBUF:  Cannot dispose a nil mouse buf.");
        return;
    }
    if (g_installed) {
        remove_handler();
    }
    circ_buf::dispose_buf(g_buf);
}

// Interrupt time: no allocation, no log line, at most six comparisons and one 5-byte copy.
// The program's data needs no setting up here: the handler is an ordinary function of it.
void mouse_handler(const platform::Registers& regs) {
    if (!g_buf) {
        return;
    }
    // Tested before the add, so the add never logs "full" at interrupt time.
    if (circ_buf::buf_full(g_buf)) {
        return;
    }
    MouseEvent event{code_of_mask(regs.ax), static_cast<int16_t>(regs.cx),
                     static_cast<int16_t>(regs.dx)};
    circ_buf::add_entry(g_buf, &event);
}

}  // namespace mousebuf
