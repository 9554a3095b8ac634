// The PIMAGE drawing routines, checked pixel by pixel against a model of where each image pixel
// lands, with the images' planes in expanded memory and in conventional memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/pimage.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"
#include "support/headless_fixture.h"
#include "support/pim_writer.h"

namespace {

using kvtest::StdoutCapture;
using pimage::Pimage;
namespace vga = platform::vga;

constexpr int kScreenBytes = 80 * 480;

// The four display planes' first 38,400 bytes.
using Planes = std::array<std::vector<uint8_t>, 4>;

Planes screen_planes() {
    Planes s;
    for (int q = 0; q < 4; ++q) {
        s[q].assign(vga::plane(q), vga::plane(q) + kScreenBytes);
    }
    return s;
}

int color_at(const Planes& s, int x, int y) {
    const int offset = y * 80 + x / 8, bit = 7 - x % 8;
    int c = 0;
    for (int q = 0; q < 4; ++q) {
        c |= ((s[q][offset] >> bit) & 1) << q;
    }
    return c;
}

void set_bit(Planes& s, int q, int x, int y, bool on) {
    uint8_t& b = s[q][y * 80 + x / 8];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
    b = on ? (b | m) : (b & ~m);
}

// Planes equal, or the first pixel that differs.
testing::AssertionResult same_screen(const Planes& expected, const Planes& actual) {
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (color_at(expected, x, y) != color_at(actual, x, y)) {
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << color_at(actual, x, y)
                       << ", expected " << color_at(expected, x, y);
            }
        }
    }
    return testing::AssertionSuccess();
}

// Display memory after the screen's rows stays as the reset left it: zero.
bool beyond_the_screen_untouched() {
    static const std::vector<uint8_t> zeros(vga::kPlaneBytes - kScreenBytes);
    for (int q = 0; q < 4; ++q) {
        if (std::memcmp(vga::plane(q) + kScreenBytes, zeros.data(), zeros.size()) != 0) {
            return false;
        }
    }
    return true;
}

// Every display byte written through the planes, from a simple generator.
void scramble_screen(uint32_t seed) {
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
    vga::out(vga::kGraphicsData, 0xFF);
    for (int q = 0; q < 4; ++q) {
        vga::out(vga::kSequencerIndex, vga::kMapMask);
        vga::out(vga::kSequencerData, static_cast<uint8_t>(1 << q));
        for (uint32_t k = 0; k < kScreenBytes; ++k) {
            seed = seed * 1103515245u + 12345u;
            vga::write(k, static_cast<uint8_t>(seed >> 16));
        }
    }
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, 15);
}

// An image as rows of characters, one a pixel: '.' transparent, 'x' transparent with every
// colour bit set (which must never show), a hex digit an opaque pixel of that colour. Pixels
// past a row's end up to the pitch are transparent.
struct Art {
    std::vector<std::string> rows;
    int16_t pitch;
    std::array<bool, pimage::kPlaneCount> planes;  // which planes the image has
    int16_t given_width = 0;                       // the rows' length when 0

    int16_t width() const {
        return given_width ? given_width : static_cast<int16_t>(rows[0].size());
    }
    int16_t height() const { return static_cast<int16_t>(rows.size()); }
    // The character at image pixel P of row r, reading on into the next row's bytes (and the
    // plane's zero extra byte) past the pitch, as the shifted puts do.
    char at(int r, int p) const {
        while (p >= pitch * 8) {
            p -= pitch * 8;
            ++r;
        }
        if (r >= height() || p >= static_cast<int>(rows[r].size())) {
            return '.';
        }
        return rows[r][p];
    }
    static bool opaque(char c) { return c != '.' && c != 'x'; }
    static int color(char c) {
        return c == '.' ? 0 : c == 'x' ? 15 : c <= '9' ? c - '0' : c - 'A' + 10;
    }
};

// The pattern every model test draws: lead byte blank, transparent holes, garbage under them.
Art test_art(bool four_planes) {
    Art a;
    a.rows = {
        "........0123456789ABCDEF",  //
        "........F.x.D.x.B.x.9.x7",  //
        "........x..........xx..1",  //
        "........C3C3C3C3C3C3C3C3",  //
        "........5.5.5x5.5.5.5.5.",  //
        "........EDCBA98765432100",
    };
    a.pitch = 4;  // one byte more than the width needs
    a.planes = {true, true, true, four_planes, four_planes};
    return a;
}

