#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graph/font_data.h"
#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "support/headless_fixture.h"
#include "support/png_file.h"

namespace {

namespace g = platform::graph;
namespace vga = platform::vga;

struct Box {
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    bool empty() const { return x1 > x2; }
};

class TextTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        vga::reset();
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        g::reset_text_settings();
        g::setcolor(15);
    }
    void TearDown() override {
        g::closegraph();
        HeadlessTest::TearDown();
    }

    // Every pixel of the screen that is not colour 0, read straight from the planes.
    static std::vector<std::pair<int, int>> ink() {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < vga::kHeight; ++y) {
            for (int b = 0; b < vga::kBytesPerRow; ++b) {
                const uint32_t at = static_cast<uint32_t>(y * vga::kBytesPerRow + b);
                uint8_t bits =
                    vga::plane(0)[at] | vga::plane(1)[at] | vga::plane(2)[at] | vga::plane(3)[at];
                for (int i = 0; bits && i < 8; ++i) {
                    if (bits & (0x80 >> i)) {
                        out.emplace_back(b * 8 + i, y);
                    }
                }
            }
        }
        return out;
    }
    static Box ink_box() {
        Box box;
        for (auto [x, y] : ink()) {
            box.x1 = std::min(box.x1, x);
            box.y1 = std::min(box.y1, y);
            box.x2 = std::max(box.x2, x);
            box.y2 = std::max(box.y2, y);
        }
        return box;
    }
    // The whole screen to colour 0, the viewport kept.
    static void clear() {
        const g::ViewPort view = g::getviewsettings();
        g::setbkcolor(0);
        g::cleardevice();
        g::setviewport(view.x1, view.y1, view.x2, view.y2, view.clip);
    }
    // The pixels `text` draws at (x, y) in the current settings, on a cleared screen.
    static std::vector<std::pair<int, int>> drawn(int x, int y, const std::string& text) {
        clear();
        g::outtextxy(x, y, text);
        return ink();
    }
};

TEST_F(TextTest, FontsRegisterAndSettingsResetToTheDefaults) {
    EXPECT_GE(g::registerbgifont(g::kDefaultFont), 0);
    EXPECT_GE(g::registerbgifont(g::kTriplexFont), 0);
    EXPECT_LT(g::registerbgifont(7), 0);

    g::settextstyle(g::kTriplexFont, g::kHorizDir, 4);
    g::settextjustify(g::kRightText, g::kBottomText);
    g::settextstyle(7, g::kHorizDir, 2);  // unknown font: nothing changes
    g::settextjustify(5, -1);             // unknown justification: nothing changes
    g::TextSettings t = g::gettextsettings();
    EXPECT_EQ(t.font, g::kTriplexFont);
    EXPECT_EQ(t.size, 4);
    EXPECT_EQ(t.horizontal, g::kRightText);
    EXPECT_EQ(t.vertical, g::kBottomText);

    g::reset_text_settings();
    t = g::gettextsettings();
    EXPECT_EQ(t.font, g::kDefaultFont);
    EXPECT_EQ(t.direction, g::kHorizDir);
    EXPECT_EQ(t.size, 1);
    EXPECT_EQ(t.horizontal, g::kLeftText);
    EXPECT_EQ(t.vertical, g::kTopText);
}

TEST_F(TextTest, Metrics) {
    struct Case {
        int font, size;
        const char* text;
        int width, height;
    };
    // The stroked font: 0.3 pixels a font unit at size 1, 0.55 at size 2, 2.55 at size 10;
    // "Kestrovar" is 165 units wide and the font 32 units high, plus the pen (3 pixels at
    // size 10).
    const Case cases[] = {
        {g::kDefaultFont, 1, "Kestrovar", 72, 8},    {g::kDefaultFont, 2, "Kestrovar", 144, 16},
        {g::kDefaultFont, 5, "T", 40, 40},           {g::kDefaultFont, 10, "", 0, 80},
        {g::kTriplexFont, 1, "Kestrovar", 50, 11},   {g::kTriplexFont, 2, "Kestrovar", 91, 19},
        {g::kTriplexFont, 10, "Kestrovar", 421, 85}, {g::kTriplexFont, 4, "", 0, 35},
    };
    for (const Case& c : cases) {
        g::settextstyle(c.font, g::kHorizDir, c.size);
        EXPECT_EQ(g::textwidth(c.text), c.width) << c.font << " " << c.size << " " << c.text;
        EXPECT_EQ(g::textheight(c.text), c.height) << c.font << " " << c.size << " " << c.text;
    }
    // Bigger sizes are never smaller, and a text is as wide as its parts (within rounding).
    for (int font : {g::kDefaultFont, g::kTriplexFont}) {
        int last_width = 0, last_height = 0;
        for (int size = 1; size <= 10; ++size) {
            g::settextstyle(font, g::kHorizDir, size);
            const int w = g::textwidth("Wave 3: all cities"), h = g::textheight("x");
            EXPECT_GT(w, last_width) << font << " " << size;
            EXPECT_GE(h, last_height) << font << " " << size;
            EXPECT_NEAR(w, g::textwidth("Wave 3: ") + g::textwidth("all cities"), 1);
            last_width = w;
            last_height = h;
        }
    }
}

