/*
 * Exercises circle::xor_circle, which toggles one ring of pixels of a given radius around a
 * centre, never the centre itself. The fixture logs to the console to capture the start-up line,
 * fills the screen with columns of every colour and only then gives the screen to the circle
 * module. ring() draws and erases a ring once, checking that the second draw restores the screen,
 * and returns the toggled pixels. The tests use it for ring sizes, shape, clipping, centres near
 * the 16-bit limits and the VGA register state left behind.
 */
#include "battlefield/circle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/screen.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace g = platform::graph;
namespace vga = platform::vga;

using kvtest::Pixels;
using kvtest::Screen;
using kvtest::snapshot;
using kvtest::toggled;

// The pixels of one ring, as toggled on the screen; drawing the ring again must erase it.
Pixels ring(int cx, int cy, int r) {
    const Screen before = snapshot();
    circle::xor_circle(static_cast<int16_t>(cx), static_cast<int16_t>(cy), static_cast<int16_t>(r));
    const Pixels p = toggled(before, snapshot());
    circle::xor_circle(static_cast<int16_t>(cx), static_cast<int16_t>(cy), static_cast<int16_t>(r));
    EXPECT_TRUE(snapshot() == before)
        << "ring " << r << " at " << cx << ", " << cy << " not erased by drawing it again";
    return p;
}

// Moves every pixel by dx, dy without clipping, so the result may hold off-screen points.
Pixels shifted(const Pixels& p, int dx, int dy) {
    Pixels q;
    for (const auto& [x, y] : p) {
        q.insert({x + dx, y + dy});
    }
    return q;
}

// Keeps only visible points; with shifted it builds the expected ring at an edge.
Pixels on_screen(const Pixels& p) {
    Pixels q;
    for (const auto& [x, y] : p) {
        if (x >= 0 && x < vga::kWidth && y >= 0 && y < vga::kHeight) {
            q.insert({x, y});
        }
    }
    return q;
}

class CircleTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        // Screen echo sends the init line to stdout, where StdoutCapture collects it for
        // init_log_.
        echo::set_echo(echo::echo_screen);
        {
            StdoutCapture out;
            circle::init();
            init_log_ = out.take();
        }
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        // Columns of every colour, so both layers of the pixels under a ring vary.
        for (int x = 0; x < vga::kWidth; ++x) {
            // Columns 0 to 3 get colours 3, 8, 13 and 2, and since 5 and 16 share no factor, every
            // 16 adjacent columns hold all 16 colours.
            g::setfillstyle(g::kSolidFill, (x * 5 + 3) % 16);
            g::bar(x, 0, x, vga::kHeight - 1);
        }
        circle::set_circle_screen();
    }
    std::string init_log_;
};

TEST_F(CircleTest, StartUpLogsAndTakesTheScreen) {
    EXPECT_EQ(init_log_, "CIRCLE:  Initializing.\n");
    EXPECT_EQ(circle::max_x(), 639);
    EXPECT_EQ(circle::max_y(), 479);
    EXPECT_EQ(circle::video_segment(), 0xA000);
}