enum class Mode { masked, over, on_color };

const char* name_of(Mode m) {
    return m == Mode::masked ? "masked" : m == Mode::over ? "over" : "on colour";
}

// Where the design puts an image's pixels. Masked: pixel P of row r at (8 * floor(x / 8) + P,
// y + r) in the bytes the image covers. Shifted: at (x + P - 8, y + r), in the screen bytes from
// floor(x / 8) over the pitch; pixels there under a clear mask bit take `under`.
template <class Under>
Planes model(Planes s, Mode mode, int x, int y, const Art& a, Under under) {
    const int w = a.width(), h = a.height();
    if (!a.planes[0] || x + w - 1 < 0 || x > 639 || y + h - 1 < 0 || y > 479) {
        return s;
    }
    const int column = x >= 0 ? x / 8 : -((7 - x) / 8);
    const int first = std::max(column, 0), last = std::min(column + a.pitch - 1, 79);
    for (int r = 0; r < h; ++r) {
        const int sy = y + r;
        if (sy < 0 || sy > 479) {
            continue;
        }
        for (int sx = first * 8; sx < (last + 1) * 8; ++sx) {
            const char c = mode == Mode::masked ? a.at(r, sx - column * 8) : a.at(r, sx - x + 8);
            for (int p = 1; p <= 4; ++p) {
                if (!a.planes[p]) {
                    continue;
                }
                const int q = p - 1;
                if (Art::opaque(c)) {
                    set_bit(s, q, sx, sy, (Art::color(c) >> q) & 1);
                } else if (mode != Mode::masked) {
                    set_bit(s, q, sx, sy, under(q, sx, sy));
                }
            }
        }
    }
    return s;
}

class PimageDrawTest : public kvtest::HeadlessTest, public testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        platform::ems::install(GetParam());
        echo::init();
        echo::set_echo(echo::echo_screen);
        {
            StdoutCapture quiet;
            heap::init();
            emm::init();
            emm_heap::init();
            dlink::init();
            pimage::init();
        }
        int driver = platform::graph::kDetect, mode = 0;
        platform::graph::initgraph(driver, mode, "");
        pimage::set_screen_limits();
        scramble_screen(7);
    }
    void TearDown() override {
        for (Pimage*& image : images_) {
            pimage::dispose_pimage(image);
        }
        HeadlessTest::TearDown();
    }

    bool ems() const { return GetParam() > 0; }

    // The art as an image; its colour planes go to expanded memory when there is some.
    Pimage* make(const Art& a, emm_heap::MemClass color_class = emm_heap::any_mem) {
        pimage::MemClasses classes;
        for (int i = 0; i < pimage::kPlaneCount; ++i) {
            classes[i] = !a.planes[i] ? emm_heap::no_mem
                         : i == 0     ? emm_heap::conven_only
                                      : color_class;
        }
        Pimage* image = pimage::new_pimage(a.width(), a.pitch, a.height(), classes);
        EXPECT_NE(image, nullptr);
        if (!image) {
            return nullptr;
        }
        for (int i = 0; i < pimage::kPlaneCount; ++i) {
            auto* plane = static_cast<uint8_t*>(emm_heap::resolve(image->planes[i]));
            if (!plane) {
                continue;
            }
            if (i > 0 && color_class == emm_heap::any_mem) {
                EXPECT_EQ(image->planes[i].page_or_segment < emm_heap::page_cnt(), ems());
            }
            for (int r = 0; r < a.height(); ++r) {
                for (int p = 0; p < static_cast<int>(a.rows[r].size()); ++p) {
                    const char c = a.rows[r][p];
                    const bool bit = i == 0 ? Art::opaque(c) : (Art::color(c) >> (i - 1)) & 1;
                    if (bit) {
                        plane[r * a.pitch + p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
                    }
                }
            }
        }
        images_.push_back(image);
        return image;
    }

    // A full-screen background image with every colour plane, in conventional memory.
    Pimage* make_background(uint32_t seed) {
        Pimage* bg =
            pimage::new_pimage(640, 80, 480,
                               {emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                                emm_heap::conven_only, emm_heap::conven_only});
        EXPECT_NE(bg, nullptr);
        for (int p = 1; p <= 4; ++p) {
            auto* plane = static_cast<uint8_t*>(emm_heap::resolve(bg->planes[p]));
            for (int k = 0; k < kScreenBytes; ++k) {
                seed = seed * 69069u + 1u;
                plane[k] = static_cast<uint8_t>(seed >> 24);
            }
        }
        images_.push_back(bg);
        return bg;
    }

    static bool background_bit(const Pimage* bg, int q, int x, int y) {
        const auto* plane = static_cast<const uint8_t*>(emm_heap::resolve(bg->planes[q + 1]));
        return (plane[y * 80 + x / 8] >> (7 - x % 8)) & 1;
    }

    std::vector<Pimage*> images_;
};

