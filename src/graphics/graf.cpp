/*
 * Switches the display into the graphics library's detected mode and back to text mode, logging
 * each step through ECHO. init() resets the shared state and links exit_routine into the exit
 * chain, so close_graf() also runs at shutdown. init_graf() registers the driver and the font,
 * detects the hardware, requires VGA, enters the mode and only then sets graphics_active; each
 * failed check stops the program. close_graf() does nothing while graphics_active is false, so a
 * second call, or a call before init_graf() succeeded, has no effect.
 */
#include "graphics/graf.h"

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/echo.h"

namespace graf {

int16_t graph_driver = 0;
int16_t graph_mode = 0;
bool graphics_active = false;
bool paging = false;
int16_t active_page = 0;
int16_t visual_page = 0;

namespace {

namespace graph = platform::graph;

// Unlinks itself before closing, then leaves graphics through close_graf(), which does nothing if
// the mode was never entered.
void exit_routine() {
    echo::write_line("GRAF:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    close_graf();
}

}  // namespace

void init() {
    echo::write_line("GRAF:  Initializing.");
    graph_driver = 0;
    graph_mode = 0;
    graphics_active = false;
    paging = false;
    active_page = 0;
    visual_page = 0;
    platform::exit_chain::link(exit_routine);
}

// The registration calls report failure as a negative result; zero and above pass.
void check_driver_registration(int result) {
    if (result < 0) {
        echo::write_line("GRAF.INIT_GRAF:  EGAVGA driver error.");
        echo::fatal_error("Internal graphics error:  GRAF.INIT_GRAF.", false);
    }
}

void check_font_registration(int result) {
    if (result < 0) {
        echo::write_line("GRAF.INIT_GRAF:  TRIPLEX font error.");
        echo::fatal_error("Internal font error:  GRAF.INIT_GRAF.", false);
    }
}

// True when either the driver is the VGA driver or the mode is the VGA high mode.
bool vga_check(int driver, int mode) {
    return driver == graph::kVga || mode == graph::kVgaHi;
}

// graphics_active is cleared before stopping, so a later close_graf() does not try to leave a mode
// that was never entered.
void check_vga(int driver, int mode) {
    if (!vga_check(driver, mode)) {
        graphics_active = false;
        echo::fatal_error("This game requires VGA graphics.", false);
    }
}

void check_graph_result(int result) {
    if (result != graph::kGrOk) {
        graphics_active = false;
        echo::fatal_error("Unable to initialize selected graphics mode:  GRAF.INIT_GRAF.", false);
    }
}

// The detected driver and mode are logged before the VGA check, so the log shows them even when
// that check stops the program.
void init_graf() {
    check_driver_registration(graph::registerbgidriver());
    check_font_registration(graph::registerbgifont(graph::kTriplexFont));

    int driver = graph::kDetect, mode = 0;
    graph::detectgraph(driver, mode);
    graph_driver = static_cast<int16_t>(driver);
    graph_mode = static_cast<int16_t>(mode);
    echo::write_text("GRAF.INIT_GRAF:  GRAPH_DRIVER = ");
    echo::write_int(graph_driver);
    echo::write_text("   GRAPH_MODE = ");
    echo::write_int(graph_mode);
    echo::end_line();
    check_vga(driver, mode);

    graph::initgraph(driver, mode, "");
    check_graph_result(graph::graphresult());

    echo::write_text("GRAF.INIT_GRAF:  X MAX = ");
    echo::write_int(graph::getmaxx());
    echo::write_text("   Y MAX = ");
    echo::write_int(graph::getmaxy());
    echo::end_line();
    // Set only after initgraph and its result check both passed.
    graphics_active = true;
    graph::cleardevice();
}

void close_graf() {
    if (!graphics_active) {
        return;
    }
    // Both pages are set back to 0 before the library is closed.
    paging = false;
    active_page = 0;
    visual_page = 0;
    graph::setactivepage(0);
    graph::setvisualpage(0);
    // Closing the library also returns the display to the text mode it started from.
    graph::closegraph();
    graphics_active = false;
    platform::dos::clear_screen();
}

}  // namespace graf
