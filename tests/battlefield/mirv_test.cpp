/*
 * Exercises the MIRV flight code on a headless VGA screen. SetUp paints a striped battlefield,
 * keeps that picture as the blank reference and switches to XOR drawing. Each test then drives
 * mirv::add_mirv, update_mirvs and disp_all_mirvs, and checks the result in several places: the
 * pixel differences, the ring of bursts, the flight counters, the current player's roster, arena
 * free memory and the echo log. The helpers rebuild expected pictures from mirv::position, so a
 * test's expectations follow the same truncated step arithmetic the flights use. The modules must
 * be started in the order start() uses, with the memory probe linked into the exit chain just
 * before mirv::init.
 */
#include "battlefield/mirv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battlefield/burst.h"
#include "battlefield/circle.h"
#include "battlefield/kv_sites.h"
#include "game/player.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/screen.h"

namespace {

namespace g = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;
using mirv::MirvRec;
using mirv::TrailPoint;

using kvtest::Screen;
using kvtest::snapshot;

// The echo log file that start() opens and log() reads back.
constexpr const char* kLogName = "MIRV.LOG";

// Pixel -> the value it was XORed with.
using Changes = std::map<std::pair<int, int>, int>;

// Pixels are scanned in row-major order, so index i is column i % kWidth of row i / kWidth.
// Unchanged pixels are left out, which means an empty map says the two screens are identical.
Changes changes(const Screen& before, const Screen& after) {
    Changes c;
    for (int i = 0; i < vga::kWidth * vga::kHeight; ++i) {
        if (before[i] != after[i]) {
            c[{i % vga::kWidth, i / vga::kWidth}] = before[i] ^ after[i];
        }
    }
    return c;
}

// The match needs the trailing newline, so a longer line that only begins with the text does not
// count. The match is not anchored to the start of a line.
bool has_line(const std::string& log, const std::string& line) {
    return log.find(line + "\n") != std::string::npos;
}

// Compares coordinates only. trail_points uses it to merge repeated positions and the tests use it
// to compare steps.
bool operator==(TrailPoint a, TrailPoint b) {
    return a.x == b.x && a.y == b.y;
}

// The detonation cross of a missile aimed at (x, y): the centre is left as it was.
Changes cross_at(int x, int y) {
    // Twelve pixels are XORed with 4, three on each arm. Tests that expect a missile's aim cross
    // compare against this map.
    Changes c;
    for (int d = 1; d <= 3; ++d) {
        c[{x - d, y}] = 4;
        c[{x + d, y}] = 4;
        c[{x, y - d}] = 4;
        c[{x, y + d}] = 4;
    }
    return c;
}

// The distinct positions of steps 0..k, oldest first, of which the trail keeps the last
// `capacity`.
std::vector<TrailPoint> trail_points(const MirvRec& r, int32_t k, int capacity) {
    // Truncated positions can repeat on consecutive steps. For example, a missile aimed at its own
    // base is at (320, 470) on both step 0 and step 1, so only distinct neighbours are kept here.
    std::vector<TrailPoint> pts;
    for (int32_t s = 0; s <= k; ++s) {
        const TrailPoint p = mirv::position(r, s);
        if (pts.empty() || !(pts.back() == p)) {
            pts.push_back(p);
        }
    }
    // Only the newest `capacity` points are kept. For example, 7 distinct points with a capacity
    // of 5 leave points 3 through 7, and the oldest point no longer appears in the expected trail.
    if (static_cast<int>(pts.size()) > capacity) {
        pts.erase(pts.begin(), pts.end() - capacity);
    }
    return pts;
}

// Free memory when the exit chain reaches the routine linked just before MIRV's.
uint32_t g_free_after_mirv_exit = 0;
// Takes arena::mem_avail at the moment the exit chain calls it. The shutdown test compares that
// value with the free memory seen before any records were added.
void note_free_memory() {
    g_free_after_mirv_exit = arena::mem_avail();
}

// The fixture owns the blank battlefield picture and holds helpers that build records, run passes
// and read bursts, all on the module's global lists.
class MirvTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        // The graph must be initialised before the battlefield is painted. blank_ is taken while
        // still in copy mode, and only afterwards does drawing switch to XOR.
        HeadlessTest::SetUp();
        start(arena::kDefaultFreeBytes);
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        circle::set_circle_screen();
        kvtest::paint_striped_battlefield();
        blank_ = snapshot();
        g::setwritemode(g::kXorPut);  // the battlefield's mode during play
        // Every test starts with the single base at (320, 470) and random seed 1, so splits and
        // salvos repeat from run to run.
        aim_at(320, 470);
        platform::set_rand_seed(1);
    }

    void start(uint32_t free_bytes) {
        // Echo goes to memory while the exit chain and arena are reset, and goes to the log file
        // once its name is set. Every module is initialised after the arena reset, so their
        // allocations count against the fresh arena.
        echo::set_echo(echo::echo_memory);
        platform::exit_chain::clear();
        arena::reset(free_bytes);
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        circle::init();
        burst::init();
        player::init();
        kv_sites::init();
        // Linked before mirv::init, so the routine MIRV links is the next one after
        // note_free_memory in the chain.
        platform::exit_chain::link(note_free_memory);
        mirv::init();
        arena::mem_avail();  // heap accounting starts here
    }

    std::string log() {
        // Echo is switched back to memory before the file is read. Any test that keeps logging
        // afterwards must set echo_file again itself.
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // Every bomb is aimed at the one site there is.
    static void aim_at(int16_t x, int16_t y) {
        // Every site is cleared before entry 4 is made the base. The split test relies on this to
        // check that a new bomb's aim equals the given x.
        for (kv_sites::SiteRec& s : kv_sites::sites) {
            s = kv_sites::SiteRec{};
        }
        kv_sites::sites[4].kind = kv_sites::kBase;
        kv_sites::sites[4].x = x;
        kv_sites::sites[4].y = y;
    }

    // The current player's wave holds exactly the bombs dropped so far plus `more`.
    static void wave_has_room_for(int16_t more) {
        // For example, with 3 bombs dropped and more = 1 the load becomes 4. With more = 0 the
        // whole load counts as dropped, which stops splits and new salvos.
        player::roster->bomb_load = static_cast<int16_t>(player::roster->bombs_dropped + more);
    }

    static MirvRec* add(MirvRec*& list, int16_t sx, int16_t sy, int16_t ex, int16_t ey,
                        int16_t speed, bool bomb, int16_t splits = 0, int16_t bottom = 0,
                        int16_t top = 0) {
        // add_mirv inserts the new record just before the list position it is given, so after a
        // successful add it is list->prev. An empty list that stays empty yields nullptr.
        mirv::add_mirv(list, sx, sy, ex, ey, speed, bomb, splits, bottom, top);
        return list ? list->prev : nullptr;
    }

    static void pass(MirvRec*& list, int times = 1) {
        // Each pass is one update_mirvs call that feeds the module's global burst ring.
        for (int i = 0; i < times; ++i) {
            mirv::update_mirvs(list, burst::burst_list);
        }
    }

    // Passes until the list is empty; false when it never empties.
    static bool fly_out(MirvRec*& list) {
        // The 5000-pass cap makes a flight that never ends fail the test instead of hanging it.
        for (int i = 0; i < 5000 && list; ++i) {
            mirv::update_mirvs(list, burst::burst_list);
        }
        return list == nullptr;
    }

    static std::vector<std::pair<int, int>> burst_centres() {
        // Walks the circular burst ring from its head until it returns to it, so centres come out
        // head first, in the order the bursts were added.
        std::vector<std::pair<int, int>> c;
        if (burst::BurstRec* b = burst::burst_list) {
            do {
                c.emplace_back(b->x, b->y);
                b = b->next;
            } while (b != burst::burst_list);
        }
        return c;
    }

    // A one-pixel blast: the pixel's foreground layer goes to 0.
    static void blast_pixel(int x, int y) {
        // In the fixture's XOR mode this flips the pixel's bits 12. Later tests treat a pixel
        // whose bits 12 are clear as lying inside a blast.
        g::setcolor(12);
        g::line(x, y, x, y);
    }

    // The pixels of the segments between consecutive points, found by drawing them in copy
    // mode on a cleared screen. The screen is left cleared.
    static std::vector<std::pair<int, int>> segment_pixels(const std::vector<TrailPoint>& pts) {
        // Copy mode is used so that pixels shared by two segments stay set, where XOR would cancel
        // them. The caller's write mode is put back, and any snapshot must be taken before
        // calling, because the screen ends up cleared.
        const int mode = g::getwritemode();
        g::setwritemode(g::kCopyPut);
        g::setfillstyle(g::kSolidFill, 0);
        g::bar(0, 0, vga::kWidth - 1, vga::kHeight - 1);
        g::setcolor(15);
        for (size_t i = 1; i < pts.size(); ++i) {
            g::line(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
        }
        g::setwritemode(mode);
        std::vector<std::pair<int, int>> out;
        const Screen s = snapshot();
        for (int i = 0; i < vga::kWidth * vga::kHeight; ++i) {
            // Only pixels that the lines set to 15 are taken, since the bar left every other pixel
            // at 0.
            if (s[i] == 15) {
                out.emplace_back(i % vga::kWidth, i / vga::kWidth);
            }
        }
        return out;
    }

    // Everything drawn since SetUp painted the battlefield, as XOR values per pixel.
    Changes shown() const { return changes(blank_, snapshot()); }

    Screen blank_;
};

// ---- Start-up, records, lists ---------------------------------------------------------------

TEST_F(MirvTest, StartUpAndShutDownDisposeBothListsAndGiveTheMemoryBack) {
    // Both lists start empty and both counters start at zero.
    EXPECT_EQ(mirv::missile_list, nullptr);
    EXPECT_EQ(mirv::bomb_list, nullptr);
    EXPECT_EQ(mirv::bombs_in_flight, 0);
    EXPECT_EQ(mirv::missiles_in_flight, 0);

    const uint32_t free_before = arena::mem_avail();
    // A missile and a bomb go on the missile list, and one more bomb goes on the bomb list.
    add(mirv::missile_list, 320, 470, 200, 200, 20, false);
    add(mirv::missile_list, 100, 100, 320, 470, 2, true);
    add(mirv::bomb_list, 300, -5, 320, 470, 1, true);
    EXPECT_LT(arena::mem_avail(), free_before);
    // Running the exit chain must dispose every record and its trail, reset both counters and
    // return all memory by the time note_free_memory runs.
    platform::exit_chain::run();
    EXPECT_EQ(mirv::missile_list, nullptr);
    EXPECT_EQ(mirv::bomb_list, nullptr);
    EXPECT_EQ(mirv::bombs_in_flight, 0);
    EXPECT_EQ(mirv::missiles_in_flight, 0);
    EXPECT_EQ(g_free_after_mirv_exit, free_before);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "MIRV:  Initializing.")) << text;
    EXPECT_TRUE(has_line(text, "MIRV:  Shutting down.")) << text;
    // No allocation failure may have been logged along the way.
    EXPECT_EQ(text.find("Cannot"), std::string::npos) << text;
}

