#include "input/mousebuf.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "platform/mouse_driver.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

namespace md = platform::mouse_driver;
using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
using mousebuf::MouseEvent;
using platform::Registers;
using platform::arena::FarPtr;

// An event in comparable, printable form.
struct Ev {
    int code;
    int x;
    int y;
    bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.code << ", " << e.x << ", " << e.y << "}";
}
Ev ev_of(const MouseEvent& e) {
    return {e.code, e.x, e.y};
}
constexpr Ev kNone{0, -1, -1};

// The handler and mask the driver holds.
struct DriverHook {
    uint16_t mask;
    FarPtr handler;
    bool operator==(const DriverHook&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DriverHook& h) {
    return os << "mask " << h.mask << " at " << std::hex << h.handler.segment << ":"
              << h.handler.offset << std::dec;
}

DriverHook swap_hook(DriverHook with) {
    Registers r;
    r.ax = 20;
    r.cx = with.mask;
    r.dx = with.handler.offset;
    r.es = with.handler.segment;
    platform::intr(0x33, r);
    return {r.cx, {r.dx, r.es}};
}

// Reads the driver's handler by swapping it out and back in.
DriverHook driver_hook() {
    DriverHook h = swap_hook({0, {}});
    swap_hook(h);
    return h;
}

const DriverHook kNoHook{0, {}};

// Another program's handler, there before ours.
int g_foreign_calls = 0;
void foreign_handler(const Registers&) {
    ++g_foreign_calls;
}

DriverHook ours(uint16_t mask) {
    return {mask, platform::far_address(mousebuf::mouse_handler)};
}

class MousebufTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);  // log lines show on the captured console
        mouse::button_count = 3;
        g_foreign_calls = 0;
        StdoutCapture quiet;
        mousebuf::init();
    }

    // What `f` logs.
    static std::string logged(const std::function<void()>& f) {
        StdoutCapture cap;
        f();
        return cap.take();
    }

    // The driver calls the handler as it does at interrupt time.
    static void driver_calls(uint16_t mask, int16_t x, int16_t y) {
        Registers r;
        r.ax = mask;
        r.cx = static_cast<uint16_t>(x);
        r.dx = static_cast<uint16_t>(y);
        mousebuf::mouse_handler(r);
    }

    static Ev get() {
        MouseEvent e{0x55, 0x5555, 0x5555};
        mousebuf::get_event(e);
        return ev_of(e);
    }

    // Takes events until code 0, the way the main loop drains the buffer.
    static std::vector<Ev> drain() {
        std::vector<Ev> out;
        for (int i = 0; i < 1000; ++i) {
            Ev e = get();
            if (e.code == 0) {
                EXPECT_EQ(e, kNone);
                break;
            }
            out.push_back(e);
        }
        return out;
    }
};

TEST_F(MousebufTest, InitLogsAndLinksTheExitRoutine) {
    platform::exit_chain::clear();
    std::string log = logged([] { mousebuf::init(); });
    EXPECT_EQ(log, "MOUSEBUF:  Initializing.\n");
    EXPECT_FALSE(mousebuf::handler_installed());
    EXPECT_EQ(logged([] { mousebuf::clear_mousebuf(); }),
              "MOUSEBUF.CLEAR_MOUSEBUF:  Cannot clear a nil mouse buf.\n");
    // The exit routine is the chain's only routine; without a buffer it only logs.
    EXPECT_EQ(logged([] { platform::exit_chain::run(); }), "MOUSEBUF:  Shutting down.\n");
}

TEST_F(MousebufTest, EmptyBufferGivesNoneWithoutALogLine) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    EXPECT_EQ(logged([] { EXPECT_EQ(get(), kNone); }), "");
}

// Presses 1-3 and releases 4-6 in the order left, middle, right; any other mask, several
// conditions in one call or a move, is 7. The position comes with the event.
TEST_F(MousebufTest, MaskToCode) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    struct Case {
        uint16_t mask;
        int code;
    };
    const Case cases[] = {{2, 1}, {32, 2}, {8, 3},   {4, 4}, {64, 5},  {16, 6},    {2 + 16, 7},
                          {1, 7}, {0, 7},  {128, 7}, {3, 7}, {126, 7}, {0xFFFF, 7}};
    int16_t x = -10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(logged([&] { driver_calls(c.mask, x, static_cast<int16_t>(479 - x)); }), "");
        EXPECT_EQ(get(), (Ev{c.code, x, 479 - x}));
        x = static_cast<int16_t>(x + 97);
    }
    EXPECT_EQ(get(), kNone);
}