INSTANTIATE_TEST_SUITE_P(Memory, PimageDrawTest, testing::Values(128, 0),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "Ems" : "NoEms");
                         });

// ---- The three masked puts against the model --------------------------------------------------

TEST_P(PimageDrawTest, PlacementsAndClippingMatchTheModel) {
    const Pimage* bg = make_background(99);
    const int xs[] = {-40, -24, -23, -17, -16, -9,  -8,  -3,  -1,  0,   3,   7,  8,
                      13,  17,  600, 615, 620, 626, 630, 632, 636, 639, 640, 700};
    const int ys[] = {-7, -6, -5, -1, 0, 7, 474, 475, 479, 480};
    for (bool four : {true, false}) {
        const Art art = test_art(four);
        const Pimage* image = make(art);
        int color = 0;
        for (Mode mode : {Mode::masked, Mode::over, Mode::on_color}) {
            for (int x : xs) {
                for (int y : ys) {
                    SCOPED_TRACE(testing::Message() << name_of(mode) << " at (" << x << ", " << y
                                                    << ")" << (four ? "" : ", planes 0 and 1"));
                    color = (color + 5) % 16;
                    const Planes before = screen_planes();
                    Planes expected;
                    if (mode == Mode::masked) {
                        pimage::put_pimage_masked(x, y, image);
                        expected = model(before, mode, x, y, art, [](int, int, int) { return 0; });
                    } else if (mode == Mode::over) {
                        pimage::put_pimage_over(x, y, image, bg);
                        expected = model(before, mode, x, y, art, [bg](int q, int sx, int sy) {
                            return background_bit(bg, q, sx, sy);
                        });
                    } else {
                        pimage::put_pimage_on_color(x, y, image, static_cast<uint8_t>(color));
                        expected = model(before, mode, x, y, art,
                                         [color](int q, int, int) { return (color >> q) & 1; });
                    }
                    ASSERT_TRUE(same_screen(expected, screen_planes()));
                    EXPECT_EQ(vga::sequencer(vga::kMapMask), 15);
                    // The rest of display memory is never touched.
                    ASSERT_TRUE(beyond_the_screen_untouched());
                }
            }
        }
    }
}

// ---- The cases that matter, stated pixel by pixel ---------------------------------------------

// Colour (P + r) mod 16 at every pixel P of row r past the lead byte.
Art counting_art(int width) {
    Art a;
    for (int r = 0; r < 2; ++r) {
        std::string row(8, '.');
        for (int p = 8; p < width; ++p) {
            row += "0123456789ABCDEF"[(p + r) % 16];
        }
        a.rows.push_back(row);
    }
    a.pitch = static_cast<int16_t>((width + 7) / 8);
    a.planes = {true, true, true, true, true};
    return a;
}

TEST_P(PimageDrawTest, ShiftedPutsLeftOfTheScreenLoseWholeBytes) {
    const Pimage* image = make(counting_art(40));
    const Pimage* bg = make_background(1);
    // At x = -3 the first screen byte shows image pixels 11 to 18.
    pimage::put_pimage_on_color(-3, 10, image, 0);
    pimage::put_pimage_over(-3, 20, image, bg);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(vga::pixel(x, 10), (11 + x) % 16) << x;
        EXPECT_EQ(vga::pixel(x, 20), (11 + x) % 16) << x;
    }
    // Elsewhere pixel P lands at x + P - 8.
    pimage::put_pimage_on_color(21, 30, image, 0);
    for (int p = 8; p < 40; ++p) {
        EXPECT_EQ(vga::pixel(21 + p - 8, 30), p % 16) << p;
    }
}

