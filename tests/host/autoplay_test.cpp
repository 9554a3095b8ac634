#include "host/autoplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "support/headless_fixture.h"
#include "support/screen.h"

namespace {

namespace g = platform::graph;
namespace md = platform::mouse_driver;
using host::Autoplay;

class AutoplayTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        kvtest::paint_striped_battlefield();
        g::setwritemode(g::kXorPut);
    }

    // A bomb as the game draws one: a red trail (XOR 8) ending in a white head (XOR 12).
    static void bomb(int x0, int y0, int x, int y) {
        g::setcolor(8);
        g::line(x0, y0, x, y);
        g::setcolor(4);  // the head carries 8 + 4 = 12
        g::line(x, y, x, y);
    }
    // A missile: a cyan trail (XOR 4) ending in a white head.
    static void missile(int x0, int y0, int x, int y) {
        g::setcolor(4);
        g::line(x0, y0, x, y);
        g::setcolor(8);
        g::line(x, y, x, y);
    }
    // A filled white square, as a square blast is.
    static void blast(int x, int y, int r) {
        g::setcolor(12);
        for (int row = y - r; row <= y + r; ++row) {
            g::line(x - r, row, x + r, row);
        }
    }
};

TEST_F(AutoplayTest, FindsTheHeadsOfBombsOnly) {
    bomb(100, 20, 130, 200);      // a falling bomb
    bomb(400, 0, 400, 90);        // straight down
    missile(323, 479, 250, 150);  // the player's own missile: no bomb
    blast(500, 300, 20);
    g::setcolor(8);
    g::line(480, 200, 500, 279);  // a trail that runs into a blast has no head of its own
    bomb(60, 10, 64, 60);         // under the target cross at (62, 58): not seen
    const auto heads = Autoplay::find_heads(62, 58);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].x, 400);
    EXPECT_EQ(heads[0].y, 90);
    EXPECT_EQ(heads[1].x, 130);
    EXPECT_EQ(heads[1].y, 200);
}

TEST_F(AutoplayTest, TellsTitlesAndBoxesFromTrailsAndBlasts) {
    EXPECT_FALSE(Autoplay::title_shown());
    EXPECT_FALSE(Autoplay::box_shown());
    blast(300, 200, 39);  // a square blast is white inside, no box
    bomb(10, 10, 200, 100);
    EXPECT_FALSE(Autoplay::title_shown());
    EXPECT_FALSE(Autoplay::box_shown());

    // A message box: a white frame around an empty inside.
    g::setwritemode(g::kCopyPut);
    g::setcolor(0);
    g::rectangle(160, 230, 480, 259);
    EXPECT_TRUE(Autoplay::box_shown());
    // Large red letters: a stroke wider than any trail.
    g::setfillstyle(g::kSolidFill, 4);
    g::bar(120, 60, 140, 100);
    EXPECT_TRUE(Autoplay::title_shown());
}

TEST_F(AutoplayTest, CountsTheMissilePicturesStandingOnABase) {
    g::setwritemode(g::kCopyPut);
    const int offsets[] = {17, 8, 0, -8, -17};
    for (int standing : {0, 1, 3, 5}) {
        kvtest::paint_striped_battlefield();
        g::setfillstyle(g::kSolidFill, 12);  // background layer 0 under the bases
        g::bar(0, 440, 639, 479);
        g::setcolor(15);  // background layer 3, as the missiles are drawn
        for (int k = 0; k < standing; ++k) {
            g::line(323 + offsets[k], 454, 323 + offsets[k], 474);
        }
        EXPECT_EQ(Autoplay::missiles_shown(323), standing);
    }
}

TEST_F(AutoplayTest, SettingsComeFromTheSeedAndTheButtonSwitch) {
    EXPECT_EQ(Autoplay::settings_for(7, {}).buttons, 3);
    EXPECT_EQ(Autoplay::settings_for(7, {}).seed, 7u);
    EXPECT_EQ(Autoplay::settings_for(1, {"/DEBUG", "/buttons=2"}).buttons, 2);
    EXPECT_EQ(Autoplay::settings_for(1, {"/BUTTONS=2", "/BUTTONS=3"}).buttons, 3);
    EXPECT_EQ(Autoplay::settings_for(1, {"/BUTTONS=4"}).buttons, 3);
}

// A bomb falls straight down at x, low over the sites; the bot watches it for a while and
// fires once: from the base whose missile gets there first (the nearest one, this low), at a
// point ahead of the bomb on its way down.
TEST_F(AutoplayTest, FiresAheadOfAFallingBombFromTheNearestBase) {
    struct Case {
        int x;
        int buttons;
        unsigned button_bit;  // the driver's: 1 left, 2 right, 4 middle
    };
    const Case cases[] = {{60, 3, 1}, {330, 3, 4}, {590, 3, 2}, {150, 2, 1}, {560, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " with " + std::to_string(c.buttons) + " buttons");
        md::install(true);
        kvtest::paint_striped_battlefield();
        // The bases, full of missiles.
        g::setwritemode(g::kCopyPut);
        g::setcolor(15);
        const std::vector<int> bases =
            c.buttons == 3 ? std::vector<int>{35, 323, 603} : std::vector<int>{196, 514};
        for (int b : bases) {
            for (int off : {17, 8, 0, -8, -17}) {
                g::line(b + off, 454, b + off, 474);
            }
        }
        g::setwritemode(g::kXorPut);
        Autoplay bot({5, c.buttons});
        int y = 300;
        unsigned pressed = 0;
        int press_x = -1, press_y = -1, bomb_y = -1;
        for (int64_t t = 0; t < 3'000'000 && !pressed; t += 1000) {
            if (t % 50'000 == 0) {
                bomb(c.x, 200, c.x, y);  // erase the old bomb, draw it one step on
                bomb(c.x, 200, c.x, y + 2);
                y += 2;
            }
            bot.step(t);
            if (md::buttons()) {
                pressed = md::buttons();
                press_x = md::cursor_x();
                press_y = md::cursor_y();
                bomb_y = y;
            }
        }
        ASSERT_NE(pressed, 0u) << "never fired";
        EXPECT_EQ(pressed, c.button_bit);
        EXPECT_NEAR(press_x, c.x, 2);
        EXPECT_GT(press_y, bomb_y + 10);  // ahead of the bomb, which falls
        EXPECT_LT(press_y, 440);          // its blast stays clear of the sites
    }
}

TEST_F(AutoplayTest, StandsAsideWhileThePlayerPlaysAndClicksPrompts) {
    g::setwritemode(g::kCopyPut);
    g::setcolor(0);
    g::rectangle(160, 230, 480, 259);  // a prompt's box that waits for a click
    Autoplay bot({3, 3});
    bot.player_input(0);
    bool clicked = false;
    for (int64_t t = 0; t < Autoplay::kStandAsideUs; t += 1000) {
        bot.step(t);
        clicked |= md::buttons() != 0;
    }
    EXPECT_FALSE(clicked) << "the bot acted while the player played";
    for (int64_t t = Autoplay::kStandAsideUs; t < Autoplay::kStandAsideUs + 5'000'000 && !clicked;
         t += 1000) {
        bot.step(t);
        clicked |= md::buttons() == 1;
    }
    EXPECT_TRUE(clicked) << "the prompt was never clicked away";
}

}  // namespace