// A buffer made for 100 holds exactly 100 events; the handler drops the rest without a word
// until a get frees a slot.
TEST_F(MousebufTest, HoldsOneHundredAndDropsTheRestSilently) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    std::string log = logged([] {
        for (int16_t i = 0; i < 105; ++i) {
            driver_calls(md::kLeftPressed, i, static_cast<int16_t>(2 * i));
        }
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(get(), (Ev{1, 0, 0}));
    driver_calls(md::kRightPressed, 500, 400);  // takes the freed slot
    driver_calls(md::kRightPressed, 501, 401);  // full again: dropped
    std::vector<Ev> rest = drain();
    ASSERT_EQ(rest.size(), 100u);
    EXPECT_EQ(rest[0], (Ev{1, 1, 2}));
    EXPECT_EQ(rest[98], (Ev{1, 99, 198}));
    EXPECT_EQ(rest[99], (Ev{3, 500, 400}));
}

// Through the real driver: the host's button and pointer events reach the buffer with the
// position; moves alone are not asked for.
TEST_F(MousebufTest, DriverEventsReachTheBufferWithThreeButtons) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    EXPECT_TRUE(mousebuf::handler_installed());
    EXPECT_EQ(driver_hook(), ours(126));

    md::host_move(100, 200);
    md::host_button(md::kLeft, true);
    md::host_move(300, 50);
    md::host_button(md::kRight, true);
    md::host_button(md::kMiddle, true);
    md::host_move(639, 479);
    md::host_button(md::kLeft, false);
    md::host_button(md::kMiddle, false);
    md::host_button(md::kRight, false);
    EXPECT_EQ(drain(), (std::vector<Ev>{{1, 100, 200},
                                        {3, 300, 50},
                                        {2, 300, 50},
                                        {4, 639, 479},
                                        {5, 639, 479},
                                        {6, 639, 479}}));
}

// Any count but 3 asks for left and right only (mask 30): middle-button conditions never
// arrive, so codes 2 and 5 do not occur.
TEST_F(MousebufTest, TwoButtonMaskForEveryOtherCount) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    for (int16_t count : {2, 0, 1, 4}) {
        SCOPED_TRACE(count);
        mouse::button_count = count;
        mousebuf::install_handler();
        EXPECT_EQ(driver_hook(), ours(30));
        md::host_move(10, 20);
        md::host_button(md::kMiddle, true);
        md::host_button(md::kLeft, true);
        md::host_button(md::kMiddle, false);
        md::host_button(md::kRight, true);
        md::host_button(md::kLeft, false);
        md::host_button(md::kRight, false);
        EXPECT_EQ(drain(), (std::vector<Ev>{{1, 10, 20}, {3, 10, 20}, {4, 10, 20}, {6, 10, 20}}));
        mousebuf::remove_handler();
        EXPECT_EQ(driver_hook(), kNoHook);
    }
}

// The count comes from MOUSE as started: the driver's answer, or the switch that replaces it.
TEST_F(MousebufTest, MaskFollowsTheStartedMouse) {
    struct Case {
        int driver_buttons;
        std::vector<std::string> args;
        uint16_t mask;
    };
    const Case cases[] = {
        {3, {}, 126}, {3, {"/buttons=2"}, 30}, {2, {}, 30}, {5, {}, 30}, {2, {"/BUTTONS=3"}, 126}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver_buttons);
        md::set_button_count(c.driver_buttons);
        platform::dos::set_command_line("/opt/kestrovar/KESVAR.EXE", c.args);
        {
            StdoutCapture quiet;
            mouse::init();
            ASSERT_TRUE(mouse::init_mouse(false));
        }
        mousebuf::install_handler();
        EXPECT_EQ(driver_hook(), ours(c.mask));
        mousebuf::remove_handler();
    }
}

