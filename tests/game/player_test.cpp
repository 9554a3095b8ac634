/*
 * Tests for the player module: a circular roster of PlayerRec records in which `player::roster`
 * points at the current player, the values a new game sets, the score display on the console, the
 * salvos a wave launches and the score marks that award cities, bombs and skill. Before every test
 * the PlayerTest fixture opens headless graphics and calls start(), which restarts the log into
 * PLAYER.LOG and re-initialises every module the roster and the waves use. Tests that loop over
 * cases or seeds call start() again so that each case begins from the same fresh state. Errors are
 * checked by reading the log file back through log().
 */
#include "game/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "input/circ_buf.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"
#include "support/headless_fixture.h"

namespace {

namespace g = platform::graph;
namespace arena = platform::arena;
using player::PlayerRec;

// The log goes to this file while a test runs; log() reads it back.
constexpr const char* kLogName = "PLAYER.LOG";

class PlayerTest : public kvtest::HeadlessTest {
  protected:
    // Graphics must be open before start(), which places the sites and paints the screen; the
    // ASSERT stops the test if no mode was found.
    void SetUp() override {
        HeadlessTest::SetUp();
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        start();
    }

    // Restarts the log (to a file) and the modules the roster and the waves use.
    void start() {
        // Switching to memory first closes any log file a previous start() left open, so the file
        // can be opened afresh below.
        echo::set_echo(echo::echo_memory);
        platform::exit_chain::clear();
        // A fresh arena with the default free memory, so every restart finds the same heap.
        arena::reset(arena::kDefaultFreeBytes);
        echo::init();
        // The name is set before the switch to file output, so the log is written to PLAYER.LOG.
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        str_util::init();
        circ_buf::init();
        cross::init();
        colors::init();
        debris::init();
        debris::set_debris_screen();
        burst::init();
        kv_sites::init();
        kv_sites::place_sites();
        mirv::init();
        player::init();
        // Paints the whole screen solid in colour 12 and leaves XOR as the write mode for the
        // drawing the tests set off.
        g::setfillstyle(g::kSolidFill, 12);
        g::bar(0, 0, g::getmaxx(), g::getmaxy());
        g::setwritemode(g::kXorPut);
    }

    // Switching back to memory closes the file first, so every line written so far can be read.
    // Any later log lines go to memory, not to the file.
    std::string log() {
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // The current player is whichever record `roster` points at; moving `roster` changes who is
    // current.
    static PlayerRec& cur() { return *player::roster; }

    // Adds players named as given after the top player.
    static void add_players(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            ASSERT_TRUE(player::add_player(name));
        }
    }

