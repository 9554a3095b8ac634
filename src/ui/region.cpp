/*
 * Keeps a fixed table of screen rectangles and sends the mouse position to them. new_id hands out
 * ids upward from 1. The setters fill in an id's rectangle, handler, active flag and parameter
 * through record, which logs and ignores ids past the table. check_regions calls the first active
 * region under the position, newest first, and otherwise region 0. init resets the table and must
 * come first.
 */
#include "ui/region.h"

#include <string>

#include "input/mouse.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"

namespace region {

namespace {

struct State {
    RegionRec regions[kMaxRegions];
    // Starts at 1 because slot 0 is the fallback and is never handed out.
    int16_t next_region_id = 1;
};

State g;

void exit_routine() {
    echo::write_line("REGION:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    echo::write_text("REGION:  Number of regs allocated = ");
    echo::write_int(g.next_region_id);
    echo::end_line();
}

// The record of an id, or nil (logged) for an id past the table, so that a bad id never
// writes outside it.
RegionRec* record(uint8_t id, const char* operation) {
    // The id is unsigned, so only the upper bound is checked. An id inside the table that has not
    // been handed out yet is accepted, though check_regions never scans it.
    if (id >= kMaxRegions) {
        echo::write_text(std::string("REGION.") + operation + ":  No region with id ");
        echo::write_int(id);
        echo::end_line();
        return nullptr;
    }
    return &g.regions[id];
}

bool inside(const RegionRec& r, int32_t x, int32_t y) {
    // Edges are included and the sums are widened to 32 bits: x 10 with width 20 covers columns 10
    // to 30, 21 columns.
    return r.x <= x && x <= int32_t{r.x} + r.width && r.y <= y && y <= int32_t{r.y} + r.height;
}

// An active region without a handler is a caller's mistake; it is logged instead of called.
void call(const RegionRec& r) {
    if (!r.handler) {
        echo::write_line("REGION.CHECK_REGIONS:  Active region has no handler.");
        return;
    }
    r.handler(r.parameter);
}

}  // namespace

void init() {
    echo::write_text("REGION:  Initializing with ");
    echo::write_int(kMaxRegions);
    echo::write_line(" regions defined.");
    platform::exit_chain::link(exit_routine);
    g = State{};
}

uint8_t new_id() {
    // Ids 1 to kMaxRegions - 1 are handed out; the request after them is fatal.
    if (g.next_region_id >= kMaxRegions) {
        echo::write_line("REGION.NEW_ID:  Too many regions being requested.");
        echo::fatal_error("Internal program error:  REGION.NEW_ID.", true);
    }
    return static_cast<uint8_t>(g.next_region_id++);
}

void set_region(uint8_t id, int16_t x, int16_t y, int16_t width, int16_t height) {
    if (RegionRec* r = record(id, "SET_REGION")) {
        r->x = x;
        r->y = y;
        r->width = width;
        r->height = height;
    }
}

void set_region_proc(uint8_t id, Handler handler) {
    if (RegionRec* r = record(id, "SET_REGION_PROC")) {
        r->handler = handler;
    }
}

void set_region_active(uint8_t id, bool active) {
    if (RegionRec* r = record(id, "SET_REGION_ACTIVE")) {
        r->active = active;
    }
}

void set_region_param(uint8_t id, int32_t value) {
    if (RegionRec* r = record(id, "SET_REGION_PARAM")) {
        r->parameter = value;
    }
}

void check_regions(bool skip_fallback) {
    // Uses the position already held in mouse_x and mouse_y; nothing here reads the mouse afresh.
    const int32_t x = mouse::mouse_x;
    const int32_t y = mouse::mouse_y;
    // Newest first, so that where regions overlap the one handed out last wins.
    for (int id = g.next_region_id - 1; id >= 1; --id) {
        // Only ids already handed out are scanned, and slot 0 never is, so the fallback's
        // rectangle plays no part.
        const RegionRec& r = g.regions[id];
        if (r.active && inside(r, x, y)) {
            call(r);
            // At most one handler runs per call.
            return;
        }
    }
    if (!skip_fallback && g.regions[0].active) {
        call(g.regions[0]);
    }
}

int16_t next_region_id() {
    return g.next_region_id;
}

const RegionRec* region(uint8_t id) {
    return id < kMaxRegions ? &g.regions[id] : nullptr;
}

}  // namespace region
