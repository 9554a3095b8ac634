/*
 * Checks the graph library drawing on an emulated VGA in 640 x 480, 16-colour mode, by reading
 * back pixels and card registers. The fixture resets the card and enters graphics with driver
 * detection before each test, and closes graphics after it. Helpers collect pixel sets or
 * whole-screen snapshots through vga::pixel, paint a 16-colour pattern, and check that the
 * graphics controller and map mask are left idle. Drawings are compared with pixel sets computed
 * independently in the tests. These cover line symmetry, XOR erasing itself, rectangle and bar
 * extents, even-odd polygon fill, viewport clipping, image layout and raster operations, and
 * palette and DAC effects on the scanned-out picture.
 */
#include "platform/graph/graph.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/vga/vga.h"
#include "support/headless_fixture.h"

namespace {

namespace graph = platform::graph;
namespace vga = platform::vga;

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

class GraphTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Resetting the card first keeps register values left by a previous test from carrying
        // over.
        vga::reset();
        int driver = graph::kDetect, mode = 0;
        graph::initgraph(driver, mode, "");
        ASSERT_EQ(graph::graphresult(), graph::kGrOk);
    }
    void TearDown() override {
        graph::closegraph();
        HeadlessTest::TearDown();
    }

    static void set_map_mask(uint8_t mask) {
        // The map mask sits behind the sequencer: the index is selected first, then the value is
        // written to the data port. Bit n of the mask enables writes to plane n.
        vga::out(vga::kSequencerIndex, vga::kMapMask);
        vga::out(vga::kSequencerData, mask);
    }

    // Pixels of colour `c` (or of any colour but c when `other` is set) in a window.
    static PixelSet pixels(int x1, int y1, int x2, int y2, int c, bool other = false) {
        PixelSet s;
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                // `other` flips the comparison with c, so pixels(..., 0, true) gives every
                // non-black pixel.
                if ((vga::pixel(x, y) == c) != other) {
                    s.insert({x, y});
                }
            }
        }
        return s;
    }

    static std::vector<uint8_t> screen() {
        // Row-major snapshot indexed y * kWidth + x; the tests index it with 640 as the row
        // length.
        std::vector<uint8_t> s(vga::kWidth * vga::kHeight);
        for (int y = 0; y < vga::kHeight; ++y) {
            for (int x = 0; x < vga::kWidth; ++x) {
                s[y * vga::kWidth + x] = vga::pixel(x, y);
            }
        }
        return s;
    }

    // A pattern of all 16 colours over the window, drawn pixel by pixel.
    static void pattern(int x1, int y1, int x2, int y2) {
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                // Colour is (7x + 3y + xy / 5) mod 16. For example, (1, 1) gives 10 and (2, 1)
                // gives 17 mod 16 = 1.
                graph::putpixel(x, y, (x * 7 + y * 3 + (x * y) / 5) % 16);
            }
        }
    }

    static void clear_window(int x1, int y1, int x2, int y2) {
        // Bars ignore the write mode (see BarsFillInclusiveNormalisedCornersInCopyMode), so this
        // clears the window even while a test draws in XOR.
        graph::setfillstyle(graph::kSolidFill, 0);
        graph::bar(x1, y1, x2, y2);
    }

    // The card as every operation must leave it.
    static void expect_card_idle(uint8_t map_mask = 0x0F) {
        // Mode 0 is write mode 0 with read mode 0; rotate 0 replaces without rotation; bit mask
        // FFh lets all eight pixels of a byte through.
        EXPECT_EQ(vga::graphics(vga::kGraphicsMode), 0);
        EXPECT_EQ(vga::graphics(vga::kDataRotate), 0);
        EXPECT_EQ(vga::graphics(vga::kEnableSetReset), 0);
        EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
        // 0Fh enables all four planes. A test that set its own mask passes that mask instead.
        EXPECT_EQ(vga::sequencer(vga::kMapMask), map_mask);
    }
};

// ---- Start, end and settings ------------------------------------------------------------------

TEST_F(GraphTest, DetectsTheVgaAndInitResetsScreenAndSettings) {
    int driver = -1, mode = -1;
    // Both outputs start at -1, so finding VGA values shows that detectgraph wrote them.
    graph::detectgraph(driver, mode);
    EXPECT_EQ(driver, graph::kVga);
    EXPECT_EQ(mode, graph::kVgaHi);
    EXPECT_GE(graph::registerbgidriver(), 0);
    EXPECT_TRUE(graph::graphics_active());
    EXPECT_FALSE(platform::dos::text_mode());
    EXPECT_EQ(graph::getmaxx(), 639);
    EXPECT_EQ(graph::getmaxy(), 479);

    // Change everything, draw, then enter the mode again.
    graph::setcolor(3);
    graph::setbkcolor(5);
    graph::setfillstyle(graph::kEmptyFill, 7);
    graph::setwritemode(graph::kXorPut);
    graph::setlinestyle(graph::kSolidLine, 0, graph::kThickWidth);
    graph::setviewport(10, 10, 100, 100, false);
    // Drawing with the changed settings means the second initgraph has to reset both the settings
    // and the screen.
    graph::line(0, 0, 50, 50);
    graph::setpalette(1, 9);

    driver = graph::kVga;
    mode = graph::kVgaHi;
    graph::initgraph(driver, mode, "");
    EXPECT_EQ(graph::graphresult(), graph::kGrOk);
    EXPECT_EQ(graph::getcolor(), 15);
    EXPECT_EQ(graph::getbkcolor(), 0);
    EXPECT_EQ(graph::getwritemode(), graph::kCopyPut);
    graph::ViewPort v = graph::getviewsettings();
    EXPECT_EQ(v.x1, 0);
    EXPECT_EQ(v.y1, 0);
    EXPECT_EQ(v.x2, 639);
    EXPECT_EQ(v.y2, 479);
    EXPECT_TRUE(v.clip);
    EXPECT_EQ(vga::attribute(1), 1);  // mode 12h palette again
    EXPECT_TRUE(pixels(0, 0, 639, 479, 0, true).empty()) << "screen cleared";
    // Solid fill in 15, thickness 1, copy mode.
    graph::bar(0, 0, 1, 0);
    EXPECT_EQ(vga::pixel(1, 0), 15);
    // The line is drawn twice on the same pixels. In XOR the second pass would erase the first, so
    // finding the pixels shows copy mode is back. A single row of five pixels shows thickness 1.
    graph::line(5, 5, 9, 5);
    graph::line(5, 5, 9, 5);
    EXPECT_EQ(pixels(0, 0, 20, 20, 15),
              (PixelSet{{0, 0}, {1, 0}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}));

    graph::closegraph();
    EXPECT_FALSE(graph::graphics_active());
    EXPECT_TRUE(platform::dos::text_mode());
}

