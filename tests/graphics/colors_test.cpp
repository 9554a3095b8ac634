/*
 * Tests the colors module, which keeps the game palette and the current palette, writes them to
 * the VGA DAC, and fades between palettes in 64 steps. A DAC observer hook sees every write_dac.
 * record_writes uses it to log each write and check that the write reached the DAC, and other
 * tests use it to time writes or move the mouse between steps. Other tests check that write_dac
 * waits for vertical retrace, how the border and the palette registers affect the scanned-out
 * picture, and what blanking and the return to text mode leave in the registers, pixels and
 * drawing colours.
 */
#include "graphics/colors.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/cross.h"
#include "graphics/graf.h"
#include "input/mouse.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace g = platform::graph;
namespace vga = platform::vga;

using Dac = std::array<uint8_t, 48>;

// Reads the 16 DAC entries into 48 bytes in red, green, blue order per colour. This is the layout
// bytes_of builds and the observer receives.
Dac dac_now() {
    Dac d{};
    for (int i = 0; i < 16; ++i) {
        vga::dac(i, d[i * 3], d[i * 3 + 1], d[i * 3 + 2]);
    }
    return d;
}

Dac bytes_of(const colors::PaletteRec& p) {
    Dac d{};
    for (int i = 0; i < 16; ++i) {
        d[i * 3] = static_cast<uint8_t>(p[i].red);
        d[i * 3 + 1] = static_cast<uint8_t>(p[i].green);
        d[i * 3 + 2] = static_cast<uint8_t>(p[i].blue);
    }
    return d;
}

class ColorsTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
        // The capture lives until SetUp returns, keeping the init messages out of the test output.
        StdoutCapture quiet;
        cross::init();
        colors::init();
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
    }
    void TearDown() override {
        // The observer is cleared so that a lambda capturing this fixture is not called once the
        // fixture is gone.
        colors::set_dac_observer(nullptr);
        HeadlessTest::TearDown();
    }

    // Every write_dac from now on, as it was written, checked against the DAC itself.
    void record_writes() {
        // The observer runs after the bytes have reached the DAC, which the dac_now comparison
        // relies on. Every write recorded this way must cover all 16 registers from 0.
        colors::set_dac_observer([this](int first, int count, const uint8_t* bytes) {
            ASSERT_EQ(first, 0);
            ASSERT_EQ(count, 16);
            Dac d;
            std::copy(bytes, bytes + 48, d.begin());
            EXPECT_EQ(dac_now(), d) << "write " << writes_.size() << " did not reach the DAC";
            writes_.push_back(d);
        });
    }
    std::vector<Dac> writes_;
};

TEST_F(ColorsTest, InitLogsAndFillsTheTables) {
    colors::game_palette[1] = {1, 2, 3};
    colors::cur_palette[0] = {4, 5, 6};
    colors::fade_delay = 50;
    // The chain is emptied first, so running it afterwards shows only what colors::init
    // registered.
    platform::exit_chain::clear();
    {
        StdoutCapture out;
        colors::init();
        EXPECT_EQ(out.take(), "COLORS:  Initializing.\n");
    }
    {
        StdoutCapture out;
        platform::exit_chain::run();  // no exit routine of its own
        EXPECT_EQ(out.take(), "");
    }

    // White, red and cyan for foreground layers 0-2; black and three greys for layer 3.
    const colors::RgbRec expected[16] = {{63, 63, 63}, {63, 63, 63}, {63, 63, 63}, {63, 63, 63},
                                         {63, 0, 0},   {63, 0, 0},   {63, 0, 0},   {63, 0, 0},
                                         {0, 63, 63},  {0, 63, 63},  {0, 63, 63},  {0, 63, 63},
                                         {0, 0, 0},    {18, 18, 18}, {31, 31, 31}, {43, 43, 43}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(colors::game_palette[i], expected[i]) << "colour " << i;
        EXPECT_EQ(colors::cur_palette[i], (colors::RgbRec{0, 0, 0})) << "colour " << i;
    }
    EXPECT_EQ(colors::fade_delay, 1);
    EXPECT_FALSE(colors::is_game_palette());
}

