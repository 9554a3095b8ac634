// The battlefield as the player first sees it: the score box and the target cross following
// the pointer, read back from screen dumps.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_program.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr unsigned char kEmpty = 12;
constexpr unsigned char kCrossOverEmpty = 12 ^ 8;  // the cross is drawn in XOR with 8

struct Box {
    int x1, y1, x2, y2;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The score box of 8 digits at the top left corner.
constexpr Box kScoreBox{0, 0, 192, 32};

// Every pixel outside the score box is empty except the cross's, which lie within the
// cross's 11 x 11 square (thick diagonals reach one pixel further) centred on (cx, cy).
void expect_cross_alone_at(const std::string& dump, int cx, int cy) {
    ASSERT_EQ(dump.size(), size_t{kWidth * kHeight});
    const Box cross{cx - 6, cy - 6, cx + 6, cy + 6};
    int cross_pixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char c = static_cast<unsigned char>(dump[y * kWidth + x]);
            if (kScoreBox.contains(x, y)) {
                continue;
            }
            if (c == kCrossOverEmpty) {
                ASSERT_TRUE(cross.contains(x, y)) << "cross pixel at " << x << "," << y;
                ++cross_pixels;
            } else {
                ASSERT_EQ(c, kEmpty) << "at " << x << "," << y;
            }
        }
    }
    // Both thick diagonals, less the centre where they cross and cancel.
    EXPECT_GT(cross_pixels, 40);
    EXPECT_EQ(static_cast<unsigned char>(dump[cy * kWidth + cx]), kEmpty);
    EXPECT_EQ(static_cast<unsigned char>(dump[(cy - 5) * kWidth + cx - 5]), kCrossOverEmpty);
    EXPECT_EQ(static_cast<unsigned char>(dump[(cy + 5) * kWidth + cx - 5]), kCrossOverEmpty);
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
    e2e::Run r = e2e::run_script(
        "@1 click left 300 200\n"
        "@6 move 100 100\n"
        "@6.5 dump near.raw\n"
        "@7 move 320 470\n"  // below the lowest point the target may take
        "@7.5 dump low.raw\n"
        "@8 key Q\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string near = r.file("near.raw");
    expect_cross_alone_at(near, 100, 100);
    // The target stays a full blast radius above the bottom row.
    expect_cross_alone_at(r.file("low.raw"), 320, 479 - 40);

    for (int position = 0; position < 7; ++position) {
        EXPECT_FALSE(digit_shows(near, position)) << position;
    }
    EXPECT_TRUE(digit_shows(near, 7));
}

TEST(BattlefieldE2E, SameScriptSameScreens) {
    const std::string script = "@1 click left\n@5 move 10 20\n@5.5 dump a.raw\n@6 key Q\n";
    e2e::Run first = e2e::run_script(script, {"--seed", "7"});
    e2e::Run second = e2e::run_script(script, {"--seed", "7"});
    EXPECT_EQ(first.file("a.raw").size(), size_t{kWidth * kHeight});
    EXPECT_EQ(first.file("a.raw"), second.file("a.raw"));
    EXPECT_EQ(first.out, second.out);
}

}  // namespace
