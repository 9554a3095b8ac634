/*
 * Exercises the blast module headlessly: blast records sit in a circular doubly linked list whose
 * head's prev is the newest record, and each is drawn by XOR as a centre pixel with rings that
 * grow and then shrink. The shape and colour options and their popup menu are exercised too. The
 * fixture restarts the log, the arena and the modules in a fixed order, then paints a striped
 * battlefield and keeps it as blank_, so shown() yields exactly the pixels the blasts have
 * toggled. Lifetimes are counted in calls of update_bursts: a blast that grows to ring 39 and
 * shrinks away takes 78 of them. After each step the screen is compared against square_disc or
 * circle_disc.
 */
#include "battlefield/burst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "battlefield/circle.h"
#include "battlefield/debris.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/screen.h"
#include "ui/popup.h"
#include "ui/region.h"

namespace {

namespace g = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;
using burst::BurstRec;

// Every start() points the log at this file; log() and the internal-error tests read it back.
constexpr const char* kLogName = "BURST.LOG";

using kvtest::Pixels;
using kvtest::Screen;
using kvtest::snapshot;
using kvtest::toggled;

// Used by square_disc and circle_disc so that blasts near an edge are compared only on their
// visible pixels.
bool on_screen(int x, int y) {
    return x >= 0 && x < vga::kWidth && y >= 0 && y < vga::kHeight;
}

// The on-screen part of the filled square of half side n (rings 1 to n and the centre).
Pixels square_disc(int cx, int cy, int n) {
    Pixels p;
    // Every pixel within Chebyshev distance n of the centre, e.g. n = 2 gives a 5 by 5 block of 25
    // pixels, less any that fall off the screen.
    for (int y = cy - n; y <= cy + n; ++y) {
        for (int x = cx - n; x <= cx + n; ++x) {
            if (on_screen(x, y)) {
                p.insert({x, y});
            }
        }
    }
    return p;
}

// Pixels in exactly one of the two sets, which is what XOR drawing leaves where two blasts
// overlap; both inputs are ordered sets, as set_symmetric_difference needs.
Pixels symmetric_difference(const Pixels& a, const Pixels& b) {
    Pixels d;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                  std::inserter(d, d.begin()));
    return d;
}

// The pixels of circular rings 1 to n and the centre, drawn on the screen and taken away.
Pixels circle_disc(int cx, int cy, int n) {
    // Found by drawing rather than by formula: rings 1 to n are XORed on and compared with the
    // screen before, then XORed again to restore it, since circular rings leave gaps inside the
    // disc.
    const Screen before = snapshot();
    for (int r = 1; r <= n; ++r) {
        circle::xor_circle(static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                           static_cast<int16_t>(r));
    }
    Pixels p = toggled(before, snapshot());
    for (int r = 1; r <= n; ++r) {
        circle::xor_circle(static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                           static_cast<int16_t>(r));
    }
    // xor_circle never toggles the centre, while a blast does, so the centre is added here when it
    // is visible.
    if (on_screen(cx, cy)) {
        p.insert({cx, cy});
    }
    return p;
}

// A record made by hand, for the cases add_burst never makes.
BurstRec* make_rec(int16_t x, int16_t y, int16_t radius, uint8_t shape) {
    // Allocated from the arena like add_burst's records, so callers free it with arena::destroy;
    // it is not linked into any list.
    BurstRec* b = arena::make<BurstRec>();
    b->x = x;
    b->y = y;
    b->radius = radius;
    b->shape = shape;
    return b;
}

// Free memory when the exit chain reaches the routine linked just before BURST's.
uint32_t g_free_after_burst_exit = 0;
// Linked just before burst::init in start(), so the value it records shows how much heap BURST's
// exit routine had given back; the start-up test expects all of it.
void note_free_memory() {
    g_free_after_burst_exit = arena::mem_avail();
}