// The driver gets back exactly what it had: another program's handler and mask included.
TEST_F(MousebufTest, RemoveHandsBackThePreviousHandler) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    const DriverHook foreign{0x7F, platform::far_address(foreign_handler)};
    swap_hook(foreign);

    mousebuf::install_handler();
    EXPECT_EQ(driver_hook(), ours(126));
    md::host_button(md::kLeft, true);
    EXPECT_EQ(g_foreign_calls, 0);
    EXPECT_EQ(drain().size(), 1u);

    mousebuf::remove_handler();
    EXPECT_FALSE(mousebuf::handler_installed());
    EXPECT_EQ(driver_hook(), foreign);
    md::host_button(md::kLeft, false);
    EXPECT_EQ(g_foreign_calls, 1);
    EXPECT_EQ(get(), kNone);

    mousebuf::remove_handler();  // not installed: the driver is left alone
    EXPECT_EQ(driver_hook(), foreign);
}

// A second install does nothing; had it swapped again, it would have saved our own handler
// and the removal would leave it in the driver.
TEST_F(MousebufTest, InstallTwiceSwapsOnce) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    mouse::button_count = 2;
    mousebuf::install_handler();
    EXPECT_EQ(driver_hook(), ours(126));
    mousebuf::remove_handler();
    EXPECT_EQ(driver_hook(), kNoHook);
}

TEST_F(MousebufTest, PutEventQueuesAndDropsWhenFull) {
    ASSERT_TRUE(mousebuf::init_mousebuf(2));
    std::string log = logged([] {
        mousebuf::put_event({1, 40, 300});
        driver_calls(md::kRightPressed, 50, 60);
        mousebuf::put_event({3, 600, 310});  // full: dropped
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(drain(), (std::vector<Ev>{{1, 40, 300}, {3, 50, 60}}));
}

TEST_F(MousebufTest, ClearEmptiesTheBuffer) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    md::host_button(md::kLeft, true);
    md::host_button(md::kLeft, false);
    mousebuf::put_event({2, 1, 1});
    EXPECT_EQ(logged([] { mousebuf::clear_mousebuf(); }), "");
    EXPECT_EQ(get(), kNone);
    md::host_button(md::kRight, true);  // the handler keeps filling it
    EXPECT_EQ(drain(), (std::vector<Ev>{{3, 320, 240}}));
}

TEST_F(MousebufTest, DisposeRemovesTheHandlerAndFreesTheBuffer) {
    uint32_t before = platform::arena::mem_avail();
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    md::host_button(md::kLeft, true);
    EXPECT_EQ(logged([] { mousebuf::dispose_mousebuf(); }), "");
    EXPECT_FALSE(mousebuf::handler_installed());
    EXPECT_EQ(driver_hook(), kNoHook);
    EXPECT_EQ(platform::arena::mem_avail(), before);
    md::host_button(md::kLeft, false);  // nobody is called any more
    EXPECT_EQ(logged([] { EXPECT_EQ(get(), kNone); }),
              "MOUSEBUF.GET_EVENT:  Cannot get event from a nil mouse buf.\n");
}

TEST_F(MousebufTest, NilBufferLines) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* line;
    };
    const Case cases[] = {
        {"get", [] { EXPECT_EQ(get(), kNone); },
         "MOUSEBUF.GET_EVENT:  Cannot get event from a nil mouse buf.\n"},
        {"put",
         [] {
             mousebuf::put_event({1, 2, 3});
         },
         "CIRC_BUF.BUF_FULL:  Cannot tell if a nil buf is full.\n"},
        {"clear", [] { mousebuf::clear_mousebuf(); },
         "MOUSEBUF.CLEAR_MOUSEBUF:  Cannot clear a nil mouse buf.\n"},
        {"dispose", [] { mousebuf::dispose_mousebuf(); },
         "MOUSEBUF.DISPOSE_MOUSEBUF:  Cannot dispose a nil mouse buf.\n"},
        {"handler", [] { driver_calls(md::kLeftPressed, 1, 2); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logged(c.call), c.line);
    }
    // Disposed once, the buffer is nil again.
    ASSERT_TRUE(mousebuf::init_mousebuf(5));
    mousebuf::dispose_mousebuf();
    EXPECT_EQ(logged([] { mousebuf::dispose_mousebuf(); }),
              "MOUSEBUF.DISPOSE_MOUSEBUF:  Cannot dispose a nil mouse buf.\n");
}