TEST_F(GraphTest, BadRequestsReportAnErrorOnceAndChangeNothing) {
    int driver = 4, mode = 0;  // not a VGA
    graph::initgraph(driver, mode, "");
    EXPECT_EQ(graph::graphresult(), graph::kGrNotDetected);
    EXPECT_EQ(graph::graphresult(), graph::kGrOk) << "reading the result resets it";

    // A known viewport to compare against after the failed calls below.
    graph::setviewport(10, 10, 20, 20, true);
    struct Case {
        std::string what;
        std::function<void()> call;
    };
    // Each call breaks one limit: a viewport beyond 0-639 x 0-479 or with its corners out of
    // order, thickness 2, palette register 16, active page 1, fillpoly with no points, putimage
    // with no buffer, and put operation 5.
    const std::vector<Case> cases = {
        {"viewport past the right edge", [] { graph::setviewport(0, 0, 640, 10, true); }},
        {"viewport upside down", [] { graph::setviewport(0, 20, 10, 10, true); }},
        {"negative viewport", [] { graph::setviewport(-1, 0, 10, 10, true); }},
        {"thickness 2", [] { graph::setlinestyle(graph::kSolidLine, 0, 2); }},
        {"palette register 16", [] { graph::setpalette(16, 1); }},
        {"page 1", [] { graph::setactivepage(1); }},
        {"polygon without points", [] { graph::fillpoly(0, nullptr); }},
        {"image without buffer", [] { graph::putimage(0, 0, nullptr, graph::kCopyPut); }},
        {"put operation 5",
         [] {
             uint16_t img[3] = {0, 0, 0};
             graph::putimage(0, 0, img, 5);
         }},
    };
    const auto before = screen();
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(graph::graphresult(), graph::kGrError) << c.what;
    }
    // None of the failed calls drew anything or moved the viewport.
    EXPECT_EQ(screen(), before);
    graph::ViewPort v = graph::getviewsettings();
    EXPECT_EQ(v.x1, 10);
    EXPECT_EQ(v.x2, 20);
    EXPECT_EQ(v.y1, 10);
    EXPECT_EQ(v.y2, 20);
    // The thickness stayed 1: a horizontal line is one pixel high.
    graph::setviewport(0, 0, 639, 479, true);
    // Five pixels on row 5 and none above or below show that the line width stayed normal.
    graph::line(0, 5, 4, 5);
    EXPECT_EQ(pixels(0, 0, 10, 10, 15).size(), 5u);
}

// ---- Lines ------------------------------------------------------------------------------------

// Every pair of endpoints on an 8 x 8 grid: the same pixels from either end; one pixel per
// step of the major axis, each the nearest to the ideal line; the thick line is the thin one
// plus its neighbours on the minor axis; a thick XOR line toggles each of its pixels once.
TEST_F(GraphTest, LinesAreTheSameFromEitherEndOnAGrid) {
    // The 8 x 8 grid of endpoints starts at (40, 40). The window has a 3-pixel margin on each
    // side, so the thick line's neighbours fall inside it.
    constexpr int kOx = 40, kOy = 40, kN = 8;
    const int wx1 = kOx - 3, wy1 = kOy - 3, wx2 = kOx + kN + 2, wy2 = kOy + kN + 2;
    // Draws one line with the given width and mode and returns every non-black pixel in the
    // window; callers clear the window between draws.
    auto draw = [&](int x1, int y1, int x2, int y2, int thickness, int mode) {
        graph::setlinestyle(graph::kSolidLine, 0, thickness);
        graph::setwritemode(mode);
        graph::line(x1, y1, x2, y2);
        PixelSet s = pixels(wx1, wy1, wx2, wy2, 0, true);
        return s;
    };
    graph::setcolor(6);
    for (int a = 0; a < kN * kN; ++a) {
        // b starts at a, so each unordered pair of grid cells is drawn once. The pair a == b gives
        // a one-pixel line.
        for (int b = a; b < kN * kN; ++b) {
            const int x1 = kOx + a % kN, y1 = kOy + a / kN, x2 = kOx + b % kN, y2 = kOy + b / kN;
            SCOPED_TRACE(::testing::Message()
                         << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")");
            const PixelSet thin = draw(x1, y1, x2, y2, graph::kNormWidth, graph::kCopyPut);
            clear_window(wx1, wy1, wx2, wy2);
            // The reversed line must set the very same pixels, so ties have to be broken the same
            // way from both ends.
            ASSERT_EQ(draw(x2, y2, x1, y1, graph::kNormWidth, graph::kCopyPut), thin);
            clear_window(wx1, wy1, wx2, wy2);

            const int dx = x2 - x1, dy = y2 - y1;
            const bool shallow = std::abs(dx) >= std::abs(dy);
            const int steps = std::max(std::abs(dx), std::abs(dy));
            // There is one pixel per step of the longer axis, plus one: (40, 40)-(44, 41) has 5
            // pixels.
            ASSERT_EQ(thin.size(), static_cast<size_t>(steps + 1));
            ASSERT_TRUE(thin.count({x1, y1}) && thin.count({x2, y2}));
            PixelSet thick_expected;
            for (const auto& [x, y] : thin) {
                if (shallow) {
                    // |y - ideal y| <= 1/2, in integers.
                    ASSERT_LE(std::abs(2 * dx * (y - y1) - 2 * dy * (x - x1)), std::abs(dx));
                    // A thick shallow line adds the pixels directly above and below each thin
                    // pixel. A steep one adds those to the left and right.
                    for (int k = -1; k <= 1; ++k) {
                        thick_expected.insert({x, y + k});
                    }
                } else {
                    // In the steep case x and y swap roles.
                    ASSERT_LE(std::abs(2 * dy * (x - x1) - 2 * dx * (y - y1)), std::abs(dy));
                    for (int k = -1; k <= 1; ++k) {
                        thick_expected.insert({x + k, y});
                    }
                }
            }

            // Thick lines must also come out the same from either end.
            ASSERT_EQ(draw(x1, y1, x2, y2, graph::kThickWidth, graph::kCopyPut), thick_expected);
            clear_window(wx1, wy1, wx2, wy2);
            ASSERT_EQ(draw(x2, y2, x1, y1, graph::kThickWidth, graph::kCopyPut), thick_expected);
            clear_window(wx1, wy1, wx2, wy2);

            // XOR on black: every pixel of the thick line is toggled once, to 6 ...
            ASSERT_EQ(draw(x2, y2, x1, y1, graph::kThickWidth, graph::kXorPut), thick_expected);
            ASSERT_EQ(pixels(wx1, wy1, wx2, wy2, 6), thick_expected);
            // ... and drawing it again from the other end restores black.
            ASSERT_TRUE(draw(x1, y1, x2, y2, graph::kThickWidth, graph::kXorPut).empty());
        }
    }
}