// Each test starts with a fresh heap, log and module set, an initialised graphics driver and the
// striped battlefield, and is left in XOR write mode as during play.
class BurstTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        start(arena::kDefaultFreeBytes);
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        // Both modules are given the screen only after initgraph; the circle tests show xor_circle
        // draws nothing before set_circle_screen.
        circle::set_circle_screen();
        debris::set_debris_screen();
        kvtest::paint_striped_battlefield();
        // Taken before the write mode changes, so shown() measures against the battlefield alone.
        blank_ = snapshot();
        g::setwritemode(g::kXorPut);  // the battlefield's mode during play
    }

    // Restarts ECHO (logging to a file) and the modules on a heap with this much free memory.
    void start(uint32_t free_bytes) {
        // Logging leaves the file before anything is reset and only returns to it once echo::init
        // has run and the file is named, so every log starts with ECHO's own line, as the start-up
        // test checks.
        echo::set_echo(echo::echo_memory);
        platform::exit_chain::clear();
        arena::reset(free_bytes);
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        circle::init();
        cross::init();
        colors::init();
        // Linked before burst::init; the start-up test expects the exit chain to reach it after
        // BURST's exit routine has disposed the list.
        platform::exit_chain::link(note_free_memory);
        burst::init();
        arena::mem_avail();  // heap accounting starts here
    }

    // The log so far; logging stops.
    std::string log() {
        // Moving the echo to memory stops file logging before the file is read, so messages after
        // this call do not reach the returned text.
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // Each pass advances every living blast on the module's own list by one ring.
    static void update(int times) {
        for (int i = 0; i < times; ++i) {
            burst::update_bursts(burst::burst_list);
        }
    }

    // Pixels that differ from blank_; under XOR drawing these are the pixels toggled an odd number
    // of times.
    Pixels shown() const { return toggled(blank_, snapshot()); }

    Screen blank_;
};

// ---- Start-up, records, lists ---------------------------------------------------------------

TEST_F(BurstTest, StartUpSetsTheInitialStateAndExitDisposesTheList) {
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_EQ(burst::max_radius, 40);
    EXPECT_EQ(burst::blast_shape, burst::kCircle);
    EXPECT_FALSE(burst::color_blasts);

    // Measured after start-up, so the three records are the only change the exit routine has to
    // undo.
    const uint32_t free_before = arena::mem_avail();
    for (int i = 0; i < 3; ++i) {
        burst::add_burst(burst::burst_list, static_cast<int16_t>(100 + 100 * i), 200);
    }
    EXPECT_LT(arena::mem_avail(), free_before);
    // The exit chain disposes the module's list; note_free_memory then sees the heap back at
    // free_before.
    platform::exit_chain::run();
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_EQ(g_free_after_burst_exit, free_before);
    const std::string text = log();
    // rfind with position 0 can only match at the very start, so the log must begin with exactly
    // these lines: the inits in link order, then BURST's shutdown.
    EXPECT_EQ(text.rfind("ECHO:  Initializing.\nCIRCLE:  Initializing.\nCROSS:  Initializing.\n"
                         "COLORS:  Initializing.\nBURST:  Initializing.\nBURST:  Shutting down.\n",
                         0),
              0u)
        << text;
}

TEST_F(BurstTest, ExitWithNoBlastsOnlySaysSo) {
    platform::exit_chain::run();
    const std::string text = log();
    EXPECT_NE(text.find("BURST:  Shutting down.\n"), std::string::npos) << text;
    // An empty list at exit gives no nil-list message, unlike calling dispose_burst_list directly
    // on an empty list.
    EXPECT_EQ(text.find("Cannot dispose"), std::string::npos) << text;
}

TEST_F(BurstTest, NewAndDisposeBurst) {
    const uint32_t free_before = arena::mem_avail();
    // new_burst takes the record's shape from blast_shape at the time of the call.
    for (uint8_t shape : {burst::kCircle, burst::kSquare}) {
        burst::blast_shape = shape;
        BurstRec* b = burst::new_burst();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(arena::contains(b));
        EXPECT_EQ(b->prev, nullptr);
        EXPECT_EQ(b->next, nullptr);
        // A fresh record has centre -1, -1 and radius 0 until add_burst places it.
        EXPECT_EQ(b->x, -1);
        EXPECT_EQ(b->y, -1);
        EXPECT_EQ(b->radius, 0);
        EXPECT_EQ(b->shape, shape);
        // dispose_burst takes the pointer by reference, nulls it and returns the whole block to
        // the arena.
        burst::dispose_burst(b);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(arena::mem_avail(), free_before);
    }
    BurstRec* none = nullptr;
    // A null record is only logged; the run goes on.
    burst::dispose_burst(none);
    EXPECT_NE(log().find("BURST.DISPOSE_BURST:  Cannot dispose a nil burst.\n"), std::string::npos);
}

