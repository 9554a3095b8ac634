/*
 * Runs explosion debris: each record holds twenty particles that start on one pixel and then move
 * one step per update under a shared wind and a steady pull downward. Every move erases a particle
 * by XOR at its old pixel and draws it again at the new one, so the battlefield underneath comes
 * back unchanged. Records live in one DLINK ring whose head and record count are kept in g.
 * update_debris turns the head through the ring and drops a record once all its particles are
 * below the screen.
 */
#include "battlefield/debris.h"

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/qualify.h"

namespace debris {

namespace {

namespace arena = platform::arena;
namespace vga = platform::vga;

// Clipping limits and the row width used for addressing; the VGA defaults hold until
// set_debris_screen runs.
struct Screen {
    int16_t max_x = vga::kWidth - 1;
    int16_t max_y = vga::kHeight - 1;
    uint16_t video_seg = vga::kSegment;
};

// Every insert and removal here changes count, so it follows the ring's length; update_debris and
// disp_all_debris use it to visit each record once.
struct State {
    DebrisRec* list = nullptr;
    int16_t count = 0;
    int16_t wind = 0;
};

Screen screen;
State g;

using qualify::narrow;

// 3C4h index 2, map mask.
void set_map_mask(uint8_t mask) {
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, mask);
}

// 3CEh index `index` of the graphics controller.
void set_graphics(uint8_t index, uint8_t value) {
    vga::out(vga::kGraphicsIndex, index);
    vga::out(vga::kGraphicsData, value);
}

// One step of one particle: erase, move, relax toward the wind, fall, draw. True when the
// particle is below the screen afterwards.
bool step(Particle& p) {
    xor_pixel(p.x, p.y);
    // Integer division truncates: vx = 45 moves 11 pixels and vy = 79 lifts 9, while a |vx| below
    // 4 moves by the wind alone.
    p.x = narrow(p.x + p.vx / 4 + g.wind);
    p.y = narrow(p.y - p.vy / 8);
    if (p.vx < g.wind) {
        p.vx = narrow(p.vx + 1);
    } else if (p.vx > g.wind) {
        p.vx = narrow(p.vx - 1);
    }
    // vy drops by one each step, so every particle stops rising and then falls ever faster.
    p.vy = narrow(p.vy - 1);
    xor_pixel(p.x, p.y);
    // Particles already below keep stepping; xor_pixel clips them, so they draw nothing.
    return p.y > screen.max_y;
}

void exit_routine() {
    echo::write_line("DEBRIS:  Shutting down.");
    // Guarded because dispose_debris_list logs a nil list.
    if (g.list) {
        dispose_debris_list(g.list);
    }
}

}  // namespace

void init() {
    echo::write_line("DEBRIS:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g.list = nullptr;
    g.count = 0;
    new_wind();
}

void set_debris_screen() {
    screen.max_x = narrow(platform::graph::getmaxx());
    screen.max_y = narrow(platform::graph::getmaxy());
    screen.video_seg = vga::kSegment;
}

void new_wind() {
    // random(5) gives 0 to 4, so the wind is -2 to 2.
    g.wind = narrow(platform::random(5) - 2);
}

DebrisRec* new_debris() {
    DebrisRec* rec = arena::make<DebrisRec>();
    if (!rec) {
        echo::write_line("DEBRIS.NEW_DEBRIS:  Could not allocate a debris rec.");
        return nullptr;
    }
    for (Particle& p : rec->particles) {
        p.x = -1;
        p.y = -1;
        p.color = kParticleColor;
        p.vx = narrow(platform::random(90) - 45);
        // A particle given no upward speed gets 90 instead, so each one is thrown upward first.
        p.vy = narrow(platform::random(80));
        if (p.vy == 0) {
            p.vy = 90;
        }
    }
    return rec;
}

void dispose_debris(DebrisRec*& rec) {
    if (!rec) {
        echo::write_line("DEBRIS.DISPOSE_DEBRIS:  Cannot dispose a nil debris rec.");
        return;
    }
    rec->prev = nullptr;
    rec->next = nullptr;
    arena::destroy(rec);
    rec = nullptr;
}

void dispose_debris_list(DebrisRec*& list) {
    if (!list) {
        echo::write_line("DEBRIS.DISPOSE_DEBRIS_LIST:  Cannot dispose a nil DEBRIS list.");
        return;
    }
    while (list) {
        DebrisRec* rec = list;
        dlink::remove(list);
        dispose_debris(rec);
        // The count drops once for each record freed, so it reaches zero when the tracked list is
        // emptied.
        --g.count;
    }
}

void start_debris(int16_t x, int16_t y) {
    DebrisRec* rec = new_debris();
    if (!rec) {
        echo::write_line("DEBRIS.START_DEBRIS:  Could not allocate a debris rec.");
        return;
    }
    // Twenty toggles of one pixel leave it as it was.
    for (Particle& p : rec->particles) {
        p.x = x;
        p.y = y;
        xor_pixel(p.x, p.y);
    }
    dlink::insert(g.list, rec);
    ++g.count;
}

void update_debris() {
    if (!g.list) {
        return;
    }
    // A snapshot, since removals lower g.count inside the loop. Each pass handles the head and
    // then either removes it, which moves the head on, or steps to the next, so each record is
    // handled once; with no removal the head is back where it started.
    const int16_t records = g.count;
    for (int16_t i = 0; i < records && g.list; ++i) {
        int below = 0;
        for (Particle& p : g.list->particles) {
            if (step(p)) {
                ++below;
            }
        }
        if (below == kParticleCount) {
            DebrisRec* gone = g.list;
            dlink::remove(g.list);  // the head moves on to the successor
            dispose_debris(gone);
            --g.count;
        } else {
            g.list = g.list->next;
        }
    }
}

void disp_all_debris(DebrisRec* list) {
    DebrisRec* rec = list;
    // Bounded by the count as well as by nil, because the ring's last next leads back to the head.
    for (int16_t i = 0; i < g.count && rec; ++i) {
        for (const Particle& p : rec->particles) {
            xor_pixel(p.x, p.y);
        }
        rec = rec->next;
    }
}

void xor_pixel(int16_t x, int16_t y) {
    if (y >= 0 && y <= screen.max_y && x >= 0 && x <= screen.max_x) {
        set_map_mask(0x0C);                    // planes 2 and 3
        set_graphics(vga::kDataRotate, 0x18);  // function XOR
        set_graphics(vga::kBitMask, static_cast<uint8_t>(0x80 >> (x % 8)));
        // At a width of 640 there are 80 bytes a row, so (100, 10) is at offset 812 with bit mask
        // 0x80 >> 4 = 08h.
        const uint32_t offset =
            static_cast<uint32_t>(y) * static_cast<uint32_t>((screen.max_x + 1) / 8) +
            static_cast<uint32_t>(x / 8);
        vga::read(offset);  // loads the latches
        vga::write(offset, 0xFF);
    }
    // Map mask and function are put back whether or not the pixel was drawn.
    set_map_mask(0x0F);
    set_graphics(vga::kDataRotate, 0x00);  // function replace
}

// A reference, so a caller can hand the head itself to dispose_debris_list and see it become nil.
DebrisRec*& debris_list() {
    return g.list;
}

int16_t debris_count() {
    return g.count;
}

int16_t wind() {
    return g.wind;
}

}  // namespace debris