TEST_F(MirvTest, NilArgumentsAreLoggedAndIgnored) {
    // Each nil argument must be logged or ignored, with nothing drawn and no burst created.
    MirvRec* none = nullptr;
    mirv::dispose_mirv(none);
    mirv::dispose_mirv_list(none);
    mirv::update_mirvs(none, burst::burst_list);
    mirv::disp_all_mirvs(nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_TRUE(shown().empty());
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "MIRV.DISPOSE_MIRV:  Cannot dispose a nil MIRV.")) << text;
    EXPECT_TRUE(has_line(text, "MIRV.DISPOSE_MIRV_LIST:  Cannot dispose a nil MIRV list.")) << text;
}

TEST_F(MirvTest, NewMirvHasNilLinksAndTrailAndDisposeFreesItsTrail) {
    // new_mirv takes a record from the arena, with nil links and no trail. The trail is attached
    // by hand here to check that dispose_mirv frees it too and nils the caller's pointer.
    const uint32_t free_before = arena::mem_avail();
    MirvRec* r = mirv::new_mirv();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(arena::contains(r));
    EXPECT_EQ(r->prev, nullptr);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_EQ(r->trail, nullptr);
    r->trail = circ_buf::new_buf(mirv::kBombTrail, 4);
    ASSERT_NE(r->trail, nullptr);
    mirv::dispose_mirv(r);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(arena::mem_avail(), free_before);
}

