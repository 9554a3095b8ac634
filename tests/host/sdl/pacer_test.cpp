#include "host/sdl/pacer.h"

#include <gtest/gtest.h>

namespace {

using host::Pacer;
using host::Poll;

// Drives a pacer with a fake clock: each poll takes `step_us` of the program's time before
// it enters the host, and a nap (when the pacer asks for one) takes `nap_us`.
class FakeProgram {
  public:
    explicit FakeProgram(int64_t step_us = 1) : step_us_(step_us) {}

    // One poll; true when the pacer napped it.
    bool poll(Poll what, bool progress = false, int64_t nap_us = 1000) {
        now_ += step_us_;
        bool nap = pacer_.should_nap(what, now_, progress);
        if (nap) {
            now_ += nap_us;
        }
        pacer_.leave(now_, nap);
        return nap;
    }
    // Polls `what` until the first nap; the number of polls before it (-1: none in `limit`).
    int polls_until_nap(Poll what, int limit = 100'000) {
        for (int i = 0; i < limit; ++i) {
            if (poll(what)) {
                return i;
            }
        }
        return -1;
    }
    // The program works for a while before its next poll.
    void work(int64_t us) { now_ += us; }
    int64_t now() const { return now_; }
    Pacer& pacer() { return pacer_; }

  private:
    Pacer pacer_;
    int64_t now_ = 1'000'000;
    int64_t step_us_;
};

TEST(Pacer, ABusyWaitNapsAfterSpinningAWhileAndThenAtEveryPass) {
    FakeProgram program;
    int64_t start = program.now();
    int spins = program.polls_until_nap(Poll::Clock);
    ASSERT_GT(spins, 0);
    // It napped once the program had polled for the spin time without progress, not before.
    EXPECT_GE(program.now() - 1000 - start, Pacer::kSpinUs);
    EXPECT_LE(program.now() - 1000 - start, Pacer::kSpinUs + 2);
    // From then on every poll of the waiting loop naps.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(program.poll(Poll::Clock)) << i;
    }
}

TEST(Pacer, ProgressStopsTheNapsUntilTheProgramSpinsAgain) {
    FakeProgram program;
    ASSERT_GE(program.polls_until_nap(Poll::Keyboard), 0);
    EXPECT_FALSE(program.poll(Poll::Keyboard, true));  // a key arrived
    int64_t after_key = program.now();
    program.polls_until_nap(Poll::Keyboard);
    EXPECT_GE(program.now() - 1000 - after_key, Pacer::kSpinUs);
}

TEST(Pacer, AProgramAtWorkBetweenPollsNeverNaps) {
    FakeProgram program(Pacer::kWorkGapUs + 1);
    EXPECT_EQ(program.polls_until_nap(Poll::Clock, 10'000), -1);
}

TEST(Pacer, NapsOncePerPassOfALoopThatPollsSeveralThings) {
    FakeProgram program;
    // The game's loop: the clock, the mouse, the keyboard, round and round.
    const Poll loop[] = {Poll::Clock, Poll::Mouse, Poll::Keyboard};
    int passes = 0;
    while (!program.poll(loop[passes % 3])) {
        ++passes;
    }
    const Poll napper = loop[passes % 3];
    int naps = 0;
    for (int i = 1; i <= 30; ++i) {
        Poll p = loop[(passes + i) % 3];
        bool napped = program.poll(p);
        naps += napped;
        EXPECT_EQ(napped, p == napper) << "poll " << i;
    }
    EXPECT_EQ(naps, 10);
    EXPECT_TRUE(program.pacer().polled(Poll::Clock));
    EXPECT_TRUE(program.pacer().polled(Poll::Mouse));
    EXPECT_FALSE(program.pacer().polled(Poll::Port));
}

TEST(Pacer, ALoopThatNoLongerReachesItsNappingPollStillNaps) {
    FakeProgram program;
    ASSERT_GE(program.polls_until_nap(Poll::Clock), 0);
    // Now only the keyboard is polled (a wait for a key): after a nap's length of spinning it
    // naps there instead, and from then on at every pass.
    int64_t before = program.now();
    ASSERT_GE(program.polls_until_nap(Poll::Keyboard), 0);
    EXPECT_GE(program.now() - 1000 - before, Pacer::kNapUs - 1);
    EXPECT_TRUE(program.poll(Poll::Keyboard));
    EXPECT_TRUE(program.poll(Poll::Keyboard));
}

TEST(Pacer, NapsLastUntilTheNextChangeWithinLimits) {
    FakeProgram program;
    ASSERT_GE(program.polls_until_nap(Poll::Clock), 0);
    const int64_t now = program.now();
    struct Case {
        const char* what;
        int64_t next_change;  // absolute; -1: not known
        int64_t nap;
    };
    const Case cases[] = {
        {"unknown", -1, Pacer::kNapUs},           {"soon", now + 400, 400},
        {"now", now, Pacer::kMinNapUs},           {"long past", 0, Pacer::kMinNapUs},
        {"far off", now + 20'000, Pacer::kNapUs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program.pacer().nap_us(now, c.next_change), c.nap) << c.what;
    }
}

TEST(Pacer, NapsGrowLongerWhenTheProgramHasWaitedLong) {
    FakeProgram program;
    ASSERT_GE(program.polls_until_nap(Poll::Clock), 0);
    const int64_t quiet_from = program.now() - 1000 - Pacer::kSpinUs;
    EXPECT_EQ(program.pacer().nap_us(program.now(), -1), Pacer::kNapUs);
    for (int i = 0; i < 1000 && program.pacer().nap_us(program.now(), -1) == Pacer::kNapUs; ++i) {
        ASSERT_TRUE(program.poll(Poll::Clock));
    }
    EXPECT_EQ(program.pacer().nap_us(program.now(), -1), Pacer::kLongNapUs);
    EXPECT_NEAR(program.now() - quiet_from, Pacer::kLongQuietUs, 1100);
    // Still capped by the next change, and back to short naps after progress.
    EXPECT_EQ(program.pacer().nap_us(program.now(), program.now() + 700), 700);
    program.poll(Poll::Clock, true);
    EXPECT_EQ(program.pacer().nap_us(program.now(), -1), Pacer::kNapUs);
}

TEST(Pacer, MomentsOfWorkDoNotEndALongWait) {
    FakeProgram program;
    ASSERT_GE(program.polls_until_nap(Poll::Clock), 0);
    for (int i = 0; i < 1000 && program.pacer().nap_us(program.now(), -1) == Pacer::kNapUs; ++i) {
        ASSERT_TRUE(program.poll(Poll::Clock));
    }
    ASSERT_EQ(program.pacer().nap_us(program.now(), -1), Pacer::kLongNapUs);
    // The program works a little between two polls (or the machine takes the core away):
    // a new spell of polling starts, but nothing has happened, so the naps stay long.
    program.work(Pacer::kWorkGapUs * 4);
    EXPECT_GE(program.polls_until_nap(Poll::Clock), 0);
    EXPECT_EQ(program.pacer().nap_us(program.now(), -1), Pacer::kLongNapUs);
}

}  // namespace
