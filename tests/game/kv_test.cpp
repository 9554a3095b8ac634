#include "game/kv.h"

#include <filesystem>
#include <string>
#include <vector>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "game/kv_disp.h"
#include "game/player.h"
#include "graphics/digital.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "input/mousebuf.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"
#include "runtime/heap.h"
#include "support/executable.h"
#include "support/game_fixture.h"
#include "support/headless_fixture.h"
#include "support/script_events.h"
#include "ui/kv_menu.h"
#include "ui/popup.h"
#include "ui/region.h"

namespace {

constexpr int64_t kQuantum = host::HeadlessHost::kQuantumUs;

using kvtest::button_at;
using kvtest::key_at;

class WavePauseTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        kvtest::HeadlessTest::SetUp();
        restart({}, host::HeadlessHost::kDefaultStartSeconds);
    }
    void restart(std::vector<host::ScriptEvent> events, int start_seconds) {
        platform::exit_chain::clear();
        platform::arena::reset();
        start_host(std::move(events), start_seconds);
        echo::init();
        kv::init();
        kv_menu::init();
    }
    // The virtual time (since the start of the clock's starting second) at which the pause
    // ended: what the start-up before it used does not count against it.
    int64_t pause_end() {
        kv::wave_pause();
        return host().elapsed_us();
    }
    // Virtual time the pause took.
    int64_t timed_pause() {
        int64_t before = host().elapsed_us();
        return pause_end() - before;
    }
};

