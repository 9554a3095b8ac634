/*
 * Looks at the first command-line argument at start-up and, when it asks for help, types up to
 * four console pages (hardware needs, the mouse and EMS switches, the data switches, then the play
 * keys), hands expanded memory back and ends the program with code 0. Each page ends in
 * wait_for_key, and a closed window cuts the pages short.
 */
#include "game/kv_help.h"

#include <initializer_list>
#include <string_view>

#include "game/kv.h"
#include "graphics/kv_open.h"
#include "input/mouse.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"
#include "runtime/emm_heap.h"
#include "runtime/str_util.h"

namespace kv_help {

namespace {

namespace dos = platform::dos;

// Writes each text as its own console line, in order; an empty text gives a blank line.
void lines(std::initializer_list<std::string_view> texts) {
    for (auto t : texts) {
        dos::write_line(t);
    }
}

// Every page ends the same way: the prompt, then a key press (an extended key whole).
// Answers false when the window was closed instead: the help then stops.
bool wait_for_key() {
    dos::write_line("Press any key to continue...");
    while (!dos::key_pressed()) {
        if (platform::close_requested()) {
            return false;
        }
    }
    dos::read_key_press();
    return true;
}

void show_help() {
    dos::clear_screen();
    dos::write_line(std::string("Kestrovar Version ") + kv::kVersion);
    lines({"", "   /HELP", "", "   Kestrovar hardware requirements:", "",
           "      2 or 3 button mouse.", "      AT compatible (Any of 80286, 80386, 80486).",
           "      VGA graphics card.", "      640K convention memory.",
           "      Expanded memory optional but recommended.", "", ""});
    if (!wait_for_key()) {
        return;
    }

    dos::clear_screen();
    // Pages two and three are typed by mouse, emm_heap and kv_open, so their wording lives in
    // those modules.
    mouse::mouse_switch_help();
    lines({"", ""});
    emm_heap::ems_switch_help();
    lines({"", ""});
    if (!wait_for_key()) {
        return;
    }

    dos::clear_screen();
    kv_open::data_switch_help();
    lines({"", ""});
    if (!wait_for_key()) {
        return;
    }

    dos::clear_screen();
    lines({"", "   Additional HELP:", "",
           "         Additional help can be found in the Instructions",
           "         under the Kestrovar menu option.", "",
           "         Press the F1 function key or the ESC key to get",
           "         the menu during play.  To continue play, press",
           "         either the F1 function key or the ESC key.", "",
           "         Press the 'Q' key to QUIT the game.", "", ""});
    wait_for_key();
}

}  // namespace

void init() {
    echo::write_line("KV_HELP:  Initializing.");
    // With no arguments the help is skipped and start-up goes on.
    if (dos::param_count() < 1) {
        return;
    }
    std::string first = dos::param_str(1);
    // "?" must match exactly, while "/HELP" is compared after upper-casing, so "/help" and "/Help"
    // match as well.
    if (first == "?" || str_util::upper(first) == "/HELP") {
        show_help();
        emm_heap::return_all_emm();
        platform::end_program(0);
    }
}

}  // namespace kv_help
