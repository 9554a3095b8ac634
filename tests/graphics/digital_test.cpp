#include "graphics/digital.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/screen.h"

namespace {

namespace graph = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;

constexpr const char* kLogName = "DIGITAL.LOG";
// What the screen holds around the score box in these tests (the game uses 12, which would
// hide the panel's edge).
constexpr int kScreenColor = 5;
constexpr int kDigits = 8;

// A pixel (relative to a digit's top-left corner) inside each segment 0-6 and in no other, for
// the geometry 20 x 30 with thickness 4.
struct Probe {
    int x, y;
};
constexpr Probe kSegmentProbes[7] = {{10, 2}, {10, 27}, {10, 14}, {2, 7},
                                     {2, 21}, {17, 7},  {17, 21}};
// Lit segments of each glyph, as the seven-segment pictures of 0-9, blank, E and minus.
const char* const kLitSegments[digital::kGlyphCount] = {
    "013456", "56",      "01245",  "01256", "2356",  "01236", "12346",
    "056",    "0123456", "012356", "",      "01234", "2"};

bool segment_lit(int glyph, int segment) {
    return std::string(kLitSegments[glyph]).find(static_cast<char>('0' + segment)) !=
           std::string::npos;
}

int glyph_of(char c) {
    switch (c) {
        case ' ':
            return digital::kBlank;
        case 'E':
            return digital::kOverflow;
        case '-':
            return digital::kMinus;
        default:
            return c - '0';
    }
}

// Colour of pixel (x, y) of a graphics-library image.
int image_pixel(const void* image, int x, int y) {
    const uint8_t* b = static_cast<const uint8_t*>(image);
    const int width = (b[0] | b[1] << 8) + 1;
    const int bytes = (width + 7) / 8;
    const uint8_t* row = b + 4 + y * 4 * bytes;
    int color = 0;
    for (int p = 0; p < 4; ++p) {
        color |= ((row[p * bytes + x / 8] >> (7 - x % 8)) & 1) << p;
    }
    return color;
}
int image_width(const void* image) {
    const uint8_t* b = static_cast<const uint8_t*>(image);
    return (b[0] | b[1] << 8) + 1;
}
int image_height(const void* image) {
    const uint8_t* b = static_cast<const uint8_t*>(image);
    return (b[2] | b[3] << 8) + 1;
}

using kvtest::Screen;

using kvtest::snapshot;

// The bounding box of the pixels that differ between two screens; empty when none do.
struct Box {
    int x1 = vga::kWidth, y1 = vga::kHeight, x2 = -1, y2 = -1;
    bool empty() const { return x2 < 0; }
};
Box difference(const Screen& a, const Screen& b) {
    Box box;
    for (int y = 0; y < vga::kHeight; ++y) {
        for (int x = 0; x < vga::kWidth; ++x) {
            if (a[y * vga::kWidth + x] != b[y * vga::kWidth + x]) {
                box.x1 = std::min(box.x1, x);
                box.y1 = std::min(box.y1, y);
                box.x2 = std::max(box.x2, x);
                box.y2 = std::max(box.y2, y);
            }
        }
    }
    return box;
}

// Free memory when the exit chain reaches the routine linked just before DIGITAL's.
uint32_t g_free_after_digital_exit = 0;
void note_free_memory() {
    g_free_after_digital_exit = arena::mem_avail();
}

void fill_screen(int color) {
    graph::setfillstyle(graph::kSolidFill, color);
    graph::bar(0, 0, graph::getmaxx(), graph::getmaxy());
}

// A fresh PC in graphics mode, ECHO logging to a file and DIGITAL started.
class DigitalTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        start(arena::kDefaultFreeBytes);
        int driver = graph::kDetect, mode = 0;
        graph::initgraph(driver, mode, "");
        ASSERT_EQ(graph::graphresult(), graph::kGrOk);
    }

    // Restarts ECHO and DIGITAL on a heap with this much free memory.
    void start(uint32_t free_bytes) {
        echo::set_echo(echo::echo_memory);  // a log file of an earlier start is closed
        platform::exit_chain::clear();
        arena::reset(free_bytes);
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        platform::exit_chain::link(note_free_memory);
        digital::init();
        arena::mem_avail();  // heap accounting starts here
    }

    // The log so far; logging stops.
    std::string log() {
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // What start-up does before play: the glyphs as an XOR mask of colour 3, then the box in
    // 15 and 12 drawn in copy mode over a filled screen, and XOR drawing from then on.
    void set_up_like_the_game() {
        digital::set_digit_geometry(20, static_cast<int16_t>((graph::getmaxy() + 1) * 30 / 480), 4,
                                    4);
        digital::set_digit_colors(3, 0, 0);
        digital::disp_panel(0, 0, kDigits);
        digital::gen_images();
        fill_screen(kScreenColor);
        digital::set_digit_colors(15, 12, 12);
        graph::setwritemode(graph::kCopyPut);
        digital::disp_panel(0, 0, kDigits);
        graph::setwritemode(graph::kXorPut);
    }

    // A fresh box showing `value`, as the screen is repainted.
    static void repaint(int32_t value) {
        graph::setwritemode(graph::kCopyPut);
        digital::disp_panel(0, 0, kDigits);
        graph::setwritemode(graph::kXorPut);
        digital::disp_number(value, 0, 0, kDigits, graph::kXorPut);
    }

    // Left edge of digit position i (0 = units) of the 8-digit box at (0, 0).
    static int position_x(int i) { return (kDigits - 1 - i) * 24 + 2; }

    // The screen an 8-digit game box at (0, 0) must show for `shown` (one character per
    // position, leftmost first): frame 15, background 12, each glyph's mask XORed at its
    // position, the rest of the screen untouched.
    static Screen expected_box(const std::string& shown) {
        Screen s(vga::kWidth * vga::kHeight, kScreenColor);
        for (int y = 0; y <= 32; ++y) {
            for (int x = 0; x <= 192; ++x) {
                const bool frame = x == 0 || x == 192 || y == 0 || y == 32;
                s[y * vga::kWidth + x] = frame ? 15 : 12;
            }
        }
        for (int k = 0; k < kDigits; ++k) {
            const void* image = digital::glyph_image(glyph_of(shown[k]));
            const int px = position_x(kDigits - 1 - k);
            for (int y = 0; y < image_height(image); ++y) {
                for (int x = 0; x < image_width(image); ++x) {
                    s[(2 + y) * vga::kWidth + px + x] ^= image_pixel(image, x, y);
                }
            }
        }
        return s;
    }

    // Checks that each position shows the glyph of `shown` by its segments.
    static void expect_segments(const std::string& shown) {
        for (int k = 0; k < kDigits; ++k) {
            const int glyph = glyph_of(shown[k]);
            const int px = position_x(kDigits - 1 - k);
            for (int s = 0; s < 7; ++s) {
                const Probe p = kSegmentProbes[s];
                EXPECT_EQ(vga::pixel(px + p.x, 2 + p.y), segment_lit(glyph, s) ? 15 : 12)
                    << "position " << kDigits - 1 - k << " ('" << shown[k] << "') segment " << s;
            }
        }
    }
};

