/*
 * Keeps a ring of repair boxes, in byte columns and pixel rows, that must be redrawn from the
 * background. register_diff turns two positions of a moving rectangle into the boxes the move
 * uncovers, through byte_column and bbox_minus, and appends them to the pending ring in g.
 * replace_bkg copies those boxes from a stored image and fill_bkg paints them one colour; both
 * write one plane at a time, and each then frees the whole ring.
 */
#include "graphics/bbox.h"

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"

namespace bbox {

namespace {

namespace arena = platform::arena;
namespace vga = platform::vga;

struct State {
    // Head of a circular list linked through prev and next; nil when nothing waits to be repaired.
    Bbox* pending = nullptr;
    int16_t max_x = 639;
    int16_t max_y = 479;
    uint16_t video_seg = vga::kSegment;
    int16_t bytes_per_row = 80;
};

State g;

// 3C4h index 2, map mask.
void set_map_mask(uint8_t mask) {
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, mask);
}

// 3CEh index 8, bit mask.
void set_bit_mask(uint8_t mask) {
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
    vga::out(vga::kGraphicsData, mask);
}

// A plane handle taken as a far pointer into conventional memory; nullptr when it is nil or
// names expanded memory.
const uint8_t* plane_pointer(emm_heap::Handle handle) {
    if (handle.is_nil()) {
        return nullptr;
    }
    return static_cast<const uint8_t*>(
        arena::ptr_of(arena::FarPtr{handle.offset, handle.page_or_segment}));
}

// The box clipped to byte columns 0..columns - 1 and rows 0..rows - 1; false when nothing of
// it is left.
bool clip(const Bbox& box, int columns, int rows, int& x1, int& y1, int& x2, int& y2) {
    // With 80 columns a box spanning -3..85 becomes 0..79, while one at 80..90 or at -9..-2 is
    // dropped at once.
    x1 = box.x1 > 0 ? box.x1 : 0;
    if (x1 >= columns || box.x2 < 0) {
        return false;
    }
    x2 = box.x2 < columns - 1 ? box.x2 : columns - 1;
    y1 = box.y1 > 0 ? box.y1 : 0;
    if (y1 >= rows) {
        return false;
    }
    y2 = box.y2 < rows - 1 ? box.y2 : rows - 1;
    return y2 >= 0;
}

// Calls f for each pending box, from the one after the head round to the head.
template <class F>
void for_each_pending(F f) {
    // Needs a non-nil head, which both callers check first; the head itself is visited last.
    Bbox* box = g.pending;
    do {
        box = box->next;
        f(*box);
    } while (box != g.pending);
}

void add_copy(Bbox*& ring, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Bbox* box = new_bbox(x1, y1, x2, y2);
    dlink::insert(ring, box);
}

void exit_routine() {
    echo::write_line("BBOX:  Shutting down.");
    if (g.pending) {
        dispose_bbox_list(g.pending);
    }
}

}  // namespace