TEST_F(MirvTest, DisposeMirvListUncountsByKindWithoutDrawing) {
    // The missile list holds one missile and one bomb. Disposing it must lower missiles_in_flight
    // by one and bombs_in_flight by one, leaving only the bomb list's bomb counted. Disposal draws
    // nothing.
    add(mirv::missile_list, 320, 470, 200, 200, 20, false);
    add(mirv::missile_list, 100, 100, 320, 470, 2, true);  // a bomber's bomb
    add(mirv::bomb_list, 300, 50, 320, 470, 1, true);
    const Screen drawn = snapshot();
    mirv::dispose_mirv_list(mirv::missile_list);
    EXPECT_EQ(mirv::missile_list, nullptr);
    EXPECT_EQ(mirv::missiles_in_flight, 0);
    EXPECT_EQ(mirv::bombs_in_flight, 1);
    EXPECT_TRUE(changes(drawn, snapshot()).empty());
    ASSERT_NE(mirv::bomb_list, nullptr);
    EXPECT_EQ(dlink::count(mirv::bomb_list), 1);
}

TEST_F(MirvTest, AllocationFailuresCreateNothing) {
    struct Case {
        const char* name;
        uint32_t room;  // bytes left free
        const char* line;
    };
    // Record sizes are rounded up to a multiple of 8. For example, 41 bytes becomes 48.
    const uint32_t record = (sizeof(MirvRec) + 7) / 8 * 8;
    const uint32_t buf_record = (sizeof(circ_buf::CircBuf) + 7) / 8 * 8;
    // With room 0 even the record cannot be had. With room for the record and the buffer header,
    // the add gets past new_mirv and fails on the trail buffer.
    const Case cases[] = {
        {"no record", 0, "MIRV.ADD_MIRV:  Could not allocate a MIRV rec."},
        {"no trail", record + buf_record, "MIRV.ADD_MIRV:  Could not allocate a buf."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The room is reserved first so that the fill below drains everything else. Freeing the
        // reserve afterwards leaves exactly c.room free.
        void* reserve = c.room ? arena::get(c.room) : nullptr;
        std::vector<std::pair<void*, uint32_t>> taken;
        // Greedy fill: as many blocks as fit are taken at each size, starting at 64 KiB and
        // halving down to 8 bytes, until the arena has nothing left.
        for (uint32_t size = 1u << 16; size >= 8; size /= 2) {
            while (void* p = arena::get(size)) {
                taken.emplace_back(p, size);
            }
        }
        if (reserve) {
            arena::free(reserve, c.room);
        }
        const int16_t dropped = player::roster->bombs_dropped;
        // A bomb and a missile are both tried. Neither may create a record, be counted, draw
        // anything or change bombs_dropped.
        for (bool bomb : {true, false}) {
            mirv::add_mirv(mirv::bomb_list, 200, 100, 320, 470, 2, bomb, 0, 0, 0);
        }
        // A failed add must give back whatever it had already taken, so free memory equals the
        // room left.
        EXPECT_EQ(arena::mem_avail(), c.room);
        for (auto [p, size] : taken) {
            arena::free(p, size);
        }
        EXPECT_EQ(mirv::bomb_list, nullptr);
        EXPECT_EQ(mirv::bombs_in_flight, 0);
        EXPECT_EQ(mirv::missiles_in_flight, 0);
        EXPECT_EQ(player::roster->bombs_dropped, dropped);
        EXPECT_TRUE(shown().empty());
        const std::string text = log();
        EXPECT_TRUE(has_line(text, c.line)) << text;
        if (c.room == 0) {
            EXPECT_TRUE(has_line(text, "MIRV.NEW_MIRV:  Could not allocate a MIRV rec.")) << text;
        }
        // log() switched echo to memory, so the file echo is restored for the next case.
        echo::set_echo(echo::echo_file);
    }
}

TEST_F(MirvTest, RedrawWithoutMemoryForItsScratchBufferIsFatal) {
    // Three passes give the trail points to redraw before the arena is drained.
    add(mirv::missile_list, 320, 470, 200, 200, 20, false);
    pass(mirv::missile_list, 3);
    std::vector<std::pair<void*, uint32_t>> taken;
    for (uint32_t size = 1u << 16; size >= 8; size /= 2) {
        while (void* p = arena::get(size)) {
            taken.emplace_back(p, size);
        }
    }
    kvtest::StdoutCapture out;
    // end_code reports the exit code of the call. Without memory for its scratch buffer,
    // disp_all_mirvs ends the program with code 1 and writes the error to standard output as well
    // as the log.
    EXPECT_EQ(kvtest::end_code([] { mirv::disp_all_mirvs(mirv::missile_list); }), 1);
    EXPECT_NE(out.take().find("Memory allocation error:  MIRV.DISP_ALL_MIRVS."), std::string::npos);
    for (auto [p, size] : taken) {
        arena::free(p, size);
    }
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "MIRV.DISP_ALL_MIRVS:  Could not allocate a circ_buf.")) << text;
    EXPECT_NE(text.find("Memory allocation error:  MIRV.DISP_ALL_MIRVS."), std::string::npos)
        << text;
}

// ---- Creation and the arithmetic of the flight ----------------------------------------------