TEST_F(ColorsTest, FadeFromBlackToTheGamePaletteStepByStep) {
    record_writes();
    colors::fade_to(colors::game_palette);
    // Steps 0 to 63 give 64 writes. Step 0 is the palette being left and step 63 is exactly the
    // target.
    ASSERT_EQ(writes_.size(), 64u);

    // (colour, component, value at steps 0, 1, 2, 32, 63). Fading up, (current - target) * i
    // is negative and the division truncates toward zero: 0 -> 43 stays 0 at step 1.
    struct Case {
        int colour, component;
        int at[5];
    };
    const int steps[5] = {0, 1, 2, 32, 63};
    const Case cases[] = {
        {0, 0, {0, 1, 2, 32, 63}},   // white 0 -> 63
        {3, 2, {0, 1, 2, 32, 63}},   //
        {5, 1, {0, 0, 0, 0, 0}},     // red's green stays 0
        {9, 1, {0, 1, 2, 32, 63}},   // cyan's green
        {13, 0, {0, 0, 0, 9, 18}},   // dark grey 0 -> 18
        {15, 2, {0, 0, 1, 21, 43}},  // light grey 0 -> 43
        {14, 1, {0, 0, 0, 15, 31}},  // grey 0 -> 31
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 5; ++k) {
            // Dark grey at step 32, traced: (0 - 18) * 32 = -576, and -576 / 63 truncates to -9,
            // so 0 - (-9) = 9.
            EXPECT_EQ(writes_[steps[k]][c.colour * 3 + c.component], c.at[k])
                << "colour " << c.colour << " component " << c.component << " step " << steps[k];
        }
    }
    EXPECT_EQ(writes_[63], bytes_of(colors::game_palette));
    EXPECT_EQ(colors::cur_palette, colors::game_palette);
    EXPECT_TRUE(colors::is_game_palette());
}

TEST_F(ColorsTest, FadeDownTruncatesTowardZeroToo) {
    colors::set_rgb(43, 0, 20);
    record_writes();
    colors::fade_to_rgb(0, 63, 20);
    ASSERT_EQ(writes_.size(), 64u);
    // 43 -> 0: 43 - (43 * i) / 63; 0 -> 63: 0 - (-63 * i) / 63; 20 stays.
    for (int step : {0, 1, 2, 31, 62, 63}) {
        for (int j = 0; j < 16; ++j) {
            EXPECT_EQ(writes_[step][j * 3], 43 - (43 * step) / 63) << step;
            EXPECT_EQ(writes_[step][j * 3 + 1], step) << step;
            EXPECT_EQ(writes_[step][j * 3 + 2], 20) << step;
        }
    }
    // At step 1, 43 * 1 / 63 is 0, so the first step still shows 43.
    EXPECT_EQ(writes_[1][0], 43);
    EXPECT_EQ(writes_[2][0], 42);
    for (const colors::RgbRec& c : colors::cur_palette) {
        EXPECT_EQ(c, (colors::RgbRec{0, 63, 20}));
    }
}

TEST_F(ColorsTest, FadeToTheCurrentPaletteStillTakesSixtyFourSteps) {
    colors::set_palette(colors::game_palette);
    record_writes();
    colors::fade_to(colors::game_palette);
    ASSERT_EQ(writes_.size(), 64u);
    for (const Dac& d : writes_) {
        EXPECT_EQ(d, bytes_of(colors::game_palette));
    }
}