TEST_F(TextTest, SizesOutsideOneToTenCountAsTheNearest) {
    for (int font : {g::kDefaultFont, g::kTriplexFont}) {
        for (auto [size, same_as] : {std::pair{11, 10}, {20, 10}, {1000, 10}, {0, 1}, {-4, 1}}) {
            g::settextstyle(font, g::kHorizDir, same_as);
            const int w = g::textwidth("Kes"), h = g::textheight("Kes");
            const auto pixels = drawn(5, 5, "Kes");
            g::settextstyle(font, g::kHorizDir, size);
            EXPECT_EQ(g::gettextsettings().size, same_as);
            EXPECT_EQ(g::textwidth("Kes"), w) << font << " " << size;
            EXPECT_EQ(g::textheight("Kes"), h) << font << " " << size;
            EXPECT_EQ(drawn(5, 5, "Kes"), pixels) << font << " " << size;
        }
    }
}

TEST_F(TextTest, StrokedFontSizesSuitTheirTexts) {
    // A capital at size 2 is comfortably larger than the 8-pixel bitmap font.
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
    drawn(10, 10, "H");
    Box h = ink_box();
    EXPECT_GE(h.y2 - h.y1 + 1, 11);
    // Eleven lines of help at size 2, 1.5 text heights apart, fit in a 349-pixel box, and a
    // 42-character line of prose fits in its 489 pixels.
    const int f = (3 * g::textheight("x") + 1) / 2;
    EXPECT_LE(10 * f + f / 2 + g::textheight("x"), 349);
    EXPECT_LE(g::textwidth("weapons to shoot the bombs down before the"), 489 - f / 2);
    // The title at size 10 takes about two thirds of the screen's width.
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 10);
    drawn(0, 0, "Kestrovar");
    Box title = ink_box();
    const int width = title.x2 - title.x1 + 1;
    EXPECT_GT(width, 640 * 60 / 100);
    EXPECT_LT(width, 640 * 72 / 100);
}

