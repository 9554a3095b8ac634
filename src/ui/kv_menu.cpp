#include "ui/kv_menu.h"

#include <charconv>
#include <string>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/kv_sites.h"
#include "game/kv.h"
#include "game/kv_disp.h"
#include "game/player.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/kv_open.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "platform/speaker.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"
#include "runtime/timer.h"
#include "ui/kv_pages.h"
#include "ui/mess.h"
#include "ui/popup.h"
#include "ui/readdata.h"

namespace kv_menu {

bool bkg_on = true;
bool bombers_on = true;
bool symbolic_bombers = false;
bool debris_on = true;
bool sound_on = true;
bool unlimited_missiles = false;
// Read by turn_time_up, which multiplies it by 60; set_time_limit stores only values of 1 or more.
int32_t time_per_player = 5;
// Set by process_kv_opt, serve_menu_key, restart_players and a window close; run_menu clears both
// when it starts.
bool menu_done = false;
bool menu_quit = false;
// kNoMenu until init_menu creates the menus.
uint8_t kv_menu_id = popup::kNoMenu;
uint8_t copyright_menu_id = popup::kNoMenu;

namespace {

// When the current turn began, in seconds counted from the first day of the calendar, so that
// a turn that begins before midnight ends after its minutes like any other.
struct State {
    int64_t turn_start = 0;
};

State g;

// Seconds on the timer's clock, which goes on across midnight.
int64_t seconds_now() {
    return timer::instant() / 100;
}

namespace graph = platform::graph;

constexpr char kEsc = 27;

void exit_routine() {
    echo::write_line("KV_MENU:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
}

// One key press from the keyboard (an extended key whole), letters in upper case.
platform::dos::KeyPress read_upper_key() {
    // An extended key arrives with key 0 and its code in scan, so only ordinary letters are
    // raised, and the switches need to test only 'B' and 'Q'.
    platform::dos::KeyPress press = platform::dos::read_key_press();
    if (press.key >= 'a' && press.key <= 'z') {
        press.key = static_cast<char>(press.key - 'a' + 'A');
    }
    return press;
}

void discard_waiting_keys() {
    // Reads and drops every key already in the buffer, so keys typed ahead are not served on a
    // later poll.
    while (platform::dos::key_pressed()) {
        platform::dos::read_key();
    }
}

}  // namespace

void init() {
    echo::write_line("KV_MENU:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
    start_turn_clock();
    time_per_player = 5;
    bkg_on = true;
    bombers_on = true;
    symbolic_bombers = false;
    debris_on = true;
    sound_on = true;
    unlimited_missiles = false;
}

void init_menu() {
    // Each option's number is its KvOption code, which process_kv_opt switches on; the last
    // argument is the initial mark, so the On/Off options show the current flags.
    kv_menu_id = popup::new_popup("Kestrovar", kOptionCount);
    popup::new_opt(kv_menu_id, kNewGame, "New Game", false);
    popup::new_opt(kv_menu_id, kChangeBkg, "Change Background", false);
    popup::new_opt(kv_menu_id, kBkgOpt, "Background           On/Off", bkg_on);
    popup::new_opt(kv_menu_id, kBombersOpt, "Bombers              On/Off", bombers_on);
    popup::new_opt(kv_menu_id, kSymbolicOpt, "Use Symbolic Bombers On/Off", symbolic_bombers);
    popup::new_opt(kv_menu_id, kDebrisOpt, "Explosion Debris     On/Off", debris_on);
    popup::new_opt(kv_menu_id, kSoundOpt, "Sound                On/Off", sound_on);
    popup::new_opt(kv_menu_id, kUnlimitedOpt, "Unlimited Missiles   On/Off", unlimited_missiles);
    popup::new_opt(kv_menu_id, kInstructions, "Instructions", false);
    popup::new_opt(kv_menu_id, kContinue, "Continue", false);
    popup::new_opt(kv_menu_id, kQuit, "Quit", false);
    popup::new_opt(kv_menu_id, kMinutesPerPlayer, "Minutes per Player", false);
    popup::new_opt(kv_menu_id, kAddPlayer, "Add Player", false);
    burst::new_burst_popup();
    copyright_menu_id = popup::new_popup("Copyright", 0);
    // Lays out the bar and every region without leaving the bar on the screen.
    popup::update_menu_hdr();
    popup::remove_menu_hdr();
}

void poll_keys() {
    namespace dos = platform::dos;
    // Returns at once when no key waits, so the main loop never blocks here.
    if (!dos::key_pressed()) {
        return;
    }
    const dos::KeyPress press = read_upper_key();
    switch (press.key) {
        case 0:
            // An extended key: F1 opens the menu; any type-ahead goes.
            if (press.scan == platform::dos::scan::kF1) {
                // run_menu's answer (true after Quit, Q or a closed window) is stored in
                // kv::quit_flag.
                kv::quit_flag = run_menu();
            }
            discard_waiting_keys();
            break;
        case kEsc:
            if (dos::key_pressed()) {
                discard_waiting_keys();  // ESC with type-ahead only empties the buffer
            } else {
                kv::quit_flag = run_menu();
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
                               static_cast<int16_t>(graph::getmaxy() - 100));
            break;
        case 'Q':
            kv::quit_flag = true;
            break;
        default:
            break;
    }
}

namespace {

// Closes the bar on Q, a lone ESC or F1; every other key is thrown away.
void serve_menu_key() {
    namespace dos = platform::dos;
    // Returns at once when no key waits, so run_menu's loop keeps reading the mouse.
    if (!dos::key_pressed()) {
        return;
    }
    const dos::KeyPress press = read_upper_key();
    if (press.key == 'Q') {
        menu_done = true;
        menu_quit = true;
    } else if (press.key == kEsc && !dos::key_pressed()) {
        menu_done = true;
    } else if (press.extended() && press.scan == platform::dos::scan::kF1) {
        menu_done = true;
    }
    discard_waiting_keys();
}

}  // namespace

bool run_menu() {
    // Silences the speaker, hides the crosshair and shows the mouse before drawing the bar in copy
    // mode; after the loop the mouse is hidden, the bar removed and the crosshair shown again.
    platform::speaker::nosound();
    cross::hide_cross();
    mouse::show_mouse();
    graph::in_write_mode(graph::kCopyPut, popup::update_menu_hdr);
    // Cleared on every entry, so flags left from a previous close do not end this menu at once.
    menu_quit = false;
    menu_done = false;
    while (!menu_done) {
        mouse::read_mouse();
        // A choice is read only while a button is down; option starts at 0, which process_kv_opt
        // treats as no choice.
        if (!mouse::buttons_up()) {
            uint8_t menu = popup::kNoMenu;
            int16_t option = 0;
            popup::enable_hdrs();
            graph::in_write_mode(graph::kCopyPut, [&] { popup::select_menu(menu, option); });
            popup::disable_hdrs();
            if (menu == kv_menu_id) {
                process_kv_opt(static_cast<uint8_t>(option));
            }
            if (menu == burst::blast_menu) {
                burst::process_burst_opt(static_cast<uint8_t>(option));
            }
            if (menu == copyright_menu_id) {
                show_page(".COPYRIGHT");
            }
        }
        serve_menu_key();
        if (platform::close_requested()) {
            // Closing the window closes the bar as Q does.
            menu_done = true;
            menu_quit = true;
        }
    }
    mouse::hide_mouse();
    popup::remove_menu_hdr();
    graph::setwritemode(graph::kXorPut);
    cross::show_at_mouse();
    // Presses made while the bar was up launch no missiles.
    mousebuf::clear_mousebuf();
    return menu_quit;
}

void process_kv_opt(uint8_t code) {
    switch (code) {
        // No choice: nothing happens and the bar stays open.
        case 0:
            break;
        case kNewGame:
            restart_players();
            break;
        case kChangeBkg:
            change_bkg();
            break;
        case kBkgOpt:
            toggle_bkg();
            break;
        case kBombersOpt:
            bombers_on = !bombers_on;
            popup::set_opt_mark(kv_menu_id, kBombersOpt, bombers_on);
            break;
        case kSymbolicOpt:
            // Every vehicle in flight changes its look at once.
            bomber::remove_all_bombers(bomber::bomber_list);
            symbolic_bombers = !symbolic_bombers;
            popup::set_opt_mark(kv_menu_id, kSymbolicOpt, symbolic_bombers);
            bomber::disp_all_bombers(bomber::bomber_list);
            break;
        case kDebrisOpt:
            debris_on = !debris_on;
            popup::set_opt_mark(kv_menu_id, kDebrisOpt, debris_on);
            break;
        case kSoundOpt:
            sound_on = !sound_on;
            popup::set_opt_mark(kv_menu_id, kSoundOpt, sound_on);
            break;
        case kUnlimitedOpt:
            unlimited_missiles = !unlimited_missiles;
            popup::set_opt_mark(kv_menu_id, kUnlimitedOpt, unlimited_missiles);
            break;
        case kInstructions:
            show_page(".INSTRUCT");
            break;
        case kContinue:
            menu_done = true;
            break;
        case kQuit:
            menu_done = true;
            menu_quit = true;
            break;
        case kMinutesPerPlayer:
            graph::in_write_mode(graph::kCopyPut, set_time_limit);
            break;
        case kAddPlayer:
            graph::in_write_mode(graph::kCopyPut, ask_new_player);
            break;
        default:
            echo::write_text("KV_MENU.PROCESS_KV_OPT:  Illegal opt = ");
            echo::write_int(code);
            echo::end_line();
            // Any code outside 0 to 13 is logged and then passed to fatal_error.
            echo::fatal_error("Internal program error:  KV_MENU.PROCESS_KV_OPT.", true);
    }
}

void toggle_bkg() {
    bkg_on = !bkg_on;
    popup::set_opt_mark(kv_menu_id, kBkgOpt, bkg_on);
    // Goes to black, fading only when the game palette is showing, before the screen is redrawn
    // and the palette faded in again.
    if (colors::is_game_palette()) {
        colors::fade_to_rgb(0, 0, 0);
    } else {
        colors::set_rgb(0, 0, 0);
    }
    kv_disp::redraw_screen();
    graph::in_write_mode(graph::kCopyPut, popup::update_menu_hdr);
    fade_in_game_palette();
}

void change_bkg() {
    colors::fade_to_rgb(0, 0, 0);
    // With no library list the picture stays as it is, but backgrounds are still turned on.
    if (kv_open::top_bkg_ptr) {
        kv_open::top_bkg_ptr = kv_open::top_bkg_ptr->next;
        kv_open::make_cur();
    }
    // The change always ends with backgrounds on, showing the new picture.
    bkg_on = false;
    toggle_bkg();
}

void show_page(std::string_view label) {
    // Drawn in a size-2 triplex font from 50, 50 with limits 100 and 80 short of the screen's
    // maxima (539 and 399 on a 639 by 479 screen); the default font is restored afterwards.
    graph::in_write_mode(graph::kCopyPut, [label] {
        graph::settextstyle(graph::kTriplexFont, graph::kHorizDir, 2);
        readdata::disp_page(kv_pages::page_block(), label, 50, 50,
                            static_cast<int16_t>(graph::getmaxx() - 100),
                            static_cast<int16_t>(graph::getmaxy() - 80));
        graph::settextstyle(graph::kDefaultFont, graph::kHorizDir, 1);
    });
    // Afterwards the screen fades to black, and the battlefield and bar are redrawn before the
    // game palette fades back in.
    colors::fade_to_rgb(0, 0, 0);
    kv_disp::redraw_screen();
    graph::in_write_mode(graph::kCopyPut, popup::update_menu_hdr);
    colors::fade_to(colors::game_palette);
}

namespace {

// A one-letter question that starts as "Y", so Enter accepts. Closing the window answers no.
bool confirmed(std::string_view question) {
    // A one-character answer; upper lets 'y' accept too, and anything else, an empty answer
    // included, means no.
    std::string answer = "Y";
    graph::in_write_mode(graph::kCopyPut, [&] { mess::get_text(question, 50, 50, 1, answer); });
    return str_util::upper(answer) == "Y" && !platform::close_requested();
}

// A message at (50, 50) for three seconds.
void notice(std::string_view text) {
    void* save = nullptr;
    uint32_t size = 0;
    mess::disp_mess(text, 50, 50, save, size);
    // 3000 ms is 300 hundredths on the timer's clock, and nothing else runs meanwhile.
    timer::delay(3000);
    mess::erase_mess(save, size, 50, 50);
}

}  // namespace

void restart_players() {
    mouse::hide_mouse();
    // A single player skips the questions. With several, yes to the first restarts everyone and
    // then the current player; no, then yes, restarts only the current player; no to both returns
    // with the bar still open.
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
        colors::fade_to_random_rgb();
    }
    popup::remove_menu_hdr();
    player::new_game(true);
    start_turn_clock();
    // Ends run_menu's loop after the restart, so play resumes straight away.
    menu_done = true;
    mouse::show_mouse();
}

// One leading '+' is dropped and from_chars accepts a '-'; the whole text must be read and must
// fit 16 bits: "+12" gives 12 and "-5" gives -5, while "", "+", "12a", "++1" and "40000" all fail.
bool parse_whole_number(std::string_view text, int16_t& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    return !text.empty() && error == std::errc{} && end == last;
}

void set_time_limit() {
    std::string text = std::to_string(time_per_player);
    mess::get_text("Enter minutes between player changes: ", 50, 50, 3, text);
    int16_t minutes = 0;
    if (!parse_whole_number(text, minutes)) {
        notice("Must use all digits.  Time limit not changed.");
    } else if (minutes <= 0) {
        notice("Time limit too small.  Time limit not changed.");
    } else {
        time_per_player = minutes;
    }
}

void ask_new_player() {
    std::string name;
    mess::get_text("Name of the new player: ", 50, 50, player::kMaxNameLength, name);
    // Only trailing blanks go; a name made only of blanks becomes empty, and no player is added.
    name = str_util::trim(name);
    if (!name.empty()) {
        player::add_player(name);
    }
}

void fade_in_game_palette() {
    if (burst::color_blasts) {
        // Switching them off and on again puts their entries back into the game palette.
        burst::color_blasts = false;
        burst::toggle_color_blasts();
    } else {
        colors::fade_to(colors::game_palette);
    }
}

void start_turn_clock() {
    g.turn_start = seconds_now();
}

// The turn is up only once more than the limit has passed: at 5 minutes, 300 s elapsed is still
// within the turn and 301 s ends it.
bool turn_time_up() {
    // Elapsed time rather than seconds since midnight: the count of a turn begun at 23:58
    // would otherwise start again at 0 and the turn would never end.
    return seconds_now() - g.turn_start > int64_t{time_per_player} * 60;
}

}  // namespace kv_menu
