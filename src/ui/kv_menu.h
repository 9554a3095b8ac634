// KV_MENU: the game's options and the menu bar that changes them, the key poll of the main
// loop, and the turn clock.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv_menu {

// Option flags, read directly by the modules they steer.
extern bool bkg_on;
extern bool bombers_on;
extern bool symbolic_bombers;
extern bool debris_on;
extern bool sound_on;
extern bool unlimited_missiles;
// Length of one player's turn, in minutes.
extern int32_t time_per_player;
// The open menu bar is to close; closing it is to end the game.
extern bool menu_done;
extern bool menu_quit;
// The numbers of the "Kestrovar" and "Copyright" menus on the bar.
extern uint8_t kv_menu_id;
extern uint8_t copyright_menu_id;

// The options of the "Kestrovar" menu; each number is also the option's code.
enum KvOption : uint8_t {
    kNewGame = 1,
    kChangeBkg = 2,
    kBkgOpt = 3,
    kBombersOpt = 4,
    kSymbolicOpt = 5,
    kDebrisOpt = 6,
    kSoundOpt = 7,
    kUnlimitedOpt = 8,
    kInstructions = 9,
    kContinue = 10,
    kQuit = 11,
    kMinutesPerPlayer = 12,
    kAddPlayer = 13,
};
inline constexpr int16_t kOptionCount = 13;

void init();
// Builds the "Kestrovar", "Blast Shapes" and "Copyright" menus and lays the bar out without
// leaving it on the screen.
void init_menu();
// Serves one waiting key, if any: F1 or a lone ESC opens the menu bar, Space fires the panic
// salvo (not between waves), `B` adds a delivery vehicle, `Q` quits.
void poll_keys();
// Runs the menu bar over the frozen battlefield until it is closed; answers whether the game
// is to end.
bool run_menu();
// Carries out a choice of the "Kestrovar" menu (0: none); any other code is a fatal internal
// error.
void process_kv_opt(uint8_t code);
void toggle_bkg();
// The next picture of the background library, with backgrounds on.
void change_bkg();
// Shows a text page (".INSTRUCT", ".COPYRIGHT") and repaints the battlefield afterwards.
void show_page(std::string_view label);
// "New Game": a single player starts again at once; with several, everyone or only the
// current player, as the player answers.
void restart_players();
// Asks for the minutes per player.
void set_time_limit();
// Asks for a new player's name and adds the player to the roster.
void ask_new_player();
// A whole number of at most 16 bits, with an optional sign and nothing else.
bool parse_whole_number(std::string_view text, int16_t& value);
// Fades the game palette in again, with the colour blasts' entries when they are on.
void fade_in_game_palette();
// Notes the time at which the current turn begins.
void start_turn_clock();
// Whether the current player's minutes are up.
bool turn_time_up();

}  // namespace kv_menu
