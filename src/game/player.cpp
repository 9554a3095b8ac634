/*
 * Keeps the roster as a DLINK ring whose head is the current player, along with the wave
 * bookkeeping and scoring that act on that head. init builds a ring of one unnamed player.
 * new_player and dispose_player keep players_in_game in step as records are made and spoilt, while
 * add_player and del_player keep player_count. Every per-player query goes through
 * detail::current, which ends the program with an internal error on an empty ring. A wave runs as
 * launch_bombs, then the battlefield's reports (bomb_dropped, bomb_exploded, lose_city,
 * add_to_score), then update_player to pay bonuses and set the next load.
 */
#include "game/player.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "game/player_detail.h"
#include "graphics/cross.h"
#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "platform/random.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/timer.h"
#include "ui/mess.h"

namespace player {

PlayerRec* roster = nullptr;
int16_t player_count = 0;
int16_t players_in_game = 0;
int32_t last_score = 0;

namespace detail {

NameLabel name_label;

}  // namespace detail

namespace {

namespace graph = platform::graph;
namespace arena = platform::arena;

using detail::current;
using detail::nil_roster;

struct State {
    PlayerRec* top_player = nullptr;
};

State g;

}  // namespace

namespace detail {

// ---- Failures -------------------------------------------------------------------------------

[[noreturn]] void nil_roster(const char* op, const std::string& complaint) {
    echo::write_line(std::string("PLAYER.") + op + ":  " + complaint);
    echo::fatal_error(std::string("Internal program error:  PLAYER.") + op + ".", true);
}

// The current player; an empty roster is a broken rule of the caller.
PlayerRec& current(const char* op, const char* complaint) {
    if (!roster) {
        nil_roster(op, complaint);
    }
    return *roster;
}

// ---- Drawing helpers ------------------------------------------------------------------------

void stroked_font() {
    graph::settextstyle(graph::kTriplexFont, graph::kHorizDir, 2);
}

void default_font() {
    graph::settextstyle(graph::kDefaultFont, graph::kHorizDir, 1);
}

// disp_mess saves the bytes under the message into save and size, and erase_mess puts them back
// after the delay, so the screen beneath returns. The default font is set again at the end.
void timed_message(const std::string& text, int ms, int top) {
    graph::WriteModeScope copy(graph::kCopyPut);
    stroked_font();
    const int x = (graph::getmaxx() - graph::textwidth(text)) / 2;
    const int y = top >= 0 ? top : (graph::getmaxy() - graph::textheight(text)) / 2;
    void* save = nullptr;
    uint32_t size = 0;
    mess::disp_mess(text, static_cast<int16_t>(x), static_cast<int16_t>(y), save, size);
    timer::delay(ms);
    mess::erase_mess(save, size, static_cast<int16_t>(x), static_cast<int16_t>(y));
    default_font();
}

}  // namespace detail

namespace {

using detail::name_label;

// ---- Start-up and shut-down -----------------------------------------------------------------

void exit_routine() {
    echo::write_line("PLAYER:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    // Pops the head off the ring and disposes it until the ring is empty; dispose_player lowers
    // players_in_game for each record still in a game.
    while (roster) {
        PlayerRec* head = roster;
        dlink::remove(roster);
        dispose_player(head);
    }
    player_count = 0;
    if (name_label.save) {
        arena::free(name_label.save, name_label.size);
        name_label = detail::NameLabel{};
    }
}

}  // namespace

void init() {
    echo::write_line("PLAYER:  Initializing.");
    platform::exit_chain::link(exit_routine);
    // Zeroed before new_player, which counts the new record in, so the top player leaves
    // players_in_game at 1.
    players_in_game = 0;
    roster = nullptr;
    g = State{};
    g.top_player = new_player();
    if (!g.top_player) {
        echo::write_line("PLAYER:  Could not allocate top player.");
        echo::fatal_error("Memory allocation error:  PLAYER.", false);
    }
    dlink::insert(roster, g.top_player);
    player_count = 1;
    name_label = detail::NameLabel{};
    last_score = 0;
}

// ---- Roster ---------------------------------------------------------------------------------

PlayerRec* new_player() {
    // A record starts with PlayerRec's defaults: level 1, in the game, six cities and seven extra
    // bombs. A null from the arena is reported and handed back to the caller.
    PlayerRec* p = arena::make<PlayerRec>();
    if (!p) {
        echo::write_line("PLAYER.NEW_PLAYER:  Could not allocate a player rec.");
        return nullptr;
    }
    ++players_in_game;
    return p;
}

void dispose_player(PlayerRec*& record) {
    if (!record) {
        echo::write_line("PLAYER.DISPOSE_PLAYER:  Cannot dispose a nil player.");
        return;
    }
    if (record->in_game) {
        --players_in_game;
    }
    // Spoilt before it goes, so that any later use of it is conspicuous.
    PlayerRec& p = *record;
    p.prev = nullptr;
    p.next = nullptr;
    p.name[0] = '\0';
    p.level = 1;
    p.score = -1;
    p.best_score = -1;
    p.in_game = false;
    p.rebuild_mark = p.bomb_mark = p.skill_mark = -1;
    p.extra_bombs = p.cities = p.bomb_load = p.bombs_dropped = p.bombs_exploded = -1;
    arena::destroy(record);
    record = nullptr;
}

void del_player() {
    if (!roster) {
        nil_roster("DEL_PLAYER", "Cannot delete from a nil player list.");
    }
    // gone keeps the record after dlink::remove has taken it out of the ring, so it can still be
    // disposed.
    PlayerRec* gone = roster;
    dlink::remove(roster);
    if (gone == g.top_player) {
        g.top_player = nullptr;
    }
    dispose_player(gone);
    --player_count;
}

void next_player() {
    if (!roster) {
        nil_roster("NEXT_PLAYER", "Cannot advance to next player from a nil player list.");
    }
    // Always steps at least once. The walk picks the next in-game record after the current one;
    // when the current player is the only one left in the game, it goes round the ring back to it.
    do {
        roster = roster->next;
    } while (!roster->in_game);
}

std::string get_name() {
    return current("GET_NAME", "Cannot get name of a nil player.").name;
}

void set_name(PlayerRec& record, std::string_view name) {
    // Longer names are cut: a 20-character name keeps its first 15, and the terminator goes in
    // name[15].
    const size_t n = std::min(name.size(), static_cast<size_t>(kMaxNameLength));
    std::memcpy(record.name, name.data(), n);
    record.name[n] = '\0';
}

bool add_player(std::string_view name) {
    PlayerRec* p = new_player();
    if (!p) {
        return false;
    }
    set_name(*p, name);
    dlink::insert(roster, p);
    ++player_count;
    return true;
}

// ---- Waves and scoring ----------------------------------------------------------------------

int8_t get_level() {
    return current("GET_LEVEL", "Cannot get level from a nil player list.").level;
}

int16_t get_max_bomb_vel() {
    PlayerRec& p =
        current("GET_MAX_BOMB_VEL", "Cannot get a bomb velocity from a nil player list.");
    // Level 1 allows a bomb speed of 2, level 5 a speed of 6.
    return static_cast<int16_t>(p.level + 1);
}

int16_t get_bomb_load() {
    PlayerRec& p = current("GET_BOMB_LOAD", "Cannot determine a bomb from a nil player list.");
    // With a load of 10 and 4 dropped, 6 bombs are still to come.
    return static_cast<int16_t>(p.bomb_load - p.bombs_dropped);
}

void bomb_dropped() {
    ++current("BOMB_DROPPED", "Cannot drop a bomb from a nil player list.").bombs_dropped;
}

bool all_bombs_dropped() {
    PlayerRec& p =
        current("ALL_BOMBS_DROPPED", "Cannot tell whether all bombs dropped for nil player list.");
    return p.bombs_dropped == p.bomb_load;
}

void bomb_exploded() {
    ++current("BOMB_EXPLODED", "Cannot tally a bomb explosion for a nil player.").bombs_exploded;
}

int16_t get_cities(int16_t n) {
    PlayerRec& p = current("GET_CITIES", "Cannot get cities from a nil player list.");
    // Caps a request at the cities left: asking for 3 with 2 left answers 2.
    return std::min(n, p.cities);
}

void lose_city() {
    --current("GET_CITIES", "Cannot get cities from a nil player list.").cities;
}

void add_to_score(int16_t points) {
    PlayerRec& p = current("ADD_TO_SCORE", "Cannot add to a nil player.");
    p.score += points;
    last_score = p.score;
}

int32_t get_score() {
    return current("GET_SCORE", "Nil players don't have scores.").score;
}

// Levels outside 1 to 5 end the program with an internal error. At level 5 the bottom follows the
// screen: with getmaxy() of 479 it is 379.
SplitBand split_band(int8_t level) {
    switch (level) {
        case 1:
            return {200, 100};
        case 2:
            return {300, 150};
        case 3:
            return {350, 200};
        case 4:
            return {350, 250};
        case 5:
            return {static_cast<int16_t>(graph::getmaxy() - 100), 300};
        default:
            echo::write_text("PLAYER.LAUNCH_BOMBS:  Illegal opt = ");
            echo::write_int(level);
            echo::end_line();
            echo::fatal_error("Internal program error:  PLAYER.LAUNCH_BOMBS.", true);
    }
}

void launch_bombs() {
    PlayerRec& p = current("LAUNCH_BOMBS", "Cannot determine a bomb load from a nil player list.");
    using platform::random;
    // Three bombs a level plus the extras, so level 1 with 7 extras gives 10. remaining is that
    // load less any bombs already dropped.
    p.bomb_load = static_cast<int16_t>(p.level * 3 + p.extra_bombs);
    int32_t remaining = get_bomb_load();
    if (remaining <= 0) {
        return;
    }
    int32_t n = 0;
    int32_t pool = 0;
    // More than 4 to go: at least 4 and at most all remaining bombs fly now, and a pool of at most
    // 6 splits is drawn from what is left.
    if (remaining > 4) {
        n = std::min(remaining, std::max(random(8), int32_t{4}));
        remaining -= n;
        pool = std::min(random(remaining + 1), int32_t{6});
    } else {
        // Four or fewer to go: a random number of them fly and the rest become splits. With 3 left
        // and 2 flying, the pool is 1.
        n = random(remaining) + 1;
        pool = remaining - n;
        remaining = 0;
    }
    const int16_t maxx = static_cast<int16_t>(graph::getmaxx());
    for (int32_t i = 0; i < n; ++i) {
        int32_t splits = pool;
        // While bombs are still owed, each gets a random share of the pool, capped by the level,
        // and counts it against what is owed. Once nothing is owed, a bomb takes the whole pool
        // left. In the 3-left example the first bomb takes the 1 split and the second takes none.
        if (remaining > 0) {
            splits = std::min(random(pool), int32_t{p.level});
            remaining -= splits;
        }
        pool -= splits;
        // Never below level minus 2, so at level 5 no bomb is slower than 3.
        const int32_t speed = std::max(random(p.level + 1) + 1, int32_t{p.level - 2});
        const SplitBand band = split_band(p.level);
        const kv_sites::Point target = kv_sites::random_site();
        const int16_t start_x = static_cast<int16_t>(random(maxx / 2) * 2);
        const int16_t start_y = static_cast<int16_t>(-1 - random(30));
        mirv::add_mirv(mirv::bomb_list, start_x, start_y, target.x, target.y,
                       static_cast<int16_t>(speed), true, static_cast<int16_t>(splits), band.bottom,
                       band.top);
    }
}

void update_player() {
    PlayerRec& p = current("UPDATE_PLAYER", "Cannot update a nil player.");
    // The bonus is paid when as many bombs were destroyed as were in the load. The thresholds are
    // checked after it, so the bonus can itself trigger a level, city or bomb step.
    if (p.bombs_exploded >= p.bomb_load) {
        p.score += 1000;  // straight in: the last score is not touched
        cross::hide_cross();
        detail::timed_message("All Bombs Destroyed In Flight, 1000 Points", 2000, -1);
        cross::show_at_mouse();
    }
    // The skill mark moves to the exact score, not a multiple: a rise at 104,000 sets the next at
    // 204,000. Level stops at 5, but the mark still moves.
    if (p.score >= p.skill_mark + kSkillStep) {
        if (p.level < 5) {
            ++p.level;
            cross::hide_cross();
            detail::timed_message("Skill Level " + std::to_string(p.level), 2000, -1);
            cross::show_at_mouse();
        }
        p.skill_mark = p.score;
    }
    // One city for each whole step above the rebuild mark, which then snaps down to a multiple:
    // mark 0 and score 23,500 give two cities and a mark of 20,000.
    if (p.score >= p.rebuild_mark + kCityStep) {
        p.cities = static_cast<int16_t>(p.cities + (p.score - p.rebuild_mark) / kCityStep);
        p.rebuild_mark = p.score / kCityStep * kCityStep;
    }
    if (p.score >= p.bomb_mark + kBombStep) {
        ++p.extra_bombs;  // one, however many steps were passed
        p.bomb_mark = p.score / kBombStep * kBombStep;
    }
    // The next load uses the possibly raised level and extras, and both counters start again at 0.
    p.bomb_load = static_cast<int16_t>(p.level * 3 + p.extra_bombs);
    p.bombs_dropped = 0;
    p.bombs_exploded = 0;
}

}  // namespace player
