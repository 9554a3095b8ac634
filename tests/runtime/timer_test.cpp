#include "runtime/timer.h"

#include "platform/exit_chain.h"
#include "support/headless_fixture.h"
#include "support/script_events.h"

namespace {

using kvtest::HeadlessTest;

class TimerTest : public HeadlessTest {};

TEST_F(TimerTest, ShortDelaysReturnAtOnce) {
    for (int ms : {0, 5, 9}) {
        int64_t before = host().elapsed_us();
        timer::delay(ms);
        // Only the clock reads of one check pass.
        EXPECT_LT(host().elapsed_us() - before, 1000) << ms << " ms";
    }
}

TEST_F(TimerTest, DelayAcrossMidnightLastsAsLongAsAnyOther) {
    // Half a second before midnight.
    start_host({}, 23 * 3600 + 59 * 60 + 59);
    host().advance(500'000);
    int64_t before = host().elapsed_us();
    timer::delay(1000);
    int64_t waited = host().elapsed_us() - before;
    EXPECT_GE(waited, 990'000);
    EXPECT_LE(waited, 1'010'000);
}

TEST_F(TimerTest, OneSecondAtNoon) {
    int64_t before = host().elapsed_us();
    timer::delay(1000);
    int64_t waited = host().elapsed_us() - before;
    EXPECT_GE(waited, 990'000);
    EXPECT_LE(waited, 1'010'000);
}

TEST_F(TimerTest, ADelayEndsWhenTheWindowCloses) {
    start_host({kvtest::close_at(300'000)});
    platform::set_close_handler([] {});
    timer::delay(5000);
    EXPECT_TRUE(platform::close_requested());
    EXPECT_LT(host().elapsed_us(), 310'000);
    // Later delays, the ones of the shut-down among them, do not wait either.
    timer::delay(1000);
    EXPECT_LT(host().elapsed_us(), 310'000);
}

}  // namespace