TEST_F(ColorsTest, EveryFadeStepPausesForTheFadeDelay) {
    colors::fade_delay = 100;  // 10 hundredths a step
    const int64_t before = host().elapsed_us();
    colors::fade_to_rgb(63, 0, 0);
    // 64 steps at no less than 100 000 µs each make at least 6.4 s.
    EXPECT_GE(host().elapsed_us() - before, 64 * 100'000);
}

TEST_F(ColorsTest, TheCrossFollowsTheMouseDuringAFade) {
    StdoutCapture quiet;
    cross::set_color(8);
    platform::mouse_driver::host_move(100, 100);
    mouse::read_mouse();
    cross::show_cross(mouse::mouse_x, mouse::mouse_y);
    ASSERT_EQ(cross::cross_x(), 100);

    // After each step's write the pointer moves one pixel; the next step takes the cross there.
    int step = 0;
    // At write k the cross must already be at 100 + k, so each step reads the mouse and moves the
    // cross before it writes.
    colors::set_dac_observer([&](int, int, const uint8_t*) {
        EXPECT_EQ(cross::cross_x(), 100 + step) << "step " << step;
        EXPECT_EQ(cross::cross_y(), 100);
        ++step;
        platform::mouse_driver::host_move(100 + step, 100);
    });
    colors::fade_to_rgb(0, 0, 0);
    EXPECT_EQ(step, 64);
    // The observer's final move, to 164, follows the 64th write and is never read, so both the
    // cross and the mouse stay at 163.
    EXPECT_EQ(cross::cross_x(), 163);  // the last move comes after the last step
    EXPECT_EQ(mouse::mouse_x, 163);
}

TEST_F(ColorsTest, IsGamePaletteComparesAllFortyEightValues) {
    colors::set_rgb(0, 0, 0);
    EXPECT_FALSE(colors::is_game_palette());
    colors::fade_to(colors::game_palette);
    EXPECT_TRUE(colors::is_game_palette());

    // Changing only the target table is enough to make the comparison fail until the next fade
    // catches up.
    colors::game_palette[3].blue = 40;  // another module changes one value
    EXPECT_FALSE(colors::is_game_palette());
    colors::fade_to(colors::game_palette);
    EXPECT_TRUE(colors::is_game_palette());
    EXPECT_EQ(dac_now(), bytes_of(colors::game_palette));

    colors::fade_to_rgb(63, 0, 0);
    EXPECT_FALSE(colors::is_game_palette());
}

TEST_F(ColorsTest, SetPaletteAndSetRgbWriteOnceAndBecomeCurrent) {
    colors::PaletteRec p{};
    for (int i = 0; i < 16; ++i) {
        // Each colour is distinct per index, so a shifted or partial write would not match
        // bytes_of(p).
        p[i] = {static_cast<int16_t>(i), static_cast<int16_t>(2 * i), static_cast<int16_t>(63 - i)};
    }
    record_writes();
    colors::set_palette(p);
    ASSERT_EQ(writes_.size(), 1u);
    EXPECT_EQ(writes_[0], bytes_of(p));
    EXPECT_EQ(colors::cur_palette, p);

    colors::set_rgb(10, 20, 30);
    ASSERT_EQ(writes_.size(), 2u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(colors::cur_palette[i], (colors::RgbRec{10, 20, 30}));
        EXPECT_EQ(writes_[1][i * 3 + 2], 30);
    }
}

TEST_F(ColorsTest, WriteDacStartsInVerticalRetrace) {
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    const Dac untouched = dac_now();

    // Outside retrace it waits for the next one...
    host().advance(vga::kFrameUs / 2 - host().elapsed_us() % vga::kFrameUs);
    int64_t written_at = -1;
    colors::set_dac_observer([&](int first, int count, const uint8_t*) {
        EXPECT_EQ(first, 3);
        EXPECT_EQ(count, 2);
        written_at = host().elapsed_us();
    });
    colors::write_dac(3, 2, bytes);
    EXPECT_LT(written_at % vga::kFrameUs, vga::kRetraceUs);
    Dac d = dac_now();
    // d[9] is register 3's red and d[14] is register 4's blue, the first and last of the six
    // bytes. The registers around them keep their earlier values.
    EXPECT_EQ(d[9], 1);
    EXPECT_EQ(d[14], 6);
    for (int i : {0, 1, 2, 5, 15}) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d[i * 3 + k], untouched[i * 3 + k]) << "register " << i;
        }
    }

    // ...inside one it does not wait for the next to begin.
    host().advance(vga::kFrameUs - host().elapsed_us() % vga::kFrameUs);
    const int64_t before = host().elapsed_us();
    colors::write_dac(3, 2, bytes);
    EXPECT_LT(host().elapsed_us() - before, vga::kRetraceUs);

    // Nothing to write: no write, no wait.
    written_at = -1;
    // A zero count or null bytes never reaches the observer, so written_at keeps its marker.
    colors::write_dac(0, 0, bytes);
    colors::write_dac(0, 4, nullptr);
    EXPECT_EQ(written_at, -1);
}

