/*
 * Tests the host's mouse-cursor picture. shape_pixel reports the arrow cell by cell, draw copies
 * those cells into an RGB buffer with clipping at every edge, and compose_screen lays the driver's
 * cursor over the scanned-out VGA picture only while the driver's show count makes it visible. A
 * reference picture built from shape_pixel alone is what draw is checked against. A guard band
 * past the buffer catches writes beyond its end.
 */
#include "host/cursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "support/headless_fixture.h"

namespace {

namespace md = platform::mouse_driver;
namespace vga = platform::vga;
using host::cursor::kFill;
using host::cursor::kOutline;

// The colour every pixel the cursor does not cover must keep; pictures are compared against it
// value for value.
constexpr uint32_t kBackground = 0x123456;

// The picture draw() should leave: the background with every shape pixel that lands inside
// the picture, worked out pixel by pixel.
std::vector<uint32_t> expected(int width, int height, int x, int y) {
    // Each shape cell goes to (x + col, y + row); cells off the picture are skipped, which is the
    // clipping draw must match, and cells for which shape_pixel returns false leave the
    // background.
    std::vector<uint32_t> want(static_cast<size_t>(width) * height, kBackground);
    for (int row = 0; row < host::cursor::kHeight; ++row) {
        for (int col = 0; col < host::cursor::kWidth; ++col) {
            uint32_t c;
            int px = x + col, py = y + row;
            if (px >= 0 && px < width && py >= 0 && py < height &&
                host::cursor::shape_pixel(col, row, c)) {
                want[static_cast<size_t>(py) * width + px] = c;
            }
        }
    }
    return want;
}

TEST(CursorShape, IsAnArrowWithItsTipAtTheHotSpot) {
    uint32_t c = 0xABCDEF;
    ASSERT_TRUE(host::cursor::shape_pixel(0, 0, c));
    EXPECT_EQ(c, kOutline);
    ASSERT_TRUE(host::cursor::shape_pixel(1, 3, c));
    EXPECT_EQ(c, kFill);
    // A false result marks a transparent cell; only the return value tells it, c is not checked.
    EXPECT_FALSE(host::cursor::shape_pixel(5, 0, c));  // right of the tip: transparent
    // Outside the box there is nothing.
    EXPECT_FALSE(host::cursor::shape_pixel(-1, 0, c));
    EXPECT_FALSE(host::cursor::shape_pixel(0, host::cursor::kHeight, c));
    EXPECT_FALSE(host::cursor::shape_pixel(host::cursor::kWidth, 5, c));
}

TEST(CursorDraw, PutsTheShapeAtThePointAndLeavesTheRest) {
    const int w = 40, h = 30;
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h, kBackground);
    host::cursor::draw(rgb.data(), w, h, 7, 5);
    // The arrow's tip lands exactly on the point passed, (7, 5), so the hot spot is the shape's
    // cell (0, 0).
    EXPECT_EQ(rgb[5 * w + 7], kOutline);
    EXPECT_EQ(rgb[8 * w + 8], kFill);
    EXPECT_EQ(rgb[5 * w + 8], kBackground);
    EXPECT_EQ(rgb, expected(w, h, 7, 5));
}

TEST(CursorDraw, IsClippedAtEveryEdge) {
    const int w = 24, h = 20;
    struct Case {
        int x, y;
    };
    // Positions run off the left, top, right and bottom edges, out to (30, 40), which lies wholly
    // outside the 24 by 20 picture, so nothing there may change.
    const Case cases[] = {{-4, -6}, {18, 3}, {2, 15}, {23, 19}, {-11, 0}, {0, -17}, {30, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        // A guard band after the picture catches writes past its end.
        std::vector<uint32_t> rgb(static_cast<size_t>(w) * h + 64, kBackground);
        host::cursor::draw(rgb.data(), w, h, c.x, c.y);
        // Only the first w * h values are the picture; the rest is the guard band checked below.
        std::vector<uint32_t> picture(rgb.begin(), rgb.begin() + w * h);
        EXPECT_EQ(picture, expected(w, h, c.x, c.y));
        for (size_t i = static_cast<size_t>(w) * h; i < rgb.size(); ++i) {
            ASSERT_EQ(rgb[i], kBackground) << "written past the picture at " << i;
        }
    }
}

class CursorScreenTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // VGA memory and the driver are reset for every test, so the show count starts hidden as
        // the first check of the screen test expects.
        vga::reset();
        md::install(true);
    }
    void TearDown() override {
        // Removed again so the driver's state does not carry into the next test.
        md::install(false);
        HeadlessTest::TearDown();
    }
    // Calls the driver's INT 33h entry with only AX set, which is all functions 1 (show) and 2
    // (hide) need.
    static void driver(uint16_t function) {
        platform::Registers r;
        r.ax = function;
        md::int33(r);
    }
    static std::vector<uint32_t> screen() {
        std::vector<uint32_t> rgb(static_cast<size_t>(vga::kWidth) * vga::kHeight);
        host::cursor::compose_screen(rgb.data());
        return rgb;
    }
    static std::vector<uint32_t> scan_out() {
        std::vector<uint32_t> rgb(static_cast<size_t>(vga::kWidth) * vga::kHeight);
        vga::scan_out(rgb.data());
        return rgb;
    }
};

TEST_F(CursorScreenTest, TheDriversCursorShowsOnlyWhileTheDriverShowsIt) {
    // A grey screen, so that both the outline and the fill stand out.
    vga::outw(vga::kGraphicsIndex, 0x0700 | vga::kSetReset);
    vga::outw(vga::kGraphicsIndex, 0x0F00 | vga::kEnableSetReset);
    for (uint32_t o = 0; o < 80u * 480u; ++o) {
        vga::write(o, 0xFF);
    }
    // Set/reset is switched off again so later writes act as plain data.
    vga::outw(vga::kGraphicsIndex, 0x0000 | vga::kEnableSetReset);
    const std::vector<uint32_t> plain = scan_out();

    EXPECT_EQ(screen(), plain);  // show count -1 after a reset: hidden

    driver(1);  // show
    md::host_move(100, 60);
    std::vector<uint32_t> shown = screen();
    std::vector<uint32_t> want = plain;
    host::cursor::draw(want.data(), vga::kWidth, vga::kHeight, 100, 60);
    EXPECT_EQ(shown, want);
    EXPECT_EQ(shown[60 * 640 + 100], kOutline);
    EXPECT_EQ(scan_out(), plain);  // never in video memory

    driver(2);  // hide
    EXPECT_EQ(screen(), plain);
    driver(2);
    driver(1);  // hidden twice, shown once: still hidden
    EXPECT_EQ(screen(), plain);
}

TEST_F(CursorScreenTest, DriverStateFollowsTheDriver) {
    // Before any show call the state equals a default-constructed State.
    EXPECT_EQ(host::cursor::driver_state(), host::cursor::State{});
    driver(1);
    md::host_move(639, 479);
    EXPECT_EQ(host::cursor::driver_state(), (host::cursor::State{true, 639, 479}));
}

}  // namespace