// ---- Start-up, settings, exit ------------------------------------------------------------

TEST_F(DigitalTest, StartsWithTheDefaultsAndNoImages) {
    EXPECT_EQ(digital::digit_width(), 20);
    EXPECT_EQ(digital::digit_height(), 30);
    EXPECT_EQ(digital::segment_thickness(), 4);
    EXPECT_EQ(digital::digit_gap(), 4);
    EXPECT_EQ(digital::lit_color(), 15);
    EXPECT_EQ(digital::unlit_color(), 0);
    EXPECT_EQ(digital::panel_color(), 8);
    EXPECT_EQ(digital::current_position(), -1);
    for (int g = 0; g < digital::kGlyphCount; ++g) {
        EXPECT_EQ(digital::glyph_image(g), nullptr);
    }
    EXPECT_EQ(log().rfind("ECHO:  Initializing.\nDIGITAL:  Initializing.\n", 0), 0u) << log();
}

TEST_F(DigitalTest, GeometryKeepsTheHeightAtLeastEighteen) {
    struct Case {
        int16_t w, h, t, g, height;
    };
    for (const Case& c : {Case{20, 30, 4, 4, 30}, Case{12, 18, 2, 3, 18}, Case{12, 17, 2, 3, 18},
                          Case{10, -5, 1, 0, 18}, Case{30, 45, 6, 2, 45}}) {
        digital::set_digit_geometry(c.w, c.h, c.t, c.g);
        EXPECT_EQ(digital::digit_width(), c.w);
        EXPECT_EQ(digital::digit_height(), c.height) << c.h;
        EXPECT_EQ(digital::segment_thickness(), c.t);
        EXPECT_EQ(digital::digit_gap(), c.g);
    }
    digital::set_digit_colors(3, 1, 2);
    EXPECT_EQ(digital::lit_color(), 3);
    EXPECT_EQ(digital::unlit_color(), 1);
    EXPECT_EQ(digital::panel_color(), 2);
}

