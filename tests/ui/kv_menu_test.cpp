/*
 * Tests the game menu module on a headless host, one fixture layer at a time. KvMenuTest starts
 * echo, kv and kv_menu, and drives poll_keys by pushing keys into the DOS key buffer or feeding
 * them from a timed host script; it also checks the option defaults and the turn clock against the
 * host's time of day. PanicKeyTest adds a battlefield with placed and armed sites for the salvo
 * and vehicle keys. GameMenuTest starts the whole game and fades the game palette in. It then runs
 * process_kv_opt and run_menu against scripted keys, mouse moves, button presses, screen dumps and
 * a window close, comparing snapshots and dumps pixel by pixel.
 */
#include "ui/kv_menu.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/kv.h"
#include "game/kv_disp.h"
#include "game/player.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/digital.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"
#include "runtime/timer.h"
#include "support/game_fixture.h"
#include "support/headless_fixture.h"
#include "support/picture_modules.h"
#include "support/screen.h"
#include "ui/mess.h"
#include "ui/popup.h"

namespace {

namespace dos = platform::dos;

// One keystroke as pushed into the key buffer. An extended key such as F1 or an arrow has ascii 0
// and is told apart only by its scan code.
struct Key {
    uint8_t ascii;
    uint8_t scan;
};

class KvMenuTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        kvtest::HeadlessTest::SetUp();
        echo::init();
        kv::init();
        kv_menu::init();
    }

    // Fails the test at the first key the buffer does not take. An ASSERT inside this helper
    // returns only from the helper, and the test body goes on.
    static void press(const std::vector<Key>& keys) {
        for (const Key& k : keys) {
            ASSERT_TRUE(dos::push_key(k.ascii, k.scan));
        }
    }

    // Every key still waiting, an extended key as NUL and its scan code.
    static std::string waiting_keys() {
        std::string got;
        // Reads until the buffer is empty, so a check on the result also proves nothing was left
        // behind.
        while (dos::key_pressed()) {
            got += dos::read_key();
        }
        return got;
    }
};

// Each option is first set against its default, so each check below proves that init writes it;
// for example, time_per_player goes from 9 back to 5.
TEST_F(KvMenuTest, InitSetsTheOptionDefaults) {
    kv_menu::bkg_on = false;
    kv_menu::bombers_on = false;
    kv_menu::symbolic_bombers = true;
    kv_menu::debris_on = false;
    kv_menu::sound_on = false;
    kv_menu::unlimited_missiles = true;
    kv_menu::time_per_player = 9;
    kv_menu::init();
    EXPECT_TRUE(kv_menu::bkg_on);
    EXPECT_TRUE(kv_menu::bombers_on);
    EXPECT_FALSE(kv_menu::symbolic_bombers);
    EXPECT_TRUE(kv_menu::debris_on);
    EXPECT_TRUE(kv_menu::sound_on);
    EXPECT_FALSE(kv_menu::unlimited_missiles);
    EXPECT_EQ(kv_menu::time_per_player, 5);
}

TEST_F(KvMenuTest, QuitKeyInEitherCase) {
    // The flag is cleared for each case, since a quit from the lowercase key would otherwise carry
    // into the uppercase case.
    for (uint8_t q : {'q', 'Q'}) {
        kv::quit_flag = false;
        press({{q, 16}});
        kv_menu::poll_keys();
        EXPECT_TRUE(kv::quit_flag) << q;
        EXPECT_EQ(waiting_keys(), "");
    }
}

// With x and Q queued, the first poll takes only the x and leaves the Q for the second poll; a
// quit check after each poll shows the split.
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

// ESC with keys typed behind it: the poll leaves the buffer empty, and the Q among the discarded
// keys never sets the quit flag.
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

// After an extended key alone, a key pushed only after that poll is served normally by the next
// poll, so discarding type-ahead does not swallow later keys.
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
    // The Q arrives from the host script 300 ms into the run instead of sitting in the buffer from
    // the start.
    start_host({q});
    // Host time has to advance while polling for this loop to end; the one-second bound stops the
    // loop if the key is never delivered.
    while (!kv::quit_flag && host().elapsed_us() < 1'000'000) {
        kv_menu::poll_keys();
    }
    EXPECT_TRUE(kv::quit_flag);
    // The quit comes no earlier than the key's time and at most one host quantum after it.
    EXPECT_GE(host().elapsed_us(), 300'000);
    EXPECT_LE(host().elapsed_us(), 300'000 + host::HeadlessHost::kQuantumUs);
}

}  // namespace

