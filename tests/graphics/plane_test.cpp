/*
 * Tests the plane module against the emulated VGA. It checks the module's start-up log line and
 * how a plane selection written to the sequencer's map mask limits which bits of each pixel the
 * graph library's lines change. It also checks how byte_column maps a pixel x to its byte column,
 * rounding down. Each test starts from a fixture that sends echo output to the screen and opens
 * graphics mode by detection.
 */
#include "graphics/plane.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::StdoutCapture;
namespace graph = platform::graph;
namespace vga = platform::vga;

class PlaneTest : public kvtest::HeadlessTest {
  protected:
    // Echo is readied and pointed at the screen before graphics start, which InitLogs relies on to
    // see plane::init's line in the captured standard output.
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
        int driver = graph::kDetect, mode = 0;
        graph::initgraph(driver, mode, "");
    }
};

TEST_F(PlaneTest, InitLogs) {
    StdoutCapture out;
    plane::init();
    EXPECT_EQ(out.take(), "PLANE:  Initializing.\n");
}

// A line in colour 15 drawn with planes 0 and 1 selected reaches only those planes: the
// background layer of the pixel becomes 3, the foreground layer keeps what it had.
TEST_F(PlaneTest, SelectedPlanesLimitTheGraphicsLibrary) {
    // Row 10 is first drawn in colour 8 with every plane, so it holds 8 before the selection;
    // writing 1s into planes 0 and 1 then gives 8 | 3 = 11, while the untouched row 20 gives 3.
    graph::setcolor(8);
    graph::line(0, 10, 639, 10);
    plane::select_planes(3);
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 3);
    graph::setcolor(15);
    graph::line(0, 10, 639, 10);
    graph::line(0, 20, 639, 20);
    for (int x : {0, 321, 639}) {
        EXPECT_EQ(vga::pixel(x, 10), 11) << x;
        EXPECT_EQ(vga::pixel(x, 20), 3) << x;
    }
    plane::all_planes();
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 15);
    graph::line(0, 30, 639, 30);
    EXPECT_EQ(vga::pixel(5, 30), 15);

    // Only planes 2 and 3 with colour 0: bits 2 and 3 are cleared and bits 0 and 1 kept, so row
    // 10's 11 becomes 3.
    plane::select_planes(0x0C);
    graph::setcolor(0);
    graph::line(0, 10, 639, 10);
    EXPECT_EQ(vga::pixel(100, 10), 3);
    // Restores the full mask so later drawing reaches all four planes again.
    plane::all_planes();
}

// The column is x divided by 8 rounded down, not toward zero: -1 through -8 give -1 and -9 gives
// -2, and the int16_t ends -32768 and 32767 give -4096 and 4095.
TEST_F(PlaneTest, ByteColumnRoundsDown) {
    struct Case {
        int16_t x, column;
    } cases[] = {{-1, -1}, {-8, -1}, {-9, -2},        {-16, -2},       {-17, -3},
                 {0, 0},   {7, 0},   {8, 1},          {639, 79},       {640, 80},
                 {-3, -1}, {13, 1},  {-32768, -4096}, {-32761, -4096}, {32767, 4095}};
    for (const auto& c : cases) {
        EXPECT_EQ(plane::byte_column(c.x), c.column) << c.x;
    }
    // Every x of the first byte, 0 through 7, shares column 0.
    for (int16_t x = 0; x < 8; ++x) {
        EXPECT_EQ(plane::byte_column(x), 0) << x;
    }
}

}  // namespace