TEST_F(BurstTest, OutOfMemoryIsLoggedAndNoBlastIsMade) {
    // Rebuilds everything on a heap with no free bytes, so every allocation fails.
    start(0);
    EXPECT_EQ(burst::new_burst(), nullptr);
    const Screen before = snapshot();
    burst::add_burst(burst::burst_list, 320, 240);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(snapshot() == before);
    const std::string text = log();
    // Two NEW_BURST lines: one from the direct call and one from the new_burst inside add_burst,
    // which then logs its own failure, links nothing and draws nothing.
    EXPECT_NE(text.find("BURST:  Initializing.\n"
                        "BURST.NEW_BURST:  Could not allocate a burst rec.\n"
                        "BURST.NEW_BURST:  Could not allocate a burst rec.\n"
                        "BURST.ADD_BURST:  Could not allocate a burst rec.\n"),
              std::string::npos)
        << text;
}

TEST_F(BurstTest, AddBurstDrawsTheCentreAndLinksAtTheTail) {
    BurstRec* list = nullptr;
    // A new blast starts with radius 1 and only its centre drawn; ring 1 comes with the first
    // update.
    burst::add_burst(list, 100, 50);
    EXPECT_EQ(shown(), (Pixels{{100, 50}}));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->x, 100);
    EXPECT_EQ(list->y, 50);
    EXPECT_EQ(list->radius, 1);
    EXPECT_EQ(list->shape, burst::kCircle);

    // In copy mode too the centre is toggled, and the caller's mode is kept.
    g::setwritemode(g::kCopyPut);
    g::setcolor(3);
    burst::add_burst(list, 200, 60);
    EXPECT_EQ(g::getwritemode(), g::kCopyPut);
    burst::add_burst(list, 300, 70);
    EXPECT_EQ(shown(), (Pixels{{100, 50}, {200, 60}, {300, 70}}));
    ASSERT_EQ(dlink::count(list), 3);
    // Records are appended at the tail, the head's prev: head 100, then 200, with 300 as the tail.
    EXPECT_EQ(list->next->x, 200);
    EXPECT_EQ(list->prev->x, 300);

    const uint32_t free_now = arena::mem_avail();
    burst::dispose_burst_list(list);
    EXPECT_EQ(list, nullptr);
    // Each record gives back its size rounded up to a multiple of 8, e.g. a 20-byte record frees
    // 24 bytes, so three free 72.
    EXPECT_EQ(arena::mem_avail(), free_now + 3 * ((sizeof(BurstRec) + 7) / 8 * 8));
    // Disposing draws nothing.
    EXPECT_EQ(shown(), (Pixels{{100, 50}, {200, 60}, {300, 70}}));
    // list is null now, so this second call takes the nil-list path.
    burst::dispose_burst_list(list);
    EXPECT_NE(log().find("BURST.DISPOSE_BURST_LIST:  Cannot dispose a nil burst list.\n"),
              std::string::npos);
}

// ---- Rings ------------------------------------------------------------------------------------

