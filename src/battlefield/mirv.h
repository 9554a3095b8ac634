// MIRV: everything that flies in a straight line and leaves a trail — bombs falling from
// orbit, bombs dropped by delivery vehicles and the player's missiles. A MIRV flies from its
// start to its end in equal steps, one per world update, and becomes a blast at the end.
//
// Everything is drawn in XOR: 12 at the head, 8 along a bomb's trail (red), 4 along a
// missile's trail and its detonation cross (cyan). A pixel whose foreground layer is 0 is
// inside a blast.
#pragma once

#include <cstdint>

#include "battlefield/burst.h"
#include "input/circ_buf.h"

namespace mirv {

// Trail capacities, in points.
inline constexpr int16_t kBombTrail = 100;
inline constexpr int16_t kMissileTrail = 10;

struct TrailPoint {
    int16_t x;
    int16_t y;
};

struct MirvRec {
    MirvRec* prev = nullptr;
    MirvRec* next = nullptr;
    circ_buf::CircBuf* trail = nullptr;
    int16_t start_x = 0, start_y = 0;
    int16_t end_x = 0, end_y = 0;
    int32_t dx = 0, dy = 0;
    int16_t last_x = 0, last_y = 0;
    int32_t steps = 1;
    int32_t step = 0;
    bool kind = false;  // true: a bomb; false: a missile
    int16_t splits = 0;
    int16_t split_bottom = 0;
    int16_t split_top = 0;
    int16_t speed = 1;
};

// The player's missiles and the bombs that delivery vehicles drop.
extern MirvRec* missile_list;
// The bombs from orbit and the bombs split from them.
extern MirvRec* bomb_list;
// Records of each kind in both lists.
extern int16_t bombs_in_flight;
extern int16_t missiles_in_flight;

// Logs, links the exit routine (which disposes both lists), zeroes the counts.
void init();

MirvRec* new_mirv();
void dispose_mirv(MirvRec*& record);
// Creates, draws and counts a MIRV and links it in just before `position` (a list head: at
// the tail). A missile gets its detonation cross at the end point.
void add_mirv(MirvRec*& position, int16_t start_x, int16_t start_y, int16_t end_x, int16_t end_y,
              int16_t speed, bool is_bomb, int16_t splits, int16_t split_bottom, int16_t split_top);
// Frees every record without drawing; the list becomes nil.
void dispose_mirv_list(MirvRec*& list);
// One step of every MIRV of the list against the blasts.
void update_mirvs(MirvRec*& list, burst::BurstRec*& bursts);
// Draws every MIRV of the list again on a freshly painted battlefield.
void disp_all_mirvs(MirvRec* list);

// Where a MIRV is at step s of its flight.
TrailPoint position(const MirvRec& record, int32_t s);

}  // namespace mirv
