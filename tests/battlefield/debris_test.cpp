/*
 * Checks the debris module on a headless VGA screen, with its echo log written to a file. The
 * fixture paints a field of colour 12 with some scattered other colours, then initialises debris
 * and gives it that screen. The tests drive start_debris, update_debris, disp_all_debris and the
 * dispose calls. They then compare the record list, the arena's free memory and the screen. The
 * expected screen is rebuilt by XOR-ing 12 onto every pixel that an odd number of live particles
 * cover. The log is read only after echo has been switched away from the file.
 */
#include "battlefield/debris.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/screen.h"

namespace {

using debris::DebrisRec;
using debris::Particle;
using kvtest::HeadlessTest;
namespace graph = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;

// Log file the fixture points echo at; log() reads it back.
constexpr const char* kLogName = "DEBRIS.LOG";
// Screen size used for clipping particles and for indexing a snapshot as y * kW + x.
constexpr int kW = 640, kH = 480;

bool has_line(const std::string& log, const std::string& line) {
    // Adding the newline means the text must end a line. It can still match the tail of a longer
    // line.
    return log.find(line + "\n") != std::string::npos;
}

using kvtest::Screen;

using kvtest::snapshot;

// The records of the list from its head, following next for `count` records.
std::vector<DebrisRec*> records(DebrisRec* head, int count) {
    std::vector<DebrisRec*> out;
    // The count bound matters as much as the null check, because the list can be a ring. With two
    // records, the head comes round again as the third entry.
    for (DebrisRec* r = head; r && static_cast<int>(out.size()) < count; r = r->next) {
        out.push_back(r);
    }
    return out;
}

// Headless screen plus echo and debris set up in the order the log and exit tests depend on.
class DebrisTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Echo is initialised and sent to the file before debris::init, so the module's
        // "Initializing." line is in the log the exit tests read.
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        int driver = graph::kDetect, mode = 0;
        graph::initgraph(driver, mode, "");
        // The empty battlefield: colour 12 everywhere, with a few other colours about.
        graph::setfillstyle(graph::kSolidFill, 12);
        // Solid bar over the whole 640 x 480 screen, so every pixel starts at 12.
        graph::bar(0, 0, kW - 1, kH - 1);
        // One pixel every 7 columns at row 3x mod 480, coloured x mod 16. For example, x = 161
        // lands on row 3 with colour 1. The field therefore holds values other than 12 for the XOR
        // checks to toggle.
        for (int x = 0; x < kW; x += 7) {
            graph::putpixel(x, (x * 3) % kH, static_cast<unsigned>(x % 16));
        }
        // debris::init comes before set_debris_screen, and both come after the screen is painted,
        // so debris starts with this field.
        debris::init();
        debris::set_debris_screen();
    }

    std::string log() {
        // Echo goes to memory before the file is read, so nothing more is written to the file
        // while it is read.
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    static void set_wind(int16_t w) {
        // Wind takes one of five values, so redrawing up to 1000 times reaches the wanted one; the
        // assertion reports if it never does.
        for (int i = 0; i < 1000 && debris::wind() != w; ++i) {
            debris::new_wind();
        }
        ASSERT_EQ(debris::wind(), w);
    }

    // The screen `base` with every live particle drawn on it (XOR 12, clipped).
    static Screen expected_screen(const Screen& base) {
        // Counts particles per on-screen pixel. Off-screen particles are skipped, the same
        // clipping xor_pixel applies.
        std::map<std::pair<int, int>, int> hits;
        // The debris count bounds the walk, so a ring list is visited once.
        for (DebrisRec* r : records(debris::debris_list(), debris::debris_count())) {
            for (const Particle& p : r->particles) {
                if (p.x >= 0 && p.x < kW && p.y >= 0 && p.y < kH) {
                    ++hits[{p.x, p.y}];
                }
            }
        }
        Screen s = base;
        for (auto [pos, n] : hits) {
            // XOR with 12 cancels in pairs. Two particles on one pixel leave it unchanged; three
            // toggle it once.
            if (n % 2) {
                s[pos.second * kW + pos.first] ^= 12;
            }
        }
        return s;
    }

    // Number of positions where two snapshots of the same size differ; zero means identical
    // screens.
    static int differences(const Screen& a, const Screen& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            n += a[i] != b[i];
        }
        return n;
    }
};