TEST_F(BurstTest, RingSizesOfBothShapes) {
    // Expected counts per ring: a square ring of half side r has 8r pixels, e.g. 39 gives 312, and
    // the circle counts match the circle tests.
    struct Case {
        uint8_t shape;
        int16_t r;
        size_t pixels;
    };
    for (const Case c :
         {Case{burst::kCircle, 1, 4}, Case{burst::kCircle, 2, 12}, Case{burst::kCircle, 3, 16},
          Case{burst::kCircle, 4, 24}, Case{burst::kCircle, 5, 28}, Case{burst::kSquare, 1, 8},
          Case{burst::kSquare, 2, 16}, Case{burst::kSquare, 7, 56},
          Case{burst::kSquare, 39, 312}}) {
        BurstRec* b = make_rec(320, 240, c.r, c.shape);
        // Draws ring r alone, without the centre, as the pixel count and the distance check show.
        burst::disp_burst(b);
        const Pixels p = shown();
        EXPECT_EQ(p.size(), c.pixels) << int{c.shape} << " radius " << c.r;
        if (c.shape == burst::kSquare) {
            for (const auto& [x, y] : p) {
                EXPECT_EQ(std::max(std::abs(x - 320), std::abs(y - 240)), c.r) << x << ", " << y;
            }
        }
        // The same ring erased, as a shrinking blast erases it.
        b->radius = static_cast<int16_t>(-c.r);
        burst::remove_burst(b);
        EXPECT_TRUE(shown().empty()) << int{c.shape} << " radius " << c.r;
        // The record was never in a list, so it goes straight back to the arena.
        arena::destroy(b);
    }
}

TEST_F(BurstTest, NilRecordsAreLoggedAndNotDrawn) {
    burst::disp_burst(nullptr);
    burst::remove_burst(nullptr);
    BurstRec* none = nullptr;
    burst::update_bursts(none);
    burst::disp_all_bursts(nullptr);
    // None of these null calls may reach the screen; the two drawing calls each log one line, in
    // call order.
    EXPECT_TRUE(shown().empty());
    const std::string text = log();
    EXPECT_NE(text.find("BURST.DISP_BURST:  Cannot display a nil burst.\n"
                        "BURST.REMOVE_BURST:  Cannot display a nil burst.\n"),
              std::string::npos)
        << text;
}

TEST_F(BurstTest, AnIllegalShapeIsAnInternalError) {
    struct Case {
        bool remove;
        uint8_t shape;
        const char* op;
    };
    // Shapes 0 and 4 lie outside the two drawable shapes, which the random test shows are 2 and 3;
    // 1 and 255 do too.
    for (const Case c : {Case{false, 0, "DISP_BURST"}, Case{false, 4, "DISP_BURST"},
                         Case{true, 1, "REMOVE_BURST"}, Case{true, 255, "REMOVE_BURST"}}) {
        // A fresh start for each case so that each one reads a log of its own.
        start(arena::kDefaultFreeBytes);
        BurstRec* b = make_rec(320, 240, 5, c.shape);
        kvtest::StdoutCapture out;
        // end_code runs the call and yields the exit code it ends with; an internal error ends
        // with 1.
        EXPECT_EQ(kvtest::end_code([&] {
                      if (c.remove) {
                          burst::remove_burst(b);
                      } else {
                          burst::disp_burst(b);
                      }
                  }),
                  1);
        const std::string console = out.take();
        const std::string text = read_file(kLogName);
        const std::string op = c.op;
        EXPECT_NE(
            text.find("BURST." + op + ":  Illegal burst shape = " + std::to_string(c.shape) + "\n"),
            std::string::npos)
            << text;
        // The log's closing line names the failing routine.
        EXPECT_NE(text.find("\nInternal program error:  BURST." + op + ".\n"), std::string::npos)
            << text;
        EXPECT_NE(console.find("Congratulations!"), std::string::npos);  // the internal kind
        // No ring is drawn for an illegal shape.
        EXPECT_TRUE(shown().empty());
        arena::destroy(b);
    }
}

// ---- A blast's life ---------------------------------------------------------------------------