TEST_F(CircleTest, NothingIsDrawnBeforeTheScreenIsSet) {
    {
        StdoutCapture quiet;
        // Starting the module again drops the screen set in SetUp, so xor_circle must leave the
        // screen alone.
        circle::init();
    }
    const Screen before = snapshot();
    circle::xor_circle(320, 240, 10);
    circle::xor_circle(0, 0, 1);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(CircleTest, RingSizesOfTheSmallRadii) {
    struct Case {
        int r, pixels;
    };
    // Radius 0 toggles nothing, and radius 1 toggles the four neighbours of the centre.
    for (const Case c :
         {Case{0, 0}, Case{1, 4}, Case{2, 12}, Case{3, 16}, Case{4, 24}, Case{5, 28}}) {
        EXPECT_EQ(ring(320, 240, c.r).size(), static_cast<size_t>(c.pixels)) << "radius " << c.r;
    }
    EXPECT_EQ(ring(100, 50, 1), (Pixels{{101, 50}, {99, 50}, {100, 51}, {100, 49}}));
}

TEST_F(CircleTest, RingsOneToThirtyNineAreDisjointRoundSymmetricRings) {
    const int cx = 320, cy = 240;
    Pixels all;
    size_t total = 0;
    // For each ring, every pixel must lie within 1 of the true radius and have its mirror images
    // present; the running union proves that no two rings share a pixel.
    for (int r = 1; r <= 39; ++r) {
        const Pixels p = ring(cx, cy, r);
        total += p.size();
        for (const auto& [x, y] : p) {
            const double dist = std::hypot(x - cx, y - cy);
            EXPECT_LT(std::abs(dist - r), 1.0) << "radius " << r << " pixel " << x << ", " << y;
            // The eight-way symmetry of a circle.
            const int dx = x - cx, dy = y - cy;
            // Swapping dx and dy and flipping either sign, repeated over all pixels of the ring,
            // covers all eight mirror images.
            EXPECT_TRUE(p.count({cx + dy, cy + dx}) && p.count({cx - dx, cy + dy}) &&
                        p.count({cx + dx, cy - dy}))
                << "radius " << r << " pixel " << x << ", " << y;
        }
        all.insert(p.begin(), p.end());
        ASSERT_EQ(all.size(), total) << "ring " << r << " shares a pixel with a smaller ring";
    }
    // No ring holds the centre, which is why circle_disc in the burst tests adds it.
    EXPECT_FALSE(all.count({cx, cy}));
    // The rings do not fill the disc: some pixels well inside stay untouched.
    int gaps = 0;
    for (int y = cy - 38; y <= cy + 38; ++y) {
        for (int x = cx - 38; x <= cx + 38; ++x) {
            if (std::hypot(x - cx, y - cy) < 38 && !(x == cx && y == cy) && !all.count({x, y})) {
                ++gaps;
            }
        }
    }
    EXPECT_GT(gaps, 0);
}

TEST_F(CircleTest, RingsDrawnAndErasedInAnyOrderRestoreTheScreen) {
    const Screen before = snapshot();
    std::vector<int> radii;
    for (int r = 1; r <= 39; ++r) {
        radii.push_back(r);
        circle::xor_circle(200, 200, static_cast<int16_t>(r));
    }
    EXPECT_TRUE(snapshot() != before);
    // A fixed seed keeps the erase order the same on every run; under XOR any order must restore
    // the screen.
    std::mt19937 shuffle(7);
    std::shuffle(radii.begin(), radii.end(), shuffle);
    for (int r : radii) {
        circle::xor_circle(200, 200, static_cast<int16_t>(r));
    }
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(CircleTest, RingsAtTheEdgesAreClippedWithoutWrapping) {
    struct Case {
        int cx, cy, r;
    };
    for (const Case c :
         {Case{0, 0, 10}, Case{639, 479, 10}, Case{5, 240, 20}, Case{320, -3, 12},
          Case{634, 100, 39}, Case{320, 479, 39}, Case{10, 470, 15}, Case{-100, -100, 5}}) {
        // The whole ring, measured in the middle of the screen, moved to the edge and cut.
        const Pixels whole = shifted(ring(320, 240, c.r), c.cx - 320, c.cy - 240);
        EXPECT_EQ(ring(c.cx, c.cy, c.r), on_screen(whole))
            << c.cx << ", " << c.cy << " radius " << c.r;
    }
    // A ring far bigger than the screen still toggles its on-screen pixels once each.
    const Pixels big = ring(320, 240, 300);
    EXPECT_FALSE(big.empty());
    for (const auto& [x, y] : big) {
        EXPECT_LT(std::abs(std::hypot(x - 320, y - 240) - 300), 1.0) << x << ", " << y;
    }
}

TEST_F(CircleTest, CentresNearTheSixteenBitLimitsDrawNothing) {
    const Screen before = snapshot();
    // With these centres, centre plus the radius would pass the int16_t range, and the screen must
    // stay untouched.
    for (int16_t c : {int16_t{32767}, int16_t{-32768}, int16_t{32700}}) {
        circle::xor_circle(c, 240, 100);
        circle::xor_circle(320, c, 100);
        circle::xor_circle(c, c, 32767);
    }
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(CircleTest, GraphicsSettingsDoNotMatterAndTheCardIsLeftAsTheLibraryExpects) {
    const Pixels reference = ring(320, 240, 7);
    // The viewport, colour and copy mode would change library drawing; the ring must not change,
    // and these settings must read back unchanged afterwards.
    g::setviewport(100, 100, 200, 200, true);
    g::setcolor(3);
    g::setwritemode(g::kCopyPut);
    EXPECT_EQ(ring(320, 240, 7), reference);
    EXPECT_EQ(ring(320, 240, 0), Pixels{});
    // Clipped and unclipped rings both leave all planes, function replace, bit mask FFh.
    for (int cx : {320, 2}) {
        circle::xor_circle(static_cast<int16_t>(cx), 240, 7);
        EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F);
        EXPECT_EQ(vga::graphics(vga::kDataRotate), 0x00);
        EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
        circle::xor_circle(static_cast<int16_t>(cx), 240, 7);
    }
    const g::ViewPort vp = g::getviewsettings();
    EXPECT_EQ(vp.x1, 100);
    EXPECT_EQ(vp.x2, 200);
    EXPECT_EQ(g::getcolor(), 3);
    EXPECT_EQ(g::getwritemode(), g::kCopyPut);
}

}  // namespace