// xor_pixel must flip planes 2 and 3 (value 12) of exactly one pixel, and calling it twice must
// restore the pixel.
TEST_F(DebrisTest, XorPixelTogglesPlanesTwoAndThreeOfOnePixel) {
    for (int x = 96; x < 104; ++x) {  // every bit of one byte
        const int y = 200;
        // Colour 5 before the toggle makes the result 5 ^ 12 = 9.
        graph::putpixel(x, y, 5);
        const Screen before = snapshot();
        debris::xor_pixel(static_cast<int16_t>(x), y);
        Screen want = before;
        want[y * kW + x] = 5 ^ 12;
        EXPECT_EQ(differences(snapshot(), want), 0) << x;
        // Afterwards the map mask selects all four planes and the data rotate register is 0. The
        // bit mask still selects this pixel's bit; for x = 99 that is 0x80 >> 3 = 0x10.
        EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F) << x;
        EXPECT_EQ(vga::graphics(vga::kDataRotate), 0x00) << x;
        EXPECT_EQ(vga::graphics(vga::kBitMask), 0x80 >> (x % 8)) << x;
        debris::xor_pixel(static_cast<int16_t>(x), y);
        EXPECT_EQ(differences(snapshot(), before), 0) << x;
    }
    // The graphics library still draws as it should afterwards.
    graph::putpixel(101, 201, 3);
    // The last toggle left the bit mask at 0x01 (x = 103). putpixel at x = 101 must still set its
    // own pixel and leave x = 100 at 12.
    EXPECT_EQ(vga::pixel(101, 201), 3);
    EXPECT_EQ(vga::pixel(100, 201), 12);
}

// Off-screen coordinates draw nothing, yet the card registers are still put back to their
// defaults.
TEST_F(DebrisTest, XorPixelClipsToTheScreenAndStillRestoresTheCard) {
    const Screen before = snapshot();
    struct Case {
        int16_t x, y;
    };
    // Each case is one pixel beyond a single edge, except the last, which is off on both axes.
    for (Case c : {Case{-1, 0}, Case{0, -1}, Case{640, 0}, Case{0, 480}, Case{-100, 900}}) {
        // Non-default map mask and data rotate values are loaded first, so the checks below show
        // xor_pixel rewrote them even when it drew nothing.
        vga::out(vga::kSequencerIndex, vga::kMapMask);
        vga::out(vga::kSequencerData, 0x03);
        vga::out(vga::kGraphicsIndex, vga::kDataRotate);
        vga::out(vga::kGraphicsData, 0x08);
        debris::xor_pixel(c.x, c.y);
        EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F) << c.x << "," << c.y;
        EXPECT_EQ(vga::graphics(vga::kDataRotate), 0x00) << c.x << "," << c.y;
    }
    EXPECT_EQ(differences(snapshot(), before), 0);
    // The corners are inside.
    debris::xor_pixel(0, 0);
    // Index 0 and index kW * kH - 1 of the snapshot are these two corner pixels.
    debris::xor_pixel(639, 479);
    EXPECT_EQ(vga::pixel(0, 0), before[0] ^ 12);
    EXPECT_EQ(vga::pixel(639, 479), before[kW * kH - 1] ^ 12);
}

// new_debris must draw its random velocities in particle order: vx from random(90) - 45, then vy
// from random(80). A vy of 0 becomes 90.
TEST_F(DebrisTest, NewDebrisDrawsItsVelocitiesInOrder) {
    bool saw_zero = false;
    // Seeds are tried until one produces a zero vy, so the replacement case is really exercised;
    // at most 399 seeds are tried.
    for (uint32_t seed = 1; seed < 400 && !saw_zero; ++seed) {
        platform::set_rand_seed(seed);
        Particle want[debris::kParticleCount];
        for (Particle& p : want) {
            // Replays the same draws with the same seed to predict each particle's velocities.
            p.vx = static_cast<int16_t>(platform::random(90) - 45);
            p.vy = static_cast<int16_t>(platform::random(80));
        }
        platform::set_rand_seed(seed);
        DebrisRec* rec = debris::new_debris();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->prev, nullptr);
        EXPECT_EQ(rec->next, nullptr);
        for (int i = 0; i < debris::kParticleCount; ++i) {
            const Particle& p = rec->particles[i];
            EXPECT_EQ(p.x, -1);
            EXPECT_EQ(p.y, -1);
            EXPECT_EQ(p.color, 12);
            EXPECT_EQ(p.vx, want[i].vx) << seed << " particle " << i;
            // The range -45..44 also confirms that random(90) yields 0..89.
            EXPECT_GE(p.vx, -45);
            EXPECT_LE(p.vx, 44);
            if (want[i].vy == 0) {
                saw_zero = true;
                EXPECT_EQ(p.vy, 90) << seed << " particle " << i;
            } else {
                EXPECT_EQ(p.vy, want[i].vy) << seed << " particle " << i;
            }
        }
        debris::dispose_debris(rec);
        // dispose_debris takes the pointer by reference and leaves it null.
        EXPECT_EQ(rec, nullptr);
    }
    EXPECT_TRUE(saw_zero);
}