    // The bombs of the bomb list, in list order.
    static std::vector<const mirv::MirvRec*> bombs() {
        // Walks the circular bomb list from its head until it comes back round. An empty list
        // gives an empty vector.
        std::vector<const mirv::MirvRec*> out;
        if (const mirv::MirvRec* r = mirv::bomb_list) {
            do {
                out.push_back(r);
                r = r->next;
            } while (r != mirv::bomb_list);
        }
        return out;
    }
};

// ---- Roster ---------------------------------------------------------------------------------

TEST_F(PlayerTest, StartsWithOneUnnamedPlayerWithTheNewGameValues) {
    // A single player links to itself, and its bomb load of 10 is level × 3 + extra bombs = 1 × 3
    // + 7.
    ASSERT_NE(player::roster, nullptr);
    EXPECT_EQ(player::roster->next, player::roster);
    EXPECT_EQ(player::player_count, 1);
    EXPECT_EQ(player::players_in_game, 1);
    const PlayerRec& p = cur();
    EXPECT_EQ(player::get_name(), "");
    EXPECT_EQ(p.level, 1);
    EXPECT_EQ(p.score, 0);
    EXPECT_EQ(p.best_score, -99'999'999);
    EXPECT_TRUE(p.in_game);
    EXPECT_EQ(p.extra_bombs, 7);
    EXPECT_EQ(p.cities, 6);
    EXPECT_EQ(p.bomb_load, 10);
    EXPECT_NE(log().find("PLAYER:  Initializing.\n"), std::string::npos);
}

TEST_F(PlayerTest, ExitRoutineEmptiesTheRoster) {
    add_players({"ANN", "BOB"});
    // Runs the exit routines player::init registered, which dispose of the whole roster.
    platform::exit_chain::run();
    EXPECT_EQ(player::roster, nullptr);
    EXPECT_NE(log().find("PLAYER:  Shutting down.\n"), std::string::npos);
}

TEST_F(PlayerTest, NamesAreCutToFifteenCharacters) {
    // Nineteen letters go in, and only the first fifteen are kept. add_player leaves the top
    // player current, so next_player moves to the new one before its name is read.
    add_players({"ABCDEFGHIJKLMNOPQRS"});
    player::next_player();
    EXPECT_EQ(player::get_name(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(player::player_count, 2);
    EXPECT_EQ(player::players_in_game, 2);
}

TEST_F(PlayerTest, NextPlayerSkipsPlayersOutOfTheGame) {
    add_players({"ANN", "BOB"});
    player::roster->next->in_game = false;  // ANN is out
    // The count is lowered by hand to match ANN leaving the game.
    --player::players_in_game;
    // From the top player, ANN is skipped and BOB becomes current; the next step wraps back to the
    // unnamed top player.
    player::next_player();
    EXPECT_EQ(player::get_name(), "BOB");
    player::next_player();
    EXPECT_EQ(player::get_name(), "");
    // With everyone else out, every step comes back to the one left.
    player::roster->next->next->in_game = false;
    player::next_player();
    EXPECT_EQ(player::get_name(), "");
}

TEST_F(PlayerTest, DelPlayerMakesTheNextOneCurrent) {
    add_players({"ANN"});
    // Deleting the current player makes ANN current. Deleting the last one leaves a null roster
    // and zero counts.
    player::del_player();
    EXPECT_EQ(player::get_name(), "ANN");
    EXPECT_EQ(player::player_count, 1);
    EXPECT_EQ(player::players_in_game, 1);
    player::del_player();
    EXPECT_EQ(player::roster, nullptr);
    EXPECT_EQ(player::players_in_game, 0);
}

TEST_F(PlayerTest, DisposingNilIsLoggedAndIgnored) {
    PlayerRec* none = nullptr;
    // A null record is logged and returned from without ending the program.
    player::dispose_player(none);
    EXPECT_NE(log().find("PLAYER.DISPOSE_PLAYER:  Cannot dispose a nil player.\n"),
              std::string::npos);
}

TEST_F(PlayerTest, EveryOperationOnAnEmptyRosterIsAnInternalError) {
    struct Case {
        const char* op;
        const char* line;
        std::function<void()> call;
    };
    // Every roster operation, each with the detail line it logs. lose_city reports under
    // GET_CITIES, like get_cities.
    const std::vector<Case> cases = {
        {"GET_NAME", "Cannot get name of a nil player.", [] { player::get_name(); }},
        {"DEL_PLAYER", "Cannot delete from a nil player list.", [] { player::del_player(); }},
        {"NEXT_PLAYER", "Cannot advance to next player from a nil player list.",
         [] { player::next_player(); }},
        {"NEW_GAME", "Cannot start a new game for a nil player.", [] { player::new_game(false); }},
        {"ADD_TO_SCORE", "Cannot add to a nil player.", [] { player::add_to_score(50); }},
        {"GET_SCORE", "Nil players don't have scores.", [] { player::get_score(); }},
        {"UPDATE_PLAYER", "Cannot update a nil player.", [] { player::update_player(); }},
        {"GET_BOMB_LOAD", "Cannot determine a bomb from a nil player list.",
         [] { player::get_bomb_load(); }},
        {"GET_MAX_BOMB_VEL", "Cannot get a bomb velocity from a nil player list.",
         [] { player::get_max_bomb_vel(); }},
        {"GET_LEVEL", "Cannot get level from a nil player list.", [] { player::get_level(); }},
        {"LAUNCH_BOMBS", "Cannot determine a bomb load from a nil player list.",
         [] { player::launch_bombs(); }},
        {"BOMB_DROPPED", "Cannot drop a bomb from a nil player list.",
         [] { player::bomb_dropped(); }},
        {"ALL_BOMBS_DROPPED", "Cannot tell whether all bombs dropped for nil player list.",
         [] { player::all_bombs_dropped(); }},
        {"GET_CITIES", "Cannot get cities from a nil player list.", [] { player::get_cities(6); }},
        {"GET_CITIES", "Cannot get cities from a nil player list.", [] { player::lose_city(); }},
        {"BOMB_EXPLODED", "Cannot tally a bomb explosion for a nil player.",
         [] { player::bomb_exploded(); }},
    };
    for (const Case& c : cases) {
        // Each case starts afresh, then deletes the only player so that the roster is empty.
        start();
        player::del_player();
        // The fatal error writes to the console; the capture keeps that text out of the test
        // output.
        kvtest::StdoutCapture out;
        // Each call must end the program with code 1.
        EXPECT_EQ(kvtest::end_code(c.call), 1) << c.op;
        out.take();
        const std::string text = log();
        EXPECT_NE(text.find(std::string("PLAYER.") + c.op + ":  " + c.line + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("\nInternal program error:  PLAYER.") + c.op + ".\n"),
                  std::string::npos)
            << text;
    }
}

// ---- New games and best scores ------------------------------------------------------------

TEST_F(PlayerTest, BestScoreRules) {
    struct Case {
        int32_t best;
        int32_t score;
        int32_t expected;
    };
    // new_game keeps the higher of best and score. For example, best 500 and score 400 keep 500,
    // while 600 replaces it. kNoBestScore is beaten even by 0 or −50.
    for (const Case c : {Case{player::kNoBestScore, 0, 0}, Case{-200, 0, -200}, Case{-200, 50, 50},
                         Case{-200, -100, -100}, Case{500, 400, 500}, Case{500, 600, 600},
                         Case{player::kNoBestScore, -50, -50}}) {
        cur().best_score = c.best;
        cur().score = c.score;
        player::new_game(false);
        EXPECT_EQ(cur().best_score, c.expected) << c.best << " " << c.score;
        EXPECT_EQ(cur().score, 0);
    }
}

TEST_F(PlayerTest, NewGameResetsTheGameAndCountsAPlayerWhoWasOut) {
    PlayerRec& p = cur();
    p.level = 4;
    p.cities = 0;
    p.extra_bombs = 12;
    p.rebuild_mark = p.bomb_mark = p.skill_mark = 30'000;
    p.bombs_dropped = 3;
    p.in_game = false;
    // A player who was out comes back in, and players_in_game rises from 0 to 1.
    player::players_in_game = 0;
    player::new_game(false);
    EXPECT_EQ(player::players_in_game, 1);
    EXPECT_TRUE(p.in_game);
    EXPECT_EQ(p.level, 1);
    EXPECT_EQ(p.cities, 6);
    EXPECT_EQ(p.extra_bombs, 7);
    EXPECT_EQ(p.bomb_load, 10);
    // The sum is zero only if every mark and the dropped count are zero; none of them is negative
    // here.
    EXPECT_EQ(p.rebuild_mark + p.bomb_mark + p.skill_mark + p.bombs_dropped, 0);
}

TEST_F(PlayerTest, NewGameAllLeavesTheSamePlayerCurrent) {
    add_players({"ANN", "BOB"});
    player::next_player();  // ANN
    // Walks the circular roster once, stopping at the record whose next is the head.
    for (PlayerRec* p = player::roster;; p = p->next) {
        p->score = 700;
        if (p->next == player::roster) {
            break;
        }
    }
    // Every player's 700 becomes the best score and the score returns to 0, while ANN stays
    // current.
    player::new_game_all();
    EXPECT_EQ(player::get_name(), "ANN");
    for (PlayerRec* p = player::roster;; p = p->next) {
        EXPECT_EQ(p->best_score, 700);
        EXPECT_EQ(p->score, 0);
        if (p->next == player::roster) {
            break;
        }
    }
}

// ---- Scores on the console ------------------------------------------------------------------

TEST_F(PlayerTest, OnePlayersFinalScoreIsTypedAtFiftyMillisecondsACharacter) {
    struct Case {
        const char* name;
        int32_t score;
        std::string line;
    };
    for (const Case& c : {Case{"", 1250, "Your final Kestrovar score was 1250 points."},
                          Case{"ANN", -50, "ANN, your final Kestrovar score was -50 points."}}) {
        start();
        player::set_name(cur(), c.name);
        cur().score = c.score;
        const int64_t before = host().elapsed_us();
        // disp_scores with a single player prints that player's final score and then empties the
        // roster.
        const std::string out = kvtest::output_of([] { player::disp_scores(); });
        EXPECT_EQ(out, "\n" + c.line + "\n\n");
        // 1.5 s first, then 50 ms after every character: five hundredths of the clock, which
        // may begin late in a hundredth.
        const int64_t ms = (host().elapsed_us() - before) / 1000;
        // For the first line, 43 characters give a window of 1490 + 40 × 43 = 3210 ms to 1500 + 50
        // × 43 + 10 = 3660 ms.
        const int64_t chars = static_cast<int64_t>(c.line.size());
        EXPECT_GE(ms, 1490 + 40 * chars);
        EXPECT_LE(ms, 1500 + 50 * chars + 10);
        EXPECT_EQ(player::roster, nullptr);
        EXPECT_EQ(player::player_count, 0);
    }
}

TEST_F(PlayerTest, HighScoreTableListsBestScoresHighestFirstAndTiesInRosterOrder) {
    add_players({"ANN", "BOB", "CY"});
    PlayerRec* top = player::roster;
    top->best_score = 300;
    top->next->best_score = 1200;                              // ANN
    top->next->next->best_score = 300;                         // BOB
    top->next->next->next->best_score = player::kNoBestScore;  // CY
    // The top player and BOB both have 300. With BOB current, the table lists BOB before the
    // unnamed top player, so ties follow roster order from the current player.
    player::roster = top->next->next;  // BOB is current: of the equal scores BOB comes first
    // A zero delay lets the table print with no waits between characters.
    str_util::set_typing_delay(0);
    const std::string out = kvtest::output_of([] { player::disp_scores(); });
    const std::string expected =
        "\n  Kestrovar High Scores\n\n"
        "            ANN      1200\n"
        "            BOB       300\n"
        "                      300\n"
        "             CY  -99999999\n"
        "\n";
    // CY's kNoBestScore is printed as −99999999, so it sorts last.
    EXPECT_EQ(out, expected);
    EXPECT_EQ(player::roster, nullptr);
}

// ---- Waves ----------------------------------------------------------------------------------

TEST_F(PlayerTest, AFirstSalvoAtLevelOneHoldsFourToSevenBombsWithAtMostOneSplitEach) {
    // Salvo sizes and splits depend on the random generator, so the bounds are checked over 60
    // seeds.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        start();
        platform::set_rand_seed(seed);
        player::launch_bombs();
        const auto salvo = bombs();
        ASSERT_GE(salvo.size(), 4u) << seed;
        ASSERT_LE(salvo.size(), 7u) << seed;
        EXPECT_EQ(cur().bombs_dropped, static_cast<int16_t>(salvo.size()));
        int total_splits = 0;
        for (const mirv::MirvRec* b : salvo) {
            EXPECT_TRUE(b->kind);
            EXPECT_LE(b->splits, 1);
            EXPECT_TRUE(b->speed == 1 || b->speed == 2) << b->speed;
            EXPECT_EQ(b->split_bottom, 200);
            EXPECT_EQ(b->split_top, 100);
            // Start points lie on even x and just above the top of the screen (y from −30 to −1).
            EXPECT_EQ(b->start_x % 2, 0);
            EXPECT_GE(b->start_y, -30);
            EXPECT_LE(b->start_y, -1);
            total_splits += b->splits;
        }
        EXPECT_LE(total_splits, 6);
        // Bombs and splits never exceed the wave's load.
        EXPECT_LE(static_cast<int>(salvo.size()) + total_splits, 10);
    }
}

TEST_F(PlayerTest, ASmallRemainderComesInOneSalvoAndTheFirstBombCarriesThePool) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        start();
        platform::set_rand_seed(seed);
        // Of a load of 10, 7 are already dropped, so 3 are left. A salvo of n bombs puts all 3 − n
        // splits on its first bomb; for example, 2 bombs means the first splits once.
        cur().bombs_dropped = 7;  // 3 of the 10 left
        player::launch_bombs();
        const auto salvo = bombs();
        ASSERT_GE(salvo.size(), 1u);
        ASSERT_LE(salvo.size(), 3u);
        EXPECT_EQ(salvo.front()->splits, static_cast<int16_t>(3 - salvo.size())) << seed;
        for (size_t i = 1; i < salvo.size(); ++i) {
            EXPECT_EQ(salvo[i]->splits, 0);
        }
    }
}

