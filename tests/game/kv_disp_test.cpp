#include "game/kv_disp.h"

#include <vector>

#include "game/player.h"
#include "platform/dos/dos.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

class KvDispTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        kvtest::HeadlessTest::SetUp();
        echo::init();
        kv_disp::init();
        player::init();  // the spare passes show the current player's score
    }

    // Calls disp_step until the virtual clock has run `us` further; returns the virtual times
    // of the calls that updated the world. `spare` counts the calls that did not.
    std::vector<int64_t> run_for(int64_t us, int* spare = nullptr) {
        std::vector<int64_t> updates;
        int64_t end = host().elapsed_us() + us;
        while (host().elapsed_us() < end) {
            if (kv_disp::disp_step()) {
                updates.push_back(host().elapsed_us());
            } else if (spare) {
                ++*spare;
            }
        }
        return updates;
    }
};

TEST_F(KvDispTest, TwentyWorldUpdatesInOneSecond) {
    int spare = 0;
    std::vector<int64_t> updates = run_for(1'000'000, &spare);
    EXPECT_GE(updates.size(), 19u);
    EXPECT_LE(updates.size(), 21u);
    // The passes in between are the spare ones that refresh a score digit.
    EXPECT_GT(spare, 1000);
}

TEST_F(KvDispTest, NeverMoreThanOneUpdatePerFiveHundredths) {
    std::vector<int64_t> updates = run_for(3'000'000);
    ASSERT_GE(updates.size(), 2u);
    for (size_t i = 1; i < updates.size(); ++i) {
        // A slot is 5 hundredths; the pass that notices a new slot may come one poll late.
        ASSERT_GE(updates[i] - updates[i - 1], 50'000 - 2 * host::HeadlessHost::kQuantumUs)
            << "updates " << i - 1 << " and " << i << " at " << updates[i - 1] << " and "
            << updates[i] << " us";
    }
}

TEST_F(KvDispTest, PacingHoldsFromAnyHundredthOfTheSecond) {
    // The first pass comes at an odd moment (0.37 s, far from the first stamp at 0) and the
    // field wraps from 99 to 0 on the way.
    host().advance(370'000);
    std::vector<int64_t> updates = run_for(2'000'000);
    EXPECT_GE(updates.size(), 39u);
    EXPECT_LE(updates.size(), 42u);
}

TEST_F(KvDispTest, ASlowMachineUpdatesOnEveryPass) {
    // Each pass takes 6 hundredths, longer than a slot.
    for (int pass = 0; pass < 40; ++pass) {
        EXPECT_TRUE(kv_disp::disp_step()) << "pass " << pass;
        host().advance(60'000);
    }
}

TEST_F(KvDispTest, AfterALongPauseTheNextPassUpdatesOnceAndThenWaitsForTheSlot) {
    run_for(200'000);
    host().advance(1'230'000);  // a menu or a page held the loop
    EXPECT_TRUE(kv_disp::disp_step());
    std::vector<int64_t> updates = run_for(40'000);
    EXPECT_TRUE(updates.empty()) << "updated again " << updates.front() << " us later";
}

}  // namespace