// Wind must take all five values from -2 to 2, and init must choose it with one random(5) - 2
// draw.
TEST_F(DebrisTest, WindRangesFromMinusTwoToTwo) {
    std::map<int, int> seen;
    // 500 draws are enough to see every one of the five values.
    for (int i = 0; i < 500; ++i) {
        debris::new_wind();
        ++seen[debris::wind()];
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.begin()->first, -2);
    EXPECT_EQ(seen.rbegin()->first, 2);

    // Reseeding before init makes init's first draw the one computed here.
    platform::set_rand_seed(77);
    const int want = platform::random(5) - 2;
    platform::set_rand_seed(77);
    debris::init();  // picks a wind
    EXPECT_EQ(debris::wind(), want);
}

// Checks one update against hand-worked positions and velocities for a range of winds and starting
// velocities.
TEST_F(DebrisTest, OneStepMovesAndSlowsEachParticle) {
    struct Case {
        int16_t wind, vx, vy;
        int dx, dy;
        int16_t vx_after, vy_after;
    };
    // Together the rows give the rule for one step. x moves by vx / 4 (truncated toward zero) plus
    // the wind, and y moves up by vy / 8. vx moves one step toward the wind, and vy drops by one.
    // For example, wind -2, vx -45, vy 16 moves x by -11 - 2 = -13 and y by -2, and leaves vx -44,
    // vy 15.
    const Case cases[] = {
        {0, 0, 90, 0, -11, 0, 89},     // rises 11 pixels
        {0, 0, 7, 0, 0, 0, 6},         // less than a pixel up
        {0, -45, 8, -11, -1, -44, 7},  // division truncates toward zero
        {0, 44, 1, 11, 0, 43, 0},      //
        {0, 0, -9, 0, 1, 0, -10},      // falling: -9 div 8 = -1
        {0, 0, -7, 0, 0, 0, -8},       //
        {2, 3, 0, 2, 0, 2, -1},        // the wind pushes; vx relaxes toward it
        {2, 2, 0, 2, 0, 2, -1},        // already at the wind
        {2, -7, 0, 1, 0, -6, -1},      // -7 div 4 = -1, plus 2
        {-2, -3, 0, -2, 0, -2, -1},    // -3 div 4 = 0
        {-2, -45, 16, -13, -2, -44, 15}, {-1, 5, 0, 0, 0, 4, -1},
    };
    for (const Case& c : cases) {
        set_wind(c.wind);
        // Every particle starts at the debris origin, so the offsets are measured from (320, 240).
        debris::start_debris(320, 240);
        DebrisRec* rec = debris::debris_list();
        ASSERT_NE(rec, nullptr);
        // The random velocities are overwritten before the first update, so only the table's
        // values matter.
        for (Particle& p : rec->particles) {
            p.vx = c.vx;
            p.vy = c.vy;
        }
        debris::update_debris();
        for (const Particle& p : rec->particles) {
            EXPECT_EQ(p.x, 320 + c.dx) << c.wind << " " << c.vx << " " << c.vy;
            EXPECT_EQ(p.y, 240 + c.dy) << c.wind << " " << c.vx << " " << c.vy;
            EXPECT_EQ(p.vx, c.vx_after) << c.wind << " " << c.vx << " " << c.vy;
            EXPECT_EQ(p.vy, c.vy_after) << c.wind << " " << c.vx << " " << c.vy;
        }
        // The list is emptied between cases, so each case's record is the head.
        debris::dispose_debris_list(debris::debris_list());
        EXPECT_EQ(debris::debris_count(), 0);
    }
}