TEST_P(PimageDrawTest, MaskedPutIsByteAligned) {
    const Art art = counting_art(40);
    const Pimage* image = make(art);
    pimage::put_pimage_masked(13, 40, image);
    const Planes at13 = screen_planes();
    for (int p = 8; p < 40; ++p) {
        EXPECT_EQ(vga::pixel(8 + p, 40), p % 16) << p;
    }
    scramble_screen(7);
    pimage::put_pimage_masked(8, 40, image);
    EXPECT_TRUE(same_screen(at13, screen_planes())) << "x = 13 draws as x = 8";

    // Left of the screen: x = -3 puts pixel P at -8 + P.
    pimage::put_pimage_masked(-3, 50, image);
    for (int x = 0; x < 32; ++x) {
        EXPECT_EQ(vga::pixel(x, 50), (x + 8) % 16) << x;
    }
}

TEST_P(PimageDrawTest, AnImageEndingAtMinusOneIsNotDrawn) {
    // Pixels beyond the width, in bytes that would reach the screen.
    Art art = counting_art(40);
    art.given_width = 24;
    const Pimage* image = make(art);
    const Pimage* bg = make_background(3);
    const Planes before = screen_planes();
    pimage::put_pimage_masked(-24, 0, image);
    pimage::put_pimage_over(-24, 0, image, bg);
    pimage::put_pimage_on_color(-24, 0, image, 0);
    pimage::put_pimage_masked(0, -2, image);
    pimage::put_pimage_on_color(0, 480, image, 0);
    pimage::put_pimage_on_color(640, 0, image, 0);
    EXPECT_TRUE(same_screen(before, screen_planes()));

    pimage::put_pimage_masked(-23, 0, image);  // x + width - 1 = 0
    EXPECT_FALSE(same_screen(before, screen_planes()));
    EXPECT_EQ(vga::pixel(0, 0), 24 % 16);
}

TEST_P(PimageDrawTest, ImagesPastTheRightAndBottomEdgesAreCut) {
    const Pimage* image = make(counting_art(40));
    const Planes before = screen_planes();
    // Nothing wraps round into the next rows' first bytes.
    auto left_part_untouched = [&before] {
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 624; ++x) {
                if (vga::pixel(x, y) != color_at(before, x, y)) {
                    return testing::AssertionFailure() << x << " " << y;
                }
            }
        }
        return testing::AssertionSuccess();
    };
    pimage::put_pimage_on_color(630, 478, image, 0);  // pixel P at 622 + P, rows 0 and 1
    EXPECT_EQ(vga::pixel(630, 478), 8);
    EXPECT_EQ(vga::pixel(639, 478), 17 % 16);
    EXPECT_EQ(vga::pixel(639, 479), (17 + 1) % 16);
    EXPECT_TRUE(left_part_untouched());

    pimage::put_pimage_masked(624, -1, image);  // pixel P at 624 + P, from row 1
    EXPECT_EQ(vga::pixel(632, 0), 8 + 1);
    EXPECT_EQ(vga::pixel(639, 0), (15 + 1) % 16);
    EXPECT_TRUE(left_part_untouched());
}

TEST_P(PimageDrawTest, WithoutAMaskNothingIsDrawn) {
    Art art = counting_art(40);
    art.planes[0] = false;
    const Pimage* image = make(art);
    const Pimage* bg = make_background(5);
    const Planes before = screen_planes();
    for (auto put :
         {+[](const Pimage*i, const Pimage*) { pimage::put_pimage_masked(8, 8, i); },
          +[](const Pimage*i, const Pimage*b) { pimage::put_pimage_over(8, 8, i, b); },
          +[](const Pimage*i, const Pimage*) { pimage::put_pimage_on_color(8, 8, i, 3); }}) {
        vga::out(vga::kSequencerIndex, vga::kMapMask);
        vga::out(vga::kSequencerData, 5);
        put(image, bg);
        put(nullptr, bg);
        EXPECT_EQ(vga::sequencer(vga::kMapMask), 15);
    }
    EXPECT_TRUE(same_screen(before, screen_planes()));
}