void init() {
    echo::write_line("BBOX:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
}

void set_bbox_screen() {
    g.max_x = static_cast<int16_t>(platform::graph::getmaxx());
    g.max_y = static_cast<int16_t>(platform::graph::getmaxy());
    g.video_seg = vga::kSegment;
    // Eight pixels per byte in each plane, so 639 as the last x gives (639 + 1) / 8 = 80.
    g.bytes_per_row = static_cast<int16_t>((g.max_x + 1) / 8);
}

int16_t byte_column(int16_t x) {
    // Widened so that 7 - v cannot overflow at -32768. Negatives round away from zero, which gives
    // the floor: -1 gives -1 and -9 gives -2, where plain x / 8 would give 0 and -1.
    const int32_t v = x;
    return static_cast<int16_t>(v >= 0 ? v / 8 : -((7 - v) / 8));
}

Bbox* new_bbox(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Bbox* box = arena::make<Bbox>();
    if (!box) {
        echo::write_line("BBOX.NEW_BBOX:  Could not allocate a bbox rec.");
        return nullptr;
    }
    box->x1 = x1;
    box->y1 = y1;
    box->x2 = x2;
    box->y2 = y2;
    return box;
}

void dispose_bbox(Bbox*& box) {
    if (!box) {
        echo::write_line("BBOX.DISPOSE_BBOX:  Cannot dispose a nil bbox.");
        return;
    }
    // The links and corners are set to -1 before the memory returns to the arena, and the caller's
    // pointer becomes nil.
    box->prev = box->next = nullptr;
    box->x1 = box->y1 = box->x2 = box->y2 = -1;
    arena::destroy(box);
    box = nullptr;
}

void dispose_bbox_list(Bbox*& ring) {
    if (!ring) {
        echo::write_line("BBOX.DISPOSE_BBOX_LIST:  Cannot dispose a nil bbox list.");
        return;
    }
    // Each pass unlinks the head before freeing it; the loop ends when the last removal leaves
    // ring nil.
    while (ring) {
        Bbox* box = ring;
        dlink::remove(ring);
        dispose_bbox(box);
    }
}

Bbox* bbox_minus(const Bbox* a, const Bbox* b) {
    if (!a || !b) {
        return nullptr;
    }
    Bbox* ring = nullptr;
    // No shared column or row: a comes back whole, as a new copy.
    if (a->x1 > b->x2 || a->x2 < b->x1 || a->y1 > b->y2 || a->y2 < b->y1) {
        add_copy(ring, a->x1, a->y1, a->x2, a->y2);
        return ring;
    }
    // h says whether a starts left of, level with or right of b; v says whether it starts above,
    // level with or below it, higher rows having smaller y. Example: a = (0,10)-(9,19) and b =
    // (3,5)-(12,14) give 0 + 0, which is case 0: (0,10)-(2,14) beside b and (0,15)-(9,19) under
    // it.
    const int h = a->x1 < b->x1 ? 0 : (a->x1 == b->x1 ? 4 : 8);
    const int v = a->y1 < b->y1 ? 2 : (a->y1 == b->y1 ? 1 : 0);
    const auto less1 = [](int16_t n) { return static_cast<int16_t>(n - 1); };
    const auto plus1 = [](int16_t n) { return static_cast<int16_t>(n + 1); };
    switch (h + v) {
        case 0:  // left, below
            add_copy(ring, a->x1, a->y1, less1(b->x1), b->y2);
            add_copy(ring, a->x1, plus1(b->y2), a->x2, a->y2);
            break;
        case 1:  // left, same rows
            add_copy(ring, a->x1, a->y1, less1(b->x1), a->y2);
            break;
        case 2:  // left, above
            add_copy(ring, a->x1, a->y1, a->x2, less1(b->y1));
            add_copy(ring, a->x1, b->y1, less1(b->x1), a->y2);
            break;
        case 4:  // same columns, below
            add_copy(ring, a->x1, plus1(b->y2), a->x2, a->y2);
            break;
        case 5:  // same place: nothing left
            break;
        case 6:  // same columns, above
            add_copy(ring, a->x1, a->y1, a->x2, less1(b->y1));
            break;
        // To the right the strip starts at b's last column, which both boxes share in part.
        case 8:  // right, below
            add_copy(ring, b->x2, a->y1, a->x2, b->y2);
            add_copy(ring, a->x1, plus1(b->y2), a->x2, a->y2);
            break;
        case 9:  // right, same rows
            add_copy(ring, b->x2, a->y1, a->x2, a->y2);
            break;
        case 10:  // right, above
            add_copy(ring, a->x1, a->y1, a->x2, less1(b->y1));
            add_copy(ring, b->x2, b->y1, a->x2, a->y2);
            break;
        default:
            break;
    }
    return ring;
}

void register_diff(int16_t keep_x, int16_t keep_y, int16_t repair_x, int16_t repair_y,
                   int16_t width, int16_t height) {
    const auto last = [](int16_t start, int16_t size) {
        return static_cast<int16_t>(start + size - 1);
    };
    // Pixel columns become byte columns while rows stay in pixels. Example: repair x 20 and keep x
    // 28, width 16, on the same rows, give columns 2..4 and 3..5, and case 1 of bbox_minus adds
    // column 2 alone.
    Bbox* r = new_bbox(byte_column(repair_x), repair_y, byte_column(last(repair_x, width)),
                       last(repair_y, height));
    if (!r) {
        echo::write_line("BBOX.REGISTER_DIFF:  Could not allocate the first bbox.");
        return;
    }
    Bbox* k = new_bbox(byte_column(keep_x), keep_y, byte_column(last(keep_x, width)),
                       last(keep_y, height));
    if (!k) {
        echo::write_line("BBOX.REGISTER_DIFF:  Could not allocate the second bbox.");
        dispose_bbox(r);
        return;
    }
    // The difference is built from new boxes, so the two temporaries can be freed afterwards.
    Bbox* d = bbox_minus(r, k);
    dlink::concat(g.pending, d);
    dispose_bbox(r);
    dispose_bbox(k);
}

void replace_bkg(const pimage::Pimage* image) {
    if (!image) {
        echo::write_line("BBOX.REPLACE_BKG:  Cannot replace bkg from a nil bkg.");
        return;
    }
    if (!g.pending) {
        return;
    }
    set_bit_mask(0xFF);
    const int pitch = image->pitch;
    const uint8_t* planes[4];
    for (int j = 0; j < 4; ++j) {
        // Colour planes 0..3 come from image handles 1..4; a plane that is nil or in expanded
        // memory is skipped, and the screen keeps its bytes in that plane.
        planes[j] = plane_pointer(image->planes[j + 1]);
    }
    for_each_pending([&](const Bbox& box) {
        int x1, y1, x2, y2;
        if (!clip(box, pitch, image->height, x1, y1, x2, y2)) {
            return;
        }
        for (int y = y1; y <= y2; ++y) {
            for (int j = 3; j >= 0; --j) {
                if (!planes[j]) {
                    continue;
                }
                set_map_mask(static_cast<uint8_t>(1 << j));
                // One offset indexes both the image plane and video memory, so the image rows must
                // be exactly as wide as the display's.
                const uint32_t row = static_cast<uint32_t>(y * pitch);
                for (int x = x1; x <= x2; ++x) {
                    vga::write(row + x, planes[j][row + x]);
                }
            }
        }
    });
    set_map_mask(0xFF);
    dispose_bbox_list(g.pending);
}

void fill_bkg(uint8_t color, uint8_t plane_mask) {
    if (!g.pending) {
        return;
    }
    set_bit_mask(0xFF);
    for_each_pending([&](const Bbox& box) {
        int x1, y1, x2, y2;
        if (!clip(box, g.bytes_per_row, g.max_y + 1, x1, y1, x2, y2)) {
            return;
        }
        for (int y = y1; y <= y2; ++y) {
            for (int n = 3; n >= 0; --n) {
                if (!(plane_mask & (1 << n))) {
                    continue;
                }
                set_map_mask(static_cast<uint8_t>(1 << n));
                // Colour 12 (binary 1100) with mask 15 writes 0xFF to planes 3 and 2 and 0x00 to
                // planes 1 and 0; planes outside the mask keep their bytes.
                const uint8_t fill = (color & (1 << n)) ? 0xFF : 0x00;
                const uint32_t row = static_cast<uint32_t>(y * g.bytes_per_row);
                for (int x = x1; x <= x2; ++x) {
                    vga::write(row + x, fill);
                }
            }
        }
    });
    set_map_mask(0xFF);
    dispose_bbox_list(g.pending);
}

Bbox* pending() {
    return g.pending;
}

}  // namespace bbox
