/*
 * Keeps the expanding blasts in a DLINK ring, burst_list. add_burst draws a centre dot. Each
 * update_bursts call XORs the burst's next ring outward until max_radius. The radius then turns
 * negative, and the same rings are XORed again from the outside in, which erases them. At 0 the
 * dot is erased and the record disposed. A burst's shape is fixed when it is created, from
 * blast_shape. The "Blast Shapes" popup changes that setting and switches palette entries 1 to 3
 * between white and the colour entries.
 */
#include "battlefield/burst.h"

#include <cstdlib>
#include <string>

#include "battlefield/circle.h"
#include "battlefield/debris.h"
#include "graphics/colors.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "ui/popup.h"

namespace burst {

BurstRec* burst_list = nullptr;
int32_t max_radius = 40;
uint8_t blast_shape = kCircle;
bool color_blasts = false;
uint8_t blast_menu = popup::kNoMenu;

namespace {

namespace graph = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;

constexpr int kBlastColor = colors::kEmptyColor;

// The colours of foreground layer 0 over the four background layers (entries 1 to 3; entry 0
// stays white).
constexpr colors::RgbRec kWhite{63, 63, 63};
constexpr colors::RgbRec kColorEntries[3] = {{0, 63, 63}, {0, 40, 63}, {63, 63, 63}};

// The centre dot: a one-pixel XOR line of colour 12 through the graphics library. The
// caller's write mode is kept; colour 12 stays selected.
void xor_centre(const BurstRec& b) {
    // The scope restores the caller's write mode when the function returns.
    graph::WriteModeScope xor_mode(graph::kXorPut);
    graph::setcolor(kBlastColor);
    graph::line(b.x, b.y, b.x, b.y);
}

// Square outline of radius r: four XOR lines, each leaving out its last pixel, so every
// corner is covered once and the ring has 8r pixels.
void xor_square(int x, int y, int r) {
    graph::WriteModeScope xor_mode(graph::kXorPut);
    graph::setcolor(kBlastColor);
    // For r = 2 the top line covers x - 2 .. x + 1. Each line has 2r pixels, so four lines give
    // 8r, and no corner is XORed twice.
    graph::line(x - r, y - r, x + r - 1, y - r);
    graph::line(x + r, y - r, x + r, y + r - 1);
    graph::line(x + r, y + r, x - r + 1, y + r);
    graph::line(x - r, y + r, x - r, y - r + 1);
}

// One ring; false for a shape that has no rings.
bool xor_ring(const BurstRec& b, int r) {
    switch (b.shape) {
        case kCircle:
            circle::xor_circle(b.x, b.y, static_cast<int16_t>(r));
            return true;
        case kSquare:
            xor_square(b.x, b.y, r);
            return true;
        default:
            return false;
    }
}

[[noreturn]] void illegal_shape(const char* op, int shape) {
    echo::write_text(std::string("BURST.") + op + ":  Illegal burst shape = ");
    echo::write_int(shape);
    echo::end_line();
    echo::fatal_error(std::string("Internal program error:  BURST.") + op + ".", true);
}

void exit_routine() {
    echo::write_line("BURST:  Shutting down.");
    if (burst_list) {
        dispose_burst_list(burst_list);
    }
}

}  // namespace

void init() {
    echo::write_line("BURST:  Initializing.");
    platform::exit_chain::link(exit_routine);
    burst_list = nullptr;
    max_radius = 40;
    blast_shape = kCircle;
    color_blasts = false;
    blast_menu = popup::kNoMenu;
}

BurstRec* new_burst() {
    BurstRec* b = arena::make<BurstRec>();
    if (!b) {
        echo::write_line("BURST.NEW_BURST:  Could not allocate a burst rec.");
        return nullptr;
    }
    // A random setting is resolved here once, so a blast keeps one shape for its whole life.
    b->shape =
        blast_shape == kRandom ? static_cast<uint8_t>(platform::random(2) + kCircle) : blast_shape;
    return b;
}

void dispose_burst(BurstRec*& record) {
    if (!record) {
        echo::write_line("BURST.DISPOSE_BURST:  Cannot dispose a nil burst.");
        return;
    }
    record->prev = nullptr;
    record->next = nullptr;
    record->x = -1;
    record->y = -1;
    record->radius = 0;
    record->shape = 0;
    arena::destroy(record);
    record = nullptr;
}

void add_burst(BurstRec*& list, int16_t x, int16_t y) {
    BurstRec* b = new_burst();
    if (!b) {
        echo::write_line("BURST.ADD_BURST:  Could not allocate a burst rec.");
        return;
    }
    b->x = x;
    b->y = y;
    // Radius 1 makes the first update draw the ring of radius 1.
    b->radius = 1;
    xor_centre(*b);
    dlink::insert(list, b);
}

void dispose_burst_list(BurstRec*& list) {
    if (!list) {
        echo::write_line("BURST.DISPOSE_BURST_LIST:  Cannot dispose a nil burst list.");
        return;
    }
    while (list) {
        BurstRec* b = list;
        dlink::remove(list);
        dispose_burst(b);
    }
}

void disp_burst(const BurstRec* record) {
    if (!record) {
        echo::write_line("BURST.DISP_BURST:  Cannot display a nil burst.");
        return;
    }
    if (!xor_ring(*record, record->radius)) {
        illegal_shape("DISP_BURST", record->shape);
    }
}

void remove_burst(const BurstRec* record) {
    if (!record) {
        echo::write_line("BURST.REMOVE_BURST:  Cannot display a nil burst.");
        return;
    }
    if (!xor_ring(*record, std::abs(record->radius))) {
        illegal_shape("REMOVE_BURST", record->shape);
    }
}

void update_bursts(BurstRec*& list) {
    if (!list) {
        return;
    }
    graph::setcolor(kBlastColor);
    BurstRec* cursor = list;
    for (;;) {
        BurstRec* b = cursor;
        // Example with max_radius 40: rings 1 to 39 are drawn, then radius becomes 1 - 40 = -39.
        // Rings 39 down to 1 are erased in turn, and at 0 the record goes.
        if (b->radius < 0) {
            remove_burst(b);
            ++b->radius;
            if (b->radius == 0) {
                xor_centre(*b);  // the dot add_burst drew
                const bool was_head = b == list;
                // When the head goes, the list follows the cursor. The loop stops once the list is
                // empty, or when a non-head removal brings the cursor back to the head.
                dlink::remove(cursor);  // the cursor moves on to the successor
                if (was_head) {
                    list = cursor;
                }
                dispose_burst(b);
                if (!list || (!was_head && cursor == list)) {
                    return;
                }
                continue;
            }
        } else if (b->radius > 0) {
            disp_burst(b);
            ++b->radius;
            if (b->radius >= max_radius) {
                // The negative radius marks the shrinking phase; its size is the last ring drawn.
                b->radius = static_cast<int16_t>(1 - b->radius);
            }
        }
        cursor = cursor->next;
        if (cursor == list) {
            return;
        }
    }
}

void disp_all_bursts(BurstRec* list) {
    if (!list) {
        return;
    }
    graph::setcolor(kBlastColor);
    BurstRec* b = list;
    do {
        const int16_t n = static_cast<int16_t>(std::abs(b->radius));
        // For a positive radius n, rings 1 to n - 1 are those update_bursts has drawn, so they are
        // redrawn here.
        for (int16_t i = 1; i < n; ++i) {
            b->radius = i;
            disp_burst(b);
        }
        b->radius = n;
        // The centre dot is toggled, as add_burst's XOR dot was.
        debris::xor_pixel(b->x, b->y);  // the centre, as the debris toggles its pixels
        b = b->next;
    } while (b != list);
}

namespace {

// Marks an option of the "Blast Shapes" menu, once the menu exists.
void mark(uint8_t option, bool on) {
    if (blast_menu != popup::kNoMenu) {
        popup::set_opt_mark(blast_menu, option, on);
    }
}

}  // namespace

void process_burst_opt(uint8_t option) {
    switch (option) {
        // Option 0 means nothing was chosen.
        case 0:
            return;
        case kColorBlastsOpt:
            toggle_color_blasts();
            return;
        case kCircle:
        case kSquare:
        case kRandom:
            // Blasts alive keep their shape; new ones take the new setting.
            if (option != blast_shape) {
                mark(blast_shape, false);
                blast_shape = option;
                mark(blast_shape, true);
            }
            return;
        default:
            echo::write_text("BURST.PROCESS_BURST_OPT:  Illegal burst opt = ");
            echo::write_int(option);
            echo::end_line();
            echo::fatal_error("Internal program error:  BURST.PROCESS_BURST_OPT.", true);
    }
}

void new_burst_popup() {
    // mark only has effect once this menu exists.
    blast_menu = popup::new_popup("Blast Shapes", 4);
    popup::new_opt(blast_menu, kColorBlastsOpt, "Color Blasts  On/Off", color_blasts);
    popup::new_opt(blast_menu, kCircle, "Circle Blasts", false);
    popup::new_opt(blast_menu, kSquare, "Square Blasts", false);
    popup::new_opt(blast_menu, kRandom, "Random Blasts", false);
    popup::set_opt_mark(blast_menu, blast_shape, true);
}

void toggle_color_blasts() {
    color_blasts = !color_blasts;
    mark(kColorBlastsOpt, color_blasts);
    // Entry 0 stays as it is; entries 1 to 3 switch between white and the blast colours.
    for (int e = 1; e <= 3; ++e) {
        colors::game_palette[e] = color_blasts ? kColorEntries[e - 1] : kWhite;
    }
    // The palette change shows only once it is faded in.
    colors::fade_to(colors::game_palette);
}

}  // namespace burst
