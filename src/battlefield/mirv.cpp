#include "battlefield/mirv.h"

#include <algorithm>
#include <cmath>

#include "battlefield/kv_sites.h"
#include "game/player.h"
#include "graphics/colors.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "platform/random.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"

namespace mirv {

MirvRec* missile_list = nullptr;
MirvRec* bomb_list = nullptr;
int16_t bombs_in_flight = 0;
int16_t missiles_in_flight = 0;

namespace {

namespace graph = platform::graph;
namespace arena = platform::arena;

// XOR values on the foreground layer: the head, a bomb's trail, a missile's trail and cross.
constexpr int kHead = 12;
constexpr int kRed = colors::kXorRed;
constexpr int kCyan = colors::kXorCyan;
// Points are stored in the trail as two 16-bit words.
constexpr int16_t kPointBytes = sizeof(TrailPoint);
static_assert(kPointBytes == 4);
// Bombs in flight up to which a bomb may still split.
constexpr int16_t kMaxBombsBeforeSplit = 15;
// Points for a bomb destroyed in flight.
constexpr int16_t kBombPoints = 50;
// A split bomb starts up to this many steps (exclusive) behind its parent's head.
constexpr int32_t kSplitBack = 10;
// Flight times are reckoned for a screen of this height.
constexpr int32_t kReferenceHeight = 480;

// One pixel XOR `value` (a line of one pixel, as lines honour the write mode).
void xor_point(int x, int y, int value) {
    graph::setcolor(value);
    graph::line(x, y, x, y);
}

void xor_line(int x1, int y1, int x2, int y2, int value) {
    graph::setcolor(value);
    graph::line(x1, y1, x2, y2);
}

void xor_point(TrailPoint p, int value) {
    xor_point(p.x, p.y, value);
}

// The detonation cross: the centre is covered by both lines and so stays as it was.
void xor_cross(const MirvRec& r) {
    xor_line(r.end_x + 3, r.end_y, r.end_x - 3, r.end_y, kCyan);
    xor_line(r.end_x, r.end_y - 3, r.end_x, r.end_y + 3, kCyan);
}

int trail_color(const MirvRec& r) {
    return r.kind ? kRed : kCyan;
}

int head_color(const MirvRec& r) {
    return r.kind ? kCyan : kRed;
}

// Takes the oldest point out and erases the segment from it to the next oldest, which keeps
// its colour. With only one point left nothing is drawn.
void erase_oldest_segment(MirvRec& r) {
    TrailPoint p0{};
    circ_buf::get_entry(r.trail, &p0);
    if (circ_buf::buf_empty(r.trail)) {
        return;
    }
    TrailPoint p1{};
    circ_buf::copy_tail(r.trail, &p1);
    const int c = trail_color(r);
    xor_point(p1, c);
    xor_line(p1.x, p1.y, p0.x, p0.y, c);
}

// A 32-bit product that wraps around as the machine's multiply does.
int32_t times(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

bool in_blast(int16_t x, int16_t y) {
    return y >= 0 && (graph::getpixel(x, y) & kHead) == 0;
}

// Releases a new bomb from a point of this bomb's own path a few steps back, aimed at a
// random site; the splits left are shared at random between the two.
void split(MirvRec& r) {
    const int16_t n = static_cast<int16_t>(platform::random(r.splits));
    const int32_t back = platform::random(kSplitBack);
    const TrailPoint from = position(r, std::max<int32_t>(0, r.step - back));
    const kv_sites::Point target = kv_sites::random_site();
    const int16_t speed = static_cast<int16_t>(platform::random(r.speed) + 1);
    MirvRec* before = &r;
    add_mirv(before, from.x, from.y, target.x, target.y, speed, true,
             static_cast<int16_t>(r.splits - n - 1), r.split_bottom, r.split_top);
    r.splits = n;
}

// The blast test, the split test and the trail's step to (x, y).
void move_to(MirvRec& r, TrailPoint p) {
    if (r.kind) {
        if (in_blast(p.x, p.y)) {
            if (r.step < r.steps) {
                player::add_to_score(kBombPoints);
                player::bomb_exploded();
            }
            r.step = r.steps;
            r.end_x = p.x;
            r.end_y = p.y;
        } else if (r.splits > 0 && bombs_in_flight <= kMaxBombsBeforeSplit && r.split_top <= p.y &&
                   p.y <= r.split_bottom && !player::all_bombs_dropped()) {
            split(r);
        }
    }
    if (circ_buf::buf_full(r.trail)) {
        erase_oldest_segment(r);
    }
    circ_buf::add_entry(r.trail, &p);
    xor_point(r.last_x, r.last_y, kHead);
    xor_line(r.last_x, r.last_y, p.x, p.y, trail_color(r));
    xor_point(p, head_color(r));
    r.last_x = p.x;
    r.last_y = p.y;
}

// Erases what is left of the flight, uncounts it and puts a blast at its end.
void end_flight(MirvRec& r, TrailPoint p, burst::BurstRec*& bursts) {
    if (!r.kind) {
        xor_cross(r);
    }
    xor_point(p, kHead);
    if (r.kind) {
        --bombs_in_flight;
        if (bombs_in_flight <= 1 && !player::all_bombs_dropped()) {
            // The next salvo starts while the last bomb of this one is still falling.
            player::launch_bombs();
        }
    } else {
        --missiles_in_flight;
    }
    while (!circ_buf::buf_empty(r.trail)) {
        erase_oldest_segment(r);
    }
    burst::add_burst(bursts, r.end_x,
                     static_cast<int16_t>(std::min<int>(r.end_y, graph::getmaxy())));
}

void exit_routine() {
    echo::write_line("MIRV:  Shutting down.");
    if (missile_list) {
        dispose_mirv_list(missile_list);
    }
    if (bomb_list) {
        dispose_mirv_list(bomb_list);
    }
}

}  // namespace

void init() {
    echo::write_line("MIRV:  Initializing.");
    platform::exit_chain::link(exit_routine);
    bombs_in_flight = 0;
    missiles_in_flight = 0;
    missile_list = nullptr;
    bomb_list = nullptr;
}

MirvRec* new_mirv() {
    MirvRec* r = arena::make<MirvRec>();
    if (!r) {
        echo::write_line("MIRV.NEW_MIRV:  Could not allocate a MIRV rec.");
        return nullptr;
    }
    return r;
}

void dispose_mirv(MirvRec*& record) {
    if (!record) {
        echo::write_line("MIRV.DISPOSE_MIRV:  Cannot dispose a nil MIRV.");
        return;
    }
    record->prev = nullptr;
    record->next = nullptr;
    if (record->trail) {
        circ_buf::dispose_buf(record->trail);
    }
    arena::destroy(record);
    record = nullptr;
}

void add_mirv(MirvRec*& position, int16_t start_x, int16_t start_y, int16_t end_x, int16_t end_y,
              int16_t speed, bool is_bomb, int16_t splits, int16_t split_bottom,
              int16_t split_top) {
    MirvRec* r = new_mirv();
    if (!r) {
        echo::write_line("MIRV.ADD_MIRV:  Could not allocate a MIRV rec.");
        return;
    }
    if (speed < 1) {
        echo::write_text("MIRV.ADD_MIRV:  Illegal speed = ");
        echo::write_int(speed);
        echo::write_text(", flying at speed 1.");
        echo::end_line();
        speed = 1;
    }
    r->start_x = start_x;
    r->start_y = start_y;
    r->end_x = end_x;
    r->end_y = end_y;
    r->speed = speed;
    r->kind = is_bomb;
    r->splits = splits;
    r->split_bottom = split_bottom;
    r->split_top = split_top;
    r->last_x = start_x;
    r->last_y = start_y;
    // A bomb's path ends one pixel right of and below its aim point.
    const int32_t extra = is_bomb ? 1 : 0;
    r->dx = int32_t{end_x} - start_x + extra;
    r->dy = int32_t{end_y} - start_y + extra;
    r->trail = circ_buf::new_buf(is_bomb ? kBombTrail : kMissileTrail, kPointBytes);
    if (!r->trail) {
        echo::write_line("MIRV.ADD_MIRV:  Could not allocate a buf.");
        dispose_mirv(r);
        return;
    }
    {
        graph::WriteModeScope xor_mode(graph::kXorPut);
        if (is_bomb) {
            xor_point(start_x, start_y, kHead);
            ++bombs_in_flight;
            player::bomb_dropped();
        } else {
            xor_cross(*r);
            xor_point(start_x, start_y, kHead);
            ++missiles_in_flight;
        }
    }
    const TrailPoint start{start_x, start_y};
    circ_buf::add_entry(r->trail, &start);
    const double length =
        std::sqrt(static_cast<double>(r->dx) * r->dx + static_cast<double>(r->dy) * r->dy);
    const auto per_speed = static_cast<int32_t>(std::trunc(length / speed));
    r->steps = per_speed * kReferenceHeight / (graph::getmaxy() + 1) + 1;
    r->step = 0;
    dlink::insert(position, r);
}

void dispose_mirv_list(MirvRec*& list) {
    if (!list) {
        echo::write_line("MIRV.DISPOSE_MIRV_LIST:  Cannot dispose a nil MIRV list.");
        return;
    }
    while (list) {
        MirvRec* r = list;
        if (r->kind) {
            --bombs_in_flight;
        } else {
            --missiles_in_flight;
        }
        dlink::remove(list);
        dispose_mirv(r);
    }
}

TrailPoint position(const MirvRec& record, int32_t s) {
    const int32_t steps = record.steps > 0 ? record.steps : 1;
    return TrailPoint{static_cast<int16_t>(record.start_x + times(record.dx, s) / steps),
                      static_cast<int16_t>(record.start_y + times(record.dy, s) / steps)};
}

void update_mirvs(MirvRec*& list, burst::BurstRec*& bursts) {
    if (!list) {
        return;
    }
    graph::WriteModeScope xor_mode(graph::kXorPut);
    MirvRec* cursor = list;
    for (;;) {
        MirvRec* r = cursor;
        ++r->step;
        const TrailPoint p = position(*r, r->step);
        if (p.x != r->last_x || p.y != r->last_y) {
            move_to(*r, p);
        }
        if (r->step >= r->steps) {
            end_flight(*r, p, bursts);
            const bool was_head = r == list;
            dlink::remove(cursor);  // the cursor moves on to the successor
            if (was_head) {
                list = cursor;
            }
            dispose_mirv(r);
            if (!list || (!was_head && cursor == list)) {
                return;
            }
            continue;
        }
        cursor = cursor->next;
        if (cursor == list) {
            return;
        }
    }
}

void disp_all_mirvs(MirvRec* list) {
    if (!list) {
        return;
    }
    graph::WriteModeScope xor_mode(graph::kXorPut);
    MirvRec* r = list;
    do {
        const TrailPoint p = position(*r, r->step);
        if (!r->kind) {
            xor_cross(*r);
        }
        xor_point(p, kHead);
        circ_buf::CircBuf* scratch =
            circ_buf::new_buf(static_cast<int16_t>(r->trail->size - 1), kPointBytes);
        if (!scratch) {
            echo::write_line("MIRV.DISP_ALL_MIRVS:  Could not allocate a circ_buf.");
            echo::fatal_error("Memory allocation error:  MIRV.DISP_ALL_MIRVS.", false);
        }
        const int c = trail_color(*r);
        if (circ_buf::buf_empty(r->trail)) {
            circ_buf::dispose_buf(scratch);
            r = r->next;
            continue;
        }
        TrailPoint p0{};
        circ_buf::get_entry(r->trail, &p0);
        circ_buf::add_entry(scratch, &p0);
        while (!circ_buf::buf_empty(r->trail)) {
            TrailPoint p1{};
            circ_buf::get_entry(r->trail, &p1);
            circ_buf::add_entry(scratch, &p1);
            xor_point(p1, c);
            xor_line(p1.x, p1.y, p0.x, p0.y, c);
            p0 = p1;
        }
        // The points go back in order; the trail keeps its buffer and capacity.
        while (!circ_buf::buf_empty(scratch)) {
            TrailPoint q{};
            circ_buf::get_entry(scratch, &q);
            circ_buf::add_entry(r->trail, &q);
        }
        circ_buf::dispose_buf(scratch);
        r = r->next;
    } while (r != list);
}

}  // namespace mirv
