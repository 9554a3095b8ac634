// What the two halves of PLAYER (the roster and waves in player.cpp, the turns and games in
// player_turn.cpp) share and nothing else uses.
#pragma once

#include <cstdint>
#include <string>

#include "game/player.h"

namespace player::detail {

// The name label under the score box: the bytes under it while it is shown.
struct NameLabel {
    void* save = nullptr;
    uint32_t size = 0;
    int16_t x = -1;
    int16_t y = -1;
};
extern NameLabel name_label;

// The current player; an empty roster is a broken rule of the caller, reported with the
// operation's name and complaint.
PlayerRec& current(const char* op, const char* complaint);
[[noreturn]] void nil_roster(const char* op, const std::string& complaint);

void stroked_font();
void default_font();
// A message in the stroked font, centred across the screen, for `ms` milliseconds; at the row
// `top`, or centred down the screen when top is negative.
void timed_message(const std::string& text, int ms, int top);

}  // namespace player::detail
