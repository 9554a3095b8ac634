#include "ui/kv_menu.h"

#include <string>
#include <vector>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/cross.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/kv.h"
#include "game/player.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/picture_modules.h"

namespace {

namespace dos = platform::dos;

struct Key {
    uint8_t ascii;
    uint8_t scan;
};

class KvMenuTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        kvtest::HeadlessTest::SetUp();
        echo::init();
        kv_menu::init();
    }

    static void press(const std::vector<Key>& keys) {
        for (const Key& k : keys) {
            ASSERT_TRUE(dos::push_key(k.ascii, k.scan));
        }
    }

    // Every key still waiting, an extended key as NUL and its scan code.
    static std::string waiting_keys() {
        std::string got;
        while (dos::key_pressed()) {
            got += dos::read_key();
        }
        return got;
    }
};

TEST_F(KvMenuTest, InitSetsTheOptionDefaultsAndClearsTheFlags) {
    kv_menu::bkg_on = false;
    kv_menu::bombers_on = false;
    kv_menu::symbolic_bombers = true;
    kv_menu::debris_on = false;
    kv_menu::sound_on = false;
    kv_menu::unlimited_missiles = true;
    kv_menu::time_per_player = 9;
    kv::quit_flag = true;
    kv::between_waves = true;
    kv_menu::init();
    EXPECT_TRUE(kv_menu::bkg_on);
    EXPECT_TRUE(kv_menu::bombers_on);
    EXPECT_FALSE(kv_menu::symbolic_bombers);
    EXPECT_TRUE(kv_menu::debris_on);
    EXPECT_TRUE(kv_menu::sound_on);
    EXPECT_FALSE(kv_menu::unlimited_missiles);
    EXPECT_EQ(kv_menu::time_per_player, 5);
    EXPECT_FALSE(kv::quit_flag);
    EXPECT_FALSE(kv::between_waves);
}

TEST_F(KvMenuTest, QuitKeyInEitherCase) {
    for (uint8_t q : {'q', 'Q'}) {
        kv::quit_flag = false;
        press({{q, 16}});
        kv_menu::poll_keys();
        EXPECT_TRUE(kv::quit_flag) << q;
        EXPECT_EQ(waiting_keys(), "");
    }
}

TEST_F(KvMenuTest, OnePollServesOneKey) {
    press({{'x', 45}, {'Q', 16}});
    kv_menu::poll_keys();
    EXPECT_FALSE(kv::quit_flag);  // x is ignored
    kv_menu::poll_keys();
    EXPECT_TRUE(kv::quit_flag);
}

TEST_F(KvMenuTest, NoKeyNoChange) {
    kv_menu::poll_keys();
    EXPECT_FALSE(kv::quit_flag);
}

TEST_F(KvMenuTest, EscWithTypeAheadEmptiesTheBuffer) {
    press({{27, 1}, {'a', 30}, {0, 59}, {'Q', 16}});
    kv_menu::poll_keys();
    EXPECT_FALSE(kv::quit_flag);  // the Q behind the ESC is thrown away with the rest
    EXPECT_EQ(waiting_keys(), "");
}

TEST_F(KvMenuTest, AnExtendedKeyIsThrownAwayWithItsScanCodeAndTheTypeAhead) {
    // Right arrow, then a Q typed ahead; 81 is also the ASCII code of 'Q', so a scan code
    // left behind would read as a quit.
    for (Key ext : {Key{0, 77}, Key{0, 81}}) {
        kv::quit_flag = false;
        press({ext, {'Q', 16}});
        kv_menu::poll_keys();
        EXPECT_FALSE(kv::quit_flag) << int(ext.scan);
        EXPECT_EQ(waiting_keys(), "") << int(ext.scan);
        kv_menu::poll_keys();
        EXPECT_FALSE(kv::quit_flag) << int(ext.scan);
    }
}

TEST_F(KvMenuTest, AKeyAfterTheExtendedKeyIsServedByTheNextPoll) {
    press({{0, 80}});
    kv_menu::poll_keys();
    press({{'q', 16}});
    kv_menu::poll_keys();
    EXPECT_TRUE(kv::quit_flag);
}