// After every step, the screen must equal the field with each live particle XOR-ed on, including
// overlapping and off-screen ones.
TEST_F(DebrisTest, ScreenAlwaysShowsExactlyTheLiveParticles) {
    const Screen base = snapshot();
    set_wind(1);
    debris::start_debris(300, 200);
    EXPECT_EQ(differences(snapshot(), base), 0);  // twenty toggles of one pixel
    debris::start_debris(5, 470);                 // partly off the screen soon
    // Two particles with the same velocities stay together and cancel each other.
    DebrisRec* first = debris::debris_list();
    first->particles[1].vx = first->particles[0].vx;
    first->particles[1].vy = first->particles[0].vy;
    // ASSERT stops at the first step that differs, so later steps do not pile up failures.
    for (int step = 0; step < 40; ++step) {
        debris::update_debris();
        ASSERT_EQ(differences(snapshot(), expected_screen(base)), 0) << "step " << step;
        // The pairing check runs only while the first record is still the head of the list.
        if (first && debris::debris_list() == first) {
            EXPECT_EQ(first->particles[0].x, first->particles[1].x);
            EXPECT_EQ(first->particles[0].y, first->particles[1].y);
        }
    }
}

// After the field is repainted, disp_all_debris must put every particle back. Later updates must
// then stay in step with the screen, and a second disp_all_debris must clear them.
TEST_F(DebrisTest, RedrawAfterARepaintLeavesNoStrayPixels) {
    const Screen base = snapshot();
    set_wind(-2);
    debris::start_debris(100, 300);
    debris::start_debris(500, 100);
    // Five updates first, so the particles have spread before the repaint.
    for (int step = 0; step < 5; ++step) {
        debris::update_debris();
    }
    // The battlefield is repainted: the particles are gone from the screen.
    graph::setfillstyle(graph::kSolidFill, 12);
    // Same painting as SetUp, so base is again the true field under the particles.
    graph::bar(0, 0, kW - 1, kH - 1);
    for (int x = 0; x < kW; x += 7) {
        graph::putpixel(x, (x * 3) % kH, static_cast<unsigned>(x % 16));
    }
    // Each live particle is XOR-ed once here, so on a bare field this shows them all.
    debris::disp_all_debris(debris::debris_list());
    EXPECT_EQ(differences(snapshot(), expected_screen(base)), 0);
    for (int step = 0; step < 10; ++step) {
        debris::update_debris();
        EXPECT_EQ(differences(snapshot(), expected_screen(base)), 0) << "step " << step;
    }
    // Drawing all again erases them.
    debris::disp_all_debris(debris::debris_list());
    // A second pass XORs the same pixels again and restores the field.
    EXPECT_EQ(differences(snapshot(), base), 0);
    debris::disp_all_debris(nullptr);  // nothing
    EXPECT_EQ(differences(snapshot(), base), 0);
}

// Debris falls off the bottom and is removed, returning all its memory and leaving the field
// untouched.
TEST_F(DebrisTest, DebrisFallsOffTheBottomAndIsRemoved) {
    const Screen base = snapshot();
    // Taken before either start, so equality at the end means every record was freed.
    const uint32_t free_before = arena::mem_avail();
    debris::start_debris(320, 400);
    debris::start_debris(10, 10);
    EXPECT_EQ(debris::debris_count(), 2);
    int steps = 0;
    // The 2000-step cap keeps the loop finite if a record never leaves.
    while (debris::debris_list() && steps < 2000) {
        debris::update_debris();
        ++steps;
    }
    EXPECT_EQ(debris::debris_list(), nullptr);
    EXPECT_EQ(debris::debris_count(), 0);
    EXPECT_EQ(arena::mem_avail(), free_before);
    EXPECT_EQ(differences(snapshot(), base), 0);
}

// A record stays in the list while any particle is still above the bottom row, even if that
// particle is off the left of the screen.
TEST_F(DebrisTest, ParticlesOffToTheSideKeepTheDebrisAlive) {
    const Screen base = snapshot();
    set_wind(0);
    debris::start_debris(320, 479);
    DebrisRec* rec = debris::debris_list();
    // Nineteen particles fall out at once; one flies off to the left, still above the bottom.
    for (Particle& p : rec->particles) {
        // Every particle falls one row in the first step (-8 / 8 = -1, so y goes from 479 to 480),
        // below the screen.
        p.vx = 0;
        p.vy = -8;
    }
    // Particle 7 is placed directly, without xor_pixel, at a point off the screen but above the
    // bottom.
    rec->particles[7].x = -200;
    rec->particles[7].y = 100;
    // With vy 0 the side particle does not move down at first, so it outlives the others.
    rec->particles[7].vy = 0;
    rec->particles[0].x = -200;  // keeps the start pixel's toggles even
    rec->particles[0].y = 100;
    rec->particles[0].vy = 0;
    debris::update_debris();
    // Eighteen particles left the screen, but the record remains because of the two side
    // particles.
    EXPECT_EQ(debris::debris_count(), 1);
    EXPECT_EQ(debris::debris_list(), rec);
    EXPECT_EQ(differences(snapshot(), base), 0);
    int steps = 1;
    // Only the off-screen side particles remain, so the screen must stay equal to the field while
    // they fall.
    while (debris::debris_list() && steps < 200) {
        debris::update_debris();
        ++steps;
        EXPECT_EQ(differences(snapshot(), base), 0) << steps;
    }
    EXPECT_EQ(debris::debris_list(), nullptr);
    EXPECT_GT(steps, 30);  // the side particles took their time to fall
}

