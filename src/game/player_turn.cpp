/*
 * Handles the turn and game half of PLAYER on the roster and name label it shares with player.cpp.
 * end_wave drains the battlefield through kv_disp::disp_step and pays the wave through kv_sites
 * and update_player. When a player runs out of cities, it ends that player's game and then either
 * restarts through kv_menu or starts the next turn. start_turn disposes everything in flight,
 * repaints, advances to the next player in the game through prepare_turn, waits at the start
 * prompt, and only then launches bombs and bombers. new_game steps the roster back one record
 * before start_turn, so the advance lands on the same player.
 */
#include <algorithm>
#include <string>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/kv.h"
#include "game/kv_disp.h"
#include "game/player.h"
#include "game/player_detail.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/digital.h"
#include "graphics/kv_open.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"
#include "runtime/timer.h"
#include "ui/kv_menu.h"
#include "ui/mess.h"
#include "ui/popup.h"

namespace player {

namespace {

namespace graph = platform::graph;

using colors::kEmptyColor;
using detail::current;
using detail::default_font;
using detail::name_label;
using detail::nil_roster;
using detail::stroked_font;
using detail::timed_message;

void fill_screen() {
    graph::setfillstyle(graph::kSolidFill, kEmptyColor);
    graph::bar(0, 0, graph::getmaxx(), graph::getmaxy());
}

// Each call moves the score box one digit towards value; end_wave makes nine calls, one more than
// the box's eight digits.
void score_digits_step(int32_t value, int times) {
    for (int i = 0; i < times; ++i) {
        digital::disp_number_step(value, 0, 0, kScoreDigits, graph::kXorPut);
    }
}

// Text drawn twice: in colour 12 and then in colour 8 one pixel lower and to the right.
void embossed_text(int x, int y, const std::string& text) {
    graph::setcolor(kEmptyColor);
    graph::outtextxy(x, y, text);
    graph::setcolor(8);
    graph::outtextxy(x + 1, y + 1, text);
}

// 8 characters, zeros on the left (after the minus sign of a negative score).
std::string padded_score(int32_t score) {
    const bool negative = score < 0;
    // Negated in 64 bits so the lowest int32 cannot overflow. -42 gives "-0000042" and 1234 gives
    // "00001234"; longer numbers are not cut.
    std::string digits = std::to_string(negative ? -int64_t{score} : int64_t{score});
    const size_t width = negative ? 7 : 8;
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
}

// A press and its release; closing the window ends the wait as well.
void wait_for_click() {
    // First waits for a button to go down or the window to close, then waits until all buttons are
    // up.
    do {
        mouse::read_mouse();
    } while (mouse::buttons_up() && !platform::close_requested());
    do {
        mouse::read_mouse();
    } while (!mouse::buttons_up());
}

void reset_game(PlayerRec& p) {
    p.level = 1;
    p.score = 0;
    p.in_game = true;
    p.rebuild_mark = 0;
    p.bomb_mark = 0;
    p.skill_mark = 0;
    p.extra_bombs = 7;
    p.cities = 6;
    p.bomb_load = static_cast<int16_t>(p.level * 3 + p.extra_bombs);
    p.bombs_dropped = 0;
    p.bombs_exploded = 0;
}

// Draws the name label: message colours 15, 15, 12 and copy mode for the duration, the
// caller's colours and XOR mode afterwards.
template <class Draw>
void in_label_colours(Draw draw) {
    const int16_t frame = mess::mess_frame_color;
    const int16_t text = mess::mess_text_color;
    const int16_t fill = mess::mess_fill_color;
    mess::mess_frame_color = 15;
    mess::mess_text_color = 15;
    mess::mess_fill_color = 12;
    graph::in_write_mode(graph::kCopyPut, draw);
    mess::mess_frame_color = frame;
    mess::mess_text_color = text;
    mess::mess_fill_color = fill;
}

}  // namespace

void new_game(bool restart) {
    PlayerRec& p = current("NEW_GAME", "Cannot start a new game for a nil player.");
    // reset_game puts the record back in the game, so a player who had left is counted in again
    // here.
    if (!p.in_game) {
        ++players_in_game;
    }
    // A score of 0 only replaces "no best score yet", never a negative best score.
    if (p.score > p.best_score && (p.score != 0 || p.best_score == kNoBestScore)) {
        p.best_score = p.score;
    }
    reset_game(p);
    if (!restart) {
        return;
    }
    mouse::hide_mouse();
    kv_sites::clear_sites();
    fill_screen();
    kv_open::disp_bkg();
    // One step back, so that start_turn's step to the next player comes back to this one.
    roster = roster->prev;
    score_digits_step(last_score, kScoreDigits);
    mouse::show_mouse();
    // Fades to black only when the game palette is up; start_turn brings the colours back.
    if (colors::is_game_palette()) {
        colors::fade_to_rgb(0, 0, 0);
    }
    start_turn();
}

void new_game_all() {
    // The count is read once. player_count steps round a ring of player_count records bring roster
    // back to the head it started from.
    const int16_t count = player_count;
    for (int i = 0; i < count && roster; ++i) {
        new_game(false);
        roster = roster->next;
    }
}

// ---- Turns ----------------------------------------------------------------------------------

void prepare_turn() {
    // The player advances first, so the name, score panel and sites drawn next are the new current
    // player's.
    next_player();
    show_name();
    cross::hide_cross();
    graph::in_write_mode(graph::kCopyPut, [&] { digital::disp_panel(0, 0, kScoreDigits); });
    digital::disp_number(get_score(), 0, 0, kScoreDigits, graph::kXorPut);
    kv_sites::clear_sites();
    kv_sites::arm_sites();
    kv_sites::reset_sites();
    cross::show_at_mouse();
}

void start_turn() {
    mouse::hide_mouse();
    popup::remove_menu_hdr();
    graph::setwritemode(graph::kXorPut);
    cross::hide_cross();

    if (mirv::missile_list) {
        mirv::dispose_mirv_list(mirv::missile_list);
    }
    if (mirv::bomb_list) {
        mirv::dispose_mirv_list(mirv::bomb_list);
    }
    if (burst::burst_list) {
        burst::dispose_burst_list(burst::burst_list);
    }
    if (debris::debris_list()) {
        debris::dispose_debris_list(debris::debris_list());
    }
    if (bomber::bomber_list) {
        bomber::dispose_bomber_list(bomber::bomber_list);
    }

    graph::in_write_mode(graph::kCopyPut, [] {
        if (kv_menu::bkg_on) {
            kv_open::disp_bkg();
        } else {
            fill_screen();
        }
    });
    kv_open::disp_logo(graph::kCopyPut);

    prepare_turn();

    // Read after prepare_turn, so last_score and the zeroed counters belong to the player whose
    // turn starts.
    last_score = get_score();
    roster->bombs_dropped = 0;
    roster->bombs_exploded = 0;

    cross::show_at_mouse();
    mouse::show_mouse();

    if (burst::color_blasts) {
        // The flag is cleared before toggle_color_blasts is called, so the toggle starts from off;
        // without colour blasts, the game palette fades in instead.
        burst::color_blasts = false;
        burst::toggle_color_blasts();
    } else {
        colors::fade_to(colors::game_palette);
    }
    kv_menu::poll_keys();
    prompt_start();

    // Bombs and bombers are launched only after the start prompt has returned.
    launch_bombs();
    bomber::launch_bombers(bomber::bomber_list);
    mousebuf::clear_mousebuf();
    kv_menu::start_turn_clock();
}

void show_name() {
    cross::hide_cross();
    in_label_colours([] {
        const std::string name = get_name();
        if (!name.empty()) {
            // The label sits at the left edge, two pixels under the score digits, and the bytes
            // beneath it are kept in name_label for erasing. An empty name only erases a label
            // already shown.
            name_label.x = 0;
            name_label.y = static_cast<int16_t>(digital::digit_height() + 2);
            mess::disp_mess(name, name_label.x, name_label.y, name_label.save, name_label.size);
        } else if (name_label.save) {
            mess::erase_mess(name_label.save, name_label.size, name_label.x, name_label.y);
        }
    });
    cross::show_at_mouse();
}

void hide_name() {
    mouse::hide_mouse();
    cross::hide_cross();
    in_label_colours([] {
        if (name_label.save) {
            mess::erase_mess(name_label.save, name_label.size, name_label.x, name_label.y);
        }
    });
    mouse::show_mouse();
    cross::show_at_mouse();
}

void prompt_start() {
    cross::hide_cross();
    graph::in_write_mode(graph::kCopyPut, [] {
        stroked_font();
        const std::string name = get_name();
        const std::string text = name.empty() ? std::string("Click a mouse button to start! ")
                                              : name + ", click a mouse button to start! ";
        const int x = (graph::getmaxx() - graph::textwidth(text)) / 2;
        const int y = (graph::getmaxy() - graph::textheight(text)) / 2;
        std::string answer;
        // The answer is not used; the call only holds play at the prompt.
        mess::get_text(text, static_cast<int16_t>(x), static_cast<int16_t>(y), 0, answer);
        default_font();
    });
    cross::show_at_mouse();
}

void prompt_new_game() {
    mouse::hide_mouse();
    cross::hide_cross();
    stroked_font();
    graph::setwritemode(graph::kCopyPut);
    graph::settextjustify(graph::kLeftText, graph::kTopText);
    PlayerRec* p = roster;
    // Rows start at y 200, each the line height plus 2 below the last, walking from the current
    // player. Scores are padded to eight characters so the names line up.
    for (int i = 0; i < player_count && p; ++i, p = p->next) {
        const std::string line = padded_score(p->score) + " - " + p->name;
        embossed_text(200, 200 + i * (graph::textheight(line) + 2), line);
    }
    default_font();
    const std::string click = "Click a mouse button to start the new game.";
    embossed_text((graph::getmaxx() - graph::textwidth(click)) / 2, graph::getmaxy() - 50, click);
    wait_for_click();
    mouse::show_mouse();
    cross::show_at_mouse();
}

void disp_scores() {
    timer::delay(1500);
    str_util::set_typing_delay(50);
    platform::dos::write_line();
    if (player_count == 1 && roster) {
        const std::string name = roster->name;
        str_util::type_text(name.empty() ? std::string("Your final Kestrovar score was ")
                                         : name + ", your final Kestrovar score was ");
        str_util::type_text(std::to_string(roster->score));
        str_util::type_text(" points.");
        platform::dos::write_line();
        del_player();
    } else if (player_count > 1) {
        str_util::type_text("  Kestrovar High Scores");
        platform::dos::write_line();
        platform::dos::write_line();
        // Several players: the highest remaining best_score is typed and its record deleted, again
        // and again until the roster is empty, which prints the table from highest down.
        while (player_count > 0) {
            if (!roster) {
                nil_roster("DISP_SCORES", "Cannot get high player from nil player list.");
            }
            // The first of equal scores, counted from the current player, wins.
            PlayerRec* best = roster;
            for (PlayerRec* p = roster->next; p != roster; p = p->next) {
                if (p->best_score > best->best_score) {
                    best = p;
                }
            }
            // Made the head so that del_player removes this record.
            roster = best;
            const std::string name = best->name;
            str_util::type_text(
                str_util::spaces(static_cast<int16_t>(kMaxNameLength - name.size())) + name + "  ");
            str_util::type_int(best->best_score, 8);
            platform::dos::write_line();
            del_player();
        }
    }
    platform::dos::write_line();
}
void end_wave() {
    // Play goes on until every list in flight is empty; a quit during the wait returns before the
    // wave is scored.
    while (burst::burst_list || mirv::missile_list || debris::debris_list() ||
           bomber::bomber_list || mirv::bomb_list) {
        sound::check_sound();
        kv_disp::disp_step();
        if (kv::quitting()) {
            return;
        }
    }
    kv_sites::score_sites();
    update_player();
    cross::hide_cross();
    score_digits_step(get_score(), kScoreDigits + 1);

    // With no cities left the player's game is over, and the player leaves the count of those in
    // the game.
    if (roster->cities <= 0) {
        const std::string name = get_name();
        timed_message("Game Over, " + (name.empty() ? std::string("Dude") : name), 5000,
                      graph::getmaxy() / 2);
        roster->in_game = false;
        --players_in_game;
        // The score table is shown first only when several players share the roster and none of
        // them is left in the game.
        if (player_count > 1 && players_in_game == 0) {
            prompt_new_game();
            colors::fade_to_random_rgb();
            // prompt_new_game() left the copy mode.
            fill_screen();
            graph::setwritemode(graph::kXorPut);
        } else {
            colors::fade_to_random_rgb();
        }
        kv_open::select_rand_bkg();
        // A single player is restarted through kv_menu. With several, all games restart once
        // everyone is out, and start_turn moves on to the next player in the game.
        if (player_count == 1) {
            kv_menu::restart_players();
        } else {
            if (players_in_game == 0) {
                new_game_all();
            }
            start_turn();
        }
    }
    cross::show_at_mouse();
}

}  // namespace player