// A five-minute turn is checked 4:58 and 5:01 after its start. Started at 23:59:59, the first
// check reads 00:04:57 of the next day, so the clock has to span the day's wrap.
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
        // Restarts the host with its clock at the case's time of day, given in seconds since
        // midnight.
        start_host({}, c.start_seconds);
        kv_menu::time_per_player = 5;
        kv_menu::start_turn_clock();
        host().advance(5 * 60 * 1'000'000LL - 2'000'000);
        EXPECT_FALSE(kv_menu::turn_time_up());
        host().advance(3'000'000);
        EXPECT_TRUE(kv_menu::turn_time_up());
    }
}

TEST_F(KvMenuTest, TheTurnIsUpOneWholeSecondAfterItsMinutesNotAtThem) {
    // The clock counts whole seconds: a turn of 5 minutes is up once the clock shows 5:01
    // after the second it began in, whenever within that second it began.
    struct Case {
        int64_t begun_at_us;  // within the start second 12:00:00
        int64_t read_at_us;   // when the clock is asked, from 12:00:00
        bool up;
    };
    constexpr int64_t kS = 1'000'000;
    // Worked case: a turn begun 0.6 s into 12:00:00 and read at 12:05:01.001 has run only 300.401
    // s, yet it is up, because the clock shows 5:01 past the start second. Read at 12:05:00.999,
    // the same turn is not up.
    const Case cases[] = {
        {0, 300 * kS - 1'000, false},  // 4:59.999
        {0, 300 * kS + 1'000, false},  // exactly its minutes
        {0, 301 * kS - 1'000, false},  // the last moment of its minutes' second
        {0, 301 * kS + 1'000, true},   // one second after
        {600'000, 301 * kS - 1'000, false},
        {600'000, 301 * kS + 1'000, true},  // begun late in its second: up 5:00.4 later
        {0, 360 * kS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begun_at_us) + " us, read at " +
                     std::to_string(c.read_at_us) + " us");
        start_host({}, 12 * 3600);
        kv_menu::time_per_player = 5;
        // Moves into the start second before the turn begins; with 0 the turn begins right on the
        // second's edge.
        host().advance(c.begun_at_us);
        kv_menu::start_turn_clock();
        // Starting the clock must take under a millisecond of host time, or the start second could
        // differ from the one the case assumes.
        ASSERT_LT(host().elapsed_us(), c.begun_at_us + 1'000);  // still in the same second
        // Advances by what is left until the read time, which is measured from 12:00:00 and not
        // from the turn's start.
        host().advance(c.read_at_us - host().elapsed_us());
        EXPECT_EQ(kv_menu::turn_time_up(), c.up);
    }
}

// Uses the host's own start time. After 11 minutes a 12-minute turn is not up; 61 s later, 12:01
// in all, it is.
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
        // Setup stops here if the mouse does not start; its range is then x 0 to 639 and y 0 to
        // 439.
        ASSERT_TRUE(mouse::init_mouse(true));
        mouse::set_mouse_limits(0, 0, 639, 439);
        cross::init();
        mousebuf::init();
        // Makes a mouse buffer of 100 entries; setup stops if it cannot be made.
        ASSERT_TRUE(mousebuf::init_mousebuf(100));
        player::init();
        mirv::init();
        kv_sites::init();
        // Sites are placed before they are armed, and the salvo test arms them again for each
        // case.
        kv_sites::place_sites();
        kv_sites::arm_sites();
        // Drawing from here on uses XOR, the mode that the game-menu tests also restore after
        // drawing the bar.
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
        // Missiles left by the previous case are disposed and the bases armed again before each
        // press.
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
    // bomber::init comes first so the count starts from a known list. Each press, lower or upper
    // case, adds exactly one vehicle, and the list is freed at the end.
    bomber::init();
    for (uint8_t b : {'b', 'B'}) {
        const int16_t before = bomber::bombers_in_flight;
        press({{b, 48}});
        kv_menu::poll_keys();
        EXPECT_EQ(bomber::bombers_in_flight, before + 1) << b;
    }
    bomber::dispose_bomber_list(bomber::bomber_list);
}

// Codes 14 and 255 are both rejected. Each one ends the program with code 1, writes the illegal
// code and an internal-error line to its own log file, and leaves the internal-error text on the
// console.
TEST_F(KvMenuTest, AnUnknownOptionCodeIsAnInternalError) {
    for (uint8_t code : {uint8_t{14}, uint8_t{255}}) {
        SCOPED_TRACE(int{code});
        const std::string log_name = "MENU" + std::to_string(code) + ".LOG";
        // Each code logs to a file of its own, so the second case cannot pass on the first case's
        // text.
        echo::set_file_name(log_name);
        echo::set_echo(echo::echo_file);
        kvtest::StdoutCapture out;
        // end_code yields the code the call ends the program with; 1 is expected here.
        EXPECT_EQ(kvtest::end_code([&] { kv_menu::process_kv_opt(code); }), 1);
        const std::string console = out.take();
        echo::set_echo(echo::echo_memory);
        const std::string log = read_file(log_name);
        EXPECT_NE(log.find("KV_MENU.PROCESS_KV_OPT:  Illegal opt = " + std::to_string(code) + "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("\nInternal program error:  KV_MENU.PROCESS_KV_OPT.\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(console.find("Congratulations!"), std::string::npos) << "an internal error";
    }
}

namespace {

namespace g = platform::graph;
namespace md = platform::mouse_driver;
using host::ScriptEvent;
using kvtest::Screen;
using player::PlayerRec;

// ASCII Enter and Backspace, typed with scan code 0 by type() or sent by key_at.
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
using kvtest::button_at;
using kvtest::close_at;
using kvtest::dump_at;
using kvtest::key_at;
using kvtest::kRestX;
using kvtest::kRestY;
using kvtest::move_at;
using kvtest::shows_text;

// The whole game started as the program starts it, up to the battlefield with the game
// palette faded in; one unnamed player.
class GameMenuTest : public kvtest::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // The game palette is faded in first, since the palette checks below compare against it.
        colors::fade_to(colors::game_palette);
    }

    // Pushes each character with scan code 0; the test fails at the first one the buffer does not
    // take.
    static void type(const std::string& keys) {
        for (char k : keys) {
            ASSERT_TRUE(dos::push_key(static_cast<uint8_t>(k), 0));
        }
    }

    // Option codes count from 1, so code k is entry k - 1 of the menu's option array.
    static const popup::OptRec& opt(int k) {
        return popup::popup_rec(kv_menu::kv_menu_id)->opts[k - 1];
    }

    // The menu bar as it is drawn over the present screen.
    static Screen bar_over_screen() {
        // The bar is drawn in copy mode for the snapshot, then removed and XOR restored, so the
        // screen and the write mode are as they were before the call.
        g::setwritemode(g::kCopyPut);
        popup::update_menu_hdr();
        const Screen bar = kvtest::snapshot();
        popup::remove_menu_hdr();
        g::setwritemode(g::kXorPut);
        return bar;
    }

    // The lowest row of the three menu headers. Since snapshots hold one byte per pixel on
    // 640-wide rows, (bar_bottom() + 1) * 640 bytes cover the whole bar.
    static int bar_bottom() {
        int bottom = 0;
        for (uint8_t m : {kv_menu::kv_menu_id, burst::blast_menu, kv_menu::copyright_menu_id}) {
            bottom = std::max<int>(bottom, popup::popup_rec(m)->hdr.y2);
        }
        return bottom;
    }
};

TEST_F(GameMenuTest, TheBarHoldsTheThreeMenusInOrder) {
    const popup::PopupRec* kv = popup::popup_rec(kv_menu::kv_menu_id);
    ASSERT_NE(kv, nullptr);
    EXPECT_EQ(kv->title, "Kestrovar");
    ASSERT_EQ(kv->opt_count, kv_menu::kOptionCount);
    EXPECT_STREQ(opt(kv_menu::kMinutesPerPlayer).text, "Minutes per Player");
    EXPECT_STREQ(opt(kv_menu::kAddPlayer).text, "Add Player");
    EXPECT_STREQ(opt(kv_menu::kNewGame).text, "New Game");
    EXPECT_STREQ(opt(kv_menu::kQuit).text, "Quit");
    EXPECT_LT(kv_menu::kv_menu_id, burst::blast_menu);
    EXPECT_LT(burst::blast_menu, kv_menu::copyright_menu_id);
    EXPECT_EQ(popup::popup_rec(kv_menu::copyright_menu_id)->title, "Copyright");
    EXPECT_EQ(popup::popup_rec(kv_menu::copyright_menu_id)->opt_count, 0);
}

// For each option, the mark starts equal to the flag. Two selections flip the flag and flip it
// back, each flip moves the mark with it and leaves the other five flags untouched, and menu_done
// stays false throughout.
TEST_F(GameMenuTest, EachOnOffOptionFlipsItsFlagAndItsMark) {
    struct Case {
        uint8_t code;
        bool* flag;
    };
    const Case cases[] = {
        {kv_menu::kBkgOpt, &kv_menu::bkg_on},
        {kv_menu::kBombersOpt, &kv_menu::bombers_on},
        {kv_menu::kSymbolicOpt, &kv_menu::symbolic_bombers},
        {kv_menu::kDebrisOpt, &kv_menu::debris_on},
        {kv_menu::kSoundOpt, &kv_menu::sound_on},
        {kv_menu::kUnlimitedOpt, &kv_menu::unlimited_missiles},
    };
    kv_menu::menu_done = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(opt(c.code).text);
        EXPECT_EQ(opt(c.code).mark, *c.flag) << "the mark starts as the flag";
        const bool start = *c.flag;
        // Saves all six flags before this option is toggled, for comparison after each flip.
        std::vector<bool> others;
        for (const Case& o : cases) {
            others.push_back(*o.flag);
        }
        for (bool want : {!start, start}) {
            kv_menu::process_kv_opt(c.code);
            EXPECT_EQ(*c.flag, want);
            EXPECT_EQ(opt(c.code).mark, want);
            for (size_t i = 0; i < std::size(cases); ++i) {
                if (cases[i].code != c.code) {
                    EXPECT_EQ(*cases[i].flag, others[i]) << opt(cases[i].code).text;
                }
            }
        }
        EXPECT_FALSE(kv_menu::menu_done);
    }
}

// Code 0 changes nothing, Continue sets menu_done, and Quit sets both menu_done and menu_quit.
// None of the three changes the screen.
TEST_F(GameMenuTest, ContinueAndQuitCloseTheBar) {
    struct Case {
        uint8_t code;
        bool done, quit;
    };
    for (const Case c : {Case{0, false, false}, Case{kv_menu::kContinue, true, false},
                         Case{kv_menu::kQuit, true, true}}) {
        SCOPED_TRACE(int{c.code});
        kv_menu::menu_done = false;
        kv_menu::menu_quit = false;
        const Screen before = kvtest::snapshot();
        kv_menu::process_kv_opt(c.code);
        EXPECT_EQ(kv_menu::menu_done, c.done);
        EXPECT_EQ(kv_menu::menu_quit, c.quit);
        EXPECT_TRUE(kvtest::snapshot() == before);
    }
}

// The prompt starts with 5 shown, so the typed keys edit it. Worked examples: 0 then Enter gives
// 50; two backspaces over the single digit, then 7, give 7; one backspace, then 1234, stops at
// three digits, 123, with the 4 read but not taken. Letters or an empty answer bring the digits
// message, zero or -5 the too-small message, and in those cases the limit stays 5.
TEST_F(GameMenuTest, MinutesPerPlayerTakesWholePositiveNumbersOnly) {
    const std::string bs(1, static_cast<char>(kBackspace));
    const std::string enter(1, static_cast<char>(kEnter));
    const std::string digits = "Must use all digits.  Time limit not changed.";
    const std::string small = "Time limit too small.  Time limit not changed.";
    struct Case {
        const char* what;
        std::string keys;  // typed over the shown "5"
        int32_t minutes;
        std::string message;  // empty: none
    };
    const Case cases[] = {
        {"12", bs + "12" + enter, 12, ""},
        {"a digit added to the 5", "0" + enter, 50, ""},
        {"backspace over more than there is", bs + bs + "7" + enter, 7, ""},
        {"corrected with backspace", bs + "9" + bs + "3" + enter, 3, ""},
        {"letters", bs + "abc" + enter, 5, digits},
        {"digits and a letter", bs + "12a" + enter, 5, digits},
        {"a fourth key ends the input and is not taken", bs + "1234", 123, ""},
        {"nothing", bs + enter, 5, digits},
        {"zero", bs + "0" + enter, 5, small},
        {"negative", bs + "-5" + enter, 5, small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv_menu::time_per_player = 5;
        type(c.keys);
        const Screen before = kvtest::snapshot();
        // The dump at 1.5 s catches a message while it is still shown; answers without a message
        // return before then.
        script({dump_at(1'500'000, "limit.dmp")});
        kv_menu::process_kv_opt(kv_menu::kMinutesPerPlayer);
        EXPECT_EQ(kv_menu::time_per_player, c.minutes);
        // The key that ends the input is consumed, so nothing is left in the buffer.
        EXPECT_FALSE(dos::key_pressed());
        EXPECT_TRUE(kvtest::snapshot() == before) << "the screen is put back";
        EXPECT_EQ(g::getwritemode(), g::kXorPut);
        if (c.message.empty()) {
            EXPECT_LT(host().elapsed_us(), 1'500'000);
        } else {
            // A message keeps the prompt busy for at least 3 s of host time.
            EXPECT_GE(host().elapsed_us(), 3'000'000);
            EXPECT_TRUE(shows_text(read_dump("limit.dmp"), c.message, 50, 50));
        }
    }
}

// One player with a score and two cities left: New Game resets the score to 0 and the cities to 6,
// keeps 3000 as the best score, and leaves the player current.
TEST_F(GameMenuTest, WithOnePlayerNewGameRestartsAtOnce) {
    top_->score = 3'000;
    top_->cities = 2;
    kv_menu::menu_done = false;
    // Only the turn's start: its key poll takes one key, its prompt the other.
    type("xx");
    kv_menu::process_kv_opt(kv_menu::kNewGame);
    EXPECT_TRUE(kv_menu::menu_done);
    EXPECT_EQ(top_->score, 0);
    EXPECT_EQ(top_->cities, 6);
    EXPECT_EQ(top_->best_score, 3'000);
    EXPECT_EQ(player::roster, top_);
    EXPECT_FALSE(dos::key_pressed());
}

// Enter accepts the first question and restarts both players. Backspace, n, Enter declines it; a
// second question then restarts only the current player on Enter, and declining both restarts no
// one and leaves menu_done false. The two x keys at 15 s feed the start of the restarted turn.
TEST_F(GameMenuTest, WithTwoPlayersNewGameAsksFirst) {
    const std::string all = "Restart all players? (Y/N) ";
    const std::string self = "So, just restart yourself? (Y/N) ";
    struct Case {
        const char* what;
        std::vector<ScriptEvent> events;
        bool done;
        bool top_restarted, ann_restarted;
        const char* second_question_dump;  // nullptr: not asked
    };
    const Case cases[] = {
        {"Enter restarts everyone",
         {dump_at(300'000, "q1.dmp"), key_at(600'000, kEnter), button_at(1'000'000, true),
          button_at(1'200'000, false), key_at(15'000'000, 'x'), key_at(15'100'000, 'x')},
         true,
         true,
         true,
         nullptr},
        {"no, then yes restarts only the current player",
         {dump_at(300'000, "q1.dmp"), key_at(500'000, kBackspace), key_at(600'000, 'n'),
          key_at(700'000, kEnter), dump_at(900'000, "q2.dmp"), key_at(1'000'000, kEnter),
          key_at(15'000'000, 'x'), key_at(15'100'000, 'x')},
         true,
         true,
         false,
         "q2.dmp"},
        {"no and no restarts nothing",
         {dump_at(300'000, "q1.dmp"), key_at(500'000, kBackspace), key_at(600'000, 'N'),
          key_at(700'000, kEnter), dump_at(900'000, "q2.dmp"), key_at(1'100'000, kBackspace),
          key_at(1'200'000, 'N'), key_at(1'300'000, kEnter)},
         false,
         false,
         false,
         "q2.dmp"},
    };
    PlayerRec* ann = add("ANN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets the current player and both scores, so a restart shows as a score of 0
        // and no restart as 700 or 800.
        player::roster = top_;
        top_->score = 700;
        ann->score = 800;
        kv_menu::menu_done = false;
        // The mouse driver's show count is taken first, to check that the cursor is shown again
        // after the questions.
        const int show_count = md::show_count();
        script(c.events);
        kv_menu::process_kv_opt(kv_menu::kNewGame);
        EXPECT_EQ(md::show_count(), show_count) << "the mouse cursor is shown again";
        while (dos::key_pressed()) {  // what the turn's start left of its keys
            dos::read_key();
        }
        EXPECT_EQ(kv_menu::menu_done, c.done);
        EXPECT_EQ(top_->score, c.top_restarted ? 0 : 700);
        EXPECT_EQ(ann->score, c.ann_restarted ? 0 : 800);
        EXPECT_EQ(player::roster, top_);
        // Neither answer removes a player from the game.
        EXPECT_EQ(player::players_in_game, 2);
        EXPECT_TRUE(shows_text(read_dump("q1.dmp"), all, 50, 50));
        if (c.second_question_dump) {
            EXPECT_TRUE(shows_text(read_dump(c.second_question_dump), self, 50, 50));
        }
    }
}

TEST_F(GameMenuTest, ClosingTheWindowAtAQuestionRestartsNothingAndClosesTheBarAsQDoes) {
    PlayerRec* ann = add("ANN");
    top_->score = 700;
    ann->score = 800;
    // Free arena memory is noted so the checks below can show that nothing allocated for the
    // questions or the bar is left behind.
    const uint32_t free_before = platform::arena::mem_avail();
    // The first question is up when the window closes; it is taken as no, so is the second.
    script({dump_at(300'000, "q1.dmp"), close_at(400'000)});
    kv_menu::menu_done = false;
    kv_menu::process_kv_opt(kv_menu::kNewGame);
    EXPECT_TRUE(shows_text(read_dump("q1.dmp"), "Restart all players? (Y/N) ", 50, 50));
    EXPECT_TRUE(platform::close_requested());
    EXPECT_FALSE(kv_menu::menu_done);
    EXPECT_EQ(top_->score, 700);
    EXPECT_EQ(ann->score, 800);
    EXPECT_EQ(player::player_count, 2);
    EXPECT_EQ(platform::arena::mem_avail(), free_before);
    // The bar, opened now, closes at once and asks the game to end.
    EXPECT_TRUE(kv_menu::run_menu());
    EXPECT_EQ(platform::arena::mem_avail(), free_before);
    EXPECT_TRUE(kv::quitting());
}

// A name typed at the prompt adds a player after the current one, who stays current; the write
// mode is back to XOR afterwards.
TEST_F(GameMenuTest, AddPlayerAsksForANameAndAnEmptyAnswerAddsNoOne) {
    script({dump_at(300'000, "name.dmp"), key_at(400'000, 'B'), key_at(450'000, 'O'),
            key_at(500'000, 'B'), key_at(600'000, kEnter)});
    kv_menu::process_kv_opt(kv_menu::kAddPlayer);
    EXPECT_TRUE(shows_text(read_dump("name.dmp"), "Name of the new player: ", 50, 50));
    ASSERT_EQ(player::player_count, 2);
    EXPECT_EQ(player::players_in_game, 2);
    EXPECT_EQ(player::roster, top_) << "the current player stays";
    EXPECT_STREQ(top_->next->name, "BOB");
    EXPECT_EQ(g::getwritemode(), g::kXorPut);

    // Enter alone, an empty answer, adds no one.
    type(std::string(1, static_cast<char>(kEnter)));
    kv_menu::process_kv_opt(kv_menu::kAddPlayer);
    EXPECT_EQ(player::player_count, 2);
    EXPECT_EQ(player::players_in_game, 2);

    // The answer holds fifteen characters at most: the sixteenth key ends the input and is not
    // taken, the seventeenth is left waiting.
    const std::string typed = "ABCDEFGHIJKLMNOPQ";
    std::vector<ScriptEvent> keys;
    for (size_t i = 0; i < typed.size(); ++i) {
        // Key i arrives at (i + 1) * 100 ms, so the seventeenth key, Q, arrives at 1.7 s.
        keys.push_back(key_at(100'000 * (i + 1), static_cast<uint8_t>(typed[i])));
    }
    script(keys);
    kv_menu::process_kv_opt(kv_menu::kAddPlayer);
    ASSERT_EQ(player::player_count, 3);
    EXPECT_EQ(player::players_in_game, 3);
    // The third player is reached through the current player's prev link and holds the first
    // fifteen letters.
    EXPECT_STREQ(top_->prev->name, "ABCDEFGHIJKLMNO");
    // Host time runs on through mouse reads until 1.8 s, past the seventeenth key, so the Q is in
    // the buffer.
    while (host().elapsed_us() < 100'000 * static_cast<int64_t>(typed.size() + 1)) {
        mouse::read_mouse();
    }
    ASSERT_TRUE(dos::key_pressed());
    EXPECT_EQ(dos::read_key(), 'Q');
}

// F1 or an ESC with nothing behind it opens the bar, which stays up until F1, ESC or q closes it;
// q also sets the quit flag.
TEST_F(GameMenuTest, F1OrALoneEscOpensTheBarUntilItIsClosed) {
    struct Case {
        const char* what;
        Key open;
        ScriptEvent close;
        bool quit;
    };
    const Case cases[] = {
        {"F1, closed by ESC", {0, 59}, key_at(600'000, 27, 1), false},
        {"ESC, closed by F1", {27, 1}, key_at(600'000, 0, 59), false},
        {"ESC, closed by q", {27, 1}, key_at(600'000, 'q', 16), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::quit_flag = false;
        const Screen before = kvtest::snapshot();
        // The bar as drawn over this screen, for comparison with the dump taken while the bar is
        // open.
        const Screen bar = bar_over_screen();
        // The dump at 300 ms is taken while the bar waits for the closing key at 600 ms.
        script({dump_at(300'000, "open.dmp"), c.close});
        ASSERT_TRUE(dos::push_key(c.open.ascii, c.open.scan));
        kv_menu::poll_keys();
        EXPECT_GE(host().elapsed_us(), 600'000) << "the bar stayed up until the key";
        EXPECT_EQ(kv::quit_flag, c.quit);
        EXPECT_FALSE(dos::key_pressed());
        EXPECT_TRUE(kvtest::snapshot() == before) << "the bar is taken away";
        const Screen open = read_dump("open.dmp");
        ASSERT_EQ(open.size(), bar.size());
        // Rows 0 to bar_bottom() at 640 bytes each: this band must match the bar and differ from
        // the plain screen.
        const size_t bar_bytes = static_cast<size_t>(bar_bottom() + 1) * 640;
        EXPECT_TRUE(std::equal(bar.begin(), bar.begin() + bar_bytes, open.begin()))
            << "the bar is up";
        EXPECT_FALSE(std::equal(before.begin(), before.begin() + bar_bytes, open.begin()));
    }
}

TEST_F(GameMenuTest, ContinueChosenWithTheMouseClosesTheBar) {
    // The bar's layout, to find the option's row.
    g::setwritemode(g::kCopyPut);
    popup::update_menu_hdr();
    popup::remove_menu_hdr();
    g::setwritemode(g::kXorPut);
    const popup::PopupRec& kv = *popup::popup_rec(kv_menu::kv_menu_id);
    // Each drop-down row is the text height plus 7 pixels, and y is the middle of Continue's row.
    // For example, with text 8 high the rows are 15 apart, and the middle of option 3 would be
    // drop.y1 + 30 + 7.
    const int row_h = popup::menu_text_h() + 7;
    const int y = kv.drop.y1 + row_h * (kv_menu::kContinue - 1) + row_h / 2;
    const int show_count = md::show_count();
    const Screen before = kvtest::snapshot();
    // Press on the Kestrovar header, move onto Continue and release there, so the choice is made
    // by releasing over the option.
    script({move_at(100'000, kv.hdr.x1 + 5, kv.hdr.y1 + 3), button_at(200'000, true),
            move_at(300'000, kv.drop.x1 + 10, y), button_at(400'000, false)});
    // run_menu returns false when the bar closes without a quit.
    EXPECT_FALSE(kv_menu::run_menu());
    EXPECT_TRUE(kv_menu::menu_done);
    EXPECT_FALSE(kv_menu::menu_quit);
    EXPECT_GE(host().elapsed_us(), 400'000);
    EXPECT_EQ(md::show_count(), show_count);
    EXPECT_EQ(g::getwritemode(), g::kXorPut);
    // The cross comes back at the pointer; without it the battlefield is as it was.
    cross::hide_cross();
    EXPECT_TRUE(kvtest::snapshot() == before);
}

TEST_F(GameMenuTest, ReleasingOverTheCopyrightHeaderShowsItsPage) {
    // Drawing and removing the bar once fills in the header coordinates that the script aims at.
    g::setwritemode(g::kCopyPut);
    popup::update_menu_hdr();
    popup::remove_menu_hdr();
    g::setwritemode(g::kXorPut);
    const popup::PopupRec& copyright = *popup::popup_rec(kv_menu::copyright_menu_id);
    const Screen bar = bar_over_screen();
    // Press and release on the header, ESC leaves the page, a second ESC closes the bar.
    script({move_at(100'000, copyright.hdr.x1 + 5, copyright.hdr.y1 + 3), button_at(200'000, true),
            button_at(300'000, false), move_at(400'000, kRestX, kRestY),
            dump_at(2'000'000, "page.dmp"), key_at(3'000'000, 27, 1),
            dump_at(6'000'000, "back.dmp"), key_at(7'000'000, 27, 1)});
    EXPECT_FALSE(kv_menu::run_menu());
    EXPECT_GE(host().elapsed_us(), 7'000'000);
    const Screen page = read_dump("page.dmp");
    ASSERT_EQ(page.size(), bar.size());
    // The page covers the middle of the screen; afterwards the battlefield and the bar are
    // back, the palette faded in again.
    const size_t middle = static_cast<size_t>(g::getmaxy() / 2) * 640 + 320;
    EXPECT_NE(page[middle], bar[middle]);
    const Screen back = read_dump("back.dmp");
    ASSERT_EQ(back.size(), bar.size());
    const size_t bar_bytes = static_cast<size_t>(bar_bottom() + 1) * 640;
    EXPECT_TRUE(std::equal(bar.begin(), bar.begin() + bar_bytes, back.begin()));
    EXPECT_EQ(back[middle], bar[middle]);
    EXPECT_TRUE(colors::is_game_palette());
}

// A vehicle drawn in the open: toggling symbolic bombers redraws it as a symbol, and toggling back
// gives the very same pixels as before.
TEST_F(GameMenuTest, SymbolicBombersChangeTheLookOfEveryVehicleInFlight) {
    bomber::add_bomber(bomber::bomber_list, 4, 4, 50, static_cast<int16_t>(g::getmaxy() - 100));
    ASSERT_NE(bomber::bomber_list, nullptr);
    // Moved from the edge where it enters into the middle of the screen.
    bomber::remove_all_bombers(bomber::bomber_list);
    bomber::bomber_list->centre = {320, 200};
    bomber::disp_all_bombers(bomber::bomber_list);
    const Screen drawn = kvtest::snapshot();
    kv_menu::process_kv_opt(kv_menu::kSymbolicOpt);
    ASSERT_TRUE(kv_menu::symbolic_bombers);
    EXPECT_FALSE(kvtest::snapshot() == drawn) << "the vehicle is drawn as a symbol";
    kv_menu::process_kv_opt(kv_menu::kSymbolicOpt);
    EXPECT_TRUE(kvtest::snapshot() == drawn);
    bomber::dispose_bomber_list(bomber::bomber_list);
}

// With the background off, Change Background turns it on, sets its mark, and moves to the next
// background, or to none when there is no background list.
TEST_F(GameMenuTest, ChangeBackgroundWhileTheyAreOffTurnsThemOn) {
    kv_menu::process_kv_opt(kv_menu::kBkgOpt);
    ASSERT_FALSE(kv_menu::bkg_on);
    const auto* next = kv_open::top_bkg_ptr ? kv_open::top_bkg_ptr->next : nullptr;
    kv_menu::process_kv_opt(kv_menu::kChangeBkg);
    EXPECT_TRUE(kv_menu::bkg_on);
    EXPECT_TRUE(opt(kv_menu::kBkgOpt).mark);
    EXPECT_EQ(kv_open::top_bkg_ptr, next);
    EXPECT_TRUE(colors::is_game_palette());
}

TEST_F(GameMenuTest, BackgroundTwiceBringsBackThePictureAndThePalette) {
    // For each colour-blast setting, turning the background off changes the screen but keeps the
    // game palette. Turning it on again restores the exact screen, the palette and the
    // colour-blast setting.
    for (bool color_blasts : {false, true}) {
        SCOPED_TRACE(color_blasts);
        if (burst::color_blasts != color_blasts) {
            burst::toggle_color_blasts();
        }
        // The battlefield as the game draws it, and the bar on it as in the open menu.
        kv_disp::redraw_screen();
        g::setwritemode(g::kCopyPut);
        popup::update_menu_hdr();
        g::setwritemode(g::kXorPut);
        const Screen before = kvtest::snapshot();
        const colors::PaletteRec palette = colors::cur_palette;
        ASSERT_TRUE(colors::is_game_palette());

        kv_menu::process_kv_opt(kv_menu::kBkgOpt);
        EXPECT_FALSE(kv_menu::bkg_on);
        EXPECT_FALSE(kvtest::snapshot() == before) << "the picture goes";
        EXPECT_TRUE(colors::is_game_palette());
        kv_menu::process_kv_opt(kv_menu::kBkgOpt);
        EXPECT_TRUE(kv_menu::bkg_on);
        EXPECT_TRUE(kvtest::snapshot() == before) << "and comes back";
        EXPECT_TRUE(colors::is_game_palette());
        EXPECT_EQ(colors::cur_palette, palette);
        EXPECT_EQ(burst::color_blasts, color_blasts);

        // The bar comes off again so the next case redraws from a screen without it.
        g::setwritemode(g::kCopyPut);
        popup::remove_menu_hdr();
        g::setwritemode(g::kXorPut);
    }
}

}  // namespace
