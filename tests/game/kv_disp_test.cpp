#include "game/kv_disp.h"

#include <iterator>
#include <string>
#include <vector>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "game/player.h"
#include "graphics/digital.h"
#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "runtime/echo.h"
#include "support/game_fixture.h"
#include "support/headless_fixture.h"
#include "support/screen.h"
#include "ui/kv_menu.h"
#include "ui/popup.h"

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

// A repaint in the middle of play, on a battlefield where everything that can be alive is:
// bombs and missiles with their trails and crosses, blasts of both shapes, debris and
// delivery vehicles.
class RepaintInPlayTest : public kvtest::GameTest {
  protected:
    using Screen = kvtest::Screen;

    // The moment of play the repaint falls on, in world updates from the start.
    static constexpr int kNoRepaint = -1;
    // The first blast is 42 updates old then: shrinking.
    static constexpr int kWhileABlastShrinks = 62;
    // Every blast is younger than 39 updates then: all growing.
    static constexpr int kWhileAllGrow = 50;
    static constexpr int32_t kStartScore = 12'350;
    // Updates after the start at which a run's screen is kept for comparison.
    static constexpr int kCheckpoints[] = {51, 58, 75, 120, 200};

    struct Run {
        Screen before_repaint, after_repaint;
        std::vector<Screen> checkpoints;
        Screen at_rest;         // once everything has gone
        bool ring_off = false;  // the repaint took a shrinking blast's outer ring away
        int updates = 0;
    };

    void SetUp() override {
        kvtest::GameTest::SetUp();
        player::prepare_turn();
        // No salvo follows the bombs of the scenario.
        player::PlayerRec& p = *player::roster;
        p.bomb_load = static_cast<int16_t>(p.level * 3 + p.extra_bombs);
        p.score = kStartScore;
        burst::blast_shape = burst::kRandom;
        l_to_r_ = bomber::l_to_r_images;
        r_to_l_ = bomber::r_to_l_images;
    }

    // One world update, paced as the main loop paces them.
    void update() {
        host().advance(50'000);
        while (!kv_disp::disp_step()) {
        }
    }

    // The screen once every digit of the score box shows the score.
    static Screen settled() {
        for (int i = 0; i <= 8; ++i) {
            digital::disp_number_step(kv_disp::current_score(), 0, 0, 8, platform::graph::kXorPut);
        }
        return kvtest::snapshot();
    }

    static bool in_flight() {
        return mirv::bomb_list || mirv::missile_list || burst::burst_list || bomber::bomber_list ||
               debris::debris_list();
    }

    // The same play each time: everything is thrown in the sky, away from the sites, the
    // score box and the emblem.
    Run play(int repaint_at) {
        Run run;
        // Each vehicle takes the next image of its set: every run starts from the same ones.
        bomber::l_to_r_images = l_to_r_;
        bomber::r_to_l_images = r_to_l_;
        kv_sites::arm_sites();
        player::roster->score = kStartScore;
        player::roster->bombs_dropped = 0;
        platform::set_rand_seed(20240613);
        for (int t = 0; t < 3000 && (t <= kCheckpoints[4] || in_flight()); ++t) {
            switch (t) {
                case 0:
                    mirv::add_mirv(mirv::bomb_list, 60, -3, 180, 330, 2, true, 0, 0, 0);
                    mirv::add_mirv(mirv::bomb_list, 400, -10, 300, 340, 3, true, 0, 0, 0);
                    mirv::add_mirv(mirv::bomb_list, 620, -5, 520, 320, 2, true, 0, 0, 0);
                    player::roster->bombs_dropped = player::roster->bomb_load;
                    for (int i = 0; i < 3; ++i) {
                        bomber::add_bomber(bomber::bomber_list, 1, 0, 120, 260);
                    }
                    debris::start_debris(250, 200);
                    break;
                case 20:
                    burst::add_burst(burst::burst_list, 300, 150);
                    kv_sites::fire_missile(kv_sites::left_base(), 150, 120, 5);
                    kv_sites::fire_missile(kv_sites::right_base(), 480, 180, 4);
                    break;
                case 35:
                    burst::add_burst(burst::burst_list, 450, 250);
                    debris::start_debris(380, 120);
                    break;
                default:
                    break;
            }
            if (t == repaint_at) {
                run.before_repaint = settled();
                const burst::BurstRec* first = burst::burst_list;
                const burst::BurstRec shrinking = first ? *first : burst::BurstRec{};
                kv_disp::redraw_screen();
                run.after_repaint = settled();
                if (first && shrinking.radius < 0) {
                    // Drawing the ring it lost gives back the screen before.
                    platform::graph::setcolor(12);
                    burst::remove_burst(&shrinking);
                    run.ring_off = kvtest::snapshot() == run.before_repaint;
                    burst::remove_burst(&shrinking);
                    EXPECT_GT(first->radius, 0) << "the blast grows again";
                }
            }
            update();
            for (int c : kCheckpoints) {
                if (t + 1 == c) {
                    run.checkpoints.push_back(settled());
                }
            }
            run.updates = t + 1;
        }
        EXPECT_FALSE(in_flight()) << "still in flight after " << run.updates << " updates";
        // Hits scored on the way; with the score as it began the box reads as it did.
        player::roster->score = kStartScore;
        run.at_rest = settled();
        return run;
    }

    // Where two screens first differ, and how many pixels do.
    static std::string difference(const Screen& a, const Screen& b) {
        int n = 0;
        size_t first = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (a[i] != b[i] && n++ == 0) {
                first = i;
            }
        }
        if (n == 0) {
            return "";
        }
        return std::to_string(n) + " pixels, the first at (" + std::to_string(first % 640) + ", " +
               std::to_string(first / 640) + ")";
    }