TEST_F(GraphTest, LongLinesAreSymmetricAndAbsurdEndsDoNotHang) {
    // Steep, shallow, nearly vertical and nearly horizontal lines, plus one with both ends off the
    // screen. Each must set the same pixels when drawn backwards.
    const std::vector<std::vector<int>> lines = {{3, 7, 600, 301},      {600, 2, 5, 470},
                                                 {320, 0, 321, 479},    {0, 240, 639, 239},
                                                 {-300, -50, 900, 700}, {10, 400, 630, 402}};
    for (const auto& l : lines) {
        graph::line(l[0], l[1], l[2], l[3]);
        const auto forward = screen();
        graph::cleardevice();
        graph::line(l[2], l[3], l[0], l[1]);
        EXPECT_EQ(screen(), forward) << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
        graph::cleardevice();
    }

    // Far-away ends: only the part on the screen is visited.
    graph::line(INT_MIN + 1000, INT_MIN + 1000, INT_MAX - 1000, INT_MAX - 1000);
    // With dx = dy the line is x = y. Its part on the screen runs from (0, 0) to (479, 479), which
    // is 480 pixels.
    EXPECT_EQ(vga::pixel(100, 100), 15);
    EXPECT_EQ(vga::pixel(479, 479), 15);
    EXPECT_EQ(pixels(0, 0, 639, 479, 15).size(), 480u);
    graph::cleardevice();
    // A horizontal line clipped to row 5 covers all 640 columns and nothing else.
    graph::line(-2000000000, 5, 2000000000, 5);
    EXPECT_EQ(pixels(0, 0, 639, 479, 15), pixels(0, 5, 639, 5, 15));
    EXPECT_EQ(pixels(0, 5, 639, 5, 15).size(), 640u);
}

// The target cross: two thick diagonals in XOR; drawn again at the same place it is gone, over
// any background, and half of it may be off the screen.
TEST_F(GraphTest, ThickXorCrossErasesItselfExactly) {
    // A patterned background keeps XOR mistakes from hiding behind black.
    pattern(0, 0, 40, 30);
    const auto before = screen();
    graph::setwritemode(graph::kXorPut);
    graph::setlinestyle(graph::kSolidLine, 0, graph::kThickWidth);
    graph::setcolor(8);
    auto cross = [](int x, int y) {
        graph::line(x - 5, y - 5, x + 5, y + 5);
        graph::line(x + 5, y - 5, x - 5, y + 5);
    };
    // The centres are inside the pattern, near the top-left corner, entirely off the screen, and
    // at the bottom right, where part of the cross is off the screen.
    for (const Pixel& at : {Pixel{20, 15}, Pixel{2, 1}, Pixel{-100, -100}, Pixel{637, 478}}) {
        cross(at.first, at.second);
        if (at == Pixel{20, 15}) {
            // At (20, 15) the diagonals are y = x - 5 and y = 35 - x, and thickness adds the pixel
            // above and below each. (15, 15) is in neither band. (17, 17) is just above (17, 18)
            // of the second line. (18, 12) is just above (18, 13) of the first.
            EXPECT_EQ(vga::pixel(15, 15), before[15 * 640 + 15]) << "off the cross";
            EXPECT_EQ(vga::pixel(17, 17), before[17 * 640 + 17] ^ 8);
            EXPECT_EQ(vga::pixel(18, 12), before[12 * 640 + 18] ^ 8) << "thickness";
            EXPECT_EQ(vga::pixel(20, 15), before[15 * 640 + 20]) << "both lines toggle the centre";
            EXPECT_NE(screen(), before);
        }
        cross(at.first, at.second);
        EXPECT_EQ(screen(), before);
    }
    // After all the XOR drawing, the card must be back in its idle state.
    expect_card_idle();
}

// ---- The card ---------------------------------------------------------------------------------

TEST_F(GraphTest, PlanesOutsideTheMapMaskAreNeverWritten) {
    // Planes 2 and 3 hold colour 4 everywhere; the map mask then lets only planes 0 and 1 in.
    graph::setbkcolor(4);
    graph::cleardevice();
    // From here a draw can change only bits 0 and 1 of a pixel, so each expected colour is 4 |
    // (colour & 3). A line in 15 gives 7, a bar in 10 gives 6, and putpixel 13 gives 5.
    set_map_mask(0x03);

    // A 2 x 2 image: two 16-bit words holding width - 1 and height - 1, then one byte per plane
    // for each row, with the leftmost pixel in bit 7. Row 0 is 15 in both pixels; row 1 is 0, then
    // 9 (planes 0 and 3). Copying it gives 7 at (100, 100), leaves 4 at (100, 101) and gives 5 at
    // (101, 101). NOT turns 15 into 0, which also leaves 4.
    uint8_t img[4 + 2 * 4];
    std::memset(img, 0, sizeof img);
    img[0] = 1;  // 2 x 2
    img[2] = 1;
    img[4] = 0xC0;   // row 0 plane 0: both pixels
    img[5] = 0xC0;   // plane 1
    img[6] = 0xC0;   // plane 2
    img[7] = 0xC0;   // plane 3
    img[8] = 0x40;   // row 1 plane 0: right pixel
    img[11] = 0x40;  // row 1 plane 3: right pixel
    struct Case {
        std::string what;
        std::function<void()> draw;
        Pixel at;
        int expected;
    };
    const std::vector<Case> cases = {
        {"line in 15", [] { graph::line(10, 10, 20, 10); }, {15, 10}, 7},
        {"thick XOR line in 9",
         [] {
             // XOR of 9 into 4 would be 13, but only plane 0 changes: 4 ^ (9 & 3) = 5. (15, 21) is
             // the thick line's neighbour below row 20. The settings are put back afterwards for
             // the later cases.
             graph::setwritemode(graph::kXorPut);
             graph::setlinestyle(graph::kSolidLine, 0, graph::kThickWidth);
             graph::setcolor(9);
             graph::line(10, 20, 20, 20);
             graph::setwritemode(graph::kCopyPut);
             graph::setlinestyle(graph::kSolidLine, 0, graph::kNormWidth);
             graph::setcolor(15);
         },
         {15, 21},
         5},
        {"bar in 10",
         [] {
             graph::setfillstyle(graph::kSolidFill, 10);
             graph::bar(30, 30, 40, 40);
         },
         {35, 35},
         6},
        {"rectangle in 15", [] { graph::rectangle(50, 50, 60, 60); }, {50, 55}, 7},
        {"putpixel 13", [] { graph::putpixel(70, 70, 13); }, {70, 70}, 5},
        {"polygon in 2",
         [] {
             const graph::Point p[] = {{80, 80}, {90, 80}, {85, 90}};
             graph::setfillstyle(graph::kSolidFill, 2);
             graph::fillpoly(3, p);
         },
         {85, 84},
         6},
        {"image 15 copy", [&] { graph::putimage(100, 100, img, graph::kCopyPut); }, {100, 100}, 7},
        {"image 0 copy", [&] { graph::putimage(100, 100, img, graph::kCopyPut); }, {100, 101}, 4},
        {"image 9 copy", [&] { graph::putimage(100, 100, img, graph::kCopyPut); }, {101, 101}, 5},
        {"image 15 NOT", [&] { graph::putimage(110, 110, img, graph::kNotPut); }, {110, 110}, 4},
        {"clear in 0",
         [] {
             // Clearing in colour 0 writes only planes 0 and 1, so the screen stays 4.
             graph::setbkcolor(0);
             graph::cleardevice();
             graph::setbkcolor(4);
         },
         {300, 300},
         4},
    };
    for (const Case& c : cases) {
        c.draw();
        EXPECT_EQ(vga::pixel(c.at.first, c.at.second), c.expected) << c.what;
        // The library must leave the map mask the program set, not reset it to 0Fh.
        EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x03) << c.what;
    }
    // Nothing ever reached planes 2 and 3.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Bit 2 must still be set and bit 3 still clear on every pixel.
            ASSERT_EQ(vga::pixel(x, y) & 12, 4) << x << "," << y;
        }
    }
}

