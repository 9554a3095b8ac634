#include "ui/kv_menu.h"

#include "game/kv.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"

namespace kv_menu {

bool bkg_on = true;
bool bombers_on = true;
bool symbolic_bombers = false;
bool debris_on = true;
bool sound_on = true;
bool unlimited_missiles = false;
int32_t time_per_player = 5;

namespace {

struct TurnStart {
    uint16_t hour, minute, second;
};
TurnStart g_turn_start{};

constexpr char kEsc = 27;

void exit_routine() {
    echo::write_line("KV_MENU:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
}

void discard_waiting_keys() {
    while (platform::dos::key_pressed()) {
        platform::dos::read_key();
    }
}

}  // namespace

void init() {
    echo::write_line("KV_MENU:  Initializing.");
    platform::exit_chain::link(exit_routine);
    start_turn_clock();
    time_per_player = 5;
    bkg_on = true;
    bombers_on = true;
    symbolic_bombers = false;
    debris_on = true;
    sound_on = true;
    unlimited_missiles = false;
    kv::quit_flag = false;
    kv::between_waves = false;
}

void poll_keys() {
    namespace dos = platform::dos;
    if (!dos::key_pressed()) {
        return;
    }
    char key = dos::read_key();
    if (key >= 'a' && key <= 'z') {
        key = static_cast<char>(key - 'a' + 'A');
    }
    switch (key) {
        case 0:
            // An extended key: its scan code and any type-ahead are thrown away.
            discard_waiting_keys();
            break;
        case kEsc:
            if (dos::key_pressed()) {
                discard_waiting_keys();  // ESC with type-ahead only empties the buffer
            }
            break;
        case 'Q':
            kv::quit_flag = true;
            break;
        default:
            break;
    }
}

void start_turn_clock() {
    platform::dos::Time t = platform::dos::get_time();
    g_turn_start = {t.hour, t.minute, t.second};
}

}  // namespace kv_menu