TEST_F(DigitalTest, ExitRoutineFreesEveryImage) {
    const uint32_t before = arena::mem_avail();
    set_up_like_the_game();
    const uint32_t size = graph::imagesize(2, 2, 22, 30);
    EXPECT_EQ(digital::image_size(), size);
    EXPECT_EQ(before - arena::mem_avail(), digital::kGlyphCount * ((size + 7) / 8 * 8));

    platform::exit_chain::run();
    EXPECT_EQ(g_free_after_digital_exit, before);
    for (int g = 0; g < digital::kGlyphCount; ++g) {
        EXPECT_EQ(digital::glyph_image(g), nullptr);
    }
    const std::string text = read_file(kLogName);
    EXPECT_NE(text.find("\nDIGITAL:  Shutting down.\n"), std::string::npos) << text;
}

// ---- Glyphs -------------------------------------------------------------------------------

TEST_F(DigitalTest, EachGlyphLightsItsSegmentsWithinTheDigitBox) {
    digital::set_digit_colors(14, 1, 0);
    for (int glyph = 0; glyph < digital::kGlyphCount; ++glyph) {
        graph::cleardevice();
        const int x0 = 101, y0 = 57;
        digital::disp_digit(static_cast<int16_t>(glyph), x0, y0);
        for (int s = 0; s < 7; ++s) {
            const Probe p = kSegmentProbes[s];
            EXPECT_EQ(vga::pixel(x0 + p.x, y0 + p.y), segment_lit(glyph, s) ? 14 : 1)
                << "glyph " << glyph << " segment " << s;
        }
        // Every segment is drawn, lit or not: the digit fills exactly its 20 x 30 box, and
        // the outlines are in the unlit colour.
        const Box box = difference(snapshot(), Screen(vga::kWidth * vga::kHeight, 0));
        EXPECT_EQ(box.x1, x0);
        EXPECT_EQ(box.y1, y0);
        EXPECT_EQ(box.x2, x0 + 19);
        EXPECT_EQ(box.y2, y0 + 29);
        for (Probe corner : {Probe{0, 0}, Probe{19, 0}, Probe{0, 29}, Probe{19, 29}}) {
            EXPECT_EQ(vga::pixel(x0 + corner.x, y0 + corner.y), 1) << "glyph " << glyph;
        }
    }
}

