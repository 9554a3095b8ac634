#include "graphics/cross.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace g = platform::graph;
namespace vga = platform::vga;

using Pixels = std::set<std::pair<int, int>>;

// The pixels an X at (x, y) toggles: two 45-degree diagonals of half size 5, each three pixels
// thick (a column of three per x). Each diagonal is its own XOR line, so where the two overlap
// (the centre column and its two neighbours on the middle row) the pixels are toggled twice.
Pixels x_pixels(int x, int y) {
    Pixels toggled;
    auto toggle = [&](int px, int py) {
        if (px < 0 || px > 639 || py < 0 || py > 479) {
            return;
        }
        auto [it, added] = toggled.insert({px, py});
        if (!added) {
            toggled.erase(it);
        }
    };
    for (int k = 0; k <= 10; ++k) {
        for (int d = -1; d <= 1; ++d) {
            toggle(x - 5 + k, y - 5 + k + d);
            toggle(x - 5 + k, y + 5 - k + d);
        }
    }
    return toggled;
}

// Every pixel not of the given colour.
Pixels pixels_not(int colour) {
    Pixels found;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (vga::pixel(x, y) != colour) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

class CrossTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
        StdoutCapture quiet;
        cross::init();
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        // The empty battlefield, and the game's XOR mode.
        g::setfillstyle(g::kSolidFill, 12);
        g::bar(0, 0, 639, 479);
        g::setwritemode(g::kXorPut);
    }

    // The screen holds colour 12 except for one X, whose pixels are `colour`.
    void expect_only_x_at(int x, int y, int colour) {
        const Pixels expected = x_pixels(x, y);
        EXPECT_EQ(pixels_not(12), expected) << "X at " << x << ", " << y;
        for (const auto& [px, py] : expected) {
            ASSERT_EQ(vga::pixel(px, py), colour) << px << ", " << py;
        }
    }
};

TEST_F(CrossTest, StartsHiddenOffTheScreenAndMovingHiddenChangesNothing) {
    {
        StdoutCapture out;
        cross::init();
        EXPECT_EQ(out.take(), "CROSS:  Initializing.\n");
    }
    EXPECT_EQ(cross::show_count(), -1);
    EXPECT_EQ(cross::cross_x(), -100);
    EXPECT_EQ(cross::cross_y(), -100);

    const uint64_t generation = vga::generation();
    cross::move_cross(100, 100);
    EXPECT_EQ(vga::generation(), generation);  // nothing drawn
    EXPECT_EQ(cross::cross_x(), -100);         // not even the position remembered
    EXPECT_EQ(cross::cross_y(), -100);
}

TEST_F(CrossTest, ColourEightTurnsTheEmptyScreenRedAndNeverLooksLikeABlast) {
    cross::set_color(8);
    cross::show_cross(100, 120);
    EXPECT_EQ(cross::show_count(), 0);
    EXPECT_EQ(cross::cross_x(), 100);
    EXPECT_EQ(cross::cross_y(), 120);
    // 12 XOR 8 = 4: foreground layer 1 (red); plane 2 set, so not a blast's colour.
    expect_only_x_at(100, 120, 4);
    for (const auto& [px, py] : x_pixels(100, 120)) {
        ASSERT_NE(vga::pixel(px, py) & 0xC, 0);
    }
    // The diagonals are three pixels thick: a column of three at the ends, and the centre
    // untouched where the two lines cross.
    EXPECT_EQ(vga::pixel(95, 114), 4);
    EXPECT_EQ(vga::pixel(95, 115), 4);
    EXPECT_EQ(vga::pixel(95, 116), 4);
    EXPECT_EQ(vga::pixel(95, 113), 12);
    EXPECT_EQ(vga::pixel(95, 117), 12);
    EXPECT_EQ(vga::pixel(100, 120), 12);
}

TEST_F(CrossTest, DefaultColourFifteenOverAPicture) {
    g::setwritemode(g::kCopyPut);
    g::setfillstyle(g::kSolidFill, 13);  // dark grey picture under the overlay
    g::bar(0, 0, 639, 479);
    g::setwritemode(g::kXorPut);
    cross::show_cross(300, 200);
    EXPECT_EQ(pixels_not(13), x_pixels(300, 200));
    EXPECT_EQ(vga::pixel(296, 196), 13 ^ 15);
}

TEST_F(CrossTest, HidingTwiceAndShowingOnceLeavesItHidden) {
    cross::set_color(8);
    cross::show_cross(100, 100);
    cross::hide_cross();
    EXPECT_EQ(cross::show_count(), -1);
    EXPECT_EQ(cross::cross_x(), -100);
    EXPECT_EQ(pixels_not(12), Pixels{});  // drawing the X again erased it exactly
    cross::hide_cross();
    EXPECT_EQ(cross::show_count(), -2);

    cross::show_cross(200, 200);
    EXPECT_EQ(cross::show_count(), -1);
    EXPECT_EQ(cross::cross_x(), -100);
    EXPECT_EQ(pixels_not(12), Pixels{});

    cross::show_cross(300, 250);  // the second show brings it back where it is told
    EXPECT_EQ(cross::show_count(), 0);
    expect_only_x_at(300, 250, 4);

    cross::show_cross(10, 10);  // a show while shown changes nothing
    EXPECT_EQ(cross::show_count(), 0);
    EXPECT_EQ(cross::cross_x(), 300);
}

TEST_F(CrossTest, MovingErasesTheOldXAndDrawsTheNewOne) {
    cross::set_color(8);
    cross::show_cross(100, 100);
    // Overlapping, far, and partly or wholly off the screen (clipped).
    const std::pair<int, int> moves[] = {{103, 101}, {400, 300}, {2, 477},
                                         {639, 0},   {-50, 240}, {100, 100}};
    for (const auto& [x, y] : moves) {
        cross::move_cross(static_cast<int16_t>(x), static_cast<int16_t>(y));
        EXPECT_EQ(cross::cross_x(), x);
        EXPECT_EQ(cross::cross_y(), y);
        expect_only_x_at(x, y, 4);
    }
    cross::hide_cross();
    EXPECT_EQ(pixels_not(12), Pixels{});
}

TEST_F(CrossTest, MovingToWhereItIsDrawsNothing) {
    cross::set_color(8);
    cross::show_cross(100, 100);
    const uint64_t generation = vga::generation();
    cross::move_cross(100, 100);
    EXPECT_EQ(vga::generation(), generation);
    expect_only_x_at(100, 100, 4);
}

TEST_F(CrossTest, LeavesTheCrossColourThinLinesAndTheWriteMode) {
    cross::set_color(8);
    g::setcolor(3);
    g::setwritemode(g::kCopyPut);
    cross::show_cross(100, 100);
    // Drawn in XOR even though the caller was in copy mode, which it keeps.
    expect_only_x_at(100, 100, 4);
    EXPECT_EQ(g::getwritemode(), g::kCopyPut);
    EXPECT_EQ(g::getcolor(), 8);
    // Lines drawn next are one pixel thick again.
    g::line(200, 300, 260, 300);
    EXPECT_EQ(vga::pixel(230, 300), 8);
    EXPECT_EQ(vga::pixel(230, 299), 12);
    EXPECT_EQ(vga::pixel(230, 301), 12);
}

}  // namespace