TEST_F(WavePauseTest, LastsUntilTheSecondsFieldHasMovedOnByTwo) {
    struct Case {
        int start_second;   // of the minute, at 12:00
        int64_t offset_us;  // into that second when the pause begins
        int64_t expect_us;  // length of a pause begun at that offset
    };
    const Case cases[] = {
        {0, 0, 2'000'000},
        {0, 750'000, 1'250'000},  // counts whole seconds of the clock, not two seconds
        {57, 0, 2'000'000},       // 57 → 59
        {58, 0, 2'000'000},       // 58 → 59 → 0: the difference 58 also ends it
        {59, 0, 1'000'000},       // 59 → 0 is a difference of 59: the pause is cut short
    };
    for (const auto& c : cases) {
        restart({}, 12 * 3600 + c.start_second);
        if (c.offset_us > host().elapsed_us()) {
            host().advance(c.offset_us - host().elapsed_us());
        }
        int64_t want = c.offset_us + c.expect_us;
        int64_t end = pause_end();
        EXPECT_GE(end, want - kQuantum) << c.start_second << " s + " << c.offset_us;
        EXPECT_LE(end, want + 2 * kQuantum) << c.start_second << " s + " << c.offset_us;
        EXPECT_FALSE(kv::quit_flag);
    }
}

TEST_F(WavePauseTest, QEndsThePauseAtOnce) {
    restart({key_at(500'000, 'Q')}, host::HeadlessHost::kDefaultStartSeconds);
    int64_t end = pause_end();
    EXPECT_TRUE(kv::quit_flag);
    EXPECT_GE(end, 500'000);
    EXPECT_LE(end, 500'000 + 3 * kQuantum);
}

TEST_F(WavePauseTest, OtherKeysAreServedWithoutEndingThePause) {
    restart({key_at(300'000, 'x'), key_at(600'000, 'z')}, host::HeadlessHost::kDefaultStartSeconds);
    int64_t took = timed_pause();
    EXPECT_GE(took, 2'000'000 - kQuantum);
    EXPECT_FALSE(kv::quit_flag);
    EXPECT_FALSE(platform::dos::key_pressed());  // both keys were read by the pause
}

TEST_F(WavePauseTest, ASetQuitFlagEndsThePauseOnItsFirstPass) {
    kv::quit_flag = true;
    EXPECT_LE(timed_pause(), 3 * kQuantum);
    EXPECT_TRUE(kv::quit_flag);
}

TEST(KvInit, ClearsTheQuitAndBetweenWavesFlags) {
    kv::quit_flag = true;
    kv::between_waves = true;
    kv::init();
    EXPECT_FALSE(kv::quit_flag);
    EXPECT_FALSE(kv::between_waves);
}

class InitKvTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        kvtest::HeadlessTest::SetUp();
        // The start-up reads the default pictures from the program's own data trailer.
        platform::dos::set_command_line(kvtest::executable(), {});
        start_modules();
    }

    // The log and the modules whose state init_kv takes over, fresh; HEAP last, so that the
    // free memory it notes is what init_kv finds.
    static void start_modules() {
        echo::init();
        pimage::init();
        kv_open::init();
        digital::init();
        mousebuf::init();
        kv_sites::init();
        bomber::init();
        region::init();
        popup::init();
        heap::init();
    }

    // A fresh heap of `free_bytes` and fresh modules, for one more start-up in the same test.
    static void restart(uint32_t free_bytes) {
        platform::exit_chain::clear();
        platform::arena::reset(free_bytes);
        start_modules();
    }
    void TearDown() override {
        echo::set_echo(echo::echo_memory);  // closes the log file if it is open
        kvtest::HeadlessTest::TearDown();
    }
};

TEST_F(InitKvTest, DebugAnywhereSendsTheLogToKesdemoBug) {
    struct Case {
        std::vector<std::string> args;
        bool to_file;
    };
    const Case cases[] = {
        {{}, false},
        {{"/DEBUGX"}, false},
        {{"DEBUG"}, false},
        {{"/debug"}, true},
        {{"/NOEMS", "/BUTTONS=2", "/DeBug"}, true},
    };
    for (const auto& c : cases) {
        // Each start-up takes its share of memory: every case starts with a fresh heap.
        restart(platform::arena::kDefaultFreeBytes);
        platform::dos::set_command_line(kvtest::executable(), c.args);
        kv::init_kv();
        EXPECT_EQ(echo::file_name(), "KESDEMO.BUG");
        EXPECT_EQ(echo::destination(), c.to_file ? echo::echo_file : echo::echo_memory)
            << c.args.size();
        EXPECT_EQ(file_present("KESDEMO.BUG"), c.to_file) << c.args.size();
        echo::set_echo(echo::echo_memory);
        std::filesystem::remove(dir() + "/KESDEMO.BUG");
    }
}

TEST_F(InitKvTest, AnInternalErrorAfterStartUpReportsTheBannerInKesdemoBug) {
    kv::init_kv();
    kvtest::StdoutCapture console;
    EXPECT_THROW(echo::fatal_error("Internal program error:  KV.TEST.", true),
                 platform::ProgramEnd);
    std::string shown = console.take();
    EXPECT_NE(shown.find("\nKestrovar 1.3D \n"), std::string::npos) << shown;
    EXPECT_FALSE(file_present("ECHO.ECH"));
    std::string log = read_file("KESDEMO.BUG");
    // The start-up lines come from the history (where empty lines are not kept), then the
    // banner the start-up set.
    EXPECT_NE(log.find("HEAP:  Initializing with 450000 bytes available.\n"
                       "KV:  Initializing.\n"
                       "GRAF.INIT_GRAF:  GRAPH_DRIVER = 9   GRAPH_MODE = 2\n"
                       "GRAF.INIT_GRAF:  X MAX = 639   Y MAX = 479\n"
                       "MOUSE.INIT_MOUSE:  Number of buttons detected = 3\n"
                       "KV_OPEN.ATTEMPT_LOAD:  Loaded " +
                       kv_open::reader_file_name(kvtest::executable()) +
                       " okay.\n"
                       "KV_OPEN.LOAD_BKGS:  No *.BKG files found.\n"
                       "KV_SITES.LOAD_ASSETS:  No *.AST files found.\n"
                       "BOMBER.LOAD_L_TO_R:  No *.LTR files found.\n"
                       "BOMBER.LOAD_R_TO_L:  No *.RTL files found.\n"
                       "ECHO:  Initializing.\n"
                       "Kestrovar 1.3D \n"
                       "\n"
                       "Please mail this file to:\n"),
              std::string::npos)
        << log;
}

TEST_F(InitKvTest, MemoryCheckBoundary) {
    for (uint32_t free : {276480u, 276479u}) {
        restart(free);
        if (free >= static_cast<uint32_t>(kv::kRequiredMemory)) {
            EXPECT_NO_THROW(kv::init_kv());
            continue;
        }
        kvtest::StdoutCapture console;
        try {
            kv::init_kv();
            ADD_FAILURE() << "the check passed with " << free << " bytes";
        } catch (const platform::ProgramEnd& end) {
            EXPECT_EQ(end.code, 1);
        }
        EXPECT_EQ(console.take(),
                  "\aNot enough conventional memory.  Require another 1K bytes.\n\n\n");
    }
}

// The main loop on a battlefield where the wave's last bomb is about to burst while something
// else is still in the air.
class MainLoopTest : public kvtest::GameTest {
  protected:
    enum class Left { Vehicle, Missile };

    void SetUp() override {
        kvtest::GameTest::SetUp();
        player::prepare_turn();
    }

    // The wave's last bomb, two steps from bursting high in the sky, and `left`, which
    // stays in the air for a few seconds more.
    static void last_bomb_with(Left left) {
        mirv::add_mirv(mirv::bomb_list, 100, 250, 100, 260, 10, true, 0, 0, 0);
        player::PlayerRec& p = *player::roster;
        p.bomb_load = static_cast<int16_t>(p.level * 3 + p.extra_bombs);
        p.bombs_dropped = p.bomb_load;
        if (left == Left::Vehicle) {
            // On its last leg, 50 updates (2.5 s) from the exit beyond the right edge.
            bomber::add_bomber(bomber::bomber_list, 1, 0, 100, 150);
            bomber::BomberRec& b = *bomber::bomber_list;
            bomber::remove_bomber(&b);
            b.leg = 4;
            b.leg_start = b.centre = {440, 120};
            b.waypoints[4] = {690, 120};
            b.dx = 250;
            b.dy = 0;
            b.steps = 50;
            b.step = 0;
            bomber::disp_bomber(&b);
        } else {
            // A slow missile: 91 updates (4.5 s) to its aim point.
            mirv::add_mirv(mirv::missile_list, 320, 440, 320, 80, 4, false, 0, 0, 0);
        }
    }

    static void clear_battlefield() {
        if (mirv::missile_list) {
            mirv::dispose_mirv_list(mirv::missile_list);
        }
        if (mirv::bomb_list) {
            mirv::dispose_mirv_list(mirv::bomb_list);
        }
        if (bomber::bomber_list) {
            bomber::dispose_bomber_list(bomber::bomber_list);
        }
        if (burst::burst_list) {
            burst::dispose_burst_list(burst::burst_list);
        }
        if (debris::debris_list()) {
            debris::dispose_debris_list(debris::debris_list());
        }
        kv_disp::redraw_screen();
    }
};

TEST_F(MainLoopTest, TheWaveGoesOnWhileAVehicleOrAMissileIsStillInTheAir) {
    struct Case {
        const char* what;
        Left left;
    };
    for (const Case c : {Case{"a vehicle", Left::Vehicle}, Case{"a missile", Left::Missile}}) {
        SCOPED_TRACE(c.what);
        clear_battlefield();
        kv_sites::arm_sites();
        player::roster->score = 0;
        last_bomb_with(c.left);
        const int base = kv_sites::left_base();
        const int16_t stock = kv_sites::sites[base].missiles;
        const int16_t missiles = mirv::missiles_in_flight;
        // A click after the last bomb has burst, and Q, both while `left` is still flying.
        script({button_at(500'000, true), button_at(550'000, false), key_at(1'000'000, 'Q', 16)});
        kv_menu::start_turn_clock();
        kv::main_loop();

        EXPECT_LT(host().elapsed_us(), 1'100'000) << "Q was read late";
        EXPECT_EQ(mirv::bomb_list, nullptr) << "the last bomb has gone";
        if (c.left == Left::Vehicle) {
            EXPECT_NE(bomber::bomber_list, nullptr);
        }
        EXPECT_EQ(kv_sites::sites[base].missiles, stock - 1) << "the click launched";
        EXPECT_EQ(mirv::missiles_in_flight, missiles + 1);
        EXPECT_EQ(player::roster->bombs_dropped, player::roster->bomb_load) << "a wave closed";
        EXPECT_EQ(player::get_score(), 0) << "the sites were scored";

        // Once it has gone, the wave closes: the standing sites are scored and the next wave
        // comes (its vehicles among them).
        kv::quit_flag = false;
        script({key_at(12'000'000, 'Q', 16)});
        kv::main_loop();
        EXPECT_GE(player::get_score(), 6 * 600);
        EXPECT_NE(bomber::bomber_list, nullptr);
        kv::quit_flag = false;
    }
}

}  // namespace