TEST_F(MousebufTest, InitMousebufFailsWithoutMemory) {
    platform::arena::reset(0);
    echo::init();
    echo::set_echo(echo::echo_screen);
    ASSERT_EQ(platform::arena::mem_avail(), 0u);
    bool made = true;
    EXPECT_EQ(logged([&] { made = mousebuf::init_mousebuf(100); }),
              "CIRC_BUF:  Could not allocate a circlular buf.\n"
              "MOUSEBUF.INIT_MOUSEBUF:  Could not allocate the mouse buf.\n");
    EXPECT_FALSE(made);
    EXPECT_EQ(logged([] { EXPECT_EQ(get(), kNone); }),
              "MOUSEBUF.GET_EVENT:  Cannot get event from a nil mouse buf.\n");
}

// ---- Program end ---------------------------------------------------------------------------

// A normal end: the exit routine logs, hands the handler back and frees the buffer.
TEST_F(MousebufTest, ExitRoutineDisposesWhatIsLeft) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    std::string log;
    {
        StdoutCapture cap;
        EXPECT_EQ(kvtest::end_code([] { platform::end_program(0); }), 0);
        log = cap.take();
    }
    EXPECT_EQ(log, "MOUSEBUF:  Shutting down.\nECHO:  Shutting down.\n");
    EXPECT_FALSE(mousebuf::handler_installed());
    EXPECT_EQ(driver_hook(), kNoHook);
    EXPECT_EQ(logged([] { EXPECT_EQ(get(), kNone); }),
              "MOUSEBUF.GET_EVENT:  Cannot get event from a nil mouse buf.\n");
}

// After closing with dispose_mousebuf, the exit routine only logs.
TEST_F(MousebufTest, ExitRoutineAfterDisposeOnlyLogs) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    mousebuf::dispose_mousebuf();
    EXPECT_EQ(logged([] { platform::exit_chain::run(); }),
              "MOUSEBUF:  Shutting down.\nECHO:  Shutting down.\n");
}

// A fatal error cuts the exit chain back to the timer, so the exit routine does not run;
// the driver still ends with no handler and mask 0.
TEST_F(MousebufTest, FatalErrorHandsTheHandlerBack) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    md::host_button(md::kLeft, true);
    std::string out;
    {
        StdoutCapture cap;
        EXPECT_EQ(
            kvtest::end_code([] { echo::fatal_error("Mouse buffer error:  KV.INIT_KV.", false); }),
            1);
        out = cap.take();
    }
    EXPECT_NE(out.find("Mouse buffer error:  KV.INIT_KV."), std::string::npos);
    EXPECT_EQ(out.find("MOUSEBUF:  Shutting down."), std::string::npos);  // cut from the chain
    EXPECT_FALSE(mousebuf::handler_installed());
    EXPECT_EQ(driver_hook(), kNoHook);
    md::host_button(md::kLeft, false);  // after the end, the handler is not called
    EXPECT_EQ(drain(), (std::vector<Ev>{{1, 320, 240}}));
}

TEST_F(MousebufTest, FatalErrorRestoresAnotherProgramsHandler) {
    const DriverHook foreign{0x1E, platform::far_address(foreign_handler)};
    swap_hook(foreign);
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mouse::button_count = 2;
    mousebuf::install_handler();
    EXPECT_EQ(driver_hook(), ours(30));
    {
        StdoutCapture quiet;
        EXPECT_EQ(kvtest::end_code([] { echo::fatal_error("Internal program error:  X.", true); }),
                  1);
    }
    EXPECT_EQ(driver_hook(), foreign);
}

// Removed before the end, nothing is swapped at the end: the driver keeps what it was given.
TEST_F(MousebufTest, NothingHandedBackOnceRemoved) {
    ASSERT_TRUE(mousebuf::init_mousebuf(100));
    mousebuf::install_handler();
    mousebuf::remove_handler();
    const DriverHook later{0x02, platform::far_address(foreign_handler)};
    swap_hook(later);
    {
        StdoutCapture quiet;
        EXPECT_EQ(
            kvtest::end_code([] { echo::fatal_error("Your mouse is not responding.", false); }), 1);
    }
    EXPECT_EQ(driver_hook(), later);
}

}  // namespace