// Each operation draws the same whatever a previous user left in the graphics controller,
// and leaves it in write mode 0, replace, no rotation, set/reset off, bit mask FFh.
TEST_F(GraphTest, OperationsSetUpTheCardAndLeaveItIdle) {
    // Static, so the lambdas below, which capture nothing, can use it.
    static uint8_t img[4 + 20 * 4 * 2];
    struct Case {
        std::string what;
        std::function<void()> op;
    };
    const std::vector<Case> cases = {
        {"line", [] { graph::line(3, 4, 60, 30); }},
        {"thick XOR line",
         [] {
             graph::setwritemode(graph::kXorPut);
             graph::setlinestyle(graph::kSolidLine, 0, graph::kThickWidth);
             graph::line(60, 2, 5, 38);
         }},
        {"XOR rectangle",
         [] {
             graph::setwritemode(graph::kXorPut);
             graph::rectangle(5, 5, 50, 30);
         }},
        {"bar", [] { graph::bar(7, 9, 45, 33); }},
        {"fillpoly",
         [] {
             const graph::Point p[] = {{2, 2}, {60, 10}, {30, 38}, {20, 12}};
             graph::fillpoly(4, p);
         }},
        {"putpixel", [] { graph::putpixel(17, 19, 9); }},
        {"getpixel and putpixel", [] { graph::putpixel(1, 1, graph::getpixel(20, 20)); }},
        {"cleardevice", [] { graph::cleardevice(); }},
        {"clearviewport",
         [] {
             graph::setviewport(10, 10, 30, 30, true);
             graph::clearviewport();
         }},
        {"getimage and XOR putimage",
         [] {
             graph::getimage(3, 3, 22, 4, img);
             graph::putimage(9, 20, img, graph::kXorPut);
         }},
        {"copy putimage", [] { graph::putimage(13, 25, img, graph::kCopyPut); }},
        {"AND putimage", [] { graph::putimage(13, 25, img, graph::kAndPut); }},
        {"OR putimage", [] { graph::putimage(13, 25, img, graph::kOrPut); }},
        {"NOT putimage", [] { graph::putimage(13, 25, img, graph::kNotPut); }},
    };
    // Re-enters graphics and rebuilds the same screen, settings and saved image, so both runs of
    // an operation start alike.
    auto prepare = [] {
        int driver = graph::kDetect, mode = 0;
        graph::initgraph(driver, mode, "");
        pattern(0, 0, 63, 39);
        graph::setcolor(13);
        graph::setbkcolor(6);
        graph::setfillstyle(graph::kSolidFill, 10);
        std::memset(img, 0, sizeof img);
        graph::getimage(30, 20, 49, 21, img);
    };
    // Leaves the graphics controller in a state that would spoil drawing if the library relied on
    // defaults. Each 16-bit write carries the index in its low byte and the value in its high
    // byte.
    auto junk = [] {
        vga::outw(vga::kGraphicsIndex, 0x0000 | (0x05 << 8));  // set/reset 5
        vga::outw(vga::kGraphicsIndex, 0x0001 | (0x0A << 8));  // enable set/reset 1010b
        vga::outw(vga::kGraphicsIndex, 0x0003 | (0x0B << 8));  // AND, rotate 3
        vga::outw(vga::kGraphicsIndex, 0x0004 | (0x02 << 8));  // read map 2
        vga::outw(vga::kGraphicsIndex, 0x0005 | (0x0A << 8));  // read mode 1, write mode 2
        vga::outw(vga::kGraphicsIndex, 0x0008 | (0x3C << 8));  // bit mask
    };
    // Each operation runs once on a clean card and once after junk. Both runs must give the same
    // screen and leave the card idle, with read map select back at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        c.op();
        expect_card_idle();
        EXPECT_EQ(vga::graphics(vga::kReadMapSelect), 0) << c.what;
        const auto clean = screen();

        prepare();
        junk();
        c.op();
        EXPECT_EQ(screen(), clean) << c.what;
        expect_card_idle();
    }
}

// ---- Rectangles and bars ----------------------------------------------------------------------