// Colour 12 on an image of colour planes 0 and 1: the background layer is cleared around the
// image within its bytes, the foreground layer (planes 2 and 3) is left alone.
TEST_P(PimageDrawTest, OnColorTwelveClearsTheBackgroundLayerOnly) {
    Art art = test_art(false);
    const Pimage* image = make(art);
    const Planes before = screen_planes();
    pimage::put_pimage_on_color(101, 200, image, 12);
    const Planes after = screen_planes();
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
    for (int r = 0; r < art.height(); ++r) {
        for (int sx = 96; sx < 96 + 8 * art.pitch; ++sx) {
            const char c = art.at(r, sx - 101 + 8);
            const int expected = Art::opaque(c) ? Art::color(c) & 3 : 0;
            EXPECT_EQ(color_at(after, sx, 200 + r) & 3, expected) << sx << " " << 200 + r;
        }
    }
    EXPECT_EQ(color_at(after, 95, 200), color_at(before, 95, 200));
}

TEST_P(PimageDrawTest, RegistersAfterEachPut) {
    const Art art = test_art(true);
    const Pimage* image = make(art);
    const Pimage* bg = make_background(9);
    auto set_read_map = [](uint8_t v) {
        vga::out(vga::kGraphicsIndex, vga::kReadMapSelect);
        vga::out(vga::kGraphicsData, v);
    };
    // The masked put's last byte is row 0, byte 0 of plane 1: its mask byte stays.
    set_read_map(3);
    pimage::put_pimage_masked(100, 100, image);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0x00) << "the lead byte's mask";
    EXPECT_EQ(vga::graphics(vga::kReadMapSelect), 0);
    pimage::put_pimage_masked(-8, 100, image);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF) << "row 0's first visible byte";

    set_read_map(3);
    pimage::put_pimage_over(100, 100, image, bg);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
    EXPECT_EQ(vga::graphics(vga::kReadMapSelect), 0);

    set_read_map(3);
    pimage::put_pimage_on_color(100, 100, image, 1);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
    EXPECT_EQ(vga::graphics(vga::kReadMapSelect), 3) << "left alone";
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 15);
}

// The background of a shifted put must cover the screen and hold the image's colour planes in
// conventional memory; otherwise nothing is drawn.
TEST_P(PimageDrawTest, PutOverNeedsAFullScreenConventionalBackground) {
    const Pimage* image = make(test_art(false));
    const Planes before = screen_planes();
    auto background = [this](int16_t pitch, int16_t height, pimage::MemClasses classes) {
        Pimage* bg = pimage::new_pimage(static_cast<int16_t>(pitch * 8), pitch, height, classes);
        images_.push_back(bg);
        return bg;
    };
    const auto c = emm_heap::conven_only, n = emm_heap::no_mem;
    pimage::put_pimage_over(100, 100, image, nullptr);
    pimage::put_pimage_over(100, 100, image, background(79, 480, {n, c, c, c, c}));
    pimage::put_pimage_over(100, 100, image, background(80, 479, {n, c, c, n, n}));
    if (ems()) {
        // On a screen small enough for a background plane to fit a page of expanded memory.
        pimage::max_y = 100;
        pimage::put_pimage_over(100, 100, image,
                                background(80, 101, {n, c, emm_heap::emm_only, n, n}));
        pimage::max_y = 479;
    }
    EXPECT_TRUE(same_screen(before, screen_planes()));
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 15);

    // Planes the image lacks need not be there.
    pimage::put_pimage_over(100, 100, image, background(80, 480, {n, c, c, n, n}));
    EXPECT_FALSE(same_screen(before, screen_planes()));
}

