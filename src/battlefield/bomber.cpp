/*
 * Keeps the vehicles in flight in a DLINK ring, bomber_list. add_bomber builds each vehicle with
 * five waypoints and an image from one direction's set. update_bombers then advances each vehicle
 * one step per call along legs laid out by start_leg and position. At every step it tests the new
 * position with in_blast. At each inner waypoint it starts the next leg and drops bombs. It
 * disposes the vehicle at the end of its last leg or after a hit. Drawing and erasing go through
 * disp_bomber and remove_bomber. bombers_in_flight, counted by add_bomber and dispose_bomber,
 * gates launch_bombers. load_bombers fills the image sets and tallest_image, which sets the
 * altitude bands.
 */
#include "battlefield/bomber.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/player.h"
#include "graphics/bbox.h"
#include "graphics/colors.h"
#include "graphics/kv_open.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "platform/random.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/qualify.h"
#include "ui/kv_menu.h"
#include "ui/popup.h"

namespace bomber {

BomberRec* bomber_list = nullptr;
int16_t bombers_in_flight = 0;
pimage::Pimage* l_to_r_images = nullptr;
pimage::Pimage* r_to_l_images = nullptr;
int16_t tallest_image = kMinTallest;

namespace {

namespace arena = platform::arena;
namespace graph = platform::graph;

// No vehicle drops while this many bombs are in flight.
constexpr int16_t kMaxBombsInFlight = 15;
// The most splits one dropped bomb may take from the bay.
constexpr int16_t kMaxSplits = 5;
// Symbolic outline: foreground layer 2; the colour the library is left with.
constexpr int kSymbolColor = 4;
constexpr int kPlayColor = colors::kEmptyColor;
// Background repair without a picture: colour 12 in planes 0 and 1.
constexpr uint8_t kBareColor = colors::kEmptyColor;
constexpr uint8_t kBackgroundPlanes = 3;
// The keep position of a whole-rectangle repair, far off the screen.
constexpr int16_t kFarAway = -1000;
// The destroyed vehicle's beep: 300 Hz for 20 hundredths.
constexpr uint16_t kBeepHz = 300;
constexpr uint16_t kBeepLength = 20;

using qualify::narrow;

int16_t max_x() {
    return narrow(graph::getmaxx());
}
int16_t max_y() {
    return narrow(graph::getmaxy());
}

// Shared by new_bomber and dispose_bomber so a fresh or freed record holds the same marker values.
void reset_fields(BomberRec& b) {
    b.prev = nullptr;
    b.next = nullptr;
    b.image = nullptr;
    for (Point& w : b.waypoints) {
        w = {-1, -1};
    }
    b.leg = -1;
    b.leg_start = {-1, -1};
    b.dx = b.dy = -1;
    b.centre = {-1, -1};
    b.steps = -1;
    b.step = -1;
    b.bombs = -1;
    b.speed = -1;
}

// Starts a leg from the leg start to waypoint `leg`: the steps of the distance at the
// vehicle's speed, scaled from a 480-row screen.
void start_leg(BomberRec& b) {
    const Point& to = b.waypoints[b.leg];
    b.dx = static_cast<int32_t>(to.x) - b.leg_start.x;
    b.dy = static_cast<int32_t>(to.y) - b.leg_start.y;
    const double length =
        std::sqrt(static_cast<double>(b.dx) * b.dx + static_cast<double>(b.dy) * b.dy);
    // Worked example: dx 320, dy 0, speed 4 gives length 320 and base 80. A 480-row screen
    // (getmaxy 479) gives 80 * 480 / 480 + 1 = 81 steps. A 350-row one gives 38400 / 350 + 1 =
    // 110. The + 1 keeps steps at least 1, so position never divides by zero, even on a
    // zero-length leg.
    const int32_t base = static_cast<int32_t>(std::trunc(length / b.speed));
    b.steps = base * 480 / (graph::getmaxy() + 1) + 1;
    b.step = 0;
}

// Takes the next image of a set: the head moves on 1 to 50 places.
pimage::Pimage* take_image(pimage::Pimage*& set) {
    if (!set) {
        return nullptr;
    }
    // The walk stops early at a nil next. The moved head stays in the caller's set variable, so
    // the next vehicle starts from there.
    const int32_t moves = platform::random(50) + 1;
    for (int32_t k = 0; k < moves && set->next; ++k) {
        set = set->next;
    }
    return set;
}

// The top-left corner of the record's image at its centre.
int16_t image_left(const BomberRec& b, Point at) {
    return narrow(at.x - b.image->width / 2);
}
int16_t image_top(const BomberRec& b, Point at) {
    return narrow(at.y - b.image->height / 2);
}

// Repairs the pending boxes from the battlefield picture, or clears their background layer
// when backgrounds are off.
void repair() {
    if (kv_menu::bkg_on) {
        bbox::replace_bkg(kv_open::cur_bkg_ptr);
    } else {
        bbox::fill_bkg(kBareColor, kBackgroundPlanes);
    }
}

// Four XOR lines round the centre, each leaving out its last pixel: a 17 x 9 outline.
void xor_symbol(Point c) {
    {
        // The scope restores the caller's write mode when it closes; the colour is set back to the
        // play colour after it.
        graph::WriteModeScope xor_mode(graph::kXorPut);
        graph::setcolor(kSymbolColor);
        // Because each line skips its last pixel, no corner is XORed twice; a doubled pixel would
        // cancel out. The outline spans c.x - 8 .. c.x + 8 and c.y - 4 .. c.y + 4, 17 x 9.
        graph::line(c.x - 8, c.y - 4, c.x + 7, c.y - 4);
        graph::line(c.x + 8, c.y - 4, c.x + 8, c.y + 3);
        graph::line(c.x + 8, c.y + 4, c.x - 7, c.y + 4);
        graph::line(c.x - 8, c.y + 4, c.x - 8, c.y - 3);
    }
    graph::setcolor(kPlayColor);
}

// The move of one vehicle whose position changed, in the current look.
void move_to(BomberRec& b, Point to) {
    if (kv_menu::symbolic_bombers) {
        // The XOR outline is erased by drawing it again at the old centre before centre changes.
        remove_bomber(&b);
    } else if (b.image) {
        const int16_t w = b.image->width, h = b.image->height;
        // The new and old rectangles go to bbox, and repair restores the background the old image
        // leaves behind.
        bbox::register_diff(image_left(b, to), image_top(b, to), image_left(b, b.centre),
                            image_top(b, b.centre), w, h);
        repair();
    }
    // disp_bomber draws at centre, so centre must hold the new position first.
    b.centre = to;
    disp_bomber(&b);
}

// The vehicle at `at` has flown into a blast.
void destroy(BomberRec& b, Point at, burst::BurstRec*& bursts) {
    player::add_to_score(kBomberPoints);
    remove_bomber(&b);
    if (kv_menu::debris_on) {
        debris::start_debris(at.x, at.y);
    } else {
        burst::add_burst(bursts, at.x, at.y);
    }
    if (kv_menu::sound_on) {
        sound::beep(kBeepHz, kBeepLength);
    }
    // Setting leg past 4 and step to steps makes update_bombers dispose the vehicle in the same
    // call.
    b.leg = kDestroyedLeg;
    b.step = b.steps;
}

// Whether the screen pixel is inside a blast: its foreground layer (bits 2 and 3) is 0.
bool in_blast(Point p) {
    // Example: a pixel value of 3 gives 3 & 12 = 0, a blast; a value of 4 does not. A position
    // left or right of the screen is never in a blast.
    return p.x >= 0 && p.x <= max_x() && (graph::getpixel(p.x, p.y) & 12) == 0;
}

// Loads the image lists of every file of the pattern into the set. `name` is the set's
// name in the log ("L_TO_R").
void load_set(pimage::Pimage*& set, pimage::Pimage*& built_in, const char* ext,
              const pimage::Real48& type, const std::string& name) {
    // The built-in images come first; KV_OPEN no longer holds them.
    dlink::concat(set, built_in);
    // Emptying the built-in variable leaves the set as the images' only holder, so they are
    // disposed once.
    built_in = nullptr;

    const std::string op = "BOMBER.LOAD_" + name;
    // Nothing is logged when load_image_files gives back no count.
    if (const auto total = kv_open::load_image_files(set, ext, type, op, popup::kMinMem)) {
        echo::write_text(op + ":  Number of " + name + " BOMBERs = ");
        echo::write_int(*total);
        echo::end_line();
    }
}

// Walks the ring once, stopping at a nil next or back at the head; a nil set keeps the height
// given.
int16_t tallest_of(const pimage::Pimage* set, int16_t tallest) {
    if (!set) {
        return tallest;
    }
    const pimage::Pimage* p = set;
    do {
        tallest = std::max(tallest, p->height);
        p = p->next;
    } while (p && p != set);
    return tallest;
}

void exit_routine() {
    echo::write_line("BOMBER:  Shutting down.");
    if (bomber_list) {
        dispose_bomber_list(bomber_list);
    }
    if (l_to_r_images) {
        pimage::dispose_pimage_list(l_to_r_images);
    }
    if (r_to_l_images) {
        pimage::dispose_pimage_list(r_to_l_images);
    }
}

}  // namespace

void init() {
    echo::write_line("BOMBER:  Initializing.");
    platform::exit_chain::link(exit_routine);
    bomber_list = nullptr;
    bombers_in_flight = 0;
    l_to_r_images = nullptr;
    r_to_l_images = nullptr;
    tallest_image = kMinTallest;
}

BomberRec* new_bomber() {
    BomberRec* b = arena::make<BomberRec>();
    if (!b) {
        echo::write_line("BOMBER.NEW_BOMBER:  Could not allocate a bomber rec.");
        return nullptr;
    }
    reset_fields(*b);
    return b;
}

void dispose_bomber(BomberRec*& record) {
    if (!record) {
        echo::write_line("BOMBER.DISPOSE_BOMBER:  Cannot dispose a nil bomber.");
        return;
    }
    reset_fields(*record);
    // The count falls for every disposal, so it balances only when each disposed record went
    // through add_bomber.
    --bombers_in_flight;
    arena::destroy(record);
    record = nullptr;
}

void dispose_bomber_list(BomberRec*& list) {
    if (!list) {
        echo::write_line("BOMBER.DISPOSE_BOMBER_LIST:  Cannot dispose a nil BOMBER list.");
        return;
    }
    while (list) {
        BomberRec* b = list;
        // dlink::remove moves list to the next record; the loop ends once the last one is removed
        // and list is nil.
        dlink::remove(list);
        dispose_bomber(b);
    }
}

void add_bomber(BomberRec*& list, int16_t level, int16_t bombs, int16_t altitude_top,
                int16_t altitude_bottom) {
    BomberRec* b = new_bomber();
    if (!b) {
        echo::write_line("BOMBER.ADD_BOMBER:  Could not allocate a bomber rec.");
        return;
    }
    const int16_t mx = max_x();
    // q is a quarter of the screen width. Waypoint i lies near q * i with jitter of about q / 2:
    // with max_x 639, q is 159 and waypoint 2 falls in 239 .. 397.
    const int16_t q = narrow(mx / 4);
    for (int i = 0; i < kWaypointCount; ++i) {
        b->waypoints[i].x = narrow(q * i + platform::random(q) - q / 2);
        b->waypoints[i].y = narrow(altitude_top + platform::random(altitude_bottom - altitude_top));
    }
    // One wave's vehicles enter 50, 250, 450 ... pixels before the edge.
    b->waypoints[0].x = narrow(-(200 * platform::random(level)) - 50);
    // The exit lies 50 pixels beyond the right edge, off the screen.
    b->waypoints[kWaypointCount - 1].x = narrow(mx + 50);
    if (platform::random(2) % 2 == 1) {
        // Mirroring each x as mx - x turns the path into a right-to-left flight. The entry then
        // lies beyond the right edge and the exit at -50.
        for (Point& w : b->waypoints) {
            w.x = narrow(mx - w.x);
        }
        b->image = take_image(r_to_l_images);
    } else {
        b->image = take_image(l_to_r_images);
    }
    if (!b->image) {
        // Only possible without any image of that direction; the vehicle flies unseen unless
        // the symbolic look is on.
        echo::write_line("BOMBER.ADD_BOMBER:  No bomber image for this direction.");
    }
    // Leg 1 is the flight from waypoint 0 to waypoint 1.
    b->leg = 1;
    b->leg_start = b->waypoints[0];
    b->centre = b->waypoints[0];
    b->bombs = bombs;
    // Level 1 gives speed 2; level 5 gives 2 to 4.
    b->speed = narrow(platform::random(level / 2 + 1) + 2);
    start_leg(*b);
    dlink::insert(list, b);
    ++bombers_in_flight;
    // The vehicle is drawn at waypoint 0, which lies off the screen.
    disp_bomber(b);
}

void launch_bombers(BomberRec*& list) {
    if (!kv_menu::bombers_on || bombers_in_flight > 0 || list) {
        return;
    }
    const int16_t load = player::get_bomb_load();
    if (load <= 0) {
        return;
    }
    const int16_t level = player::get_level();
    // high keeps the tallest image's top edge 51 rows below the screen top; low keeps centres 40
    // rows above the bottom.
    const int16_t high = narrow(tallest_image / 2 + 51);
    const int16_t low = narrow(max_y() - 40);
    int16_t top = 0, bottom = 0;
    switch (level) {
        case 1:
            top = high;
            bottom = 100;
            break;
        case 2:
            top = 100;
            bottom = std::min<int16_t>(200, low);
            break;
        case 3:
            top = 100;
            bottom = std::min<int16_t>(250, low);
            break;
        case 4:
            top = high;
            bottom = std::min<int16_t>(200, low);
            break;
        case 5:
            top = high;
            bottom = std::min<int16_t>(300, low);
            break;
        default:
            echo::write_text("BOMBER.LAUNCH_BOMBERS:  Illegal player level = ");
            echo::write_int(level);
            echo::end_line();
            return;
    }
    // Bombs per vehicle: load 10 at level 3 gives min(10, 12) = 10, then 2 * 10 / 3 + 1 = 7. Load
    // 30 at level 2 gives min(30, 8) = 8, then 16 / 2 + 1 = 9.
    const int16_t bombs = narrow(2 * std::min<int32_t>(load, 4 * level) / level + 1);
    for (int16_t k = 0; k < level; ++k) {
        add_bomber(list, level, bombs, top, bottom);
    }
}

void set_up_next_wpt(BomberRec* record) {
    if (!record) {
        echo::write_line("BOMBER.SET_UP_NEXT_WPT:  Cannot set up next wpt for nil bomber.");
        return;
    }
    ++record->leg;
    // The waypoint just reached becomes the new leg's start.
    record->leg_start = record->waypoints[record->leg - 1];
    start_leg(*record);
}

void bombs_away(BomberRec* record) {
    if (!record) {
        echo::write_line("BOMBER.BOMBS_AWAY:  Cannot drop bombs from a nil bomber.");
        return;
    }
    BomberRec& b = *record;
    if (b.bombs <= 0 || player::all_bombs_dropped() || mirv::bombs_in_flight >= kMaxBombsInFlight) {
        return;  // the bombs stay in the bay for the next waypoint
    }
    --b.bombs;
    int16_t splits = 0;
    // Example: a bay of 7 drops one, leaving 6; that is at least 5, so there are 5 splits and 1
    // bomb stays. With 3 left there are 1 to 3 splits.
    if (b.bombs >= kMaxSplits) {
        splits = kMaxSplits;
    } else if (b.bombs > 0) {
        splits = narrow(platform::random(b.bombs) + 1);
    }
    b.bombs = narrow(b.bombs - splits);
    const kv_sites::Point target = kv_sites::random_site();
    mirv::add_mirv(mirv::missile_list, b.centre.x, b.centre.y, target.x, target.y,
                   narrow(platform::random(b.speed) + 1), true, splits, narrow(max_y() - 100),
                   narrow(b.centre.y + 15 + 10 * player::get_level()));
}

Point position(const BomberRec& record, int32_t s) {
    // At s == steps the integer division lands exactly on the waypoint, so each leg ends where the
    // next begins.
    return {narrow(record.leg_start.x + record.dx * s / record.steps),
            narrow(record.leg_start.y + record.dy * s / record.steps)};
}

void update_bombers(BomberRec*& list, burst::BurstRec*& bursts) {
    if (!list) {
        return;
    }
    BomberRec* b = list;
    for (;;) {
        ++b->step;
        const Point at = position(*b, b->step);
        // The hit test uses the new position; destroy erases the vehicle at its old centre.
        if (in_blast(at)) {
            destroy(*b, at, bursts);
        } else if (!(at == b->centre)) {
            move_to(*b, at);
        }
        // Legs 1 to 3 end at the inner waypoints, where the next leg starts and a bomb drops. Leg
        // 4 ends at the exit, and a destroyed vehicle has leg 5.
        if (b->step >= b->steps && b->leg < 4) {
            set_up_next_wpt(b);
            bombs_away(b);
        } else if (b->step >= b->steps) {
            // Gone: destroyed, or at the exit waypoint beyond the screen edge (not erased).
            const bool was_head = b == list;
            BomberRec* gone = b;
            dlink::remove(b);
            dispose_bomber(gone);
            if (was_head) {
                list = b;
                if (!list) {
                    return;
                }
                continue;
            }
            if (b == list) {
                return;
            }
            continue;
        }
        b = b->next;
        if (b == list) {
            return;
        }
    }
}

void disp_bomber(const BomberRec* record) {
    if (!record) {
        echo::write_line("BOMBER.DISP_BOMBER:  Cannot display a nil bomber.");
        return;
    }
    // In the symbolic look the image is not used, so vehicles without an image are drawn too.
    if (kv_menu::symbolic_bombers) {
        xor_symbol(record->centre);
        return;
    }
    if (!record->image) {
        return;
    }
    const int16_t x = image_left(*record, record->centre), y = image_top(*record, record->centre);
    if (kv_menu::bkg_on) {
        pimage::put_pimage_over(x, y, record->image, kv_open::cur_bkg_ptr);
    } else {
        pimage::put_pimage_on_color(x, y, record->image, kBareColor);
    }
}

void remove_bomber(const BomberRec* record) {
    if (!record) {
        echo::write_line("BOMBER.REMOVE_BOMBER:  Cannot display a nil bomber.");
        return;
    }
    if (kv_menu::symbolic_bombers) {
        xor_symbol(record->centre);
        return;
    }
    if (!record->image) {
        return;
    }
    // A new rectangle far off the screen covers nothing, so the whole old rectangle is repaired.
    bbox::register_diff(kFarAway, kFarAway, image_left(*record, record->centre),
                        image_top(*record, record->centre), record->image->width,
                        record->image->height);
    repair();
}

void disp_all_bombers(BomberRec* list) {
    if (!list) {
        return;
    }
    BomberRec* b = list;
    // The do-while relies on the list being a ring that leads back to its head.
    do {
        disp_bomber(b);
        b = b->next;
    } while (b != list);
}

void remove_all_bombers(BomberRec* list) {
    if (!list) {
        return;
    }
    BomberRec* b = list;
    do {
        remove_bomber(b);
        b = b->next;
    } while (b != list);
}

void load_l_to_r() {
    load_set(l_to_r_images, kv_open::init_l_to_r_list, "LTR", pimage::kLtrType, "L_TO_R");
}

void load_r_to_l() {
    load_set(r_to_l_images, kv_open::init_r_to_l_list, "RTL", pimage::kRtlType, "R_TO_L");
}

void load_bombers() {
    load_l_to_r();
    load_r_to_l();
    // The tallest height starts from the current value, so it never drops below kMinTallest.
    tallest_image = tallest_of(r_to_l_images, tallest_of(l_to_r_images, tallest_image));
}

}  // namespace bomber
