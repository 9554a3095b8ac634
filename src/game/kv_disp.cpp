#include "game/kv_disp.h"

#include <cstdint>
#include <cstdlib>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "game/player.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/digital.h"
#include "graphics/kv_open.h"
#include "input/mouse.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "runtime/echo.h"
#include "ui/kv_menu.h"
#include "ui/popup.h"

namespace kv_disp {

namespace {

struct State {
    int16_t last_stamp = 0;       // hundredths at the last paced world update
    int16_t updates_in_slot = 0;  // world updates since the last stamp
};

State g;

// One step of everything on the battlefield, in the order the game fixes: the blasts first,
// the debris last.
void world_update() {
    burst::update_bursts(burst::burst_list);
    mirv::update_mirvs(mirv::missile_list, burst::burst_list);
    mirv::update_mirvs(mirv::bomb_list, burst::burst_list);
    bomber::update_bombers(bomber::bomber_list, burst::burst_list);
    kv_sites::update_sites();
    debris::update_debris();
}

bool new_slot(int16_t hundredths) {
    return std::abs(g.last_stamp - hundredths) >= 5;
}

void exit_routine() {
    echo::write_line("KV_DISP:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
}

}  // namespace

void init() {
    echo::write_line("KV_DISP:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
}

int32_t current_score() {
    return player::get_score();
}

void redraw_screen() {
    namespace graph = platform::graph;
    cross::hide_cross();
    mouse::hide_mouse();
    popup::remove_menu_hdr();
    graph::in_write_mode(graph::kCopyPut, [] {
        graph::setfillstyle(graph::kSolidFill, colors::kEmptyColor);
        graph::bar(0, 0, graph::getmaxx(), graph::getmaxy());
        if (kv_menu::bkg_on) {
            kv_open::disp_bkg();
        }
        digital::disp_panel(0, 0, player::kScoreDigits);
    });
    digital::disp_number(current_score(), 0, 0, player::kScoreDigits, graph::kXorPut);
    kv_open::disp_logo(graph::kCopyPut);
    player::show_name();
    kv_sites::reset_sites();
    bomber::disp_all_bombers(bomber::bomber_list);
    burst::disp_all_bursts(burst::burst_list);
    mirv::disp_all_mirvs(mirv::missile_list);
    mirv::disp_all_mirvs(mirv::bomb_list);
    debris::disp_all_debris(debris::debris_list());
    mouse::show_mouse();
    cross::show_at_mouse();
}

bool disp_step() {
    mouse::read_mouse();
    cross::move_cross(mouse::mouse_x, mouse::mouse_y);
    if (g.updates_in_slot < 1) {
        world_update();
        ++g.updates_in_slot;
        int16_t now = static_cast<int16_t>(platform::dos::get_time().hundredths);
        if (new_slot(now)) {
            g.last_stamp = now;
            g.updates_in_slot = 0;
        }
        return true;
    }
    int16_t now = static_cast<int16_t>(platform::dos::get_time().hundredths);
    if (new_slot(now)) {
        world_update();
        g.last_stamp = now;
        // This update opens the new slot and counts as its one; with 0 here the next pass
        // would update again at once and the world would run at twice the pace.
        g.updates_in_slot = 1;
        return true;
    }
    // A spare pass: one digit of the score box catches up.
    digital::disp_number_step(current_score(), 0, 0, 8, platform::graph::kXorPut);
    return false;
}

}  // namespace kv_disp
