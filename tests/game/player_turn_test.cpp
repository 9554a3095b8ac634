// The turns and games of PLAYER, on a battlefield started the way the game starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/kv.h"
#include "game/kv_disp.h"
#include "game/player.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/digital.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"
#include "runtime/timer.h"
#include "support/game_fixture.h"
#include "support/headless_fixture.h"
#include "support/screen.h"
#include "ui/kv_menu.h"
#include "ui/mess.h"
#include "ui/popup.h"

namespace {

namespace g = platform::graph;
namespace dos = platform::dos;
namespace md = platform::mouse_driver;
using host::ScriptEvent;
using kvtest::Screen;
using player::PlayerRec;

using kvtest::button_at;
using kvtest::dump_at;
using kvtest::key_at;
using kvtest::kRestX;
using kvtest::kRestY;
using kvtest::move_at;
using kvtest::shows_text;

// The whole game started as the program starts it, up to the battlefield; one unnamed player.
class PlayerTurnTest : public kvtest::GameTest {
  protected:
    // Keys for a turn's start: the poll of the turn throws one away, the start prompt ends
    // on the other.
    static void keys_for_a_turn() {
        ASSERT_TRUE(dos::push_key('x', 45));
        ASSERT_TRUE(dos::push_key('x', 45));
    }

    // No bombs, missiles or vehicles in flight: the wave is over.
    static void clear_flying() {
        if (mirv::missile_list) {
            mirv::dispose_mirv_list(mirv::missile_list);
        }
        if (mirv::bomb_list) {
            mirv::dispose_mirv_list(mirv::bomb_list);
        }
        if (bomber::bomber_list) {
            bomber::dispose_bomber_list(bomber::bomber_list);
        }
    }

    // Throws away what a turn's start left of its keys.
    static void drain_keys() {
        while (dos::key_pressed()) {
            dos::read_key();
        }
    }