TEST_F(BurstTest, ASquareBlastGrowsToThirtyNineAndShrinksAwayInSeventyEightUpdates) {
    burst::blast_shape = burst::kSquare;
    const uint32_t free_before = arena::mem_avail();
    burst::add_burst(burst::burst_list, 320, 240);
    // Update k draws ring k while growing, up to 39, and erases ring 79 - k while shrinking, e.g.
    // update 40 erases ring 39.
    for (int k = 1; k <= 78; ++k) {
        update(1);
        // The 78th update erases ring 1 and the centre and removes the record, so the list can
        // only be checked after the loop.
        if (k == 78) {
            break;
        }
        ASSERT_NE(burst::burst_list, nullptr) << "update " << k;
        const int rings = k <= 39 ? k : 78 - k;
        EXPECT_EQ(shown(), square_disc(320, 240, rings)) << "update " << k;
        // The radius field holds the next ring to draw, or minus the next ring to erase: k + 1
        // while growing, -39 at update 39, then e.g. -28 at update 50.
        EXPECT_EQ(burst::burst_list->radius, k < 39 ? k + 1 : -(78 - k)) << "update " << k;
    }
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
    // update_bursts frees the finished record itself.
    EXPECT_EQ(arena::mem_avail(), free_before);
}

TEST_F(BurstTest, ACircularBlastCoversItsRingsAtItsLargestAndLeavesNothing) {
    // Measured before the blast exists, since circle_disc draws by XOR and would cancel against
    // it.
    const Pixels full = circle_disc(320, 240, 39);
    const Pixels up_to_38 = circle_disc(320, 240, 38);
    burst::add_burst(burst::burst_list, 320, 240);
    update(39);
    EXPECT_EQ(shown(), full);
    EXPECT_EQ(burst::burst_list->radius, -39);
    update(1);  // ring 39 goes first
    EXPECT_EQ(shown(), up_to_38);
    // Erases rings 38 down to 2, one per update.
    update(37);
    EXPECT_EQ(shown(), (circle_disc(320, 240, 1)));
    update(1);  // ring 1 and the centre
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
}

// The first blast gets 10 updates alone, then both advance, so its 78th update is the second
// blast's 68th, leaving that one at radius -(78 - 68) = -10 with 10 rings.
TEST_F(BurstTest, EveryBlastAdvancesOnceAPassAlsoWhenTheHeadLeaves) {
    burst::blast_shape = burst::kSquare;
    burst::add_burst(burst::burst_list, 150, 240);
    update(10);
    burst::add_burst(burst::burst_list, 450, 240);
    update(68);  // the first blast's last update
    // Removing the head in the middle of a pass must not skip the next record: the second blast
    // still advanced in that pass.
    ASSERT_EQ(dlink::count(burst::burst_list), 1);
    EXPECT_EQ(burst::burst_list->x, 450);
    EXPECT_EQ(burst::burst_list->radius, -10);
    EXPECT_EQ(shown(), square_disc(450, 240, 10));
    update(10);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());

    // Three blasts made in the same update end in the same pass.
    for (int x : {100, 300, 500}) {
        burst::add_burst(burst::burst_list, static_cast<int16_t>(x), 100);
    }
    // Made with no update between, all three hold only ring 1 and the centre after 77 updates, and
    // the 78th removes all three.
    update(77);
    EXPECT_EQ(dlink::count(burst::burst_list), 3);
    update(1);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
}

TEST_F(BurstTest, OverlappingBlastsCancelWhereTheyOverlap) {
    burst::blast_shape = burst::kSquare;
    burst::add_burst(burst::burst_list, 300, 240);
    burst::add_burst(burst::burst_list, 310, 240);
    update(39);
    // On row 240 the squares span x 261 to 339 and 271 to 349, so XOR cancels from 271 to 339 and
    // leaves two strips 10 pixels wide.
    EXPECT_EQ(shown(), symmetric_difference(square_disc(300, 240, 39), square_disc(310, 240, 39)));
    // Inside both: back to the empty foreground layer, so a bomb passes; inside one: a blast.
    EXPECT_EQ(vga::pixel(305, 240) / 4, 3);
    EXPECT_EQ(vga::pixel(265, 240) / 4, 0);
    EXPECT_EQ(vga::pixel(345, 240) / 4, 0);
    update(39);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
}