TEST_F(PlayerTest, SpeedsAndSplitBandsFollowTheLevel) {
    struct Case {
        int8_t level;
        int16_t slowest, fastest, bottom, top;
    };
    for (const Case c : {Case{1, 1, 2, 200, 100}, Case{2, 1, 3, 300, 150}, Case{3, 1, 4, 350, 200},
                         Case{4, 2, 5, 350, 250}, Case{5, 3, 6, 379, 300}}) {
        // The lowest and highest speeds are gathered over all 40 seeds for one level. Level 3, for
        // example, must show speeds 1 and 4 with a split band of 350 down to 200.
        int16_t lo = 99, hi = 0;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            start();
            platform::set_rand_seed(seed);
            cur().level = c.level;
            player::launch_bombs();
            for (const mirv::MirvRec* b : bombs()) {
                lo = std::min(lo, b->speed);
                hi = std::max(hi, b->speed);
                EXPECT_EQ(b->split_bottom, c.bottom);
                EXPECT_EQ(b->split_top, c.top);
                // A bomb never splits more times than the level number.
                EXPECT_LE(b->splits, c.level);
            }
        }
        EXPECT_EQ(lo, c.slowest) << int{c.level};
        EXPECT_EQ(hi, c.fastest) << int{c.level};
        // The fastest speed allowed is level + 1; for example, level 5 allows 6.
        EXPECT_EQ(player::get_max_bomb_vel(), c.level + 1);
    }
}