    static void put_out(PlayerRec* p) {
        p->in_game = false;
        --player::players_in_game;
    }
};

TEST_F(PlayerTurnTest, EveryTurnReturnsToTheOnePlayerStillIn) {
    PlayerRec* ann = add("ANN");
    ASSERT_EQ(player::player_count, 2);
    ASSERT_NE(ann, top_);
    struct Case {
        const char* what;
        PlayerRec* out;
        PlayerRec* in;
    };
    for (const Case c : {Case{"ANN out", ann, top_}, Case{"the first player out", top_, ann}}) {
        SCOPED_TRACE(c.what);
        ann->in_game = top_->in_game = true;
        player::players_in_game = 2;
        put_out(c.out);
        for (int turn = 0; turn < 3; ++turn) {
            keys_for_a_turn();
            player::start_turn();
            EXPECT_EQ(player::roster, c.in) << "turn " << turn;
            EXPECT_FALSE(dos::key_pressed());
        }
        EXPECT_EQ(player::players_in_game, 1);
    }
}

TEST_F(PlayerTurnTest, TheStartPromptNamesThePlayerAndWaitsForAKey) {
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case c : {Case{"", "Click a mouse button to start! "},
                         Case{"ANN", "ANN, click a mouse button to start! "}}) {
        SCOPED_TRACE(c.text);
        player::set_name(*player::roster, c.name);
        const Screen before = kvtest::snapshot();
        script({dump_at(300'000, "prompt.dmp"), key_at(600'000, 'x', 45)});
        player::prompt_start();
        EXPECT_GE(host().elapsed_us(), 600'000);
        EXPECT_FALSE(dos::key_pressed());
        EXPECT_TRUE(kvtest::snapshot() == before) << "the prompt leaves no trace";
        EXPECT_EQ(g::getwritemode(), g::kXorPut);

        g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
        const std::string text = c.text;
        EXPECT_TRUE(shows_text(read_dump("prompt.dmp"), text,
                               (g::getmaxx() - g::textwidth(text)) / 2,
                               (g::getmaxy() - g::textheight(text)) / 2));
        g::settextstyle(g::kDefaultFont, g::kHorizDir, 1);
    }
}

TEST_F(PlayerTurnTest, TheNameLabelUnderTheScoreComesAndGoesWithoutTrace) {
    const Screen before = kvtest::snapshot();
    player::set_name(*player::roster, "ANN");
    player::show_name();
    const Screen shown = kvtest::snapshot();
    EXPECT_FALSE(shown == before);
    // The game's message colours are kept; the label has its own.
    EXPECT_EQ(mess::mess_frame_color, 0);
    EXPECT_EQ(mess::mess_text_color, 8);
    EXPECT_EQ(mess::mess_fill_color, 12);
    mess::mess_frame_color = 15;
    mess::mess_text_color = 15;
    EXPECT_TRUE(shows_text(shown, "ANN  ", 0, 32));
    mess::mess_frame_color = 0;
    mess::mess_text_color = 8;

    player::hide_name();
    EXPECT_TRUE(kvtest::snapshot() == before);
    player::hide_name();  // nothing shown: nothing happens
    EXPECT_TRUE(kvtest::snapshot() == before);

    // The next player's name replaces the label of the one before.
    player::set_name(*player::roster, "ANN");
    player::show_name();
    player::set_name(*player::roster, "BOBBY");
    player::show_name();
    mess::mess_frame_color = 15;
    mess::mess_text_color = 15;
    EXPECT_TRUE(shows_text(kvtest::snapshot(), "BOBBY  ", 0, 32));
    mess::mess_frame_color = 0;
    mess::mess_text_color = 8;
    player::hide_name();
    EXPECT_TRUE(kvtest::snapshot() == before);

    // A player without a name takes the label of the one before away.
    player::show_name();
    player::set_name(*player::roster, "");
    player::show_name();
    EXPECT_TRUE(kvtest::snapshot() == before);
}

TEST_F(PlayerTurnTest, ASinglePlayersGameOverStartsANewGameAtOnce) {
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case c : {Case{"", "Game Over, Dude"}, Case{"ANN", "Game Over, ANN"}}) {
        SCOPED_TRACE(c.text);
        PlayerRec& p = *player::roster;
        clear_flying();  // what the new game of the case before launched
        player::set_name(p, c.name);
        p.score = 2'000;
        p.cities = 0;
        p.level = 3;
        // The message shows for five seconds; the new game's start prompt ends on a key.
        script({dump_at(2'500'000, "over.dmp"), key_at(15'000'000, 'x', 45),
                key_at(15'100'000, 'x', 45)});
        player::end_wave();
        EXPECT_GE(host().elapsed_us(), 15'000'000);
        drain_keys();
        ASSERT_EQ(player::roster, &p);
        EXPECT_EQ(p.score, 0);
        EXPECT_EQ(p.cities, 6);
        EXPECT_EQ(p.level, 1);
        EXPECT_TRUE(p.in_game);
        EXPECT_GE(p.best_score, 2'000);  // the finished game's score, and the standing sites'
        EXPECT_EQ(player::players_in_game, 1);
        EXPECT_EQ(player::player_count, 1);
        EXPECT_TRUE(kv_menu::menu_done);

        g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
        const std::string text = std::string(c.text) + "  ";
        EXPECT_TRUE(shows_text(read_dump("over.dmp"), text,
                               (g::getmaxx() - g::textwidth(c.text)) / 2, g::getmaxy() / 2));
        g::settextstyle(g::kDefaultFont, g::kHorizDir, 1);
    }
}

TEST_F(PlayerTurnTest, OfTwoPlayersTheOneWhoLostIsOutAndTheOtherPlays) {
    PlayerRec* ann = add("ANN");
    top_->cities = 0;
    top_->score = 700;
    ann->score = 4'000;
    script({key_at(15'000'000, 'x', 45), key_at(15'100'000, 'x', 45)});
    player::end_wave();
    EXPECT_GE(host().elapsed_us(), 15'000'000);
    drain_keys();
    EXPECT_FALSE(top_->in_game);
    EXPECT_EQ(player::players_in_game, 1);
    EXPECT_EQ(player::roster, ann);
    EXPECT_EQ(ann->score, 4'000);
    EXPECT_GT(top_->score, 0);  // kept for the scores at the end of the game
    EXPECT_EQ(top_->cities, 0);
}

TEST_F(PlayerTurnTest, WhenBothAreOutEveryoneSeesTheScoresAndANewGameBegins) {
    PlayerRec* ann = add("ANN");
    put_out(ann);
    ann->score = 12'345;
    top_->cities = 0;
    // Five seconds of "Game Over", a click on the scores, then the start prompt.
    script({button_at(6'000'000, true), button_at(6'200'000, false), key_at(8'000'000, 'x', 45)});
    player::end_wave();
    EXPECT_GE(host().elapsed_us(), 8'000'000);
    for (PlayerRec* p : {top_, ann}) {
        EXPECT_TRUE(p->in_game);
        EXPECT_EQ(p->score, 0);
        EXPECT_EQ(p->cities, 6);
    }
    EXPECT_EQ(ann->best_score, 12'345);
    EXPECT_EQ(player::players_in_game, 2);
    EXPECT_EQ(player::player_count, 2);
}

TEST_F(PlayerTurnTest, TheNewGameScoresArePaddedToEightCharacters) {
    PlayerRec* ann = add("ANN");
    top_->score = -50;
    ann->score = 1'234;
    // A black screen, so that both colours of the scores show.
    g::setwritemode(g::kCopyPut);
    g::setfillstyle(g::kSolidFill, 0);
    g::bar(0, 0, g::getmaxx(), g::getmaxy());
    g::setwritemode(g::kXorPut);
    script({dump_at(300'000, "scores.dmp"), button_at(500'000, true), button_at(700'000, false)});
    player::prompt_new_game();
    EXPECT_GE(host().elapsed_us(), 700'000);

    // The same screen drawn by hand.
    mouse::hide_mouse();
    cross::hide_cross();
    g::setwritemode(g::kCopyPut);
    g::setfillstyle(g::kSolidFill, 0);
    g::bar(0, 0, g::getmaxx(), g::getmaxy());
    auto embossed = [](int x, int y, const std::string& text) {
        g::setcolor(12);
        g::outtextxy(x, y, text);
        g::setcolor(8);
        g::outtextxy(x + 1, y + 1, text);
    };
    g::settextjustify(g::kLeftText, g::kTopText);
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
    const std::string lines[] = {"-0000050 - ", "00001234 - ANN"};
    embossed(200, 200, lines[0]);
    embossed(200, 200 + g::textheight(lines[1]) + 2, lines[1]);
    g::settextstyle(g::kDefaultFont, g::kHorizDir, 1);
    const std::string click = "Click a mouse button to start the new game.";
    embossed((g::getmaxx() - g::textwidth(click)) / 2, g::getmaxy() - 50, click);
    const Screen want = kvtest::snapshot();
    const Screen seen = read_dump("scores.dmp");
    ASSERT_EQ(seen.size(), want.size());
    int differing = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        differing += seen[i] != want[i];
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(PlayerTurnTest, ARestartBringsAPlayerWhoWasOutBackIntoTheGame) {
    PlayerRec* ann = add("ANN");
    put_out(top_);
    top_->score = 900;
    ASSERT_EQ(player::players_in_game, 1);
    keys_for_a_turn();
    player::new_game(true);
    EXPECT_EQ(player::players_in_game, 2);
    EXPECT_EQ(player::roster, top_);  // the turn starts with the restarted player
    EXPECT_TRUE(top_->in_game);
    EXPECT_EQ(top_->score, 0);
    EXPECT_EQ(top_->best_score, 900);
    EXPECT_TRUE(ann->in_game);
    EXPECT_FALSE(dos::key_pressed());

    // A restart of a player already in the game counts no one twice.
    keys_for_a_turn();
    player::new_game(true);
    EXPECT_EQ(player::players_in_game, 2);
}

}  // namespace