TEST_F(GraphTest, RectanglesAreFourLinesWithCornersToggledOnceInXor) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // Besides two ordinary rectangles (one with its corners given in reverse), the cases include a
    // single point, a one-pixel-high rectangle and a one-pixel-wide one.
    for (const Case& r : {Case{10, 10, 30, 20}, Case{30, 20, 10, 10}, Case{5, 40, 5, 40},
                          Case{50, 5, 80, 5}, Case{90, 5, 90, 25}}) {
        SCOPED_TRACE(::testing::Message() << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2);
        PixelSet expected;
        for (int y = std::min(r.y1, r.y2); y <= std::max(r.y1, r.y2); ++y) {
            for (int x = std::min(r.x1, r.x2); x <= std::max(r.x1, r.x2); ++x) {
                // Expected: every pixel of the bounding box that lies on one of the four edge
                // lines.
                if (x == r.x1 || x == r.x2 || y == r.y1 || y == r.y2) {
                    expected.insert({x, y});
                }
            }
        }
        graph::setcolor(9);
        graph::rectangle(r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(pixels(0, 0, 120, 60, 9), expected);
        // The outline is the only non-black part, so the inside is not filled.
        EXPECT_EQ(pixels(0, 0, 120, 60, 0, true), expected) << "inside untouched";
        graph::cleardevice();

        graph::setwritemode(graph::kXorPut);
        // A corner belongs to two edges, yet the XOR result equals the copy result, so each corner
        // is drawn only once.
        graph::rectangle(r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(pixels(0, 0, 120, 60, 9), expected) << "XOR";
        EXPECT_EQ(pixels(0, 0, 120, 60, 0, true), expected) << "XOR";
        graph::setlinestyle(graph::kSolidLine, 0, graph::kThickWidth);
        // Two thick XOR rectangles cancel each other and leave the thin one. The thin one, drawn
        // again from the opposite corners, then erases it.
        graph::rectangle(r.x1, r.y1, r.x2, r.y2);
        graph::rectangle(r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(pixels(0, 0, 120, 60, 9), expected) << "thick XOR twice";
        graph::setlinestyle(graph::kSolidLine, 0, graph::kNormWidth);
        graph::rectangle(r.x2, r.y2, r.x1, r.y1);
        EXPECT_TRUE(pixels(0, 0, 120, 60, 0, true).empty()) << "XOR twice";
        graph::setwritemode(graph::kCopyPut);
    }
}

TEST_F(GraphTest, ThickXorRectangleTogglesEachPixelOnce) {
    pattern(0, 0, 50, 40);
    const auto before = screen();
    graph::setwritemode(graph::kXorPut);
    graph::setlinestyle(graph::kSolidLine, 0, graph::kThickWidth);
    graph::setcolor(15);
    graph::rectangle(10, 10, 40, 30);
    int changed = 0;
    for (int y = 0; y <= 40; ++y) {
        for (int x = 0; x <= 50; ++x) {
            // Top and bottom: rows 9-11 and 29-31 over x 10-40; sides: columns 9-11 and
            // 39-41 over y 10-30. The outermost corner pixels belong to neither.
            const bool rows = x >= 10 && x <= 40 && ((y >= 9 && y <= 11) || (y >= 29 && y <= 31));
            const bool cols = y >= 10 && y <= 30 && ((x >= 9 && x <= 11) || (x >= 39 && x <= 41));
            const bool band = rows || cols;
            const int want = band ? before[y * 640 + x] ^ 15 : before[y * 640 + x];
            EXPECT_EQ(vga::pixel(x, y), want) << x << "," << y;
            changed += band;
        }
    }
    // The bands cover x 9-41 by y 9-31, 33 x 23 = 759 pixels, minus the untouched inside, x 12-38
    // by y 12-28, 27 x 17 = 459, minus the 4 outermost corners: 296 pixels toggled.
    EXPECT_EQ(changed, 33 * 23 - 27 * 17 - 4);
    EXPECT_EQ(vga::pixel(9, 9), before[9 * 640 + 9]);
    // A second XOR rectangle restores the pattern exactly.
    graph::rectangle(10, 10, 40, 30);
    EXPECT_EQ(screen(), before);
}

TEST_F(GraphTest, BarsFillInclusiveNormalisedCornersInCopyMode) {
    pattern(0, 0, 60, 40);
    const auto before = screen();
    graph::setwritemode(graph::kXorPut);  // bars ignore it
    graph::setcolor(3);                   // and the drawing colour
    graph::setfillstyle(graph::kSolidFill, 11);
    // The corners (40, 30) and (13, 5) are put in order, and both edges are included: x 13-40, y
    // 5-30.
    graph::bar(40, 30, 13, 5);
    for (int y = 0; y <= 40; ++y) {
        for (int x = 0; x <= 60; ++x) {
            const bool in = x >= 13 && x <= 40 && y >= 5 && y <= 30;
            ASSERT_EQ(vga::pixel(x, y), in ? 11 : before[y * 640 + x]) << x << "," << y;
        }
    }

    graph::setbkcolor(2);
    graph::setfillstyle(graph::kEmptyFill, 11);  // the empty pattern fills with the background
    graph::bar(20, 10, 20, 10);
    // A 1 x 1 bar at (20, 10) changes only that pixel.
    EXPECT_EQ(vga::pixel(20, 10), 2);
    EXPECT_EQ(vga::pixel(21, 10), 11);
    EXPECT_EQ(vga::pixel(20, 11), 11);

    // Far beyond the screen: the whole screen, quickly.
    graph::setfillstyle(graph::kSolidFill, 12);
    graph::bar(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_TRUE(pixels(0, 0, 639, 479, 12, true).empty());
}

// ---- Polygons ---------------------------------------------------------------------------------

namespace poly {

// One polygon side, from (x0, y0) to (x1, y1).
struct Edge {
    int x0, y0, x1, y1;
};

// Sides in point order, plus a closing side from the last point back to the first.
std::vector<Edge> edges(const std::vector<graph::Point>& p) {
    std::vector<Edge> e;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        e.push_back({a.x, a.y, b.x, b.y});
    }
    return e;
}

bool on_edge(const Edge& e, int x, int y) {
    // A zero cross product puts (x, y) on the side's line; the bounding-box checks keep it between
    // the ends.
    const long cross = long(e.x1 - e.x0) * (y - e.y0) - long(e.y1 - e.y0) * (x - e.x0);
    return cross == 0 && x >= std::min(e.x0, e.x1) && x <= std::max(e.x0, e.x1) &&
           y >= std::min(e.y0, e.y1) && y <= std::max(e.y0, e.y1);
}

// Even-odd test of a point that is on no edge: a ray to the right from (x, y + epsilon), so
// that an edge crossing exactly at a vertex's row counts once.
bool inside(const std::vector<Edge>& es, int x, int y) {
    bool in = false;
    for (const Edge& e : es) {
        // A horizontal side never crosses the ray's row at y + epsilon.
        if (e.y0 == e.y1) {
            continue;
        }
        // A vertex exactly on row y counts as not past the ray, the same as a point just above it.
        const bool a = e.y0 > y, b = e.y1 > y;  // below y + epsilon
        if (a == b) {
            continue;
        }
        // The crossing at y + epsilon lies right of x: num / dy > x, or on a tie the epsilon
        // term decides by the edge's slope.
        const long dy = e.y1 - e.y0;
        // num / dy is the side's x at row y, x0 + (y - y0)(x1 - x0) / dy, kept as a fraction so
        // the sums stay in integers.
        const long num = long(e.x0) * dy + long(y - e.y0) * (e.x1 - e.x0);
        const long lhs = num - long(x) * dy;
        const long sign_dy = dy > 0 ? 1 : -1;
        // lhs / dy > 0 means the crossing lies right of x; multiplying by the sign of dy avoids a
        // division. When lhs is 0 the crossing is at x on row y. At y + epsilon it moves by
        // epsilon (x1 - x0) / dy, so the sign of that term decides.
        if (lhs * sign_dy > 0 || (lhs == 0 && (e.x1 - e.x0) * sign_dy > 0)) {
            in = !in;
        }
    }
    return in;
}

}  // namespace poly

TEST_F(GraphTest, FillpolyCoversInteriorAndOutline) {
    struct Case {
        std::string what;
        std::vector<graph::Point> points;
    };
    const std::vector<Case> cases = {
        {"triangle", {{10, 10}, {50, 14}, {22, 45}}},
        {"concave U",
         {{10, 10}, {50, 10}, {50, 50}, {40, 50}, {40, 20}, {20, 20}, {20, 50}, {10, 50}}},
        {"concave arrow", {{10, 30}, {40, 5}, {30, 28}, {55, 50}, {25, 38}}},
        {"digit middle segment", {{10, 24}, {13, 21}, {26, 21}, {29, 24}, {26, 27}, {13, 27}}},
        {"star (self-crossing)", {{30, 5}, {42, 50}, {8, 20}, {52, 20}, {18, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outline as lines would draw it.
        graph::cleardevice();
        graph::setcolor(5);
        for (const auto& e : poly::edges(c.points)) {
            graph::line(e.x0, e.y0, e.x1, e.y1);
        }
        const PixelSet outline = pixels(0, 0, 60, 60, 5);
        graph::cleardevice();

        graph::setfillstyle(graph::kSolidFill, 2);
        graph::fillpoly(static_cast<int>(c.points.size()), c.points.data());
        // fillpoly draws its border in the current colour, 5, exactly where line() would, and
        // fills in colour 2.
        EXPECT_EQ(pixels(0, 0, 60, 60, 5), outline);
        const auto es = poly::edges(c.points);
        int filled = 0;
        for (int y = 0; y <= 60; ++y) {
            for (int x = 0; x <= 60; ++x) {
                if (outline.count({x, y})) {
                    continue;
                }
                // A pixel exactly on a side but not on the drawn outline may be either filled or
                // outline; only black is wrong there.
                bool boundary = false;
                for (const auto& e : es) {
                    boundary = boundary || poly::on_edge(e, x, y);
                }
                if (boundary) {
                    EXPECT_NE(vga::pixel(x, y), 0) << x << "," << y << " on an edge";
                    continue;
                }
                // Every other pixel is checked with the even-odd test: fill colour inside, black
                // outside.
                const bool in = poly::inside(es, x, y);
                ASSERT_EQ(vga::pixel(x, y), in ? 2 : 0) << x << "," << y;
                filled += in;
            }
        }
        // Guards against a shape whose interior is too small to test anything.
        EXPECT_GT(filled, 20);
    }
    // Even-odd rule: the star's centre is outside.
    EXPECT_EQ(graph::getpixel(30, 30), 0);
}

TEST_F(GraphTest, FillpolyDegenerateShapesAndClipping) {
    graph::setcolor(5);
    graph::setfillstyle(graph::kSolidFill, 2);
    const graph::Point dot[] = {{7, 7}};
    // A one-point polygon sets just that pixel.
    graph::fillpoly(1, dot);
    EXPECT_EQ(pixels(0, 0, 20, 20, 0, true), (PixelSet{{7, 7}}));
    const graph::Point flat[] = {{3, 12}, {9, 12}};
    // A two-point polygon is the line from (3, 12) to (9, 12): 7 pixels in the outline colour.
    graph::fillpoly(2, flat);
    EXPECT_EQ(pixels(0, 12, 20, 12, 5).size(), 7u);

    // A polygon mostly off the viewport is clipped to it.
    graph::cleardevice();
    graph::setviewport(100, 100, 149, 139, true);
    const graph::Point big[] = {{-500, -500}, {500, -500}, {500, 500}, {-500, 500}};
    // The square covers the whole 50 x 40 viewport with its fill. Its outline lies outside, so all
    // 2000 pixels come out in colour 2.
    graph::fillpoly(4, big);
    graph::setviewport(0, 0, 639, 479, true);
    EXPECT_EQ(pixels(0, 0, 639, 479, 2), pixels(100, 100, 149, 139, 2));
    EXPECT_EQ(pixels(0, 0, 639, 479, 2).size(), 50u * 40u);
}

// ---- Pixels and viewports ---------------------------------------------------------------------

TEST_F(GraphTest, ViewportsMoveAndClipDrawing) {
    graph::setviewport(100, 50, 199, 99, true);
    graph::setcolor(7);
    // Coordinates are relative to the viewport's corner: y 10 is screen row 60, and x -50 to 300
    // is clipped to the viewport's 100 columns.
    graph::line(-50, 10, 300, 10);
    EXPECT_EQ(pixels(0, 0, 639, 479, 7), pixels(100, 60, 199, 60, 7));
    EXPECT_EQ(pixels(100, 60, 199, 60, 7).size(), 100u);
    // getpixel uses the same relative coordinates and reads 0 outside a clipping viewport.
    EXPECT_EQ(graph::getpixel(0, 10), 7);
    EXPECT_EQ(graph::getpixel(-1, 10), 0) << "outside the viewport";
    // Both points fall one column outside the viewport and are dropped.
    graph::putpixel(-1, 0, 7);
    graph::putpixel(100, 0, 7);
    EXPECT_EQ(vga::pixel(99, 50), 0);
    EXPECT_EQ(vga::pixel(200, 50), 0);
    // (99, 49), the viewport's last pixel, is screen (199, 99).
    graph::putpixel(99, 49, 3);
    EXPECT_EQ(vga::pixel(199, 99), 3);

    // clearviewport: only the viewport, in the background colour.
    graph::setbkcolor(12);
    graph::clearviewport();
    EXPECT_EQ(pixels(0, 0, 639, 479, 12), pixels(100, 50, 199, 99, 12));
    EXPECT_EQ(pixels(100, 50, 199, 99, 12).size(), 100u * 50u);

    // Without clipping drawing goes anywhere on the screen, but never past its edge.
    graph::setviewport(100, 50, 199, 99, false);
    graph::setcolor(9);
    // Row 0 is screen row 50, and the line is clipped only to the screen's 640 columns.
    graph::line(-1000, 0, 2000, 0);
    EXPECT_EQ(pixels(0, 0, 639, 479, 9), pixels(0, 50, 639, 50, 9));
    EXPECT_EQ(pixels(0, 50, 639, 50, 9).size(), 640u);
    graph::putpixel(-101, 0, 9);  // left of the screen: must not wrap to the row above
    EXPECT_EQ(vga::pixel(639, 49), 0);
    // Relative x -100 is screen column 0, which the line set. Relative -101 is off the screen and
    // reads 0.
    EXPECT_EQ(graph::getpixel(-100, 0), 9);
    EXPECT_EQ(graph::getpixel(-101, 0), 0);
    // (540, 430) is screen (640, 480), just past the corner.
    EXPECT_EQ(graph::getpixel(540, 430), 0) << "past the bottom right corner";
    graph::setfillstyle(graph::kSolidFill, 9);
    // Screen x 630-660 and y 470-490 clip to 630-639 and 470-479.
    graph::bar(530, 420, 560, 440);  // the bottom right 10 x 10 of the screen
    EXPECT_EQ(vga::pixel(639, 479), 9);
    EXPECT_TRUE(pixels(0, 51, 99, 479, 9).empty()) << "no wrap into the left edge";

    // cleardevice also resets the viewport to the whole screen and clears all of it in background
    // colour 12.
    graph::cleardevice();
    graph::ViewPort v = graph::getviewsettings();
    EXPECT_EQ(v.x1, 0);
    EXPECT_EQ(v.y1, 0);
    EXPECT_EQ(v.x2, 639);
    EXPECT_EQ(v.y2, 479);
    EXPECT_TRUE(pixels(0, 0, 639, 479, 12, true).empty());
}

// ---- Images -----------------------------------------------------------------------------------

TEST_F(GraphTest, ImageSizeAndLayout) {
    // The size is 4 header bytes plus, for each row, 4 planes of (width + 7) / 8 bytes. A 1 x 1
    // image takes 4 + 4, a 9 x 2 image takes 4 + 2 x 4 x 2, and the whole screen takes 4 + 480 x 4
    // x 80.
    EXPECT_EQ(graph::imagesize(0, 0, 0, 0), 4u + 4u);
    EXPECT_EQ(graph::imagesize(5, 3, 13, 4), 4u + 2u * 4u * 2u);  // 9 x 2
    EXPECT_EQ(graph::imagesize(13, 4, 5, 3), 4u + 2u * 4u * 2u);
    EXPECT_EQ(graph::imagesize(0, 0, 639, 479), 4u + 480u * 4u * 80u);
    // A width of 70001 cannot be stored in a 16-bit header word, and the size comes back 0.
    EXPECT_EQ(graph::imagesize(0, 0, 70000, 1), 0u);

    // A 9 x 2 image at an unaligned x: pixel 0 colour 1, pixel 8 colour 12, row 1 pixel 3
    // colour 15.
    graph::putpixel(5, 3, 1);
    graph::putpixel(13, 3, 12);
    graph::putpixel(8, 4, 15);
    graph::putpixel(14, 3, 15);  // just outside
    // Prefilled with AAh so any byte or pad bit that getimage leaves unwritten shows up in the
    // comparison.
    std::vector<uint8_t> img(graph::imagesize(5, 3, 13, 4), 0xAA);
    graph::getimage(5, 3, 13, 4, img.data());
    uint16_t words[2];
    std::memcpy(words, img.data(), 4);
    // The header holds width - 1 = 8 and height - 1 = 1.
    EXPECT_EQ(words[0], 8);
    EXPECT_EQ(words[1], 1);
    // Pixel 0 (colour 1) is bit 7 of plane 0's first byte. Pixel 8 (colour 12) is bit 7 of the
    // second byte in planes 2 and 3. Row 1's pixel 3 (colour 15) is 10h in every plane. The pixel
    // at (14, 3) is outside, so the pad bits stay 0.
    const std::vector<uint8_t> planes(img.begin() + 4, img.end());
    const std::vector<uint8_t> expected = {
        0x80, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80,   // row 0: planes 0-3
        0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00};  // row 1
    EXPECT_EQ(planes, expected);
    // getimage must leave the read map select at 0 after reading the planes.
    EXPECT_EQ(vga::graphics(vga::kReadMapSelect), 0);
}

TEST_F(GraphTest, PutImageOperationsOnUnalignedPositions) {
    // Source: all 16 colours in a 37 x 5 block at an unaligned x; destination: a pattern.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 37; ++x) {
            // The source colour is (x + 3y) mod 16, starting at x 3, so the image begins part-way
            // into a byte.
            graph::putpixel(3 + x, 200 + y, (x + 3 * y) % 16);
        }
    }
    std::vector<uint8_t> img(graph::imagesize(3, 200, 39, 204));
    graph::getimage(3, 200, 39, 204, img.data());

    struct Case {
        int op;
        int (*combine)(int dst, int src);
    };
    const std::vector<Case> cases = {
        {graph::kCopyPut, [](int, int s) { return s; }},
        {graph::kXorPut, [](int d, int s) { return d ^ s; }},
        {graph::kOrPut, [](int d, int s) { return d | s; }},
        {graph::kAndPut, [](int d, int s) { return d & s; }},
        {graph::kNotPut, [](int, int s) { return ~s & 15; }},
    };
    for (const Case& c : cases) {
        // Destination column 0 is byte-aligned; 5 and 117 are not.
        for (int at : {0, 5, 117}) {
            SCOPED_TRACE(::testing::Message() << "op " << c.op << " at " << at);
            pattern(0, 0, 170, 20);
            const auto before = screen();
            graph::putimage(at, 9, img.data(), c.op);
            for (int y = 0; y <= 20; ++y) {
                for (int x = 0; x <= 170; ++x) {
                    const int d = before[y * 640 + x];
                    const bool covered = x >= at && x < at + 37 && y >= 9 && y < 14;
                    // The source colour at each covered pixel is rebuilt from its place in the
                    // image: ((x - at) + 3 (y - 9)) mod 16.
                    const int s = covered ? ((x - at) + 3 * (y - 9)) % 16 : 0;
                    ASSERT_EQ(vga::pixel(x, y), covered ? c.combine(d, s) : d) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(GraphTest, GetImageXorPairRestoresTheScreen) {
    pattern(0, 0, 200, 60);
    const auto before = screen();
    // A save of a box and the glyph-style XOR mask.
    std::vector<uint8_t> save(graph::imagesize(11, 7, 90, 44));
    // Saves an 80 x 38 box, then XORs it over a place that overlaps it.
    graph::getimage(11, 7, 90, 44, save.data());
    graph::putimage(57, 13, save.data(), graph::kXorPut);
    EXPECT_NE(screen(), before);
    // XORing the same image again at the same place restores every pixel.
    graph::putimage(57, 13, save.data(), graph::kXorPut);
    EXPECT_EQ(screen(), before);

    // A box saved, drawn over and put back in copy mode.
    graph::setfillstyle(graph::kSolidFill, 4);
    graph::bar(11, 7, 90, 44);
    // Copy mode puts the saved box back exactly over the bar.
    graph::putimage(11, 7, save.data(), graph::kCopyPut);
    EXPECT_EQ(screen(), before);
}

TEST_F(GraphTest, PutImageClipsAtTheScreenAndViewportEdges) {
    std::vector<uint8_t> img(graph::imagesize(0, 0, 19, 3));
    graph::setfillstyle(graph::kSolidFill, 6);
    graph::bar(0, 0, 19, 3);
    graph::getimage(0, 0, 19, 3, img.data());
    graph::cleardevice();

    // Right and bottom screen edges: no wrap to the next row or to the top.
    graph::putimage(630, 477, img.data(), graph::kCopyPut);
    // At (630, 477) the 20 x 4 image has 10 columns and 3 rows on the screen.
    PixelSet expected;
    for (int y = 477; y <= 479; ++y) {
        for (int x = 630; x <= 639; ++x) {
            expected.insert({x, y});
        }
    }
    EXPECT_EQ(pixels(0, 0, 639, 479, 6), expected);
    graph::cleardevice();

    // Left and top: partly off the screen.
    graph::setviewport(0, 0, 639, 479, false);
    // With clipping off, x -15 to 4 and y -2 to 1 leave 5 x 2 pixels on screen, and XOR on black
    // gives colour 6.
    graph::putimage(-15, -2, img.data(), graph::kXorPut);
    EXPECT_EQ(pixels(0, 0, 639, 479, 6).size(), 5u * 2u);
    EXPECT_EQ(vga::pixel(4, 1), 6);
    graph::cleardevice();

    // A clipping viewport cuts it; without clipping it is drawn whole.
    graph::setviewport(300, 200, 309, 201, true);
    // Relative (-3, -1) is screen (297, 199). The clipping viewport keeps only its own 10 x 2
    // pixels.
    graph::putimage(-3, -1, img.data(), graph::kCopyPut);
    graph::setviewport(0, 0, 639, 479, true);
    EXPECT_EQ(pixels(0, 0, 639, 479, 6), pixels(300, 200, 309, 201, 6));
    EXPECT_EQ(pixels(0, 0, 639, 479, 6).size(), 10u * 2u);
    graph::cleardevice();
    graph::setviewport(300, 200, 309, 201, false);
    graph::putimage(-3, -1, img.data(), graph::kCopyPut);
    // Without clipping, the whole 20 x 4 image is drawn from (297, 199).
    EXPECT_EQ(pixels(0, 0, 639, 479, 6).size(), 20u * 4u);
    EXPECT_EQ(vga::pixel(297, 199), 6);

    // Entirely outside: nothing.
    graph::cleardevice();
    graph::putimage(5000, -5000, img.data(), graph::kCopyPut);
    EXPECT_TRUE(pixels(0, 0, 639, 479, 0, true).empty());
}

// ---- Colours ----------------------------------------------------------------------------------

TEST_F(GraphTest, PaletteAndDacRegistersShowInThePicture) {
    // The scanned-out frame holds one 0xRRGGBB value per pixel.
    std::vector<uint32_t> frame(640 * 480);
    graph::putpixel(0, 0, 1);
    graph::putpixel(1, 0, 2);

    // DAC values are 6-bit: 63 shows as FFh and 21 as 55h in the scanned frame.
    graph::setrgbpalette(40, 63, 0, 21);
    uint8_t r, g, b;
    vga::dac(40, r, g, b);
    EXPECT_EQ(r, 63);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 21);
    // Palette register 1 now selects DAC entry 40, so pixel (0, 0), in colour 1, shows that entry.
    graph::setpalette(1, 40);
    EXPECT_EQ(vga::attribute(1), 40);
    vga::scan_out(frame.data());
    EXPECT_EQ(frame[0], 0xFF0055u);
    EXPECT_EQ(frame[1], 0x00AA00u) << "colour 2 still the EGA green";

    // Changing DAC entry 2 recolours the colour-2 pixel, because palette register 2 still points
    // at entry 2.
    graph::setrgbpalette(2, 0, 0, 63);
    vga::scan_out(frame.data());
    EXPECT_EQ(frame[1], 0x0000FFu);

    // With the palette address source cleared (as a border change leaves it) the screen shows
    // only the border; the next palette write brings the picture back.
    vga::in(vga::kInputStatus1);
    // The input-status read above puts the attribute port in index state, so this write selects
    // the overscan register and the next one sets it to 40.
    vga::out(vga::kAttributePort, vga::kAttrOverscan);
    vga::out(vga::kAttributePort, 40);
    vga::scan_out(frame.data());
    // Every pixel now shows the border colour, DAC entry 40.
    EXPECT_EQ(frame[1], 0xFF0055u);
    // A palette write through the library brings the picture back. Colour 0 now maps to DAC entry
    // 0, so the pixel at (2, 0), still colour 0, scans out black.
    graph::setpalette(0, 0);
    vga::scan_out(frame.data());
    EXPECT_EQ(frame[0], 0xFF0055u);
    EXPECT_EQ(frame[1], 0x0000FFu);
    EXPECT_EQ(frame[2], 0x000000u);
}

TEST_F(GraphTest, BackgroundColourIsWhatClearingFillsWith) {
    // The background colour is what clearing fills with; it does not remap palette entry 0.
    graph::setbkcolor(12);
    EXPECT_EQ(graph::getbkcolor(), 12);
    EXPECT_EQ(vga::attribute(0), 0) << "palette entry 0 untouched";
    graph::setviewport(10, 10, 20, 20, true);
    // cleardevice clears the whole screen despite the 10-20 viewport, and restores the full-screen
    // viewport with clipping still on.
    graph::cleardevice();
    EXPECT_TRUE(pixels(0, 0, 639, 479, 12, true).empty());
    EXPECT_TRUE(graph::getviewsettings().clip);
    EXPECT_EQ(graph::getviewsettings().x2, 639);
}

}  // namespace