// A vehicle file whose images have colour planes 2 and 3, drawn over the game's full-screen
// background (colour planes 0 and 1 only): the planes the background lacks read as the empty
// screen, colour 12, so the vehicle looks the same as where it is drawn on colour 12 without a
// background, apart from the background layer under its clear pixels.
TEST_P(PimageDrawTest, VehicleWithColourPlanesTwoAndThreeIsDrawnOverAPictureOfTwoPlanes) {
    const Art art = test_art(true);
    Pimage* drawn = make(art);
    kvtest::PimImage record{art.width(), art.pitch, art.height(), {}};
    const size_t bytes = static_cast<size_t>(art.pitch) * art.height() + 1;
    for (int i = 0; i < pimage::kPlaneCount; ++i) {
        const auto* plane = static_cast<const uint8_t*>(emm_heap::resolve(drawn->planes[i]));
        record.planes[i].assign(plane, plane + bytes);
    }
    write_file("JETS.LTR", kvtest::pim_file(pimage::kLtrType, {record, record}));
    pimage::pim_file_type = pimage::kLtrType;
    Pimage* vehicles = pimage::read_pimage_list("JETS.LTR", 0);
    ASSERT_EQ(dlink::count(vehicles), 2);
    const Pimage* vehicle = vehicles->next;
    ASSERT_FALSE(vehicle->planes[3].is_nil());
    ASSERT_FALSE(vehicle->planes[4].is_nil());

    // The background as the game holds it: colour planes 0 and 1 in conventional memory.
    Pimage* bg = pimage::new_pimage(640, 80, 480,
                                    {emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                                     emm_heap::no_mem, emm_heap::no_mem});
    images_.push_back(bg);
    for (int p = 1; p <= 2; ++p) {
        auto* plane = static_cast<uint8_t*>(emm_heap::resolve(bg->planes[p]));
        for (int k = 0; k < kScreenBytes; ++k) {
            plane[k] = static_cast<uint8_t>(k * 13 + p * 71);
        }
    }
    for (int x : {-5, 0, 101, 630}) {
        for (int y : {-2, 200, 477}) {
            SCOPED_TRACE(testing::Message() << "at (" << x << ", " << y << ")");
            scramble_screen(static_cast<uint32_t>(x * 31 + y));
            const Planes before = screen_planes();
            pimage::put_pimage_over(static_cast<int16_t>(x), static_cast<int16_t>(y), vehicle, bg);
            const Planes over = screen_planes();
            const Planes expected =
                model(before, Mode::over, x, y, art, [bg](int q, int sx, int sy) {
                    return q < 2 ? background_bit(bg, q, sx, sy) : true;
                });
            ASSERT_TRUE(same_screen(expected, over));
            EXPECT_NE(over, before) << "the vehicle is drawn";

            // Without a background: the same foreground layer.
            scramble_screen(static_cast<uint32_t>(x * 31 + y));
            pimage::put_pimage_on_color(static_cast<int16_t>(x), static_cast<int16_t>(y), vehicle,
                                        12);
            const Planes bare = screen_planes();
            EXPECT_EQ(bare[2], over[2]);
            EXPECT_EQ(bare[3], over[3]);
        }
    }
    pimage::dispose_pimage_list(vehicles);
}

TEST_P(PimageDrawTest, NothingIsDrawnBeforeTheScreenLimitsAreSet) {
    const Art art = test_art(true);
    const Pimage* image = make(art);
    const Pimage* bg = make_background(11);
    Art screen_art;
    screen_art.rows.assign(480, std::string(640, '5'));
    screen_art.pitch = 80;
    screen_art.planes = {false, true, true, true, true};
    const Pimage* full = make(screen_art, emm_heap::conven_only);
    {
        StdoutCapture quiet;
        pimage::init();
    }
    // Limits that would do, but no display segment.
    pimage::max_x = 639;
    pimage::max_y = 479;
    ASSERT_EQ(pimage::video_seg, 0);
    const Planes before = screen_planes();
    pimage::put_pimage_masked(100, 100, image);
    pimage::put_pimage_over(100, 100, image, bg);
    pimage::put_pimage_on_color(100, 100, image, 4);
    pimage::put_pimage_rows(0, 0, full);
    EXPECT_TRUE(same_screen(before, screen_planes()));
}

// A large image: each colour plane in a page of its own when expanded memory is used.
TEST_P(PimageDrawTest, LargeImagesDrawFromEveryPlane) {
    Art art;
    for (int r = 0; r < 160; ++r) {
        std::string row(8, '.');
        for (int p = 8; p < 632; ++p) {
            row += ((p + r) % 37 == 0) ? '.' : "0123456789ABCDEF"[(p * 7 + r) % 16];
        }
        art.rows.push_back(row);
    }
    art.pitch = 80;
    art.planes = {true, true, true, true, true};
    const Pimage* image = make(art);
    if (ems()) {
        for (int p = 1; p <= 4; ++p) {
            for (int o = p + 1; o <= 4; ++o) {
                EXPECT_NE(image->planes[p].page_or_segment, image->planes[o].page_or_segment);
            }
        }
    }
    const Planes before = screen_planes();
    pimage::put_pimage_on_color(8, 300, image, 6);
    EXPECT_TRUE(same_screen(
        model(before, Mode::on_color, 8, 300, art, [](int q, int, int) { return (6 >> q) & 1; }),
        screen_planes()));
}

// ---- PUT_PIMAGE_ROWS -------------------------------------------------------------------------

