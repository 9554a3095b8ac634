// BOMBER: the delivery vehicles. A vehicle crosses the screen from one side to the other along a
// zigzag of five waypoints (the first and the last off the screen) and drops bombs at the three
// inner ones. The pixel at its next centre is its whole hit test: when that pixel's foreground
// layer is 0 the vehicle is destroyed.
//
// A vehicle is drawn either as an image of one of two sets (one for each direction of flight),
// laid into the background layer over the battlefield picture with the area it leaves repaired
// from that picture, or, symbolically, as a 17 x 9 XOR outline in the foreground layer.
#pragma once

#include <cstdint>

#include "battlefield/burst.h"
#include "graphics/pimage.h"

namespace bomber {

inline constexpr int kWaypointCount = 5;
// The leg of a destroyed vehicle.
inline constexpr int16_t kDestroyedLeg = 5;
// Points for a destroyed vehicle.
inline constexpr int16_t kBomberPoints = 300;
// The height the altitude bands assume before any image is known.
inline constexpr int16_t kMinTallest = 8;

struct Point {
    int16_t x;
    int16_t y;
    bool operator==(const Point&) const = default;
};

// A "bomber rec".
struct BomberRec {
    BomberRec* prev = nullptr;
    BomberRec* next = nullptr;
    pimage::Pimage* image = nullptr;
    Point waypoints[kWaypointCount] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    int16_t leg = -1;  // the waypoint being flown to, 1..4; kDestroyedLeg once destroyed
    Point leg_start = {-1, -1};
    int32_t dx = -1, dy = -1;  // target waypoint minus leg start
    Point centre = {-1, -1};   // where the vehicle is drawn now
    int32_t steps = -1;        // steps of the current leg, at least 1
    int32_t step = -1;         // steps taken in the current leg
    int16_t bombs = -1;        // bombs still in the bay
    int16_t speed = -1;        // nominal pixels per step, 2..4
};

// The vehicles in flight (a DLINK ring; nil when empty).
extern BomberRec* bomber_list;
// Counted up by add_bomber, down by dispose_bomber.
extern int16_t bombers_in_flight;
// The image sets for vehicles flying to the right and to the left; each head moves on as
// images are taken.
extern pimage::Pimage* l_to_r_images;
extern pimage::Pimage* r_to_l_images;
// The largest image height of both sets, at least kMinTallest.
extern int16_t tallest_image;

// Logs, links the exit routine (which disposes the bomber list and both image sets) and sets
// the state above to nil, 0 and kMinTallest.
void init();

// A fresh record: links and image nil, every other field -1. nullptr, logged, when memory is out.
BomberRec* new_bomber();
// Resets the fields as new_bomber does, counts the vehicle out and frees it; the variable
// becomes nil. A nil record is logged.
void dispose_bomber(BomberRec*& record);
// Frees every record without drawing; the list becomes nil. A nil list is logged.
void dispose_bomber_list(BomberRec*& list);

// Creates one vehicle at its entry point (off the screen), links it at the tail of the list,
// counts it and draws it. The altitudes of its waypoints lie in top .. bottom - 1.
void add_bomber(BomberRec*& list, int16_t level, int16_t bombs, int16_t altitude_top,
                int16_t altitude_bottom);
// Starts a wave of as many vehicles as the player's level, unless vehicles are switched off,
// any vehicle is still in flight or the wave has no bombs left.
void launch_bombers(BomberRec*& list);
// Starts the record's next leg; a nil record is logged.
void set_up_next_wpt(BomberRec* record);
// Drops one bomb (with its splits) from the record at its centre into the missile list,
// unless the bay is empty, the wave's bombs are all dropped or 15 bombs are in flight.
void bombs_away(BomberRec* record);
// Moves every vehicle one step; a destroyed vehicle makes debris, or a blast in `bursts`.
void update_bombers(BomberRec*& list, burst::BurstRec*& bursts);

// Draws / erases one vehicle at its centre in the current look.
void disp_bomber(const BomberRec* record);
void remove_bomber(const BomberRec* record);
// disp_bomber / remove_bomber for every vehicle of the list; a nil list does nothing.
void disp_all_bombers(BomberRec* list);
void remove_all_bombers(BomberRec* list);

// Where the vehicle is at step s of its current leg.
Point position(const BomberRec& record, int32_t s);

// Adds the image lists of the *.LTR / *.RTL files of the data directory to the sets (the
// built-in sets that KV_OPEN read come first).
void load_l_to_r();
void load_r_to_l();
// Both of the above, then notes the tallest image.
void load_bombers();

}  // namespace bomber