// The seven segment polygons of a W x H digit with thickness T, written out point by point.
std::vector<std::vector<graph::Point>> reference_segments(int w, int h, int t) {
    const int m = h / 2;
    auto p = [](int x, int y) {
        return graph::Point{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    };
    return {
        {p(0, 0), p(w - 1, 0), p(w - t, t - 1), p(t - 1, t - 1)},
        {p(0, h - 1), p(t - 1, h - t), p(w - t, h - t), p(w - 1, h - 1)},
        {p(0, m - 1), p(t - 1, m - t), p(w - t, m - t), p(w - 1, m - 1), p(w - t, m + t - 1),
         p(t - 1, m + t - 1)},
        {p(0, 0), p(t - 1, t - 1), p(t - 1, m - t), p(0, m - 1)},
        {p(0, m - 1), p(t - 1, m + t - 2), p(t - 1, 2 * m - t - 1), p(0, 2 * m - 2)},
        {p(w - 1, 0), p(w - 1, m - 1), p(w - t, m - t), p(w - t, t - 1)},
        {p(w - 1, m - 1), p(w - 1, 2 * m - 2), p(w - t, 2 * m - t - 1), p(w - t, m + t - 2)},
    };
}

TEST_F(DigitalTest, GlyphsAreTheSegmentPolygonsPaintedInOrder) {
    struct Case {
        int16_t w, h, t;
    };
    for (const Case& c : {Case{20, 30, 4}, Case{31, 45, 6}, Case{14, 19, 3}}) {
        digital::set_digit_geometry(c.w, c.h, c.t, 4);
        digital::set_digit_colors(14, 1, 0);
        for (int glyph : {8, 6, 11, 1}) {
            // The reference: each polygon moved to (40, 60), filled in the lit or unlit colour
            // with its outline in the unlit colour, later ones over earlier ones.
            graph::cleardevice();
            const auto segments = reference_segments(c.w, c.h, c.t);
            graph::setcolor(1);
            for (int s = 0; s < 7; ++s) {
                std::vector<graph::Point> moved = segments[s];
                for (graph::Point& q : moved) {
                    q.x = static_cast<int16_t>(q.x + 40);
                    q.y = static_cast<int16_t>(q.y + 60);
                }
                graph::setfillstyle(graph::kSolidFill, segment_lit(glyph, s) ? 14 : 1);
                graph::fillpoly(static_cast<int>(moved.size()), moved.data());
            }
            const Screen want = snapshot();
            graph::cleardevice();
            digital::disp_digit(static_cast<int16_t>(glyph), 40, 60);
            const Box bad = difference(snapshot(), want);
            EXPECT_TRUE(bad.empty())
                << "glyph " << glyph << " of " << c.w << " x " << c.h << ": wrong pixels in ("
                << bad.x1 << ", " << bad.y1 << ") - (" << bad.x2 << ", " << bad.y2 << ")";
        }
    }
}

TEST_F(DigitalTest, AnIllegalGlyphIsAnInternalError) {
    for (int16_t glyph : {int16_t{13}, int16_t{-1}}) {
        start(arena::kDefaultFreeBytes);
        kvtest::StdoutCapture out;
        EXPECT_EQ(kvtest::end_code([&] { digital::disp_digit(glyph, 0, 0); }), 1);
        const std::string console = out.take();
        const std::string text = read_file(kLogName);
        EXPECT_NE(
            text.find("DIGITAL.DISP_DIGIT:  Illegal digit val = " + std::to_string(glyph) + "\n"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("\nInternal program error:  DIGITAL.DISP_DIGIT\n"), std::string::npos)
            << text;
        EXPECT_NE(console.find("Congratulations!"), std::string::npos);  // the internal kind
    }
}

// ---- Panel --------------------------------------------------------------------------------

TEST_F(DigitalTest, PanelFrameAndSize) {
    struct Case {
        int16_t x, y, n, w, h, g;
        int right, bottom;  // the frame's far edges
    };
    const Case cases[] = {
        {0, 0, 8, 20, 30, 4, 192, 32},  // the game's score box
        {50, 100, 3, 20, 30, 4, 122, 132},
        {7, 300, 1, 20, 30, 4, 31, 332},  // the one-digit panel the glyphs are drawn on
        {10, 20, 5, 12, 18, 2, 82, 40},
    };
    for (const Case& c : cases) {
        fill_screen(kScreenColor);
        digital::set_digit_geometry(c.w, c.h, 4, c.g);
        digital::set_digit_colors(15, 0, 12);
        graph::setwritemode(graph::kCopyPut);
        digital::disp_panel(c.x, c.y, c.n);
        Screen want(vga::kWidth * vga::kHeight, kScreenColor);
        for (int y = c.y; y <= c.bottom; ++y) {
            for (int x = c.x; x <= c.right; ++x) {
                const bool frame = x == c.x || x == c.right || y == c.y || y == c.bottom;
                want[y * vga::kWidth + x] = frame ? 15 : 12;
            }
        }
        const Box bad = difference(snapshot(), want);
        EXPECT_TRUE(bad.empty()) << "panel at (" << c.x << ", " << c.y << ") of " << c.n
                                 << ": wrong pixels in (" << bad.x1 << ", " << bad.y1 << ") - ("
                                 << bad.x2 << ", " << bad.y2 << ")";
    }
}

TEST_F(DigitalTest, DrawingHidesAndShowsTheMouseCursorInPairs) {
    const int count = platform::mouse_driver::show_count();
    set_up_like_the_game();
    repaint(-1234);
    for (int i = 0; i < kDigits; ++i) {
        digital::disp_number_step(98765, 0, 0, kDigits, graph::kXorPut);
    }
    EXPECT_EQ(platform::mouse_driver::show_count(), count);
}

// ---- Glyph images -------------------------------------------------------------------------

TEST_F(DigitalTest, GeneratingTheImagesLeavesTheScreenAsItWas) {
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            graph::putpixel(x, y, (x * 7 + y * 3) % 16);
        }
    }
    const Screen before = snapshot();
    const int count = platform::mouse_driver::show_count();
    digital::set_digit_colors(3, 0, 0);
    digital::gen_images();
    const Box changed = difference(snapshot(), before);
    EXPECT_TRUE(changed.empty()) << "changed (" << changed.x1 << ", " << changed.y1 << ") - ("
                                 << changed.x2 << ", " << changed.y2 << ")";
    EXPECT_EQ(platform::mouse_driver::show_count(), count);
}

