#include "host/calendar.h"

#include <gtest/gtest.h>

namespace {

// One calendar read again and again, in any order and across days, says what a fresh
// calculation says: the date it keeps between reads is never stale.
TEST(Calendar, RepeatedReadsAgreeWithAFreshCalculation) {
    const host::LocalTime start{2023, 2, 28, 23, 59, 59, 990'000, 2};  // a Tuesday
    host::Calendar calendar(start);
    const int64_t kDay = 86'400'000'000LL;
    const int64_t reads[] = {0,      9'999,      10'000,           kDay,  kDay + 10'000,
                             10'000, 400 * kDay, 3 * kDay + 5'000, 5'000, 365 * 4 * kDay};
    for (int64_t us : reads) {
        SCOPED_TRACE(us);
        const host::LocalTime want = host::local_time_after(start, us);
        const host::LocalTime got = calendar.at(us);
        EXPECT_EQ(got.year, want.year);
        EXPECT_EQ(got.month, want.month);
        EXPECT_EQ(got.day, want.day);
        EXPECT_EQ(got.day_of_week, want.day_of_week);
        EXPECT_EQ(got.hour, want.hour);
        EXPECT_EQ(got.minute, want.minute);
        EXPECT_EQ(got.second, want.second);
        EXPECT_EQ(got.microsecond, want.microsecond);
    }
    // And the rule itself at the turn of the month (2023 is no leap year).
    const host::LocalTime march = calendar.at(10'000);
    EXPECT_EQ(march.month, 3);
    EXPECT_EQ(march.day, 1);
    EXPECT_EQ(march.day_of_week, 3);
    EXPECT_EQ(march.hour, 0);
}

}  // namespace
