// KV_MENU: the game's options, the key poll and the turn clock.
#pragma once

#include <cstdint>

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
// The open menu bar is to close.
extern bool menu_done;

void init();
// Serves one waiting key, if any: Space fires the panic salvo (not between waves), `B` adds a
// delivery vehicle, `Q` quits.
void poll_keys();
// "New Game": a single player starts again at once; with several, everyone or only the
// current player, as the player answers.
void restart_players();
// Notes the time at which the current turn begins.
void start_turn_clock();
// Whether the current player's minutes are up.
bool turn_time_up();

}  // namespace kv_menu