TEST_F(DigitalTest, GlyphImagesAreXorMasksOfTheLitSegments) {
    set_up_like_the_game();
    for (int glyph = 0; glyph < digital::kGlyphCount; ++glyph) {
        const void* image = digital::glyph_image(glyph);
        ASSERT_NE(image, nullptr);
        // The digit and the panel column right of it, without the digit's lowest row.
        EXPECT_EQ(image_width(image), 21);
        EXPECT_EQ(image_height(image), 29);
        for (int y = 0; y < 29; ++y) {
            for (int x = 0; x < 21; ++x) {
                const int c = image_pixel(image, x, y);
                ASSERT_TRUE(c == 0 || c == 3) << "glyph " << glyph << " at " << x << ", " << y;
            }
            EXPECT_EQ(image_pixel(image, 20, y), 0);  // panel background
        }
        for (int s = 0; s < 7; ++s) {
            const Probe p = kSegmentProbes[s];
            EXPECT_EQ(image_pixel(image, p.x, p.y), segment_lit(glyph, s) ? 3 : 0)
                << "glyph " << glyph << " segment " << s;
        }
    }
    // The images are distinct buffers.
    for (int a = 0; a < digital::kGlyphCount; ++a) {
        for (int b = a + 1; b < digital::kGlyphCount; ++b) {
            EXPECT_NE(digital::glyph_image(a), digital::glyph_image(b));
        }
    }
}

TEST_F(DigitalTest, RegeneratingFreesTheOldImagesAndForgetsTheDisplay) {
    set_up_like_the_game();
    const uint32_t with_images = arena::mem_avail();
    repaint(8);

    digital::set_digit_colors(3, 0, 0);
    digital::gen_images();
    EXPECT_EQ(arena::mem_avail(), with_images);

    // A repainted panel with a display memory that still held the old images (the new ones
    // come back at the same addresses) would skip every position.
    digital::set_digit_colors(15, 12, 12);
    graph::setwritemode(graph::kCopyPut);
    digital::disp_panel(0, 0, kDigits);
    graph::setwritemode(graph::kXorPut);
    for (int i = 0; i < kDigits; ++i) {
        digital::disp_number_step(8, 0, 0, kDigits, graph::kXorPut);
    }
    EXPECT_TRUE(difference(snapshot(), expected_box("       8")).empty());

    digital::free_digit_images();
    EXPECT_EQ(arena::mem_avail(),
              with_images + digital::kGlyphCount * ((digital::image_size() + 7) / 8 * 8));
    for (int g = 0; g < digital::kGlyphCount; ++g) {
        EXPECT_EQ(digital::glyph_image(g), nullptr);
    }
}

TEST_F(DigitalTest, NoRoomForTheTemporaryImageIsFatal) {
    start(100);
    kvtest::StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([] { digital::gen_images(); }), 1);
    EXPECT_EQ(out.take(), "\aMemory allocation error:  DIGITAL.GEN_IMAGE.\n\n\n");
    const std::string text = read_file(kLogName);
    EXPECT_NE(text.find("DIGITAL.GEN_IMAGES:  Unable to allocate the temp image rec.\n\n"
                        "Memory allocation error:  DIGITAL.GEN_IMAGE.\n"),
              std::string::npos)
        << text;
}