// A particle landing on row 479 is drawn and keeps its record. Landing on row 480 removes the
// record at once.
TEST_F(DebrisTest, AParticleOnTheBottomRowIsDrawnAndKeepsItsDebrisAlive) {
    const Screen base = snapshot();
    set_wind(0);
    constexpr int kLast = kH - 1;
    for (int row : {kLast - 1, kLast, kLast + 1}) {
        SCOPED_TRACE("landing on row " + std::to_string(row));
        // Each row case starts its own record at (320, 470); earlier ones have fallen out by the
        // end of the loop.
        debris::start_debris(320, 470);
        DebrisRec* rec = debris::debris_list();
        ASSERT_NE(rec, nullptr);
        // Each particle on a column of its own, falling straight down: nineteen fall well
        // below the screen in one step, the one of column 310 lands on `row`.
        for (int i = 0; i < debris::kParticleCount; ++i) {
            Particle& p = rec->particles[i];
            // The particle is erased at its old place and drawn at the new one, so the screen
            // keeps matching the record.
            debris::xor_pixel(p.x, p.y);
            // Columns 300, 302 … 338, so no two particles share a pixel.
            p.x = static_cast<int16_t>(300 + 2 * i);
            debris::xor_pixel(p.x, p.y);
            p.vx = 0;
            // For particle 5, vy = (470 - row) * 8. With row 479 that is -72, so y moves down 72 /
            // 8 = 9 to 479. The others get -160 and drop 20 rows to 490.
            p.vy = static_cast<int16_t>(i == 5 ? (470 - row) * 8 : -160);
        }
        debris::update_debris();
        // Rows up to 479 are on screen, so only the first two cases keep the record.
        const bool on_screen = row <= kLast;
        EXPECT_EQ(debris::debris_count(), on_screen ? 1 : 0);
        ASSERT_EQ(debris::debris_list(), on_screen ? rec : nullptr);
        Screen want = base;
        if (on_screen) {
            ASSERT_EQ(rec->particles[5].y, row);
            want[row * kW + 310] ^= 12;
        }
        EXPECT_EQ(differences(snapshot(), want), 0);
        // It falls out with the next steps and leaves nothing behind.
        for (int step = 0; step < 3 && debris::debris_list(); ++step) {
            debris::update_debris();
        }
        EXPECT_EQ(debris::debris_count(), 0);
        EXPECT_EQ(differences(snapshot(), base), 0);
    }
}

// Removing any one of three records leaves the other two in their original order, with the first
// survivor as head.
TEST_F(DebrisTest, RemovalKeepsTheOtherRecordsInOrder) {
    set_wind(0);
    // The falling record is first, middle and last in turn.
    for (int falling = 0; falling < 3; ++falling) {
        DebrisRec* recs[3];
        for (int i = 0; i < 3; ++i) {
            // Only the falling record starts on the bottom row. The others sit at row 100 with
            // zero velocity and do not fall out in one step.
            debris::start_debris(static_cast<int16_t>(100 + 200 * i), falling == i ? 479 : 100);
            // The head's prev is the tail, so this is the record just appended.
            recs[i] = debris::debris_list()->prev;  // the tail
            for (Particle& p : recs[i]->particles) {
                p.vx = 0;
                p.vy = falling == i ? -8 : 0;
            }
        }
        // Appending keeps the first record as head.
        ASSERT_EQ(debris::debris_list(), recs[0]);
        debris::update_debris();
        EXPECT_EQ(debris::debris_count(), 2);
        std::vector<DebrisRec*> want;
        for (int i = 0; i < 3; ++i) {
            if (i != falling) {
                want.push_back(recs[i]);
            }
        }
        const std::vector<DebrisRec*> got = records(debris::debris_list(), 3);
        ASSERT_EQ(got.size(), 3u);  // a ring of two: the head comes round again
        // The expected order is that of the survivors, skipping the removed record.
        EXPECT_EQ(got[0], want[0]) << falling;
        EXPECT_EQ(got[1], want[1]) << falling;
        EXPECT_EQ(got[2], want[0]) << falling;
        // Without removals the head comes back to where it was.
        DebrisRec* head = debris::debris_list();
        // An update with nothing removed leaves the head where it was.
        debris::update_debris();
        EXPECT_EQ(debris::debris_list(), head);
        // Disposing from the head clears the whole ring.
        debris::dispose_debris_list(debris::debris_list());
        EXPECT_EQ(debris::debris_count(), 0);
    }
}

