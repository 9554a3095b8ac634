#include "game/kv.h"

#include <cstdlib>
#include <string>

#include "game/kv_disp.h"
#include "game/kv_help.h"
#include "input/timer.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/heap.h"
#include "runtime/list.h"
#include "runtime/qualify.h"
#include "runtime/str_util.h"
#include "ui/kv_menu.h"

namespace kv {

bool quit_flag = false;
bool between_waves = false;

namespace {

namespace dos = platform::dos;

bool g_shutting_down = false;

// The modules start in this fixed order; their exit routines run in the reverse order.
void init_modules() {
    timer::init();
    echo::init();
    str_util::init();
    qualify::init();
    heap::init();
    list::init();
    dlink::init();
    kv_disp::init();
    kv_menu::init();
    kv_help::init();
}

void check_memory() {
    int32_t free_mem = heap::start_mem();
    if (free_mem >= kRequiredMemory) {
        return;
    }
    echo::write_text("KV.INIT_KV:  Not enough conventional memory.  Requires = ");
    echo::write_int(kRequiredMemory);
    echo::end_line();
    int32_t more_k = (kRequiredMemory - free_mem) / 1024 + 1;
    echo::fatal_error(
        "Not enough conventional memory.  Require another " + std::to_string(more_k) + "K bytes.",
        false);
}

// Closing the window ends the game as `Q` does.
void close_handler() {
    if (g_shutting_down) {
        return;  // the end is already under way
    }
    shutdown_kv();
    platform::end_program(0);
}

void start_sequence() {
    wave_pause();
    kv_menu::start_turn_clock();
}

void main_loop() {
    while (!quit_flag) {
        kv_disp::disp_step();
        kv_menu::poll_keys();
    }
}

}  // namespace

void init_kv() {
    echo::set_file_name("KESDEMO.BUG");
    echo::set_echo(echo::echo_memory);
    for (int i = 1; i <= dos::param_count(); ++i) {
        if (str_util::upper(dos::param_str(i)) == "/DEBUG") {
            echo::set_echo(echo::echo_file);
        }
    }
    echo::end_line();
    echo::write_line("KV:  Initializing.");
    echo::end_line();
    echo::set_banner(kProgramName, kVersion, "");
    check_memory();
    platform::randomize();
}

void wave_pause() {
    int noted = dos::get_time().second;
    for (;;) {
        kv_menu::poll_keys();
        if (quit_flag) {
            return;
        }
        if (std::abs(noted - dos::get_time().second) >= 2) {
            return;
        }
    }
}

void shutdown_kv() {
    g_shutting_down = true;
    echo::end_line();
    echo::write_line("KV:  Shutting down.");
    platform::speaker::nosound();
}

void main_program() {
    init_modules();
    init_kv();
    platform::set_close_handler(close_handler);
    start_sequence();
    main_loop();
    shutdown_kv();
    platform::end_program(0);
}

}  // namespace kv