TEST_F(KvMenuTest, KeysFromTheScriptReachThePoll) {
    host::ScriptEvent q;
    q.time_us = 300'000;
    q.kind = host::ScriptEvent::Kind::Key;
    q.key = {'Q', 16};
    start_host({q});
    while (!kv::quit_flag && host().elapsed_us() < 1'000'000) {
        kv_menu::poll_keys();
    }
    EXPECT_TRUE(kv::quit_flag);
    EXPECT_GE(host().elapsed_us(), 300'000);
    EXPECT_LE(host().elapsed_us(), 300'000 + host::HeadlessHost::kQuantumUs);
}

}  // namespace

TEST_F(KvMenuTest, TheTurnEndsAfterItsMinutesEvenAcrossMidnight) {
    struct Case {
        const char* what;
        int start_seconds;  // time of day when the turn begins
    };
    const Case cases[] = {
        {"at noon", 12 * 3600},
        {"at 23:58, ending after midnight", 23 * 3600 + 58 * 60},
        {"one second before midnight", 23 * 3600 + 59 * 60 + 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_host({}, c.start_seconds);
        kv_menu::time_per_player = 5;
        kv_menu::start_turn_clock();
        host().advance(5 * 60 * 1'000'000LL - 2'000'000);
        EXPECT_FALSE(kv_menu::turn_time_up());
        host().advance(3'000'000);
        EXPECT_TRUE(kv_menu::turn_time_up());
    }
}

TEST_F(KvMenuTest, TheTurnLengthFollowsTheMinutesPerPlayer) {
    kv_menu::time_per_player = 12;
    kv_menu::start_turn_clock();
    host().advance(11 * 60 * 1'000'000LL);
    EXPECT_FALSE(kv_menu::turn_time_up());
    host().advance(61 * 1'000'000LL);
    EXPECT_TRUE(kv_menu::turn_time_up());
}

// The Space bar on a battlefield with armed bases.
class PanicKeyTest : public KvMenuTest {
  protected:
    void SetUp() override {
        KvMenuTest::SetUp();
        kvtest::start_picture_modules("PANIC.LOG");
        kv_menu::init();
        mirv::missile_list = nullptr;
        mirv::bomb_list = nullptr;
        burst::init();
        debris::init();
        debris::set_debris_screen();
        sound::init();
        mouse::init();
        ASSERT_TRUE(mouse::init_mouse(true));
        mouse::set_mouse_limits(0, 0, 639, 439);
        cross::init();
        mousebuf::init();
        ASSERT_TRUE(mousebuf::init_mousebuf(100));
        player::init();
        mirv::init();
        kv_sites::init();
        kv_sites::place_sites();
        kv_sites::arm_sites();
        platform::graph::setwritemode(platform::graph::kXorPut);
    }
};

TEST_F(PanicKeyTest, SpaceFiresASalvoExceptBetweenWaves) {
    struct Case {
        bool between_waves;
        int16_t missiles;
    };
    // Three bases of ten missiles: all fifteen launches of the salvo fly.
    for (const Case c : {Case{false, 15}, Case{true, 0}}) {
        SCOPED_TRACE(c.between_waves);
        if (mirv::missile_list) {
            mirv::dispose_mirv_list(mirv::missile_list);
        }
        kv_sites::arm_sites();
        kv::between_waves = c.between_waves;
        press({{' ', 57}});
        kv_menu::poll_keys();
        EXPECT_EQ(mirv::missiles_in_flight, c.missiles);
        EXPECT_EQ(waiting_keys(), "");
        kv::between_waves = false;
    }
}

TEST_F(PanicKeyTest, BInEitherCaseAddsOneVehicle) {
    bomber::init();
    for (uint8_t b : {'b', 'B'}) {
        const int16_t before = bomber::bombers_in_flight;
        press({{b, 48}});
        kv_menu::poll_keys();
        EXPECT_EQ(bomber::bombers_in_flight, before + 1) << b;
    }
    bomber::dispose_bomber_list(bomber::bomber_list);
}