// Free memory just after the debris exit routine has run (it runs before this one).
uint32_t g_free_after_exit = 0;
// Records the arena's free memory at the moment this exit routine runs.
void note_free_memory() {
    g_free_after_exit = arena::mem_avail();
}

// The exit routine that debris::init links must free every record without logging any "Cannot"
// message.
TEST_F(DebrisTest, ExitDisposesEveryRecordQuietly) {
    // The chain is cleared, then the recorder is linked before debris::init links its own routine.
    // That routine runs first, so the recorder measures memory after the records are freed.
    platform::exit_chain::clear();
    platform::exit_chain::link(note_free_memory);
    debris::init();
    // Measured after init and before any debris exists, which is the figure the exit must return
    // to.
    const uint32_t free_before = arena::mem_avail();
    debris::start_debris(50, 50);
    debris::start_debris(60, 60);
    // Shows the two records really took arena memory before the exit runs.
    EXPECT_LT(arena::mem_avail(), free_before);
    platform::exit_chain::run();
    EXPECT_EQ(debris::debris_list(), nullptr);
    EXPECT_EQ(debris::debris_count(), 0);
    EXPECT_EQ(g_free_after_exit, free_before);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "DEBRIS:  Initializing."));
    EXPECT_TRUE(has_line(text, "DEBRIS:  Shutting down."));
    // Any "Cannot" line would mean the exit disposal met a nil record.
    EXPECT_EQ(text.find("Cannot"), std::string::npos);
}

// With no debris and the chain as SetUp left it, the exit logs only debris' shutdown line. It
// comes right after its init line and before echo's shutdown.
TEST_F(DebrisTest, ExitWithAnEmptyListWritesOnlyItsLine) {
    platform::exit_chain::run();
    const std::string text = log();
    // The run of three lines also fixes the order: debris, initialised after echo, shuts down
    // before echo.
    EXPECT_NE(
        text.find("\nDEBRIS:  Initializing.\nDEBRIS:  Shutting down.\nECHO:  Shutting down.\n"),
        std::string::npos)
        << text;
}

// Null arguments to the dispose calls are logged and ignored, and an update on an empty list does
// nothing.
TEST_F(DebrisTest, NilArgumentsAreLoggedAndIgnored) {
    DebrisRec* none = nullptr;
    debris::dispose_debris(none);
    debris::dispose_debris_list(none);
    debris::update_debris();  // empty list: nothing
    EXPECT_EQ(debris::debris_count(), 0);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "DEBRIS.DISPOSE_DEBRIS:  Cannot dispose a nil debris rec."));
    EXPECT_TRUE(has_line(text, "DEBRIS.DISPOSE_DEBRIS_LIST:  Cannot dispose a nil DEBRIS list."));
}

// When the arena has no room for a record, start_debris starts nothing, draws nothing and logs the
// failure from both new_debris and start_debris.
TEST_F(DebrisTest, AllocationFailureIsLoggedAndNothingStarts) {
    const Screen base = snapshot();
    std::vector<std::pair<void*, uint32_t>> taken;
    // Takes blocks from 64 KiB down to 8 bytes, halving the size each round, until the arena can
    // give no more. Each block's size is kept because arena::free needs it.
    for (uint32_t size = 1u << 16; size >= 8; size /= 2) {
        while (void* p = arena::get(size)) {
            taken.emplace_back(p, size);
        }
    }
    debris::start_debris(100, 100);
    EXPECT_EQ(debris::debris_list(), nullptr);
    EXPECT_EQ(debris::debris_count(), 0);
    EXPECT_EQ(differences(snapshot(), base), 0);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "DEBRIS.NEW_DEBRIS:  Could not allocate a debris rec."));
    EXPECT_TRUE(has_line(text, "DEBRIS.START_DEBRIS:  Could not allocate a debris rec."));
    // Frees every block so later tests get the arena back.
    for (auto [p, size] : taken) {
        arena::free(p, size);
    }
}

}  // namespace