TEST_F(MirvTest, StepsAndPositionsTruncateTowardZero) {
    struct Sample {
        int32_t s;
        int16_t x, y;
    };
    struct Case {
        const char* name;
        int16_t sx, sy, ex, ey, speed;
        bool bomb;
        int32_t dx, dy, steps;
        std::vector<Sample> samples;
    };
    // steps is the length of (dx, dy) divided by the speed, truncated, plus 1. position(s) is the
    // start plus d * s / steps, truncated toward zero. Unlike a missile, a bomb's dx and dy each
    // reach one pixel past the aim point, whatever their sign. For example, 500 -> 100 gives -399.
    const Case cases[] = {
        // length 200, 200 / 20 = 10 steps + 1; -200 / 11 = -18.2 -> -18 (not -19).
        {"missile straight up",
         320,
         470,
         320,
         270,
         20,
         false,
         0,
         -200,
         11,
         {{0, 320, 470}, {1, 320, 452}, {10, 320, 289}, {11, 320, 270}}},
        // length 310.4, / 35 = 8.87 -> 8, + 1; -219 / 9 = -24.3 -> -24, -1095 / 9 -> -121.
        {"missile up and left",
         320,
         470,
         101,
         250,
         35,
         false,
         -219,
         -220,
         9,
         {{1, 296, 446}, {5, 199, 348}, {9, 101, 250}}},
        // dx = 201, dy = 481: length 521.3, / 3 = 173.8 -> 173, + 1; the path ends one pixel
        // right of and below the aim point.
        {"bomb from above the screen",
         100,
         -10,
         300,
         470,
         3,
         true,
         201,
         481,
         174,
         {{0, 100, -10}, {1, 101, -8}, {173, 299, 468}, {174, 301, 471}}},
        // dx = -399, dy = 406: length 569.2, / 2 = 284.6 -> 284, + 1; -798 / 285 = -2.8 -> -2.
        {"bomb falling to the left",
         500,
         -5,
         100,
         400,
         2,
         true,
         -399,
         406,
         285,
         {{1, 499, -4}, {2, 498, -3}, {285, 101, 401}}},
        // length 6.4 at speed 6 -> 1 + 1 steps.
        {"bomb faster than its path is long",
         200,
         100,
         203,
         104,
         6,
         true,
         4,
         5,
         2,
         {{1, 202, 102}, {2, 204, 105}}},
        {"missile aimed at its own base",
         320,
         470,
         320,
         470,
         20,
         false,
         0,
         0,
         1,
         {{0, 320, 470}, {1, 320, 470}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MirvRec* list = nullptr;
        // Each case uses a local list, so the module's global lists are left alone. The list is
        // disposed at the end of the case.
        MirvRec* r = add(list, c.sx, c.sy, c.ex, c.ey, c.speed, c.bomb);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->dx, c.dx);
        EXPECT_EQ(r->dy, c.dy);
        EXPECT_EQ(r->steps, c.steps);
        EXPECT_EQ(r->step, 0);
        EXPECT_EQ(r->last_x, c.sx);
        EXPECT_EQ(r->last_y, c.sy);
        EXPECT_EQ(r->end_x, c.ex);
        EXPECT_EQ(r->end_y, c.ey);
        for (const Sample& s : c.samples) {
            const TrailPoint p = mirv::position(*r, s.s);
            EXPECT_EQ(p.x, s.x) << "step " << s.s;
            EXPECT_EQ(p.y, s.y) << "step " << s.s;
        }
        mirv::dispose_mirv_list(list);
    }
}

TEST_F(MirvTest, SpeedBelowOneIsLoggedAndFliesAtOne) {
    // Speed 0 is raised to 1, so a path of length 200 takes 200 / 1 + 1 = 201 steps.
    MirvRec* r = add(mirv::missile_list, 320, 470, 320, 270, 0, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->speed, 1);
    EXPECT_EQ(r->steps, 201);
    EXPECT_TRUE(has_line(log(), "MIRV.ADD_MIRV:  Illegal speed = 0, flying at speed 1."));
}

TEST_F(MirvTest, CreationDrawsTheHeadAndAMissilesCrossAndCounts) {
    struct Case {
        const char* name;
        int16_t sx, sy;
        bool bomb;
    };
    const Case cases[] = {
        {"missile", 320, 470, false},
        {"bomb on the screen", 150, 40, true},
        {"bomb above the screen", 150, -12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen before = snapshot();
        const int16_t dropped = player::roster->bombs_dropped;
        MirvRec* list = nullptr;
        // Three splits and a band from 200 to 100 are passed to check they are stored. The aim
        // point (200, 240) is the same in every case.
        add(list, c.sx, c.sy, 200, 240, 20, c.bomb, 3, 200, 100);
        // A missile marks its aim with the cross and a bomb marks nothing. Either one XORs its
        // head with 12, but only when the head starts on the screen.
        Changes want = c.bomb ? Changes{} : cross_at(200, 240);
        if (c.sy >= 0) {
            want[{c.sx, c.sy}] = 12;
        }
        EXPECT_EQ(changes(before, snapshot()), want);
        EXPECT_EQ(mirv::bombs_in_flight, c.bomb ? 1 : 0);
        EXPECT_EQ(mirv::missiles_in_flight, c.bomb ? 0 : 1);
        // Only a bomb adds to the player's bombs_dropped.
        EXPECT_EQ(player::roster->bombs_dropped, dropped + (c.bomb ? 1 : 0));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->kind, c.bomb);
        EXPECT_EQ(list->splits, 3);
        // The trail ring has one slot more than its capacity. Its first point, the start, is
        // already stored when the record is created.
        EXPECT_EQ(list->trail->size - 1, c.bomb ? mirv::kBombTrail : mirv::kMissileTrail);
        EXPECT_FALSE(circ_buf::buf_empty(list->trail));
        mirv::dispose_mirv_list(list);
        // Disposal draws nothing, so the head and cross drawn by this case stay on the screen
        // until it is repainted.
        kvtest::paint_striped_battlefield();
    }
}

TEST_F(MirvTest, CallersListPositionTakesTheNewRecordJustBeforeIt) {
    // On an empty list the first record becomes the list itself. The second is placed before it,
    // which is at the tail of the two-record ring.
    MirvRec* a = add(mirv::missile_list, 320, 470, 100, 100, 20, false);
    MirvRec* b = add(mirv::missile_list, 320, 470, 200, 100, 20, false);
    EXPECT_EQ(mirv::missile_list, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, a);
    MirvRec* position = b;
    // Given b as the position, the new record goes between a and b, and the caller's position
    // pointer is left on b.
    mirv::add_mirv(position, 320, 470, 300, 100, 20, false, 0, 0, 0);
    EXPECT_EQ(position, b);
    MirvRec* c = b->prev;
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->end_x, 300);
    EXPECT_EQ(dlink::count(mirv::missile_list), 3);
}

// ---- Trails ---------------------------------------------------------------------------------