TEST_F(PlayerTest, NothingIsLaunchedOnceTheLoadIsDropped) {
    // Ten dropped equals the new-game load of 10, so the wave has nothing left to launch.
    cur().bombs_dropped = 10;
    player::launch_bombs();
    EXPECT_EQ(mirv::bomb_list, nullptr);
    EXPECT_TRUE(player::all_bombs_dropped());
}

TEST_F(PlayerTest, AnIllegalLevelStopsTheLaunch) {
    // Only levels 1 to 5 have launch settings; 6 is logged as an illegal option and ends the
    // program.
    cur().level = 6;
    kvtest::StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([] { player::launch_bombs(); }), 1);
    out.take();
    const std::string text = log();
    EXPECT_NE(text.find("PLAYER.LAUNCH_BOMBS:  Illegal opt = 6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nInternal program error:  PLAYER.LAUNCH_BOMBS.\n"), std::string::npos);
}

TEST_F(PlayerTest, ScoreMarksFromTheBook) {
    struct Case {
        int32_t score_after;
        int16_t cities, extra_bombs;
        int32_t rebuild_mark, bomb_mark;
    };
    // From a score of 0, 30,500 passes three 10,000 city steps (6 → 9 cities) and gives one extra
    // bomb (7 → 8). Both marks move to 30,000. At 61,000 six city steps give 12 cities but still
    // one bomb.
    for (const Case c : {
             Case{30'500, 9, 8, 30'000, 30'000},   // three cities, one bomb
             Case{9'999, 6, 7, 0, 0},              // no boundary
             Case{61'000, 12, 8, 60'000, 60'000},  // two bomb steps still give one
         }) {
        start();
        cur().score = c.score_after;
        // With no exploded bombs, update_player adds no bonus, so only the marks are tested.
        cur().bombs_exploded = 0;
        player::update_player();
        EXPECT_EQ(cur().cities, c.cities) << c.score_after;
        EXPECT_EQ(cur().extra_bombs, c.extra_bombs) << c.score_after;
        EXPECT_EQ(cur().rebuild_mark, c.rebuild_mark) << c.score_after;
        EXPECT_EQ(cur().bomb_mark, c.bomb_mark) << c.score_after;
        // The bomb load is worked out again from the level and the new extra bombs.
        EXPECT_EQ(cur().bomb_load, cur().level * 3 + cur().extra_bombs);
    }
}

TEST_F(PlayerTest, NegativeScoresNeverMoveTheMarksDown) {
    cur().rebuild_mark = 10'000;
    cur().bomb_mark = 0;
    cur().score = 10'050;
    for (int i = 0; i < 10; ++i) {
        // Ten losses of 50 take 10,050 down to 9,550, and last_score follows the score.
        player::add_to_score(-50);
    }
    EXPECT_EQ(cur().score, 9'550);
    EXPECT_EQ(player::last_score, 9'550);
    cur().bombs_exploded = 0;
    player::update_player();
    // A score below the mark never lowers it.
    EXPECT_EQ(cur().rebuild_mark, 10'000);
    EXPECT_EQ(cur().cities, 6);
    // Points must be won back before the next city.
    cur().score = 19'999;
    player::update_player();
    EXPECT_EQ(cur().cities, 6);
    cur().score = 20'000;
    player::update_player();
    EXPECT_EQ(cur().cities, 7);
    EXPECT_EQ(cur().rebuild_mark, 20'000);
}

TEST_F(PlayerTest, SkillRisesEveryHundredThousandAndStopsAtFive) {
    cur().level = 5;
    cur().skill_mark = 100'000;
    cur().score = 200'000;
    cur().bombs_exploded = 0;
    player::update_player();
    // Level 5 is the ceiling, yet the skill mark still moves up to 200,000.
    EXPECT_EQ(cur().level, 5);
    EXPECT_EQ(cur().skill_mark, 200'000);

    start();
    cur().score = 100'000;
    cur().bombs_exploded = 0;
    player::update_player();
    EXPECT_EQ(cur().level, 2);
    EXPECT_EQ(cur().skill_mark, 100'000);
    // The new level 2 changes the load to 2 × 3 + extra bombs. Extra bombs are read from the
    // record because 100,000 also passes bomb marks.
    EXPECT_EQ(cur().bomb_load, 2 * 3 + cur().extra_bombs);
}

TEST_F(PlayerTest, EveryBombDestroyedPaysAThousandShownForTwoSeconds) {
    cur().score = 500;
    player::last_score = 500;
    // Ten exploded bombs with a load of 10 raise the score from 500 to 1,500. The sum is added to
    // the score directly, not through add_to_score, so last_score stays 500.
    cur().bombs_exploded = 10;
    const int64_t before = host().elapsed_us();
    player::update_player();
    EXPECT_EQ(cur().score, 1'500);
    EXPECT_EQ(player::last_score, 500);  // added straight to the score
    // The shown tally holds the game for at least two seconds of virtual time.
    EXPECT_GE(host().elapsed_us() - before, 2'000'000);
    EXPECT_EQ(cur().bombs_exploded, 0);
    EXPECT_EQ(cur().bombs_dropped, 0);
}

TEST_F(PlayerTest, CitiesAreCappedByTheQuestionAndLostOneByOne) {
    // get_cities returns the smaller of the player's cities and the number asked for. For example,
    // 8 cities asked for 6 gives 6.
    EXPECT_EQ(player::get_cities(6), 6);
    EXPECT_EQ(player::get_cities(4), 4);
    cur().cities = 8;
    EXPECT_EQ(player::get_cities(6), 6);
    player::lose_city();
    EXPECT_EQ(cur().cities, 7);
}

}  // namespace
