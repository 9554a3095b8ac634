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

struct State {
    circ_buf::CircBuf* buf = nullptr;  // MOUSE_BUF
    bool installed = false;            // HANDLER_INSTALLED
    platform::arena::FarPtr saved_handler{};
    uint16_t saved_mask = 0;
};

State g;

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
    if (g.buf) {
        dispose_mousebuf();
    }
}

}  // namespace

void init() {
    echo::write_line("MOUSEBUF:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
}

bool init_mousebuf(int16_t capacity) {
    if (g.buf) {
        circ_buf::dispose_buf(g.buf);  // a second buffer replaces the first
    }
    g.buf = circ_buf::new_buf(capacity, sizeof(MouseEvent));
    if (!g.buf) {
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
    if (g.installed) {
        return;
    }
    uint16_t mask = mouse::button_count == 3 ? kThreeButtonMask : kTwoButtonMask;
    platform::arena::FarPtr handler = platform::far_address(mouse_handler);
    swap_subroutines(mask, handler);
    g.saved_mask = mask;
    g.saved_handler = handler;
    g.installed = true;
    platform::exit_chain::link_hand_back(remove_handler);
}

void remove_handler() {
    if (!g.installed) {
        return;
    }
    swap_subroutines(g.saved_mask, g.saved_handler);
    g.installed = false;
    platform::exit_chain::unlink_hand_back(remove_handler);
}

bool handler_installed() {
    return g.installed;
}

void get_event(MouseEvent& event) {
    if (!g.buf) {
        echo::write_line("MOUSEBUF.GET_EVENT:  Cannot get event from a nil mouse buf.");
        event = kNoEvent;
        return;
    }
    if (circ_buf::buf_empty(g.buf)) {
        event = kNoEvent;
        return;
    }
    circ_buf::get_entry(g.buf, &event);
}

// put_event and clear_mousebuf write head from the main loop while the handler may append.
// The driver calls the handler only from the host's event pump, which runs inside platform
// calls, and neither makes a platform call between reading and writing head: the handler's
// delivery is held back while they run, so no lock is needed.
void put_event(const MouseEvent& event) {
    if (circ_buf::buf_full(g.buf)) {  // a nil buffer counts as full, with its log line
        return;
    }
    circ_buf::add_entry(g.buf, &event);
}

void clear_mousebuf() {
    if (!g.buf) {
        echo::write_line("MOUSEBUF.CLEAR_MOUSEBUF:  Cannot clear a nil mouse buf.");
        return;
    }
    circ_buf::clear_buf(g.buf);
}

void dispose_mousebuf() {
    if (!g.buf) {
        echo::write_line("MOUSEBUF.DISPOSE_MOUSEBUF:  Cannot dispose a nil mouse buf.");
        return;
    }
    if (g.installed) {
        remove_handler();
    }
    circ_buf::dispose_buf(g.buf);
}

// Interrupt time: no allocation, no log line, at most six comparisons and one 5-byte copy.
// The program's data needs no setting up here: the handler is an ordinary function of it.
void mouse_handler(const platform::Registers& regs) {
    if (!g.buf) {
        return;
    }
    // Tested before the add, so the add never logs "full" at interrupt time.
    if (circ_buf::buf_full(g.buf)) {
        return;
    }
    MouseEvent event{code_of_mask(regs.ax), static_cast<int16_t>(regs.cx),
                     static_cast<int16_t>(regs.dx)};
    circ_buf::add_entry(g.buf, &event);
}

}  // namespace mousebuf
