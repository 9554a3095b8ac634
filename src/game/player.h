// PLAYER: the roster of players, their turns and games, the waves and what everything is worth.
//
// The roster is a DLINK ring whose head is the current player; every operation that reads or
// changes a player acts on the head. The battlefield reports to this module (bombs dropped and
// destroyed, points, cities lost) and asks it for the wave's parameters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace player {

inline constexpr int kMaxNameLength = 15;
// The digits of the score box at the top left of the screen.
inline constexpr int16_t kScoreDigits = 8;
// best_score before a player has finished a game.
inline constexpr int32_t kNoBestScore = -99'999'999;
// Score steps at which a city is rebuilt, a bomb is added to every wave, the level rises.
inline constexpr int32_t kCityStep = 10'000;
inline constexpr int32_t kBombStep = 30'000;
inline constexpr int32_t kSkillStep = 100'000;

struct PlayerRec {
    PlayerRec* prev = nullptr;
    PlayerRec* next = nullptr;
    char name[kMaxNameLength + 1] = {};  // may be empty
    int8_t level = 1;
    int32_t score = 0;
    int32_t best_score = kNoBestScore;
    bool in_game = true;
    int32_t rebuild_mark = 0;
    int32_t bomb_mark = 0;
    int32_t skill_mark = 0;
    int16_t extra_bombs = 7;
    int16_t cities = 6;
    int16_t bomb_load = 10;
    int16_t bombs_dropped = 0;
    int16_t bombs_exploded = 0;
};

// The roster; its head is the current player.
extern PlayerRec* roster;
// Records in the roster, and those still in the current game.
extern int16_t player_count;
extern int16_t players_in_game;
// A copy of the current score, made by add_to_score and start_turn.
extern int32_t last_score;

// Logs, links the exit routine and makes a roster of one unnamed player.
void init();

// ---- Roster ---------------------------------------------------------------------------------
PlayerRec* new_player();
void dispose_player(PlayerRec*& record);
// Removes the current player from the roster and releases it.
void del_player();
// Makes the next player still in the game current.
void next_player();
std::string get_name();
void set_name(PlayerRec& record, std::string_view name);
// Starts the current player's game afresh; with restart, clears the field and starts play.
void new_game(bool restart);
void new_game_all();
// Adds a named player to the roster (made with new_player, inserted and counted); false when
// no record could be had.
bool add_player(std::string_view name);

// ---- Turns ----------------------------------------------------------------------------------
void prepare_turn();
void start_turn();
void show_name();
void hide_name();
void prompt_start();
void prompt_new_game();
// Types the final score, or the high-score table, on the console; the roster ends empty.
void disp_scores();

// ---- Waves and scoring ----------------------------------------------------------------------
int8_t get_level();
int16_t get_max_bomb_vel();
// Bombs still to come this wave.
int16_t get_bomb_load();
void bomb_dropped();
bool all_bombs_dropped();
void bomb_exploded();
int16_t get_cities(int16_t n);
void lose_city();
void add_to_score(int16_t points);
int32_t get_score();
void launch_bombs();
void update_player();
void end_wave();

// The split band of a skill level: bombs may split while top <= y <= bottom.
struct SplitBand {
    int16_t bottom;
    int16_t top;
};
SplitBand split_band(int8_t level);

}  // namespace player