TEST_F(TextTest, BitmapCharactersAreDrawnAsTheirGlyphs) {
    // The font file's 'A', which its Unicode table maps from U+0041.
    const char* const kA[8] = {
        "..###...", ".##.##..", "##...##.", "#######.",
        "##...##.", "##...##.", "##...##.", "........",
    };
    for (int size : {1, 2, 3}) {
        g::settextstyle(g::kDefaultFont, g::kHorizDir, size);
        clear();
        g::setcolor(9);
        g::outtextxy(100, 50, "A");
        for (int y = 40; y < 50 + 8 * size + 10; ++y) {
            for (int x = 90; x < 100 + 8 * size + 10; ++x) {
                const int fx = (x - 100) / size, fy = (y - 50) / size;
                const bool inside = x >= 100 && y >= 50 && fx < 8 && fy < 8;
                const bool set = inside && kA[fy][fx] == '#';
                ASSERT_EQ(vga::pixel(x, y), set ? 9 : 0)
                    << "size " << size << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(TextTest, BitmapFontCoversAsciiAndCodePage437) {
    // Every printable ASCII character has a glyph of its own (a glyph order taken from the
    // file instead of its Unicode table would repeat or blank some).
    for (int a = 33; a <= 126; ++a) {
        const uint8_t* ga = g::font_data::kBitmap[a];
        bool blank = true;
        for (int r = 0; r < 8; ++r) {
            blank = blank && ga[r] == 0;
        }
        EXPECT_FALSE(blank) << a;
        for (int b = a + 1; b <= 126; ++b) {
            EXPECT_FALSE(std::equal(ga, ga + 8, g::font_data::kBitmap[b])) << a << " " << b;
        }
    }
    const uint8_t* space = g::font_data::kBitmap[' '];
    EXPECT_TRUE(std::all_of(space, space + 8, [](uint8_t r) { return r == 0; }));
    // Code page 437's 130 is e-acute: the 'e' with something above it.
    const uint8_t* e = g::font_data::kBitmap['e'];
    const uint8_t* e_acute = g::font_data::kBitmap[130];
    EXPECT_FALSE(std::equal(e, e + 8, e_acute));
    EXPECT_NE(e_acute[0] | e_acute[1], 0);

    // Drawn: a character's cell is 8 pixels wide, the n-th character at 8 n.
    drawn(0, 0, "\x82");
    const Box one = ink_box();
    drawn(8 * 5, 0, "\x82");
    const Box six = ink_box();
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(six.x1 - one.x1, 40);
    EXPECT_EQ(drawn(0, 0, "     \x82"), drawn(40, 0, "\x82"));
}

TEST_F(TextTest, JustificationPlacesTheTextBox) {
    for (int font : {g::kDefaultFont, g::kTriplexFont}) {
        g::settextstyle(font, g::kHorizDir, 3);
        const std::string text = "Hug";
        const int w = g::textwidth(text), h = g::textheight(text);
        g::settextjustify(g::kLeftText, g::kTopText);
        const auto reference = drawn(300 - w / 2, 240 - h / 2, text);
        ASSERT_FALSE(reference.empty());
        struct Case {
            int horizontal, vertical, x, y;  // (x, y) that puts the box where the reference is
        };
        const int left = 300 - w / 2, top = 240 - h / 2;
        const Case cases[] = {
            {g::kLeftText, g::kTopText, left, top},
            {g::kCenterText, g::kTopText, left + w / 2, top},
            {g::kRightText, g::kTopText, left + w - 1, top},
            {g::kLeftText, g::kCenterText, left, top + h / 2},
            {g::kCenterText, g::kCenterText, left + w / 2, top + h / 2},
            {g::kRightText, g::kBottomText, left + w - 1, top + h - 1},
            {g::kLeftText, g::kBottomText, left, top + h - 1},
        };
        for (const Case& c : cases) {
            g::settextjustify(c.horizontal, c.vertical);
            EXPECT_EQ(drawn(c.x, c.y, text), reference)
                << "font " << font << " justify " << c.horizontal << "," << c.vertical;
        }
    }
}

TEST_F(TextTest, TextStaysInsideItsBox) {
    // Each font at several sizes: every printable character, drawn alone, lies within
    // textwidth x textheight of its position, and the box is no taller than the font needs.
    // The characters are laid out with gaps between their boxes, a screenful at a time.
    for (int font : {g::kDefaultFont, g::kTriplexFont}) {
        for (int size : {1, 2, 4, 7, 10}) {
            g::settextstyle(font, g::kHorizDir, size);
            const int h = g::textheight("x");
            int top_reached = 0, bottom_reached = 0;
            std::vector<uint8_t> allowed;
            std::vector<Box> boxes;
            auto check = [&] {
                for (auto [x, y] : ink()) {
                    ASSERT_TRUE(allowed[y * 640 + x])
                        << "font " << font << " size " << size << " pixel " << x << "," << y;
                    for (const Box& b : boxes) {
                        top_reached += b.x1 <= x && x <= b.x2 && y == b.y1;
                        bottom_reached += b.x1 <= x && x <= b.x2 && y == b.y2;
                    }
                }
            };
            int x = 5, y = 5;
            clear();
            allowed.assign(640 * 480, 0);
            for (int c = 33; c <= 126; ++c) {
                const std::string text(1, static_cast<char>(c));
                const int w = g::textwidth(text);
                if (x + w > 635) {
                    x = 5;
                    y += h + 6;
                }
                if (y + h > 475) {
                    check();
                    clear();
                    allowed.assign(640 * 480, 0);
                    boxes.clear();
                    x = y = 5;
                }
                g::outtextxy(x, y, text);
                boxes.push_back(Box{x, y, x + w - 1, y + h - 1});
                for (int yy = y; yy < y + h; ++yy) {
                    std::fill_n(&allowed[yy * 640 + x], w, 1);
                }
                x += w + 6;
            }
            check();
            EXPECT_GT(top_reached, 0) << font << " " << size;
            EXPECT_GT(bottom_reached, 0) << font << " " << size;
        }
    }
}

TEST_F(TextTest, UnderlinesJoin) {
    for (int size : {1, 2, 10}) {
        g::settextstyle(g::kTriplexFont, g::kHorizDir, size);
        drawn(10, 10, "___");
        const Box b = ink_box();
        EXPECT_EQ(b.x1, 10);
        EXPECT_EQ(b.x2, 10 + g::textwidth("___") - 1);
        // One unbroken row.
        int run = 0;
        for (int x = b.x1; x <= b.x2; ++x) {
            run += vga::pixel(x, b.y1) != 0;
        }
        EXPECT_EQ(run, b.x2 - b.x1 + 1) << size;
    }
}

TEST_F(TextTest, DrawsInTheDrawingColourAndLeavesTheCardAsItWas) {
    for (int font : {g::kDefaultFont, g::kTriplexFont}) {
        g::settextstyle(font, g::kHorizDir, 2);
        clear();
        g::setcolor(12);
        g::outtextxy(10, 10, "Kestrovar");
        int count = 0;
        for (auto [x, y] : ink()) {
            ASSERT_EQ(vga::pixel(x, y), 12) << x << "," << y;
            ++count;
        }
        EXPECT_GT(count, 50);
        EXPECT_EQ(vga::graphics(vga::kGraphicsMode) & 3, 0);
        EXPECT_EQ(vga::graphics(vga::kDataRotate), 0);
        EXPECT_EQ(vga::graphics(vga::kEnableSetReset), 0);
        EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
    }
}

TEST_F(TextTest, StrokedTextHonoursTheWriteModeAndBitmapTextDrawsInCopyMode) {
    g::setwritemode(g::kXorPut);
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 3);
    clear();
    g::setcolor(6);
    g::outtextxy(20, 20, "Bomb");
    const auto once = ink();
    ASSERT_FALSE(once.empty());
    // XOR over colour 3: each pixel of the text toggles once, however many strokes cross it.
    g::setfillstyle(g::kSolidFill, 3);
    g::bar(0, 0, 639, 479);
    g::outtextxy(20, 20, "Bomb");
    for (auto [x, y] : once) {
        ASSERT_EQ(vga::pixel(x, y), 6 ^ 3) << x << "," << y;
    }
    g::outtextxy(20, 20, "Bomb");
    for (auto [x, y] : once) {
        ASSERT_EQ(vga::pixel(x, y), 3) << x << "," << y;
    }

    // The bitmap font puts its pixels in copy mode even in XOR mode.
    g::settextstyle(g::kDefaultFont, g::kHorizDir, 1);
    g::outtextxy(20, 200, "Bomb");
    g::outtextxy(20, 200, "Bomb");
    int colour6 = 0;
    for (int y = 200; y < 208; ++y) {
        for (int x = 20; x < 52; ++x) {
            const int p = vga::pixel(x, y);
            ASSERT_TRUE(p == 6 || p == 3) << x << "," << y;
            colour6 += p == 6;
        }
    }
    EXPECT_GT(colour6, 20);
}

TEST_F(TextTest, DrawingIsRelativeToTheViewportAndClipped) {
    for (int font : {g::kDefaultFont, g::kTriplexFont}) {
        g::settextstyle(font, g::kHorizDir, 2);
        g::setviewport(0, 0, 639, 479, true);
        const auto full = drawn(130, 90, "Salvo");
        ASSERT_FALSE(full.empty());

        g::setviewport(100, 50, 600, 400, true);
        EXPECT_EQ(drawn(30, 40, "Salvo"), full) << font;

        // With clipping on nothing passes the viewport's edge; with it off the text is whole.
        g::setviewport(100, 50, 150, 400, true);
        const auto clipped = drawn(30, 40, "Salvo");
        ASSERT_FALSE(clipped.empty());
        for (auto [x, y] : clipped) {
            EXPECT_LE(x, 150) << font;
        }
        std::vector<std::pair<int, int>> expected;
        for (auto p : full) {
            if (p.first <= 150) {
                expected.push_back(p);
            }
        }
        EXPECT_EQ(clipped, expected) << font;
        g::setviewport(100, 50, 150, 400, false);
        EXPECT_EQ(drawn(30, 40, "Salvo"), full) << font;
    }
}

TEST_F(TextTest, StrokedFontDrawsOtherCharactersAsBlanks) {
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
    EXPECT_EQ(g::textwidth("a\x82"
                           "b"),
              g::textwidth("a b"));
    EXPECT_EQ(drawn(10, 10,
                    "a\x82"
                    "b\t"),
              drawn(10, 10, "a b "));
}

TEST_F(TextTest, FarAwayAndHugeTextsAreHarmless) {
    const std::string huge(200000, 'W');
    for (int font : {g::kDefaultFont, g::kTriplexFont}) {
        g::settextstyle(font, g::kHorizDir, 10);
        clear();
        for (auto [x, y] : {std::pair{INT_MAX, INT_MAX},
                            {INT_MIN, INT_MIN},
                            {INT_MAX, 0},
                            {INT_MIN, 100},
                            {-100000, 0},
                            {700, 10}}) {
            g::outtextxy(x, y, "Far away");
        }
        EXPECT_TRUE(ink().empty()) << font;
        EXPECT_GT(g::textwidth(huge), 640);
        g::outtextxy(-1'000'000, 100, huge);  // its middle crosses the screen
        EXPECT_FALSE(ink().empty()) << font;
    }
}

// A test picture of both fonts among lines and fills, saved as a PNG to look at: in the test
// directory, or where KV_TEXT_SAMPLE says (e.g. /tmp/kv-text-sample.png).
TEST_F(TextTest, SamplePicture) {
    clear();
    // The title on a grey band, edged in black as the opening screen does.
    g::setfillstyle(g::kSolidFill, 7);
    g::bar(0, 0, 639, 159);
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 10);
    const int tw = g::textwidth("Kestrovar"), th = g::textheight("Kestrovar");
    const int tx = (639 - tw) / 2, ty = (159 - th) / 2;
    g::setcolor(0);
    for (auto [dx, dy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
        g::outtextxy(tx + dx, ty + dy, "Kestrovar");
    }
    g::setcolor(4);
    g::outtextxy(tx, ty, "Kestrovar");
    g::setcolor(8);
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
    g::settextjustify(g::kRightText, g::kBottomText);
    g::outtextxy(634, 154, "Version 1.3D");
    g::settextjustify(g::kLeftText, g::kTopText);

    // The sixteen colours with their numbers in the bitmap font.
    for (int c = 0; c < 16; ++c) {
        g::setfillstyle(g::kSolidFill, c);
        g::bar(20 + c * 38, 165, 52 + c * 38, 185);
        g::setcolor(c == 15 ? 0 : 15);
        g::settextstyle(g::kDefaultFont, g::kHorizDir, 1);
        g::outtextxy(24 + c * 38, 172, std::to_string(c));
    }

    // The bitmap font at sizes 1, 2 and 3, the stroked font at sizes 1, 2 and 4.
    g::setcolor(15);
    int y = 192;
    for (int size : {1, 2, 3}) {
        g::settextstyle(g::kDefaultFont, g::kHorizDir, size);
        g::outtextxy(20, y, "Bitmap " + std::to_string(size) + ": Salvo 3! gjpqy_");
        y += g::textheight("x") + 3;
    }
    g::setcolor(11);
    for (int size : {1, 2, 4}) {
        g::settextstyle(g::kTriplexFont, g::kHorizDir, size);
        g::outtextxy(20, y, "Stroked " + std::to_string(size) + ": Quit? (yes) gjpqy_");
        y += g::textheight("x") + 1;
    }

    // A message box as the game draws one.
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
    const std::string message = "All Bombs Destroyed In Flight, 1000 Points";
    const int bw = g::textwidth(message) + 8, bh = (3 * g::textheight(message) + 1) / 2;
    g::setfillstyle(g::kSolidFill, 12);
    g::bar(20, y + 4, 20 + bw, y + 4 + bh);
    g::setcolor(0);
    g::rectangle(20, y + 4, 20 + bw, y + 4 + bh);
    g::setcolor(1);
    g::outtextxy(25, y + 7, message);

    // Lines: a fan, and a thick frame around stroked text in XOR mode over two colours.
    for (int i = 0; i <= 12; ++i) {
        g::setcolor(1 + i % 15);
        g::line(20, 474, 20 + i * 16, 390);
    }
    g::setcolor(14);
    g::setlinestyle(g::kSolidLine, 0xFFFF, g::kThickWidth);
    g::rectangle(240, 385, 630, 474);
    g::setlinestyle(g::kSolidLine, 0xFFFF, g::kNormWidth);
    g::setfillstyle(g::kSolidFill, 2);
    g::bar(250, 392, 430, 467);
    g::setcolor(15);
    g::setwritemode(g::kXorPut);
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 5);
    g::outtextxy(300, 400, "XOR text");
    g::setwritemode(g::kCopyPut);

    std::vector<uint32_t> picture(640 * 480);
    vga::scan_out(picture.data());
    const char* wanted = std::getenv("KV_TEXT_SAMPLE");
    const std::string path = wanted && *wanted ? wanted : dir() + "/sample.png";
    ASSERT_TRUE(kvtest::write_png(path, picture, 640, 480)) << path;
    std::vector<uint32_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(kvtest::read_png(path, back, w, h)) << path;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(back == picture);
    EXPECT_FALSE(kvtest::write_png(dir() + "/no/such/dir/x.png", picture, 640, 480));
    EXPECT_FALSE(kvtest::read_png(dir() + "/missing.png", back, w, h));
}

}  // namespace