TEST_F(BurstTest, BlastsAtTheEdgesAreClippedAndErasedConsistently) {
    struct Case {
        uint8_t shape;
        int16_t x, y;
    };
    // Centres on a corner, beyond the left edge, and near the bottom; the expected set is the
    // whole blast cut to the screen.
    for (const Case c : {Case{burst::kSquare, 2, 2}, Case{burst::kSquare, 639, 479},
                         Case{burst::kSquare, -5, 100}, Case{burst::kCircle, 637, 3},
                         Case{burst::kCircle, 0, 479}, Case{burst::kCircle, 320, 470}}) {
        burst::blast_shape = c.shape;
        const Pixels full =
            c.shape == burst::kSquare ? square_disc(c.x, c.y, 39) : circle_disc(c.x, c.y, 39);
        burst::add_burst(burst::burst_list, c.x, c.y);
        update(39);
        const Pixels p = shown();
        EXPECT_EQ(p, full) << int{c.shape} << " at " << c.x << ", " << c.y;
        for (const auto& [x, y] : p) {
            // Every toggled pixel lies within 39 of the centre on both axes, so no ring wrapped to
            // the other side or onto another row.
            ASSERT_LE(std::abs(x - c.x), 39) << "wrapped: " << x << ", " << y;
            ASSERT_LE(std::abs(y - c.y), 39) << "wrapped: " << x << ", " << y;
        }
        // Shrinking must erase exactly the clipped pixels that were drawn, so the screen returns
        // to blank.
        update(39);
        EXPECT_EQ(burst::burst_list, nullptr);
        EXPECT_TRUE(shown().empty()) << int{c.shape} << " at " << c.x << ", " << c.y;
    }
}

// ---- Redraw -----------------------------------------------------------------------------------

TEST_F(BurstTest, RedrawBringsAGrowingBlastBackAsItWas) {
    // One square and one circular blast, since each record keeps the shape it was made with.
    burst::blast_shape = burst::kSquare;
    burst::add_burst(burst::burst_list, 200, 200);
    burst::blast_shape = burst::kCircle;
    burst::add_burst(burst::burst_list, 420, 260);
    update(10);
    const Screen before = snapshot();
    // Repainting wipes the blasts; disp_all_bursts must put back the same pixels on the fresh
    // background.
    kvtest::paint_striped_battlefield();
    burst::disp_all_bursts(burst::burst_list);
    EXPECT_TRUE(snapshot() == before);
    // Redrawing a growing blast leaves its radius alone: 10 updates gave rings 1 to 10 and radius
    // 11.
    EXPECT_EQ(burst::burst_list->radius, 11);
    EXPECT_EQ(burst::burst_list->next->radius, 11);
    // 10 + 68 = 78 updates in all, so both blasts end together.
    update(68);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
}

TEST_F(BurstTest, RedrawMakesAShrinkingBlastGrowAgain) {
    burst::blast_shape = burst::kSquare;
    burst::add_burst(burst::burst_list, 320, 240);
    // 39 updates growing and 11 shrinking, leaving rings 1 to 28.
    update(50);
    ASSERT_EQ(burst::burst_list->radius, -28);
    EXPECT_EQ(shown(), square_disc(320, 240, 28));
    kvtest::paint_striped_battlefield();
    burst::disp_all_bursts(burst::burst_list);
    // A blast shrinking at -28 is redrawn with rings 1 to 27 and set to grow from 28, so it now
    // needs 1 + 11 + 39 = 51 more updates instead of 28.
    EXPECT_EQ(shown(), square_disc(320, 240, 27));
    EXPECT_EQ(burst::burst_list->radius, 28);
    update(1);
    EXPECT_EQ(shown(), square_disc(320, 240, 28));
    update(11);  // rings 29 to 39
    EXPECT_EQ(shown(), square_disc(320, 240, 39));
    EXPECT_EQ(burst::burst_list->radius, -39);
    update(38);
    EXPECT_EQ(shown(), square_disc(320, 240, 1));
    update(1);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
}

// ---- Shapes and the menu's choices ------------------------------------------------------------

