#include "ui/kv_menu.h"

#include "battlefield/bomber.h"
#include "battlefield/kv_sites.h"
#include "game/kv.h"
#include "game/player.h"
#include "graphics/colors.h"
#include "input/mouse.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"
#include "ui/mess.h"

namespace kv_menu {

bool bkg_on = true;
bool bombers_on = true;
bool symbolic_bombers = false;
bool debris_on = true;
bool sound_on = true;
bool unlimited_missiles = false;
int32_t time_per_player = 5;
bool menu_done = false;

namespace {

// When the current turn began, in seconds counted from the first day of the calendar, so that
// a turn that begins before midnight ends after its minutes like any other.
int64_t g_turn_start = 0;

int64_t seconds_now() {
    namespace dos = platform::dos;
    dos::Date date = dos::get_date();
    dos::Time time = dos::get_time();
    dos::Date after = dos::get_date();
    if (after.day != date.day) {  // midnight passed between the two reads
        date = after;
        time = dos::get_time();
    }
    return int64_t{dos::day_number(date.year, date.month, date.day)} * 86'400 +
           (time.hour * 60 + time.minute) * 60 + time.second;
}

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
        case ' ':
            if (!kv::between_waves) {
                kv_sites::panic_launch();
            }
            break;
        case 'B':
            // One extra vehicle, of level 4 with 4 bombs, at any time.
            bomber::add_bomber(bomber::bomber_list, 4, 4, 50,
                               static_cast<int16_t>(platform::graph::getmaxy() - 100));
            break;
        case 'Q':
            kv::quit_flag = true;
            break;
        default:
            break;
    }
}

namespace {

// A one-letter question that starts as "Y", so Enter accepts.
bool confirmed(std::string_view question) {
    std::string answer = "Y";
    platform::graph::setwritemode(platform::graph::kCopyPut);
    mess::get_text(question, 50, 50, 1, answer);
    platform::graph::setwritemode(platform::graph::kXorPut);
    return str_util::upper(answer) == "Y";
}

}  // namespace

void restart_players() {
    mouse::hide_mouse();
    if (player::player_count > 1) {
        if (confirmed("Restart all players? (Y/N) ")) {
            player::prompt_new_game();
            player::new_game_all();
        } else if (!confirmed("So, just restart yourself? (Y/N) ")) {
            mouse::show_mouse();
            return;
        }
    }
    if (colors::is_game_palette()) {
        using platform::random;
        colors::fade_to_rgb(static_cast<int16_t>(random(64)), static_cast<int16_t>(random(64)),
                            static_cast<int16_t>(random(64)));
    }
    player::new_game(true);
    start_turn_clock();
    menu_done = true;
    mouse::show_mouse();
}

void start_turn_clock() {
    g_turn_start = seconds_now();
}

bool turn_time_up() {
    // Elapsed time rather than seconds since midnight: the count of a turn begun at 23:58
    // would otherwise start again at 0 and the turn would never end.
    return seconds_now() - g_turn_start > int64_t{time_per_player} * 60;
}

}  // namespace kv_menu
