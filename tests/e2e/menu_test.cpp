// The menu bar, played through the executable with a script.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/run_program.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

int differing_pixels(const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), size_t{kWidth * kHeight});
    EXPECT_EQ(b.size(), a.size());
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        n += a[i] != b[i];
    }
    return n;
}

using e2e::at;

// Chooses an option of the "Kestrovar" menu and moves `t` on by `settle`.
std::string choose(double& t, int option, double settle) {
    std::string s = e2e::choose(t, option);
    t += settle;
    return s;
}

TEST(MenuE2E, TogglesAndPagesLeaveTheBattlefieldAsItWas) {
    // The bar opens in the pause before the first wave, so nothing on the battlefield moves
    // but the cross, which the pointer brings back to where it was.
    std::string script = "@5 click left 300 200\n@5.8 move 300 200\n@6 dump before.raw\n";
    script += at(6.1, "key F1");
    double t = 6.5;
    for (int option = 3; option <= 8; ++option) {
        // The background option fades out and in again: give it time.
        const double settle = option == 3 ? 3.0 : 0.6;
        script += choose(t, option, settle);
        script += at(t - 0.1, "dump once" + std::to_string(option) + ".raw");
        script += choose(t, option, settle);
    }
    // The instructions, then the copyright page (released on its header), each left with ESC:
    // the battlefield is painted again behind the bar.
    script += choose(t, 9, 1.0);
    script += at(t - 0.2, "dump page.raw") + at(t, "key ESC");
    t += 3.0;
    script += at(t, "move 220 5") + at(t + 0.1, "down left") + at(t + 0.2, "up left");
    t += 1.0;
    script += at(t, "key ESC");
    t += 3.0;
    script += at(t, "move 300 200") + at(t + 0.1, "key ESC") + at(t + 0.11, "dump after.raw");
    script += at(t + 1, "key Q");

    e2e::Run r = e2e::run_script(script, {"--seed", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string before = r.file("before.raw");
    // With the background switched off most of the screen changed; the bar is up throughout.
    EXPECT_GT(differing_pixels(before, r.file("once3.raw")), 50'000);
    for (int option = 4; option <= 8; ++option) {
        EXPECT_GT(differing_pixels(before, r.file("once" + std::to_string(option) + ".raw")), 500)
            << option;
    }
    EXPECT_GT(differing_pixels(before, r.file("page.raw")), 50'000);
    EXPECT_EQ(differing_pixels(before, r.file("after.raw")), 0);
}

TEST(MenuE2E, QuitFromTheMenuEndsTheGameWithTheFinalScore) {
    const std::string script = "@5 click left 300 200\n@10 key ESC\n" + [] {
        double t = 10.5;
        return choose(t, 11, 0.5);
    }() + "@20 dump late.raw\n";
    e2e::Run r = e2e::run_script(script, {"--seed", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Your final Kestrovar score was "), std::string::npos) << r.out;
    EXPECT_FALSE(r.has_file("late.raw"));  // the game ended when Quit was chosen
}

TEST(MenuE2E, AnAddedPlayerTakesTurnsAndTheHighScoreTableIsTyped) {
    double t = 8.5;
    std::string script = "@5 click left 300 200\n@8 key ESC\n";
    script += choose(t, 13, 1.0);
    script += at(t - 0.5, "type ANN") + at(t - 0.2, "key ENTER");
    // One minute a turn.
    script += choose(t, 12, 1.0);
    script += at(t - 0.6, "key BACKSPACE") + at(t - 0.5, "type 1") + at(t - 0.3, "key ENTER");
    script += at(t + 0.5, "key ESC");
    // Clicks start every turn (and fire now and then); Q at the end.
    for (int s = 20; s < 400; s += 5) {
        script += at(s, "click left 320 100");
    }
    script += at(400, "key Q");
    e2e::Run r = e2e::run_script(script, {"--seed", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string head = "\n  Kestrovar High Scores\n\n";
    ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
    // Two lines, the unnamed player's and ANN's, each name right-aligned in 15 columns and
    // the best score in 8; ANN has played turns of her own, so her best is above 0.
    const size_t ann = r.out.find("\n            ANN  ");
    ASSERT_NE(ann, std::string::npos) << r.out;
    EXPECT_GT(std::stol(r.out.substr(ann + 18, 8)), 0) << r.out;
    EXPECT_NE(r.out.find("\n                 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

}  // namespace