TEST_F(BurstTest, RandomShapeIsChosenPerBlastFromTheGenerator) {
    // kRandom is a legal blast_shape, but each new record gets a concrete shape.
    burst::process_burst_opt(burst::kRandom);
    ASSERT_EQ(burst::blast_shape, burst::kRandom);
    platform::set_rand_seed(12345);
    std::vector<int> shapes;
    for (int i = 0; i < 40; ++i) {
        burst::add_burst(burst::burst_list, static_cast<int16_t>(10 + 15 * i), 300);
        // The tail, the head's prev, is the record just added.
        shapes.push_back(burst::burst_list->prev->shape);
    }
    // Replaying the same seed: each add_burst must use exactly one random(2) value, plus 2.
    platform::set_rand_seed(12345);
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back(platform::random(2) + 2);
    }
    EXPECT_EQ(shapes, expected);
    // Both shapes occur for this seed, so a constant shape could not match the replay.
    EXPECT_NE(std::count(shapes.begin(), shapes.end(), burst::kCircle), 0);
    EXPECT_NE(std::count(shapes.begin(), shapes.end(), burst::kSquare), 0);
}

TEST_F(BurstTest, ShapeChoicesApplyToNewBlastsOnly) {
    struct Case {
        uint8_t option, shape_after;
    };
    burst::process_burst_opt(burst::kSquare);
    burst::add_burst(burst::burst_list, 200, 200);
    // Option 0 leaves blast_shape as it is, each shape option sets it, and none of them touches
    // color_blasts or the living blast's record.
    for (const Case c :
         {Case{0, burst::kSquare}, Case{burst::kSquare, burst::kSquare},
          Case{burst::kCircle, burst::kCircle}, Case{0, burst::kCircle},
          Case{burst::kRandom, burst::kRandom}, Case{burst::kSquare, burst::kSquare}}) {
        burst::process_burst_opt(c.option);
        EXPECT_EQ(burst::blast_shape, c.shape_after) << "option " << int{c.option};
        EXPECT_FALSE(burst::color_blasts);
        EXPECT_EQ(burst::burst_list->shape, burst::kSquare);  // the living blast keeps its shape
    }
    burst::process_burst_opt(burst::kCircle);
    burst::add_burst(burst::burst_list, 400, 200);
    EXPECT_EQ(burst::burst_list->prev->shape, burst::kCircle);
    // Both blasts were made with no update between, so 78 updates end them together.
    update(78);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
}