TEST_F(ColorsTest, BlankScreenLeavesEverythingInColourTwelveAndBlack) {
    g::setfillstyle(g::kSolidFill, 7);
    g::bar(10, 10, 300, 200);
    g::putpixel(639, 479, 3);
    colors::set_border(5);
    colors::set_palette(colors::game_palette);

    colors::blank_screen();
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Every pixel is checked; the bar and the corner pixel drawn above must be gone as
            // well.
            ASSERT_EQ(vga::pixel(x, y), 12) << x << ", " << y;
        }
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(vga::attribute(static_cast<uint8_t>(i)), i) << "palette register " << i;
    }
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 12);
    EXPECT_EQ(dac_now(), Dac{});
    EXPECT_EQ(colors::cur_palette, colors::PaletteRec{});
    EXPECT_EQ(g::getcolor(), 12);
    EXPECT_EQ(g::getbkcolor(), 12);

    // The palette registers were written last, so the picture shows again, not only the
    // border: a pixel of colour 5 with DAC 5 lit shows in the picture.
    g::putpixel(20, 30, 5);
    g::setrgbpalette(5, 63, 0, 0);
    std::vector<uint32_t> frame(640 * 480);
    vga::scan_out(frame.data());
    EXPECT_NE(frame[30 * 640 + 20], frame[0]);
    // frame[0] holds colour 12, whose DAC entry is black, and the overscan register also selects
    // 12, so the two RGB values match.
    EXPECT_EQ(frame[0], vga::border_rgb());  // colour 12 and the border are both black
}

TEST_F(ColorsTest, SetBorderShowsOnlyTheBorderUntilThePaletteIsWritten) {
    g::putpixel(100, 100, 1);
    std::vector<uint32_t> frame(640 * 480);
    vga::scan_out(frame.data());
    ASSERT_NE(frame[100 * 640 + 100], frame[0]);

    // Setting the border leaves the attribute controller showing only the overscan colour. Every
    // scanned-out pixel, including the colour 1 pixel drawn above, then equals the border's RGB.
    colors::set_border(4);
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 4);
    uint8_t r, gr, b;
    vga::dac(4, r, gr, b);
    ASSERT_NE(r + gr + b, 0);
    EXPECT_NE(vga::border_rgb(), 0u);
    vga::scan_out(frame.data());
    for (size_t i = 0; i < frame.size(); ++i) {
        ASSERT_EQ(frame[i], vga::border_rgb()) << "pixel " << i;
    }

    // A DAC write leaves it so; the next palette register write brings the picture back.
    colors::set_palette(colors::game_palette);  // colour 1 white, colour 4 (border) red
    vga::scan_out(frame.data());
    EXPECT_EQ(frame[100 * 640 + 100], vga::border_rgb());
    // Writing a palette register brings the picture back. Colour 0 at frame[0] and colour 1 are
    // both white in the game palette, and the border, colour 4, is red.
    g::setpalette(1, 1);
    vga::scan_out(frame.data());
    EXPECT_EQ(frame[100 * 640 + 100], 0xFFFFFFu);  // white through palette register 1
    EXPECT_EQ(frame[0], 0xFFFFFFu);
    EXPECT_EQ(vga::border_rgb(), 0xFF0000u);
}

TEST_F(ColorsTest, RestoreTextModeThenCloseGraf) {
    // The BGI session from SetUp is closed so that graf can open graphics itself through
    // init_graf.
    g::closegraph();
    {
        StdoutCapture quiet;
        graf::init();
        graf::init_graf();
    }
    colors::set_palette(colors::game_palette);
    g::setfillstyle(g::kSolidFill, 9);
    g::bar(0, 0, 639, 479);
    g::setcolor(5);

    colors::restore_text_mode();
    EXPECT_TRUE(platform::dos::text_mode());
    EXPECT_FALSE(g::graphics_active());
    EXPECT_EQ(dac_now(), Dac{});
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(vga::attribute(static_cast<uint8_t>(i)), i) << "palette register " << i;
    }
    EXPECT_EQ(vga::attribute(vga::kAttrOverscan), 0);
    EXPECT_EQ(g::getcolor(), 0);
    EXPECT_EQ(g::getbkcolor(), 0);
    // Every seventh row and third column are sampled to confirm the screen was cleared to colour
    // 0.
    for (int y = 0; y < 480; y += 7) {
        for (int x = 0; x < 640; x += 3) {
            ASSERT_EQ(vga::pixel(x, y), 0) << x << ", " << y;
        }
    }

    graf::close_graf();
    EXPECT_FALSE(graf::graphics_active);
    EXPECT_TRUE(platform::dos::text_mode());
    // close_graf is called again with graphics already closed.
    graf::close_graf();
}

}  // namespace