    pimage::Pimage* l_to_r_ = nullptr;
    pimage::Pimage* r_to_l_ = nullptr;
};

TEST_F(RepaintInPlayTest, GivesBackTheSameScreenAndPlayGoesOnAsIfThereHadBeenNone) {
    struct Look {
        const char* what;
        bool bkg_on;
        bool symbolic;
    };
    const Look looks[] = {
        {"over the picture", true, false},
        {"without the picture", false, false},
        {"symbolic vehicles", true, true},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.what);
        if (kv_menu::bkg_on != look.bkg_on) {
            // The menu's option repaints the battlefield and puts the bar back, as in the
            // open menu; the bar goes as the menu closes.
            kv_menu::process_kv_opt(kv_menu::kBkgOpt);
            platform::graph::setwritemode(platform::graph::kCopyPut);
            popup::remove_menu_hdr();
            platform::graph::setwritemode(platform::graph::kXorPut);
        }
        kv_menu::symbolic_bombers = look.symbolic;
        const Screen start = settled();

        const Run plain = play(kNoRepaint);
        ASSERT_EQ(plain.checkpoints.size(), std::size(kCheckpoints));
        EXPECT_EQ(difference(plain.at_rest, start), "") << "play alone leaves traces";
        ASSERT_NE(difference(plain.checkpoints[0], start), "") << "nothing in flight";

        const Run repainted = play(kWhileAllGrow);
        EXPECT_EQ(difference(repainted.after_repaint, repainted.before_repaint), "");
        ASSERT_EQ(repainted.checkpoints.size(), std::size(kCheckpoints));
        for (size_t i = 0; i < std::size(kCheckpoints); ++i) {
            EXPECT_EQ(difference(repainted.checkpoints[i], plain.checkpoints[i]), "")
                << "after " << kCheckpoints[i] << " updates";
        }
        EXPECT_EQ(repainted.updates, plain.updates);
        EXPECT_EQ(difference(repainted.at_rest, start), "");
    }
}

TEST_F(RepaintInPlayTest, AShrinkingBlastLosesItsOuterRingGrowsAgainAndLeavesNoTrace) {
    const Screen start = settled();
    const Run run = play(kWhileABlastShrinks);
    EXPECT_TRUE(run.ring_off) << "the repaint changed more than the shrinking blast's outer ring";
    EXPECT_EQ(difference(run.at_rest, start), "");
}

}  // namespace