TEST_F(BurstTest, AnIllegalOptionIsAnInternalError) {
    // 5 and 255 are beyond the menu's options; after the error blast_shape still holds its start
    // value.
    for (uint8_t option : {uint8_t{5}, uint8_t{255}}) {
        start(arena::kDefaultFreeBytes);
        kvtest::StdoutCapture out;
        EXPECT_EQ(kvtest::end_code([&] { burst::process_burst_opt(option); }), 1);
        const std::string console = out.take();
        const std::string text = read_file(kLogName);
        EXPECT_NE(text.find("BURST.PROCESS_BURST_OPT:  Illegal burst opt = " +
                            std::to_string(option) + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nInternal program error:  BURST.PROCESS_BURST_OPT.\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(console.find("Congratulations!"), std::string::npos);
        EXPECT_EQ(burst::blast_shape, burst::kCircle);
    }
}

TEST_F(BurstTest, ColorBlastsRecolourEntriesOneToThreeAndFadeToThem) {
    const colors::PaletteRec start_palette = colors::game_palette;
    colors::PaletteRec on = start_palette;
    on[1] = {0, 63, 63};
    on[2] = {0, 40, 63};
    on[3] = {63, 63, 63};
    colors::PaletteRec off = start_palette;
    // Switched on, entries 1 to 3 take these colours; switched off, all three become white at the
    // DAC's top level of 63.
    off[1] = off[2] = off[3] = {63, 63, 63};

    // Alternates the direct call (even i, switching on) and the menu option (odd i, switching
    // off); each switch must reach game_palette, cur_palette and the DAC at once.
    for (int i = 0; i < 4; ++i) {
        if (i % 2 == 0) {
            burst::toggle_color_blasts();
        } else {
            burst::process_burst_opt(burst::kColorBlastsOpt);
        }
        const bool now_on = i % 2 == 0;
        EXPECT_EQ(burst::color_blasts, now_on);
        const colors::PaletteRec& want = now_on ? on : off;
        EXPECT_EQ(colors::game_palette, want) << "toggle " << i;
        EXPECT_EQ(colors::cur_palette, want) << "toggle " << i;
        for (int e = 0; e < 16; ++e) {
            uint8_t r, gr, b;
            vga::dac(e, r, gr, b);
            EXPECT_EQ(r, want[e].red) << "entry " << e;
            EXPECT_EQ(gr, want[e].green) << "entry " << e;
            EXPECT_EQ(b, want[e].blue) << "entry " << e;
        }
    }
    // The colour option leaves the shape untouched.
    EXPECT_EQ(burst::blast_shape, burst::kCircle);
}

// ---- The "Blast Shapes" menu -------------------------------------------------------------------

// The marks of the menu's four options, option 1 first.
std::vector<bool> blast_marks() {
    // Index k holds option k + 1; only meaningful once new_burst_popup has made blast_menu.
    const popup::PopupRec* menu = popup::popup_rec(burst::blast_menu);
    std::vector<bool> marks;
    for (int k = 0; k < menu->opt_count; ++k) {
        marks.push_back(menu->opts[k].mark);
    }
    return marks;
}

TEST_F(BurstTest, TheBlastShapesMenuHoldsFourOptionsMarkedByTheSettings) {
    struct Case {
        bool color_blasts;
        uint8_t shape;
        std::vector<bool> marks;
    };
    const Case cases[] = {
        {false, burst::kCircle, {false, true, false, false}},
        {true, burst::kSquare, {true, false, true, false}},
        {false, burst::kRandom, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.shape});
        // region and popup are started again for each case, so new_burst_popup builds a fresh menu
        // from the current settings.
        region::init();
        popup::init();
        burst::color_blasts = c.color_blasts;
        burst::blast_shape = c.shape;
        burst::new_burst_popup();
        ASSERT_NE(burst::blast_menu, popup::kNoMenu);
        const popup::PopupRec* menu = popup::popup_rec(burst::blast_menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title, "Blast Shapes");
        ASSERT_EQ(menu->opt_count, 4);
        EXPECT_STREQ(menu->opts[0].text, "Color Blasts  On/Off");
        EXPECT_STREQ(menu->opts[1].text, "Circle Blasts");
        EXPECT_STREQ(menu->opts[2].text, "Square Blasts");
        EXPECT_STREQ(menu->opts[3].text, "Random Blasts");
        // Option 1 is marked by color_blasts, and exactly one of options 2 to 4 by blast_shape.
        EXPECT_EQ(blast_marks(), c.marks);
    }
}

TEST_F(BurstTest, ChoosingAShapeMovesTheMarkAndColorBlastsFlipOptionOne) {
    region::init();
    popup::init();
    burst::new_burst_popup();
    struct Step {
        uint8_t option;
        std::vector<bool> marks;
    };
    // Each step lists the marks after it: choosing the marked shape again or option 0 changes
    // nothing, and option 1 flips only its own mark.
    const Step steps[] = {
        {burst::kSquare, {false, false, true, false}},
        {burst::kSquare, {false, false, true, false}},  // the same again: nothing changes
        {0, {false, false, true, false}},
        {burst::kColorBlastsOpt, {true, false, true, false}},
        {burst::kRandom, {true, false, false, true}},
        {burst::kCircle, {true, true, false, false}},
        {burst::kColorBlastsOpt, {false, true, false, false}},
    };
    for (const Step& s : steps) {
        burst::process_burst_opt(s.option);
        EXPECT_EQ(blast_marks(), s.marks) << "option " << int{s.option};
        // The mark of option 1 mirrors color_blasts after every step.
        EXPECT_EQ(burst::color_blasts, s.marks[0]) << "option " << int{s.option};
    }
    // Switched from outside the menu, the mark follows too.
    burst::toggle_color_blasts();
    EXPECT_TRUE(burst::color_blasts);
    EXPECT_TRUE(blast_marks()[0]);
}

}  // namespace
