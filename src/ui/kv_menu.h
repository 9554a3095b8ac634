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

void init();
// Serves one waiting key, if any: `Q` quits.
void poll_keys();
// Notes the time at which the current turn begins.
void start_turn_clock();
// Whether the current player's minutes are up.
bool turn_time_up();

}  // namespace kv_menu
