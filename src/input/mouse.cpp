/*
 * Drives the mouse through interrupt 33h: call packs a driver function and up to three arguments
 * into registers and hands back what the driver left in them. init resets the module's state and
 * links exit_routine, and init_mouse then finds and resets the driver, records the button count
 * (which /BUTTONS= switches may override), sets the movement limits and places the legend box at
 * the top right of the screen. legend_on saves the pixels under that box once and draws over them;
 * legend_off puts them back. Both hide the cursor while drawing and restore the caller's viewport.
 * Driver state can be saved into an arena buffer that is kept until shut-down and restored from it
 * later.
 */
#include "input/mouse.h"

#include <array>
#include <string>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "platform/interrupts.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"

namespace mouse {

bool mouse_present = false;
int16_t button_count = 0;
int16_t mouse_x = 0;
int16_t mouse_y = 0;
int16_t limit_x1 = 0, limit_y1 = 0, limit_x2 = 0, limit_y2 = 0;

namespace {

namespace graph = platform::graph;
namespace arena = platform::arena;

constexpr uint8_t kMouseInt = 0x33;

// Driver functions.
constexpr uint16_t kReset = 0;
constexpr uint16_t kShowCursor = 1;
constexpr uint16_t kHideCursor = 2;
constexpr uint16_t kGetPosition = 3;
constexpr uint16_t kSetPosition = 4;
constexpr uint16_t kButtonPress = 5;
constexpr uint16_t kHorizontalLimits = 7;
constexpr uint16_t kVerticalLimits = 8;
constexpr uint16_t kStateSize = 21;
constexpr uint16_t kSaveState = 22;
constexpr uint16_t kRestoreState = 23;

// The legend: 3 pixels of margin, button marks 4 pixels wide, three text lines of at most
// 255 characters.
constexpr int kMargin = 3;
constexpr int kMarkWidth = 4;
constexpr int kLines = 3;
constexpr size_t kMaxText = 255;

struct Box {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct State {
    Box legend_box{};
    std::array<std::string, kLines> legend_text{};
    int16_t legend_fg = 15;
    int16_t legend_frame = 15;
    int16_t legend_bg = 0;
    // Screen pixels that were under the legend box; a nonzero size marks a valid save, so a second
    // legend_on redraws without saving its own picture over the original background.
    void* legend_save = nullptr;
    uint32_t legend_save_size = 0;  // 0: nothing saved
    // Filled by driver function 22, allocated once with the size from function 21, and freed only
    // by exit_routine.
    void* state_save = nullptr;
    uint32_t state_save_size = 0;
};

State g;

// Function in AX, arguments in BX, CX and DX; the registers after the interrupt are returned so
// callers can read results, e.g. AX and BX of the reset or CX and DX of the position.
platform::Registers call(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    platform::Registers regs;
    regs.ax = function;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    platform::intr(kMouseInt, regs);
    return regs;
}

// A driver-state function (22 or 23) with the save buffer at ES:DX.
void call_with_state_buffer(uint16_t function) {
    // The driver needs a segment:offset address, so the arena pointer is converted; callers check
    // state_save first, because far_of turns a null pointer into 0000:0000.
    arena::FarPtr buffer = arena::far_of(g.state_save);
    platform::Registers regs;
    regs.ax = function;
    regs.dx = buffer.offset;
    regs.es = buffer.segment;
    platform::intr(kMouseInt, regs);
}

// Function 5 for `button`: whether `bit` of the current button state is set.
bool button_down(uint16_t button, uint16_t bit) {
    // Once the window is closed no hand is on the mouse: every wait for a release ends.
    if (platform::close_requested()) {
        return false;
    }
    // Only `bit` of the state in AX is tested.
    return (call(kButtonPress, button).ax & bit) != 0;
}

// Keeps the bit pattern, so -1 is passed as 0xFFFF in a driver register.
uint16_t word(int16_t v) {
    return static_cast<uint16_t>(v);
}

void exit_routine() {
    echo::write_line("MOUSE:  Shutting down.");
    hide_mouse();
    platform::exit_chain::unlink(exit_routine);
    // Freed with the size it was allocated with, as arena::free demands.
    if (g.state_save) {
        arena::free(g.state_save, g.state_save_size);
        g.state_save = nullptr;
        g.state_save_size = 0;
    }
}

// The button picture: one column of three marks per button, a solid bar for "this button",
// an outline otherwise.
void draw_buttons(int h) {
    const Box& b = g.legend_box;
    // Any count other than 2, including 0, draws three columns.
    const int columns = button_count == 2 ? 2 : 3;
    for (int i = 0; i < columns; ++i) {
        // The columns start at right-21, right-14 and right-7, each 4 pixels wide; with right =
        // 639 the first spans 618 to 622.
        const int x1 = b.right - 7 * (3 - i);
        const int x2 = x1 + kMarkWidth;
        for (int j = 0; j < kLines; ++j) {
            // With h = 12 the three rows span y 3-15, 18-30 and 33-45 below the box top.
            const int y1 = b.top + kMargin + (h + kMargin) * j;
            const int y2 = b.top + (h + kMargin) * (j + 1);
            // On a two-button mouse the last row shows both buttons together.
            const bool solid = button_count == 2 ? (i == j || j == 2) : i == j;
            if (solid) {
                graph::setfillstyle(graph::kSolidFill, g.legend_fg);
                graph::bar(x1, y1, x2, y2);
            } else {
                graph::setcolor(g.legend_frame);
                graph::rectangle(x1, y1, x2, y2);
            }
        }
    }
}

}  // namespace

void init() {
    echo::write_line("MOUSE:  Initializing.");
    platform::exit_chain::link(exit_routine);
    mouse_present = false;
    button_count = 0;
    mouse_x = 0;
    mouse_y = 0;
    g = State{};
}

bool init_mouse(bool graphics) {
    // A zero interrupt vector means nothing is installed to call, so the driver is not called at
    // all.
    if (platform::get_int_vec(kMouseInt) == arena::FarPtr{}) {
        echo::write_line("MOUSE.INIT_MOUSE:  No int vect found, DOS 2.x?");
        mouse_present = false;
        button_count = 0;
        return false;
    }
    // A nonzero AX means a driver answered; BX then holds its button count.
    platform::Registers reset = call(kReset);
    if (reset.ax == 0) {
        mouse_present = false;
        button_count = 0;
    } else {
        button_count = static_cast<int16_t>(reset.bx);  // whatever the driver says
        mouse_present = true;
        const auto max_x = static_cast<int16_t>(graph::getmaxx());
        const auto max_y = static_cast<int16_t>(graph::getmaxy());
        if (graphics) {
            // Limits stop one short of the largest coordinate getmaxx and getmaxy report.
            set_mouse_limits(0, 0, static_cast<int16_t>(max_x - 1),
                             static_cast<int16_t>(max_y - 1));
        } else {
            // Text mode: columns 1 to 80, rows 1 to 25.
            set_mouse_limits(1, 1, 80, 25);
        }
        for (auto& line : g.legend_text) {
            line.clear();
        }
        // 240 pixels wide ending at the right edge, rows 0 to 49; with getmaxx = 639 it spans x
        // 399 to 639.
        g.legend_box = Box{static_cast<int16_t>(max_x - 240), 0, max_x, 49};
        read_mouse();
    }
    echo::write_text("MOUSE.INIT_MOUSE:  Number of buttons detected = ");
    echo::write_int(button_count);
    echo::end_line();
    // Switches are compared in upper case and apply even without a driver; the last matching one
    // wins.
    for (int i = 1; i <= platform::dos::param_count(); ++i) {
        const std::string param = str_util::upper(platform::dos::param_str(i));
        if (param == "/BUTTONS=2") {
            button_count = 2;
            echo::write_line("MOUSE.INIT_MOUSE:  Number of buttons overridden to 2.");
        } else if (param == "/BUTTONS=3") {
            button_count = 3;
            echo::write_line("MOUSE.INIT_MOUSE:  Number of buttons overridden to 3.");
        }
    }
    // The overrides change only the count, never whether a mouse is present.
    return mouse_present;
}

void show_mouse() {
    call(kShowCursor);
}

void hide_mouse() {
    call(kHideCursor);
}

void read_mouse() {
    platform::Registers regs = call(kGetPosition);
    mouse_x = static_cast<int16_t>(regs.cx);
    mouse_y = static_cast<int16_t>(regs.dx);
}

void set_mouse_pos(int16_t x, int16_t y) {
    call(kSetPosition, 0, word(x), word(y));
    read_mouse();
}

void set_mouse_limits(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    limit_x1 = x1;
    limit_y1 = y1;
    limit_x2 = x2;
    limit_y2 = y2;
    call(kHorizontalLimits, 0, word(x1), word(x2));
    call(kVerticalLimits, 0, word(y1), word(y2));
}

bool left() {
    return button_down(0, 0x1);
}

bool right() {
    return button_down(1, 0x2);
}

bool middle() {
    // Tests the count after any override, so /BUTTONS=2 also silences the middle button.
    if (button_count != 3) {
        echo::write_line("MOUSE.MIDDLE:  Requested middle button on a two button mouse.");
        return false;
    }
    return button_down(2, 0x4);
}

bool buttons_up() {
    // Without a driver every button reads as up, so waits for a release end at once.
    if (!mouse_present) {
        return true;
    }
    if (button_count == 2) {
        // Short-circuit: once a button reads down, the rest are not asked.
        return !left() && !right();
    }
    return !left() && !middle() && !right();
}

void set_legend(std::string_view top, std::string_view middle, std::string_view bottom) {
    // Each line keeps at most 255 characters; shorter text is copied whole.
    g.legend_text[0] = top.substr(0, kMaxText);
    g.legend_text[1] = middle.substr(0, kMaxText);
    g.legend_text[2] = bottom.substr(0, kMaxText);
    legend_on();
}

void legend_on() {
    const Box& b = g.legend_box;
    // Height of one text row: (bottom - top - 12) / 3, which is 12 for the default 49-pixel box.
    const int h = (b.bottom - b.top - 4 * kMargin) / 3;

    // The cursor is hidden so the saved pixels and the drawing do not include it.
    hide_mouse();
    const graph::ViewPort view = graph::getviewsettings();
    graph::TextStyleScope caller_text;
    // A full-screen viewport makes the box coordinates absolute.
    graph::setviewport(0, 0, graph::getmaxx(), graph::getmaxy(), true);
    graph::settextstyle(graph::kDefaultFont, graph::kHorizDir, 1);

    // When the save cannot be made the size stays 0: the legend is still drawn, but legend_off
    // then leaves it on screen.
    if (g.legend_save_size == 0) {
        const uint32_t size = graph::imagesize(b.left, b.top, b.right, b.bottom);
        if (size > arena::max_avail()) {
            echo::write_line("MOUSE.LEGEND_ON:  Not enough memory to allocate legend image mem.");
        } else if ((g.legend_save = arena::get(size)) != nullptr) {
            g.legend_save_size = size;
            graph::getimage(b.left, b.top, b.right, b.bottom, g.legend_save);
        }
    }

    graph::setfillstyle(graph::kSolidFill, g.legend_bg);
    graph::bar(b.left, b.top, b.right, b.bottom);
    graph::setcolor(g.legend_frame);
    graph::rectangle(b.left, b.top, b.right, b.bottom);

    draw_buttons(h);

    graph::setfillstyle(graph::kSolidFill, g.legend_bg);
    graph::setcolor(g.legend_bg);
    graph::settextjustify(graph::kLeftText, graph::kTopText);
    for (int k = 0; k < kLines; ++k) {
        const int x1 = b.left + kMargin;
        const int y1 = b.top + kMargin * (k + 1) + h * k;
        // Text stops 28 pixels short of the right edge, clear of the button columns that start at
        // right-21.
        const int x2 = b.right - 28;
        const int y2 = b.top + (kMargin + h) * (k + 1);
        // Each line gets its own clipping viewport, so bar clears it with relative coordinates and
        // long text is cut at the area's edge.
        graph::setviewport(x1, y1, x2, y2, true);
        graph::bar(0, 0, x2 - x1, y2 - y1);
        graph::setcolor(g.legend_fg);
        graph::outtextxy(2, 3, g.legend_text[k]);
    }

    // The caller's viewport comes back with its clip flag.
    graph::setviewport(view.x1, view.y1, view.x2, view.y2, view.clip);
    show_mouse();
}

void legend_off() {
    // With nothing saved there is no background to put back.
    if (g.legend_save_size == 0) {
        return;
    }
    hide_mouse();
    const graph::ViewPort view = graph::getviewsettings();
    graph::setviewport(0, 0, graph::getmaxx(), graph::getmaxy(), true);
    graph::putimage(g.legend_box.left, g.legend_box.top, g.legend_save, graph::kCopyPut);
    graph::setviewport(view.x1, view.y1, view.x2, view.y2, view.clip);
    show_mouse();
    // Freed here, so the next legend_on saves the screen as it is then.
    arena::free(g.legend_save, g.legend_save_size);
    g.legend_save = nullptr;
    g.legend_save_size = 0;
}

void set_legend_colors(int16_t fg, int16_t frame, int16_t bg) {
    g.legend_fg = fg;
    g.legend_frame = frame;
    g.legend_bg = bg;
}

void save_mouse_state() {
    if (!g.state_save) {
        // Function 21 reports the size in BX; it is asked only on the first save, and later saves
        // reuse the buffer.
        g.state_save_size = call(kStateSize).bx;
        g.state_save = arena::get(g.state_save_size);
        if (!g.state_save) {
            echo::write_line("MOUSE.SAVE_MOUSE_STATE:  Unable to allocate space for save state.");
            g.state_save_size = 0;
            return;
        }
    }
    call_with_state_buffer(kSaveState);
}

void restore_mouse_state() {
    if (!g.state_save) {
        echo::write_line("MOUSE.RESTORE_MOUSE_STATE:  Cannot restore save state from nil pointer.");
        return;
    }
    // The driver reads the state back from the buffer that the last save filled.
    call_with_state_buffer(kRestoreState);
    // Asking each button once clears the press counts the driver keeps; the answers do not
    // matter (a two-button setup logs its middle-button line here too).
    left();
    middle();
    right();
}

void mouse_switch_help() {
    namespace dos = platform::dos;
    dos::write_line();
    dos::write_line("   Mouse button switches:");
    dos::write_line();
    dos::write_line("         /BUTTONS=2");
    dos::write_line("         /BUTTONS=3");
}

}  // namespace mouse