TEST_F(DigitalTest, NoRoomForAGlyphImageIsFatal) {
    const uint32_t temp = (graph::imagesize(0, 0, 24, 33) + 7) / 8 * 8;
    const uint32_t glyph = (graph::imagesize(2, 2, 22, 30) + 7) / 8 * 8;
    start(temp + 2 * glyph + 100);  // room for the screen save and two glyphs
    kvtest::StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([] { digital::gen_images(); }), 1);
    EXPECT_EQ(out.take(), "\aMemory allocation error:  DIGITAL.GET_IMAGE.\n\n\n");
    const std::string text = read_file(kLogName);
    EXPECT_NE(text.find("DIGITAL.GET_IMAGE:  Could not allocate an image rec.\n\n"
                        "Memory allocation error:  DIGITAL.GET_IMAGE.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(digital::glyph_image(1), nullptr);
    EXPECT_EQ(digital::glyph_image(2), nullptr);
}

// ---- Numbers ------------------------------------------------------------------------------

struct NumberCase {
    int32_t value;
    const char* shown;  // the eight positions, leftmost first
};
const NumberCase kNumbers[] = {
    {0, "       0"},
    {7, "       7"},
    {10, "      10"},
    {100200, "  100200"},
    {1234567, " 1234567"},
    {12345678, "12345678"},
    {99999999, "99999999"},
    {-42, "-     42"},
    {-1, "-      1"},
    {-1234567, "-1234567"},
    {123456789, "EEEEEEEE"},  // more digits than positions
    {100000000, "EEEEEEEE"},
    {std::numeric_limits<int32_t>::max(), "EEEEEEEE"},
    {-12345678, "-EEEEEEE"},  // the sign keeps its place
    {std::numeric_limits<int32_t>::min(), "-EEEEEEE"},
};

TEST_F(DigitalTest, WholeNumbers) {
    set_up_like_the_game();
    for (const NumberCase& c : kNumbers) {
        repaint(c.value);
        const Box bad = difference(snapshot(), expected_box(c.shown));
        EXPECT_TRUE(bad.empty()) << c.value << " should show \"" << c.shown
                                 << "\": wrong pixels in (" << bad.x1 << ", " << bad.y1 << ") - ("
                                 << bad.x2 << ", " << bad.y2 << ")";
        expect_segments(c.shown);
    }
}

TEST_F(DigitalTest, TheBoxNeverLooksLikeABlast) {
    // Every pixel of the box keeps foreground layer 3 (colour bits 2 and 3 set).
    set_up_like_the_game();
    for (int32_t value : {88888888, -8888888, 123456789}) {
        repaint(value);
        for (int y = 0; y <= 32; ++y) {
            for (int x = 0; x <= 192; ++x) {
                ASSERT_EQ(vga::pixel(x, y) & 12, 12) << value << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(DigitalTest, ShowingANumberTwiceInXorModeErasesIt) {
    set_up_like_the_game();
    const Screen empty = snapshot();
    for (int32_t value : {0, 1234567, -42, 123456789}) {
        digital::disp_number(value, 0, 0, kDigits, graph::kXorPut);
        EXPECT_FALSE(difference(snapshot(), empty).empty()) << value;
        digital::disp_number(value, 0, 0, kDigits, graph::kXorPut);
        EXPECT_TRUE(difference(snapshot(), empty).empty()) << value;
    }
}

TEST_F(DigitalTest, StepsConvergeOnTheWholeNumber) {
    set_up_like_the_game();
    const int32_t starts[] = {0, 88888888, -1234567, 123456789};
    for (const int32_t from : starts) {
        for (const NumberCase& c : kNumbers) {
            if (c.value < 0 && std::string(c.shown).find('E') != std::string::npos) {
                continue;  // a negative overflow: see the next test
            }
            repaint(from);
            for (int i = 0; i < kDigits; ++i) {
                digital::disp_number_step(c.value, 0, 0, kDigits, graph::kXorPut);
            }
            const Box bad = difference(snapshot(), expected_box(c.shown));
            EXPECT_TRUE(bad.empty())
                << "from " << from << " to " << c.value << ": wrong pixels in (" << bad.x1 << ", "
                << bad.y1 << ") - (" << bad.x2 << ", " << bad.y2 << ")";
        }
    }
}

TEST_F(DigitalTest, StepsOfANegativeOverflowCoverTheSignToo) {
    set_up_like_the_game();
    repaint(0);
    for (int i = 0; i < kDigits; ++i) {
        digital::disp_number_step(-12345678, 0, 0, kDigits, graph::kXorPut);
    }
    EXPECT_TRUE(difference(snapshot(), expected_box("EEEEEEEE")).empty());
}

TEST_F(DigitalTest, EachStepUpdatesOnePositionInTurn) {
    set_up_like_the_game();
    repaint(0);  // leaves the current position at the leftmost digit
    Screen before = snapshot();
    for (int i = 0; i < kDigits; ++i) {
        digital::disp_number_step(87654321, 0, 0, kDigits, graph::kXorPut);
        EXPECT_EQ(digital::current_position(), i);
        const Screen now = snapshot();
        const Box changed = difference(now, before);
        ASSERT_FALSE(changed.empty()) << "step " << i;
        EXPECT_GE(changed.x1, position_x(i)) << "step " << i;
        EXPECT_LE(changed.x2, position_x(i) + 20) << "step " << i;
        EXPECT_GE(changed.y1, 2);
        EXPECT_LE(changed.y2, 30);
        before = now;
    }
    // Up to date: further steps with the same number change nothing.
    for (int i = 0; i < kDigits; ++i) {
        digital::disp_number_step(87654321, 0, 0, kDigits, graph::kXorPut);
    }
    EXPECT_TRUE(difference(snapshot(), before).empty());
    EXPECT_TRUE(difference(snapshot(), expected_box("87654321")).empty());
}

TEST_F(DigitalTest, TheFirstStepAfterStartUpIsTheUnits) {
    set_up_like_the_game();
    ASSERT_EQ(digital::current_position(), -1);
    const Screen before = snapshot();
    digital::disp_number_step(5, 0, 0, kDigits, graph::kXorPut);
    EXPECT_EQ(digital::current_position(), 0);
    const Box changed = difference(snapshot(), before);
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(changed.x1, position_x(0));
}

TEST_F(DigitalTest, WithoutImagesNothingIsDrawnAndEachPutIsLogged) {
    graph::setwritemode(graph::kCopyPut);
    digital::set_digit_colors(15, 12, 12);
    digital::disp_panel(0, 0, kDigits);
    const Screen before = snapshot();
    digital::disp_number(42, 0, 0, 3, graph::kXorPut);
    digital::disp_number_step(42, 0, 0, 3, graph::kXorPut);
    EXPECT_TRUE(difference(snapshot(), before).empty());
    const std::string text = log();
    int count = 0;
    for (size_t at = text.find("DIGITAL.PUT_DIGIT:  Cannot put a nil digit.\n");
         at != std::string::npos;
         at = text.find("DIGITAL.PUT_DIGIT:  Cannot put a nil digit.\n", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 4);  // three positions, then one step
}

TEST_F(DigitalTest, OddPanelSizesAreSafe) {
    set_up_like_the_game();
    const Screen before = snapshot();
    // No positions: nothing to show, whatever the sign.
    for (int16_t n : {int16_t{0}, int16_t{-3}}) {
        digital::disp_number(-5, 0, 0, n, graph::kXorPut);
        digital::disp_number_step(-5, 0, 0, n, graph::kXorPut);
        digital::disp_number_step(5, 0, 0, n, graph::kXorPut);
    }
    EXPECT_TRUE(difference(snapshot(), before).empty());

    // One position: a negative number has room for its sign only.
    repaint(0);
    digital::disp_number(-5, 0, 0, 1, graph::kXorPut);
    EXPECT_EQ(vga::pixel(2 + kSegmentProbes[2].x, 2 + kSegmentProbes[2].y), 15);  // minus
    EXPECT_EQ(vga::pixel(2 + kSegmentProbes[5].x, 2 + kSegmentProbes[5].y), 12);

    // More positions than the module remembers are taken as that many: a box of 40 shows
    // the same as a box of 30.
    digital::set_digit_geometry(10, 18, 2, 2);
    digital::set_digit_colors(3, 0, 0);
    digital::gen_images();
    digital::set_digit_colors(15, 12, 12);
    Screen shown[2];
    int16_t sizes[2] = {digital::kMaxPositions, 40};
    for (int k = 0; k < 2; ++k) {
        fill_screen(kScreenColor);
        graph::setwritemode(graph::kCopyPut);
        digital::disp_panel(0, 100, digital::kMaxPositions);
        graph::setwritemode(graph::kXorPut);
        digital::disp_number(-1234567, 0, 100, sizes[k], graph::kXorPut);
        for (int i = 0; i < 40; ++i) {
            digital::disp_number_step(-7654321, 0, 100, sizes[k], graph::kXorPut);
        }
        shown[k] = snapshot();
    }
    EXPECT_TRUE(difference(shown[0], shown[1]).empty());
}

}  // namespace