TEST_F(MirvTest, TrailIsSegmentsInItsColourBehindAWhiteHeadAndKeepsOnlyItsCapacity) {
    struct Case {
        const char* name;
        int16_t sx, sy, ex, ey, speed;
        bool bomb;
        int passes;
    };
    // The missile cases fall on either side of the missile trail's capacity. The bomb passes at
    // 99, 100 and 130 fall on either side of the bomb trail's capacity.
    const Case cases[] = {
        {"missile, trail not yet full", 320, 470, 100, 150, 20, false, 5},
        {"missile, trail full", 320, 470, 100, 150, 20, false, 15},
        {"bomb, trail not yet full", 150, 20, 350, 460, 2, true, 40},
        {"bomb, trail just full", 150, 20, 350, 460, 2, true, 99},
        {"bomb, first segment erased", 150, 20, 350, 460, 2, true, 100},
        {"bomb, long trail", 150, 20, 350, 460, 2, true, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::paint_striped_battlefield();
        // With room for exactly this bomb, the load counts as fully dropped once the bomb is
        // added.
        wave_has_room_for(1);
        MirvRec* list = nullptr;
        MirvRec* r = add(list, c.sx, c.sy, c.ex, c.ey, c.speed, c.bomb);
        ASSERT_NE(r, nullptr);
        pass(list, c.passes);
        ASSERT_EQ(list, r);
        ASSERT_EQ(r->step, c.passes);
        const Changes actual = shown();
        const int trail_value = c.bomb ? 8 : 4;
        const int capacity = c.bomb ? mirv::kBombTrail : mirv::kMissileTrail;
        // The expected trail is rebuilt from the same position arithmetic, keeping the newest
        // capacity points. Its last point must be the record's last drawn head.
        const std::vector<TrailPoint> pts = trail_points(*r, c.passes, capacity);
        ASSERT_GE(pts.size(), 2u);
        EXPECT_EQ(pts.back().x, r->last_x);
        EXPECT_EQ(pts.back().y, r->last_y);
        const std::vector<TrailPoint> first = trail_points(*r, 0, capacity);
        const bool start_kept = pts.front() == first.front();
        // The start point survives only while fewer passes have run than the trail holds.
        EXPECT_EQ(start_kept, c.passes < capacity);

        // The trail's segments are XORed with 8 for a bomb and 4 for a missile. The head pixel
        // reads 12 in the expected picture instead, and a missile's aim cross stays.
        Changes want = c.bomb ? Changes{} : cross_at(c.ex, c.ey);
        for (auto p : segment_pixels(pts)) {
            want[p] = trail_value;
        }
        want[{pts.back().x, pts.back().y}] = 12;
        EXPECT_EQ(actual, want);
        mirv::dispose_mirv_list(list);
    }
}

TEST_F(MirvTest, FlightEndsWithEverythingErasedAndABlastAtTheAimPoint) {
    struct Case {
        const char* name;
        int16_t sx, sy, ex, ey, speed;
        bool bomb;
    };
    const Case cases[] = {
        {"missile", 320, 470, 120, 200, 20, false},
        {"short missile", 320, 470, 330, 440, 35, false},
        {"bomb with a full trail", 150, -20, 320, 470, 2, true},
        {"bomb from the screen's top row", 600, 0, 320, 470, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::paint_striped_battlefield();
        wave_has_room_for(1);
        const uint32_t free_before = arena::mem_avail();
        // Every case flies on the missile list, whether it is a missile or a bomb.
        add(mirv::missile_list, c.sx, c.sy, c.ex, c.ey, c.speed, c.bomb);
        ASSERT_TRUE(fly_out(mirv::missile_list));
        EXPECT_EQ(mirv::bombs_in_flight, 0);
        EXPECT_EQ(mirv::missiles_in_flight, 0);
        ASSERT_EQ(burst_centres(), (std::vector<std::pair<int, int>>{{c.ex, c.ey}}));
        // When a flight ends its trail, head and cross are all undone. Only the new burst's centre
        // remains, XORed with 12.
        EXPECT_EQ(shown(), (Changes{{{c.ex, c.ey}, 12}}));
        // Reaching the aim point scores nothing.
        EXPECT_EQ(player::roster->score, 0);
        burst::dispose_burst_list(burst::burst_list);
        // Once the burst is disposed, every byte taken by the record and its trail is back.
        EXPECT_EQ(arena::mem_avail(), free_before);
    }
}

TEST_F(MirvTest, RedrawRestoresTheFlightExactlyAndLaterFlightStillErasesCleanly) {
    // Two bombs are added directly and both are counted as dropped against this room.
    wave_has_room_for(2);
    add(mirv::missile_list, 320, 470, 100, 150, 20, false);
    add(mirv::missile_list, 500, 60, 320, 470, 3, true);  // a bomber's bomb
    add(mirv::bomb_list, 150, -20, 320, 470, 2, true);    // full trail by now
    add(mirv::missile_list, 320, 470, 320, 300, 35, false);
    for (int i = 0; i < 130; ++i) {
        pass(mirv::missile_list);
        pass(mirv::bomb_list);
        // The missile added at i == 127 has flown only a couple of steps when the screen is
        // redrawn, so the redraw covers a trail that is almost empty.
        if (i == 127) {  // a missile still in its first steps at the redraw
            add(mirv::missile_list, 40, 470, 600, 100, 20, false);
        }
    }
    ASSERT_NE(mirv::bomb_list, nullptr);
    ASSERT_NE(mirv::missile_list, nullptr);
    const Screen flown = snapshot();
    const std::vector<std::pair<int, int>> bursts_so_far = burst_centres();

    // The screen is repainted and both lists are redrawn. The result must match the flown screen
    // everywhere except at the centres of bursts already made.
    kvtest::paint_striped_battlefield();
    mirv::disp_all_mirvs(mirv::missile_list);
    mirv::disp_all_mirvs(mirv::bomb_list);
    EXPECT_EQ(g::getwritemode(), g::kXorPut);
    // Only the centres of the blasts of the flights already ended are not redrawn here.
    Changes old_blasts;
    for (auto [x, y] : bursts_so_far) {
        // XORing twice cancels, so two ended flights with the same aim leave no difference. Zero
        // entries are removed for that reason.
        old_blasts[{x, y}] ^= 12;
    }
    std::erase_if(old_blasts, [](const auto& kv) { return kv.second == 0; });
    ASSERT_FALSE(old_blasts.empty());
    EXPECT_EQ(changes(snapshot(), flown), old_blasts);
    // The bomb list's head still holds a full trail, so the redraw above covered one that wraps
    // around its ring.
    ASSERT_EQ(mirv::bomb_list->trail->size - 1, mirv::kBombTrail);

    ASSERT_TRUE(fly_out(mirv::missile_list));
    ASSERT_TRUE(fly_out(mirv::bomb_list));
    Changes want;
    // The burst ring still holds the old bursts as well as the new ones. Cancelling the old
    // centres leaves only the blasts drawn since the repaint, and shows the flights erased cleanly
    // over the redrawn trails.
    for (auto [x, y] : burst_centres()) {
        want[{x, y}] ^= 12;
    }
    for (auto [x, y] : bursts_so_far) {
        want[{x, y}] ^= 12;  // drawn before the repaint, not since
    }
    std::erase_if(want, [](const auto& kv) { return kv.second == 0; });
    EXPECT_EQ(shown(), want);
}

// ---- Blasts ---------------------------------------------------------------------------------

TEST_F(MirvTest, BombAboveTheScreenIsNeverBlastTested) {
    // Pixels off the screen read 0, which would look like a blast.
    wave_has_room_for(1);
    // The bomb starts 40 rows above the screen at speed 2. It stays there for many passes.
    MirvRec* r = add(mirv::bomb_list, 300, -40, 300, 470, 2, true);
    ASSERT_NE(r, nullptr);
    int above = 0;
    // Passes stop before the step that would first bring the head onto the screen.
    while (mirv::position(*r, r->step + 1).y < 0) {
        pass(mirv::bomb_list);
        ++above;
        ASSERT_EQ(mirv::bomb_list, r);
    }
    EXPECT_GT(above, 10);
    EXPECT_EQ(r->step, above);
    EXPECT_EQ(burst::burst_list, nullptr);
    EXPECT_EQ(player::roster->score, 0);
    EXPECT_EQ(player::roster->bombs_exploded, 0);
    EXPECT_EQ(mirv::bombs_in_flight, 1);
}

TEST_F(MirvTest, BombCaughtByABlastScoresUnlessOnItsLastStepAndBurstsWhereCaught) {
    struct Case {
        const char* name;
        int catch_from_end;  // the blast is at the position this many steps before the end
        int32_t points;
        int16_t exploded;
    };
    const Case cases[] = {
        {"caught mid-flight", 100, 50, 1},
        {"caught one step before the end", 1, 50, 1},
        {"caught on the last step", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Score, exploded count and last score are reset so each case sees only its own catch.
        player::roster->score = 0;
        player::roster->bombs_exploded = 0;
        player::last_score = 0;
        wave_has_room_for(1);
        MirvRec* r = add(mirv::bomb_list, 300, 20, 310, 450, 2, true);
        ASSERT_NE(r, nullptr);
        // at counts steps from the start. catch_from_end 0 puts the blast on the final position of
        // the path.
        const int32_t at = r->steps - c.catch_from_end;
        const TrailPoint where = mirv::position(*r, at);
        // The position must differ from the one before it, so the bomb first meets the blast on
        // exactly pass `at`.
        ASSERT_FALSE(where == mirv::position(*r, at - 1));
        blast_pixel(where.x, where.y);
        const Screen with_blast = snapshot();
        // After at - 1 passes the bomb is still flying. The next pass reaches the blast, and the
        // bomb ends on that pass.
        pass(mirv::bomb_list, at - 1);
        ASSERT_EQ(mirv::bomb_list, r);
        pass(mirv::bomb_list);
        EXPECT_EQ(mirv::bomb_list, nullptr);
        EXPECT_EQ(mirv::bombs_in_flight, 0);
        // A catch scores 50 and counts as exploded, except on the last step, which is treated as
        // an ordinary arrival. A burst is made at the caught pixel in every case.
        EXPECT_EQ(player::roster->score, c.points);
        EXPECT_EQ(player::roster->bombs_exploded, c.exploded);
        EXPECT_EQ(burst_centres(), (std::vector<std::pair<int, int>>{{where.x, where.y}}));
        // The blast's centre lands on the caught pixel and the head mark drawn at the start
        // is gone; the bomb left nothing else behind.
        EXPECT_EQ(changes(with_blast, snapshot()),
                  (Changes{{{300, 20}, 12}, {{where.x, where.y}, 12}}));
        burst::dispose_burst_list(burst::burst_list);
        kvtest::paint_striped_battlefield();
    }
}

TEST_F(MirvTest, MissilePassesThroughABlastWhereABombIsCaught) {
    // The burst is grown for 15 updates, until its centre's bits 12 read clear.
    burst::add_burst(burst::burst_list, 320, 330);
    for (int i = 0; i < 15; ++i) {
        burst::update_bursts(burst::burst_list);
    }
    ASSERT_EQ(g::getpixel(320, 330) & 12, 0);
    const Screen with_blast = snapshot();
    burst::BurstRec* blast = burst::burst_list;

    // The missile flies straight up through the blast. Its only burst is the one at its aim point,
    // appended after the first, and it scores nothing.
    add(mirv::missile_list, 320, 470, 320, 200, 20, false);
    ASSERT_TRUE(fly_out(mirv::missile_list));
    ASSERT_EQ(dlink::count(burst::burst_list), 2);
    EXPECT_EQ(burst::burst_list->prev->x, 320);
    EXPECT_EQ(burst::burst_list->prev->y, 200);
    EXPECT_EQ(player::roster->score, 0);
    EXPECT_EQ(changes(with_blast, snapshot()), (Changes{{{320, 200}, 12}}));

    // A bomb on the same line is caught at the first pixel of its path inside the blast.
    wave_has_room_for(1);
    // This bomb flies one column to the left, on x = 319, which lies inside the same blast.
    MirvRec* b = add(mirv::bomb_list, 319, 100, 319, 469, 2, true);
    ASSERT_NE(b, nullptr);
    int32_t first_in = 1;
    // The scan starts at step 1 and finds the first position whose pixel reads clear in bits 12.
    while ((g::getpixel(mirv::position(*b, first_in).x, mirv::position(*b, first_in).y) & 12) !=
           0) {
        ++first_in;
    }
    const TrailPoint caught = mirv::position(*b, first_in);
    ASSERT_LT(first_in, b->steps);
    ASSERT_TRUE(fly_out(mirv::bomb_list));
    EXPECT_EQ(player::roster->score, 50);
    EXPECT_EQ(player::roster->bombs_exploded, 1);
    // The existing burst stays at the head of the ring and the bomb's burst is appended behind it.
    EXPECT_EQ(burst::burst_list, blast);
    EXPECT_EQ(burst::burst_list->prev->x, caught.x);
    EXPECT_EQ(burst::burst_list->prev->y, caught.y);
}

TEST_F(MirvTest, BlastIsClampedToTheBottomRow) {
    struct Case {
        const char* name;
        int16_t ex, ey;
        bool bomb;
        int bx, by;
    };
    // A missile aimed at y 485 bursts at 479, the bottom row. A bomb aimed at 478 ends its path at
    // (301, 479) but bursts at its aim point. None of the cases scores.
    const Case cases[] = {
        {"missile aimed below the screen", 300, 485, false, 300, 479},
        // The path's end (301, 480) lies off the screen, reads as a blast on the last step.
        {"bomb aimed at the bottom row", 300, 479, true, 301, 479},
        {"bomb aimed one row higher", 300, 478, true, 300, 478},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::paint_striped_battlefield();
        wave_has_room_for(1);
        add(mirv::missile_list, 290, 300, c.ex, c.ey, 3, c.bomb);
        ASSERT_TRUE(fly_out(mirv::missile_list));
        EXPECT_EQ(burst_centres(), (std::vector<std::pair<int, int>>{{c.bx, c.by}}));
        EXPECT_EQ(shown(), (Changes{{{c.bx, c.by}, 12}}));
        EXPECT_EQ(player::roster->score, 0);
        EXPECT_EQ(player::roster->bombs_exploded, 0);
        burst::dispose_burst_list(burst::burst_list);
    }
}

// ---- Splits ---------------------------------------------------------------------------------

TEST_F(MirvTest, SplitNeedsSplitsTheBandFewerThanSixteenBombsAndBombsStillToCome) {
    struct Case {
        const char* name;
        int others;  // bombs already in flight elsewhere
        int16_t start_y;
        int16_t splits;
        bool all_dropped;
        bool splits_now;
    };
    // A split needs splits above zero, a head between the band's top and bottom (100 to 200 here),
    // at most fifteen bombs in flight including the parent, and a load not fully dropped.
    const Case cases[] = {
        {"alone in the band", 0, 150, 1, false, true},
        {"fifteen in flight: the count may reach sixteen", 14, 150, 1, false, true},
        {"sixteen in flight", 15, 150, 1, false, false},
        {"above the band", 0, 40, 1, false, false},
        {"below the band", 0, 260, 1, false, false},
        {"no splits left", 0, 150, 0, false, false},
        {"whole load dropped", 0, 150, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::roster->bombs_dropped = 0;
        // These bombs sit 30 rows above the screen at speed 1 with no splits, so they only add to
        // bombs_in_flight.
        for (int i = 0; i < c.others; ++i) {  // bombers' bombs far above, none to split
            add(mirv::missile_list, static_cast<int16_t>(20 + 40 * i), -30, 320, 470, 1, true);
        }
        MirvRec* parent =
            add(mirv::bomb_list, 200, c.start_y, 320, 470, 2, true, c.splits, 200, 100);
        ASSERT_NE(parent, nullptr);
        // The load is set after the adds, because each add raises bombs_dropped. The result either
        // leaves 50 more bombs to come or none.
        player::roster->bomb_load =
            static_cast<int16_t>(player::roster->bombs_dropped + (c.all_dropped ? 0 : 50));
        pass(mirv::bomb_list);
        EXPECT_EQ(dlink::count(mirv::bomb_list), c.splits_now ? 2 : 1);
        EXPECT_EQ(mirv::bombs_in_flight, c.others + (c.splits_now ? 2 : 1));
        // Disposing the list also uncounts the bomb made by a split.
        mirv::dispose_mirv_list(mirv::bomb_list);
        if (mirv::missile_list) {
            mirv::dispose_mirv_list(mirv::missile_list);
        }
        kvtest::paint_striped_battlefield();
    }
}

TEST_F(MirvTest, SplitBombStartsOnItsParentsRecentPathAndJoinsTheListBeforeIt) {
    struct Case {
        const char* name;
        int16_t start_y;  // the band is 100..200
        bool parent_is_head;
        int16_t splits;
    };
    // The parent either enters the band from above or starts inside it. It either heads the bomb
    // list alone or sits second behind a bomb parked above the screen.
    const Case cases[] = {
        {"parent entering the band, alone", 20, true, 1},
        {"parent starting in the band, alone", 150, true, 1},
        {"parent entering the band behind another bomb", 20, false, 5},
        {"parent starting in the band behind another bomb", 150, false, 5},
    };
    for (const Case& c : cases) {
        int behind_head = 0;  // seeds whose new bomb started behind the parent's head
        // Twelve seeds vary where in the parent's recent path the new bomb starts and how fast it
        // flies.
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            platform::set_rand_seed(seed);
            player::roster->bombs_dropped = 0;
            player::roster->bomb_load = 50;
            MirvRec* other = nullptr;
            if (!c.parent_is_head) {
                other = add(mirv::bomb_list, 600, -30, 320, 470, 1, true);
            }
            // The parent falls to the right and the new bomb goes left, so the new bomb's
            // first step cannot land on the parent's head (which would count as a blast).
            MirvRec* parent =
                add(mirv::bomb_list, 200, c.start_y, 600, 470, 6, true, c.splits, 200, 100);
            ASSERT_NE(parent, nullptr);
            // Moving the base after the parent is added shows that the new bomb takes its aim from
            // the site at the moment of the split.
            aim_at(static_cast<int16_t>(50 + 10 * seed), 470);
            // Passes run until the count of bombs in flight rises. That happens only when the
            // parent splits, since the parked bomb never splits.
            while (mirv::bombs_in_flight == (c.parent_is_head ? 1 : 2)) {
                ASSERT_LT(parent->step, 40) << "never split";
                pass(mirv::bomb_list);
            }
            const int32_t s = parent->step;
            EXPECT_GE(mirv::position(*parent, s).y, 100);
            EXPECT_LE(mirv::position(*parent, s).y, 200);
            // The parked bomb, the parent and the split each count as dropped.
            EXPECT_EQ(player::roster->bombs_dropped, c.parent_is_head ? 2 : 3);

            MirvRec* child = parent->prev;
            ASSERT_NE(child, other);
            EXPECT_TRUE(child->kind);
            EXPECT_EQ(child->end_x, 50 + 10 * seed);
            EXPECT_EQ(child->end_y, 470);
            EXPECT_GE(child->speed, 1);
            EXPECT_LE(child->speed, parent->speed);
            EXPECT_EQ(child->split_bottom, 200);
            EXPECT_EQ(child->split_top, 100);
            // The parent's remaining splits are shared between it and the new bomb, one fewer in
            // total. Neither share may go below zero.
            EXPECT_EQ(child->splits + parent->splits, c.splits - 1);
            EXPECT_GE(parent->splits, 0);
            EXPECT_GE(child->splits, 0);
            // Up to nine steps back along the parent's own path, never before its start.
            bool on_path = false;
            for (int32_t t = std::max<int32_t>(0, s - 9); t <= s; ++t) {
                const TrailPoint p = mirv::position(*parent, t);
                on_path = on_path || (p.x == child->start_x && p.y == child->start_y);
            }
            EXPECT_TRUE(on_path) << child->start_x << ", " << child->start_y << " at step " << s;
            const TrailPoint head = mirv::position(*parent, s);
            behind_head += (head.x != child->start_x || head.y != child->start_y) ? 1 : 0;
            // Behind the head, the new bomb is at the end of the ring and still moves in
            // this pass; before a later record it waits for the next pass.
            if (c.parent_is_head) {
                EXPECT_EQ(mirv::bomb_list, parent);
                EXPECT_EQ(child->step, 1);
            } else {
                EXPECT_EQ(mirv::bomb_list, other);
                EXPECT_EQ(other->next, child);
                EXPECT_EQ(child->step, 0);
            }
            mirv::dispose_mirv_list(mirv::bomb_list);
            kvtest::paint_striped_battlefield();
        }
        EXPECT_GT(behind_head, 0) << c.name;
    }
}

// ---- Salvos ---------------------------------------------------------------------------------

TEST_F(MirvTest, NextSalvoStartsWhenOneOrNoBombIsLeftAndTheLoadIsNotAllDropped) {
    struct Case {
        const char* name;
        int bombs;  // in flight before the first one ends
        bool all_dropped;
        bool launches;
    };
    const Case cases[] = {
        {"two left after the end", 3, false, false},
        {"one left after the end", 2, false, true},
        {"none left after the end", 1, false, true},
        {"one left, whole load dropped", 2, true, false},
        {"none left, whole load dropped", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::roster->bombs_dropped = 0;
        // Level, extra bombs and load are the same for every case.
        player::roster->level = 1;
        player::roster->extra_bombs = 7;
        player::roster->bomb_load = 10;
        MirvRec* first = add(mirv::bomb_list, 318, 440, 320, 470, 6, true);
        for (int i = 1; i < c.bombs; ++i) {
            add(mirv::bomb_list, static_cast<int16_t>(100 * i), -25, 320, 470, 1, true);
        }
        ASSERT_EQ(mirv::bomb_list, first);
        if (c.all_dropped) {
            wave_has_room_for(0);
        }
        const int16_t dropped = player::roster->bombs_dropped;
        // Passes run until the first bomb has ended or a salvo has been dropped. The cap keeps a
        // case that never ends from looping.
        while (mirv::bombs_in_flight == c.bombs && player::roster->bombs_dropped == dropped) {
            ASSERT_LT(first->step, 20);
            pass(mirv::bomb_list);
        }
        if (c.launches) {
            EXPECT_GT(player::roster->bombs_dropped, dropped);
            EXPECT_EQ(mirv::bombs_in_flight, c.bombs - 1 + player::roster->bombs_dropped - dropped);
            // The new salvo joined the tail of the list and already took its first step.
            MirvRec* r = mirv::bomb_list;
            // With the first bomb gone the survivors head the list, so c.bombs - 1 steps lead to
            // the first record of the new salvo.
            for (int i = 1; i < c.bombs; ++i) {
                r = r->next;
            }
            for (int i = 0; i < player::roster->bombs_dropped - dropped; ++i) {
                EXPECT_EQ(r->step, 1);
                // Each bomb in the salvo started above the screen and already moved once in the
                // pass that launched it.
                EXPECT_LT(r->start_y, 0);
                r = r->next;
            }
            EXPECT_EQ(r, mirv::bomb_list);
        } else {
            EXPECT_EQ(player::roster->bombs_dropped, dropped);
            EXPECT_EQ(mirv::bombs_in_flight, c.bombs - 1);
        }
        // In every case the ring's length must match the bombs counted in flight.
        EXPECT_EQ(dlink::count(mirv::bomb_list), mirv::bombs_in_flight);
        if (mirv::bomb_list) {
            mirv::dispose_mirv_list(mirv::bomb_list);
        }
        burst::dispose_burst_list(burst::burst_list);
        kvtest::paint_striped_battlefield();
    }
}

// ---- The pass -------------------------------------------------------------------------------

TEST_F(MirvTest, PassVisitsEveryRecordOnceWhateverEnds) {
    struct Case {
        const char* name;
        std::vector<bool> ends;  // by place in the list, head first
    };
    // Each pattern says which records end in the single pass, by their place in the list. The
    // patterns include the head, the tail, runs of ended records and a lone record.
    const Case cases[] = {
        {"nothing ends", {false, false, false, false}},
        {"the head ends", {true, false, false, false}},
        {"a middle record ends", {false, true, false, false}},
        {"the last record ends", {false, false, false, true}},
        {"the head and the last end", {true, false, false, true}},
        {"all but the last end", {true, true, true, false}},
        {"all end", {true, true, true, true}},
        {"a lone head ends", {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MirvRec*> recs;
        for (size_t i = 0; i < c.ends.size(); ++i) {
            MirvRec* r = add(mirv::missile_list, 320, 470, static_cast<int16_t>(100 + 100 * i), 150,
                             20, false);
            ASSERT_NE(r, nullptr);
            // A record set to steps - 1 reaches its end in this pass. The others start at step 3
            // and must stand at 4 afterwards, which shows each was moved exactly once.
            r->step = c.ends[i] ? r->steps - 1 : 3;
            recs.push_back(r);
        }
        pass(mirv::missile_list);
        std::vector<MirvRec*> left;
        std::vector<std::pair<int, int>> burst_at;
        for (size_t i = 0; i < recs.size(); ++i) {
            if (c.ends[i]) {
                burst_at.emplace_back(100 + 100 * i, 150);
            } else {
                left.push_back(recs[i]);
                EXPECT_EQ(recs[i]->step, 4) << "record " << i;
            }
        }
        // Bursts are appended in list order, one at each ended record's aim point.
        EXPECT_EQ(burst_centres(), burst_at);
        EXPECT_EQ(mirv::missiles_in_flight, static_cast<int16_t>(left.size()));
        ASSERT_EQ(dlink::count(mirv::missile_list), static_cast<int>(left.size()));
        // The survivors must still form a consistent ring in both directions, in their original
        // order. The first survivor becomes the list head.
        for (size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i]->next, left[(i + 1) % left.size()]);
            EXPECT_EQ(left[(i + 1) % left.size()]->prev, left[i]);
        }
        if (!left.empty()) {
            EXPECT_EQ(mirv::missile_list, left.front());
            mirv::dispose_mirv_list(mirv::missile_list);
        } else {
            EXPECT_EQ(mirv::missile_list, nullptr);
        }
        burst::dispose_burst_list(burst::burst_list);
        kvtest::paint_striped_battlefield();
    }
}

}  // namespace