class PimageRowsTest : public PimageDrawTest {
  protected:
    void SetUp() override {
        PimageDrawTest::SetUp();
        // Colour planes 0 and 1, like the game's backgrounds; every row different.
        image_ = pimage::new_pimage(640, 80, 480,
                                    {emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                                     emm_heap::no_mem, emm_heap::no_mem});
        ASSERT_NE(image_, nullptr);
        images_.push_back(image_);
        for (int p = 1; p <= 2; ++p) {
            auto* plane = static_cast<uint8_t*>(emm_heap::resolve(image_->planes[p]));
            for (int k = 0; k <= kScreenBytes; ++k) {
                plane[k] = static_cast<uint8_t>(k / 80 * 3 + k % 80 + p * 100);
            }
        }
        vga::out(vga::kSequencerIndex, vga::kMapMask);
        vga::out(vga::kSequencerData, 5);
    }

    const uint8_t* plane(int p) const {
        return static_cast<const uint8_t*>(emm_heap::resolve(image_->planes[p]));
    }

    // Screen rows first..last hold the image's rows from 0 on, the other rows what they held.
    void expect_rows(const Planes& before, int first, int last) {
        const Planes after = screen_planes();
        for (int q = 0; q < 4; ++q) {
            for (int y = 0; y < 480; ++y) {
                const bool copied = q < 2 && y >= first && y <= last;
                const uint8_t* expected =
                    copied ? plane(q + 1) + (y - first) * 80 : before[q].data() + y * 80;
                ASSERT_EQ(std::memcmp(after[q].data() + y * 80, expected, 80), 0)
                    << "plane " << q << " row " << y;
            }
        }
    }

    Pimage* image_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Memory, PimageRowsTest, testing::Values(128, 0),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "Ems" : "NoEms");
                         });

TEST_P(PimageRowsTest, CopiesTheWholeScreenIntoTheImagesPlanes) {
    const Planes before = screen_planes();
    pimage::put_pimage_rows(0, 479, image_);
    expect_rows(before, 0, 479);
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F) << "all planes (the register has 4 bits)";
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
}

TEST_P(PimageRowsTest, OnlyAFullScreenImageIsCopied) {
    const Planes before = screen_planes();
    pimage::put_pimage_rows(0, 479, nullptr);
    image_->width = 639;
    pimage::put_pimage_rows(0, 479, image_);
    image_->width = 640;
    image_->pitch = 79;
    pimage::put_pimage_rows(0, 479, image_);
    image_->pitch = 80;
    EXPECT_TRUE(same_screen(before, screen_planes()));
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 5) << "no register is written";
}

TEST_P(PimageRowsTest, RowsComeFromThePlanesStartAndStayOnTheScreen) {
    struct Case {
        int16_t first, last;
        int copied_first, copied_last;  // screen rows that receive image rows 0..
    } cases[] = {
        {100, 199, 100, 199},  // the image's rows 0..99, kept from the original
        {-5, 10, 0, 10},      {0, 1000, 0, 479}, {470, 32767, 470, 479}, {10, 5, 1, 0},  // nothing
        {-32768, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        scramble_screen(static_cast<uint32_t>(c.first));
        const Planes before = screen_planes();
        pimage::put_pimage_rows(c.first, c.last, image_);
        expect_rows(before, c.copied_first, c.copied_last);
        EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x0F);
        ASSERT_TRUE(beyond_the_screen_untouched());
    }
}

TEST_P(PimageRowsTest, AShortImageGivesOnlyTheRowsItHas) {
    Pimage* short_image =
        pimage::new_pimage(640, 80, 100,
                           {emm_heap::no_mem, emm_heap::no_mem, emm_heap::conven_only,
                            emm_heap::no_mem, emm_heap::no_mem});
    ASSERT_NE(short_image, nullptr);
    images_.push_back(short_image);
    std::memset(emm_heap::resolve(short_image->planes[2]), 0x5A, 8001);
    const Planes before = screen_planes();
    pimage::put_pimage_rows(0, 479, short_image);
    const Planes after = screen_planes();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(std::vector<uint8_t>(after[1].begin(), after[1].begin() + 8000),
              std::vector<uint8_t>(8000, 0x5A));
    EXPECT_TRUE(std::equal(after[1].begin() + 8000, after[1].end(), before[1].begin() + 8000));
}

}  // namespace
