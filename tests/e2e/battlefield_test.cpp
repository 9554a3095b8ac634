// The battlefield as the player first sees it: the score box and the target cross following
// the pointer, read back from screen dumps.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_program.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr unsigned char kEmpty = 12;  // the score box's own background

struct Box {
    int x1, y1, x2, y2;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The score box of 8 digits at the top left corner.
constexpr Box kScoreBox{0, 0, 192, 32};

// Two screens that differ only by where the cross stands: their difference is 8 (the value
// the cross is drawn with in XOR) exactly at the pixels of the two crosses, which lie within
// 13 x 13 squares (thick diagonals reach one pixel beyond the 11 x 11 X) around the centres.
void expect_only_the_cross_moved(const std::string& from, int x1, int y1, const std::string& to,
                                 int x2, int y2) {
    ASSERT_EQ(from.size(), size_t{kWidth * kHeight});
    ASSERT_EQ(to.size(), size_t{kWidth * kHeight});
    const Box first{x1 - 6, y1 - 6, x1 + 6, y1 + 6};
    const Box second{x2 - 6, y2 - 6, x2 + 6, y2 + 6};
    int in_first = 0, in_second = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int diff = static_cast<unsigned char>(from[y * kWidth + x]) ^
                       static_cast<unsigned char>(to[y * kWidth + x]);
            if (diff == 0) {
                continue;
            }
            ASSERT_EQ(diff, 8) << "at " << x << "," << y;
            ASSERT_TRUE(first.contains(x, y) || second.contains(x, y)) << x << "," << y;
            in_first += first.contains(x, y);
            in_second += second.contains(x, y);
        }
    }
    // Both thick diagonals of each cross (less the centre, where they cancel).
    EXPECT_GT(in_first, 40);
    EXPECT_GT(in_second, 40);
}

// Whether any pixel of the score box's digit `position` (0 = leftmost of 8; digits 20 wide
// and 4 apart from x = 2) differs from the empty colour. The frame lies outside these cells.
bool digit_shows(const std::string& dump, int position) {
    const int x1 = 2 + position * 24, x2 = x1 + 19;
    for (int y = 2; y <= 30; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (static_cast<unsigned char>(dump[y * kWidth + x]) != kEmpty) {
                return true;
            }
        }
    }
    return false;
}

TEST(BattlefieldE2E, TheCrossFollowsThePointerAndTheScoreShowsZero) {
    // The dumps fall in the two-second pause before the first bombs (from about 5.5 s to 7.5 s
    // of this run), when nothing but the cross moves.
    e2e::Run r = e2e::run_script(
        "@5 click left 300 200\n"
        "@5.8 move 100 100\n"
        "@6 dump near.raw\n"
        "@6.2 move 200 150\n"
        "@6.4 dump far.raw\n"
        "@6.6 move 320 470\n"  // below the lowest point the target may take
        "@6.8 dump low.raw\n"
        "@8 key Q\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string near = r.file("near.raw");
    expect_only_the_cross_moved(near, 100, 100, r.file("far.raw"), 200, 150);
    // The target stays a full blast radius above the bottom row.
    expect_only_the_cross_moved(near, 100, 100, r.file("low.raw"), 320, 479 - 40);

    for (int position = 0; position < 7; ++position) {
        EXPECT_FALSE(digit_shows(near, position)) << position;
    }
    EXPECT_TRUE(digit_shows(near, 7));
}

TEST(BattlefieldE2E, SameScriptSameScreens) {
    const std::string script = "@5 click left\n@10 move 10 20\n@10.5 dump a.raw\n@11 key Q\n";
    e2e::Run first = e2e::run_script(script, {"--seed", "7"});
    e2e::Run second = e2e::run_script(script, {"--seed", "7"});
    EXPECT_EQ(first.file("a.raw").size(), size_t{kWidth * kHeight});
    EXPECT_EQ(first.file("a.raw"), second.file("a.raw"));
    EXPECT_EQ(first.out, second.out);
}

// How many pixels of colour 0 (the frame and text colour of prompts; nothing on an empty
// battlefield has it) the middle band of the screen holds.
int prompt_pixels(const std::string& dump) {
    int n = 0;
    for (int y = 200; y < 280; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            n += dump[y * kWidth + x] == 0;
        }
    }
    return n;
}

TEST(BattlefieldE2E, AnUndefendedGameEndsAndTheNextWaitsForAClick) {
    // Nobody fires: the waves take every ground target, the game is over (at about 170 s
    // with this seed) and the new game's prompt waits for a click; Q then ends the program.
    const std::string script =
        "@5 click left 300 200\n"
        "@60 dump playing.raw\n"
        "@250 dump prompt.raw\n"
        "@251 click left\n"
        "@253 key Q\n";
    e2e::Run first = e2e::run_script(script, {"--seed", "7", "/DEBUG"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, "\nYour final Kestrovar score was 0 points.\n\n");
    EXPECT_LT(prompt_pixels(first.file("playing.raw")), 100);
    EXPECT_GT(prompt_pixels(first.file("prompt.raw")), 600);

    // The same script and seed play the same game.
    e2e::Run second = e2e::run_script(script, {"--seed", "7", "/DEBUG"});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out, first.out);
    for (const char* name : {"playing.raw", "prompt.raw", "KESDEMO.BUG"}) {
        EXPECT_EQ(second.file(name), first.file(name)) << name;
    }
}

}  // namespace
