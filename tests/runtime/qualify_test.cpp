/*
 * Tests QUALIFY: its start-up writes one log line through ECHO sent to the screen, min and max
 * pick the right one of two 16-bit values, and max_long compares whole 32-bit values. Each case
 * table runs in a loop whose failure message names the call and its inputs, so a failing case
 * shows which pair went wrong.
 */
#include "runtime/qualify.h"

#include <cstdint>

#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;

class QualifyTest : public HeadlessTest {};

TEST_F(QualifyTest, InitLogsItsLine) {
    echo::init();
    echo::set_echo(echo::echo_screen);
    StdoutCapture out;
    qualify::init();
    EXPECT_EQ(out.take(), "QUALIFY:  Initializing.\n");
}

// Two inputs with the expected min and max; the tables give each pair in both orders, so the
// answer must not depend on which argument comes first.
struct Case16 {
    int16_t a, b, min, max;
};

TEST_F(QualifyTest, MinAndMaxOfSixteenBitValues) {
    // Besides both orders and equal values, the cases reach the 16-bit limits -32768 and 32767,
    // alone and against each other.
    const Case16 cases[] = {
        {-1, 0, -1, 0},
        {0, -1, -1, 0},
        {4, 4, 4, 4},
        {-7, -7, -7, -7},
        {3, 9, 3, 9},
        {9, 3, 3, 9},
        {-32768, 32767, -32768, 32767},
        {32767, -32768, -32768, 32767},
        {-32768, -32768, -32768, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qualify::min(c.a, c.b), c.min) << "min(" << c.a << ", " << c.b << ")";
        EXPECT_EQ(qualify::max(c.a, c.b), c.max) << "max(" << c.a << ", " << c.b << ")";
    }
}

TEST_F(QualifyTest, MaxLongKeepsAllThirtyTwoBits) {
    struct Case {
        int32_t a, b, max;
    };
    // For 1 and 65537 both low words are 1, so only the high words, 0 and 1, can decide that 65537
    // is the larger.
    const Case cases[] = {
        {70000, -70000, 70000},
        {-70000, 70000, 70000},
        // Equal in their low 16 bits: a 16-bit comparison would answer wrongly.
        {65536, 1, 65536},
        {1, 65537, 65537},
        {100000, 65536, 100000},
        {-2147483647 - 1, 2147483647, 2147483647},
        {2147483647, -2147483647 - 1, 2147483647},
        {-5, -5, -5},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qualify::max_long(c.a, c.b), c.max) << "max_long(" << c.a << ", " << c.b << ")";
    }
}

}  // namespace
