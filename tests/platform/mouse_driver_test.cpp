#include "platform/mouse_driver.h"

#include <vector>

#include "platform/arena.h"
#include "support/headless_fixture.h"

namespace {

namespace md = platform::mouse_driver;
using platform::Registers;
using platform::arena::FarPtr;

// What the event handler was called with, call by call.
std::vector<Registers> g_calls;
void record(const Registers& regs) {
    g_calls.push_back(regs);
}
void other_handler(const Registers&) {}

class MouseDriverTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        md::install(true);
        g_calls.clear();
    }
    void TearDown() override {
        md::install(false);
        HeadlessTest::TearDown();
    }

    static Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                          uint16_t es = 0) {
        Registers r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.es = es;
        platform::intr(0x33, r);
        return r;
    }
    // Function 20 with this mask and handler; returns the previous ones.
    static Registers swap_handler(uint16_t mask, FarPtr handler) {
        return call(20, 0, mask, handler.offset, handler.segment);
    }
    static Registers install_recorder(uint16_t mask) {
        return swap_handler(mask, platform::far_address(record));
    }
    static void expect_position(int x, int y) {
        Registers r = call(3);
        EXPECT_EQ(r.cx, x);
        EXPECT_EQ(r.dx, y);
        EXPECT_EQ(md::cursor_x(), x);
        EXPECT_EQ(md::cursor_y(), y);
    }
};

TEST_F(MouseDriverTest, ResetAnswersThreeButtonsAndRestoresTheDefaults) {
    // Disturb everything the reset puts back.
    call(1);
    call(7, 0, 100, 200);
    call(8, 0, 10, 20);
    md::host_move(150, 15);
    md::host_button(md::kLeft, true);
    md::host_button(md::kLeft, false);
    install_recorder(0x7F);
    g_calls.clear();

    Registers r = call(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);
    expect_position(320, 240);
    EXPECT_EQ(md::show_count(), -1);
    EXPECT_FALSE(md::cursor_visible());
    EXPECT_EQ(call(5, md::kLeft).bx, 0) << "press counts cleared";

    // The handler is gone: nothing is called and the swap hands back an empty one.
    md::host_button(md::kRight, true);
    md::host_move(10, 10);
    EXPECT_TRUE(g_calls.empty());
    Registers prev = swap_handler(0, {});
    EXPECT_EQ(prev.cx, 0);
    EXPECT_EQ(prev.dx, 0);
    EXPECT_EQ(prev.es, 0);

    // The limits are the whole screen again.
    md::host_move(5000, 5000);
    expect_position(639, 479);
    md::host_move(-40, -40);
    expect_position(0, 0);
}

TEST_F(MouseDriverTest, WithoutADriverResetAnswersZeroAndTheVectorIsNull) {
    EXPECT_NE(platform::get_int_vec(0x33), FarPtr{});
    md::install(false);
    EXPECT_FALSE(md::installed());
    EXPECT_EQ(platform::get_int_vec(0x33), FarPtr{});

    Registers direct;
    direct.bx = 0x1234;
    md::int33(direct);
    EXPECT_EQ(direct.ax, 0);

    // Through the interrupt nothing answers: the registers come back as they went in.
    Registers r;
    r.ax = 3;
    r.bx = 0xAAAA;
    r.cx = 0xBBBB;
    r.dx = 0xCCCC;
    platform::intr(0x33, r);
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(r.bx, 0xAAAA);
    EXPECT_EQ(r.cx, 0xBBBB);
    EXPECT_EQ(r.dx, 0xCCCC);

    md::host_button(md::kLeft, true);
    EXPECT_EQ(md::buttons(), 0);
    EXPECT_FALSE(md::cursor_visible());
}

TEST_F(MouseDriverTest, ShowCountNeverGoesAboveZero) {
    EXPECT_EQ(md::show_count(), -1);
    EXPECT_FALSE(md::cursor_visible());
    struct Step {
        uint16_t function;
        int count;
        bool visible;
    };
    const Step steps[] = {{1, 0, true},   {1, 0, true},   {1, 0, true},  {2, -1, false},
                          {2, -2, false}, {1, -1, false}, {1, 0, true},  {2, -1, false},
                          {2, -2, false}, {2, -3, false}, {1, -2, false}};
    for (const Step& s : steps) {
        call(s.function);
        EXPECT_EQ(md::show_count(), s.count);
        EXPECT_EQ(md::cursor_visible(), s.visible);
    }
}

TEST_F(MouseDriverTest, StatusReportsButtonBitsAndPosition) {
    md::host_move(17, 430);
    md::host_button(md::kLeft, true);
    md::host_button(md::kMiddle, true);
    Registers r = call(3);
    EXPECT_EQ(r.bx, 0x5);
    EXPECT_EQ(r.cx, 17);
    EXPECT_EQ(r.dx, 430);
    EXPECT_EQ(md::buttons(), 0x5);
    md::host_button(md::kLeft, false);
    md::host_button(md::kRight, true);
    EXPECT_EQ(call(3).bx, 0x7) << "the left press stays 30 ms";
    host().advance(30'000);
    EXPECT_EQ(call(3).bx, 0x6);
}

TEST_F(MouseDriverTest, SetPositionIsClampedToTheLimits) {
    call(7, 0, 100, 200);
    call(8, 0, 50, 60);
    struct Case {
        int x, y, want_x, want_y;
    };
    const Case cases[] = {
        {150, 55, 150, 55}, {100, 50, 100, 50}, {200, 60, 200, 60},  {99, 49, 100, 50},
        {201, 61, 200, 60}, {-10, -1, 100, 50}, {639, 479, 200, 60},
    };
    for (const Case& c : cases) {
        call(4, 0, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        expect_position(c.want_x, c.want_y);
    }
}

TEST_F(MouseDriverTest, LimitsAreOrderedAndClampThePositionAtOnce) {
    call(4, 0, 600, 400);
    call(7, 0, 300, 10);  // minimum above maximum: taken the other way round
    expect_position(300, 400);
    call(8, 0, 100, 20);
    expect_position(300, 100);
    md::host_move(5, 5);
    expect_position(10, 20);
    md::host_move(639, 479);
    expect_position(300, 100);

    // Limits that take in the position leave it alone.
    call(7, 0, 0, 639);
    call(8, 0, 0, 479);
    expect_position(300, 100);
}

TEST_F(MouseDriverTest, PressInformationCountsPressesSinceTheLastCall) {
    md::host_move(10, 20);
    md::host_button(md::kLeft, true);
    md::host_button(md::kLeft, false);
    md::host_move(30, 40);
    md::host_button(md::kLeft, true);
    md::host_move(50, 60);  // moves after the press do not change its position

    Registers r = call(5, md::kLeft);
    EXPECT_EQ(r.ax, 0x1) << "left still down";
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 30);
    EXPECT_EQ(r.dx, 40);

    r = call(5, md::kLeft);
    EXPECT_EQ(r.bx, 0) << "the count restarts after each call";
    EXPECT_EQ(r.ax, 0x1);

    // Each button has its own count; AX is always the state of all three.
    md::host_button(md::kRight, true);
    md::host_button(md::kRight, false);
    md::host_button(md::kMiddle, true);
    r = call(5, md::kRight);
    EXPECT_EQ(r.ax, 0x7) << "the right button's quick press is still shown";
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 50);
    EXPECT_EQ(r.dx, 60);
    host().advance(30'000);
    r = call(5, md::kMiddle);
    EXPECT_EQ(r.ax, 0x5);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(call(5, md::kLeft).bx, 0);

    // A repeated press without a release is no new press.
    md::host_button(md::kMiddle, true);
    EXPECT_EQ(call(5, md::kMiddle).bx, 0);
}

// A press and its release that come together (a tap, a quick click): the status the program
// reads shows the press as a real button would, until a read has shown it and 30 ms have
// gone by; one never read is forgotten after half a second. The event handler hears of both
// at once.
TEST_F(MouseDriverTest, AQuickPressStaysInTheStatusForAWhile) {
    struct Read {
        int64_t after_us;           // program time let go by first (each call adds 0.1 ms)
        uint16_t function, button;  // function 3, or 5 for `button`
        uint16_t status;            // the button bits it answers
    };
    struct Case {
        const char* what;
        md::Button pressed;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        {"shown at once and for 30 ms",
         md::kLeft,
         {{0, 3, 0, 0x1}, {29'800, 5, md::kLeft, 0x1}, {0, 5, md::kLeft, 0}}},
        // The game reads the position (function 3), then asks about each button in turn.
        {"position, then each button",
         md::kRight,
         {{0, 3, 0, 0x2},
          {0, 5, md::kLeft, 0x2},
          {0, 5, md::kMiddle, 0x2},
          {0, 5, md::kRight, 0x2}}},
        {"first read late: shown once, then gone",
         md::kMiddle,
         {{200'000, 5, md::kMiddle, 0x4}, {0, 3, 0, 0}}},
        {"a bad button number still reads the status", md::kLeft, {{0, 5, 7, 0x1}}},
        {"never read for half a second: forgotten", md::kLeft, {{500'000, 3, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        md::install(true);
        install_recorder(0x7F);
        g_calls.clear();
        md::host_button(c.pressed, true);
        md::host_button(c.pressed, false);
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].bx, 1u << c.pressed);
        EXPECT_EQ(g_calls[1].bx, 0);
        EXPECT_EQ(md::buttons(), 0);
        for (const Read& r : c.reads) {
            host().advance(r.after_us);
            Registers got = call(r.function, r.button);
            EXPECT_EQ(r.function == 3 ? got.bx : got.ax, r.status)
                << "function " << r.function << " button " << r.button;
        }
        EXPECT_EQ(g_calls.size(), 2u);
    }
}

// A wait for the release ends 30 ms after a press that was held only briefly; a reset
// forgets a kept press; a button held down stays down.
TEST_F(MouseDriverTest, AKeptPressEndsSoonOrWithAReset) {
    md::host_button(md::kLeft, true);
    EXPECT_EQ(call(3).bx, 0x1);
    md::host_button(md::kLeft, false);
    int reads = 0;
    while (call(3).bx != 0 && reads < 1000) {
        ++reads;
    }
    EXPECT_EQ(reads, 299) << "30 ms of 0.1 ms polls";

    md::host_button(md::kRight, true);
    md::host_button(md::kRight, false);
    call(0);
    EXPECT_EQ(call(3).bx, 0);

    md::host_button(md::kMiddle, true);
    host().advance(1'000'000);
    EXPECT_EQ(call(3).bx, 0x4);
    EXPECT_EQ(call(3).bx, 0x4);
}

TEST_F(MouseDriverTest, SwapHandsBackThePreviousMaskAndHandler) {
    FarPtr a = platform::far_address(record);
    FarPtr b = platform::far_address(other_handler);
    Registers r = swap_handler(0x1E, a);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.es, 0);
    r = swap_handler(0x7E, b);
    EXPECT_EQ(r.cx, 0x1E);
    EXPECT_EQ(r.dx, a.offset);
    EXPECT_EQ(r.es, a.segment);
    r = swap_handler(r.cx, FarPtr{r.dx, r.es});
    EXPECT_EQ(r.cx, 0x7E);
    EXPECT_EQ(r.dx, b.offset);
    EXPECT_EQ(r.es, b.segment);
}

TEST_F(MouseDriverTest, HandlerGetsEachButtonConditionWithStateAndPosition) {
    struct Case {
        md::Button button;
        uint16_t pressed, released, bit;
    };
    const Case cases[] = {{md::kLeft, 0x02, 0x04, 0x1},
                          {md::kRight, 0x08, 0x10, 0x2},
                          {md::kMiddle, 0x20, 0x40, 0x4}};
    install_recorder(0x7E);
    md::host_move(123, 321);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        g_calls.clear();
        md::host_button(c.button, true);
        md::host_button(c.button, false);
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].ax, c.pressed);
        EXPECT_EQ(g_calls[0].bx, c.bit);
        EXPECT_EQ(g_calls[1].ax, c.released);
        EXPECT_EQ(g_calls[1].bx, 0);
        for (const Registers& r : g_calls) {
            EXPECT_EQ(r.cx, 123);
            EXPECT_EQ(r.dx, 321);
            EXPECT_EQ(r.si, 0);
            EXPECT_EQ(r.di, 0);
        }
    }
}

TEST_F(MouseDriverTest, HandlerIsCalledOnlyForConditionsInTheMask) {
    install_recorder(0x1E);  // left and right only, no moves
    md::host_move(200, 200);
    md::host_button(md::kMiddle, true);
    md::host_button(md::kMiddle, false);
    EXPECT_TRUE(g_calls.empty());

    install_recorder(md::kLeftReleased);
    md::host_button(md::kLeft, true);
    md::host_button(md::kLeft, false);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ax, md::kLeftReleased);

    // A mask without a handler calls nothing.
    g_calls.clear();
    swap_handler(0x7F, {});
    md::host_button(md::kLeft, true);
    md::host_move(1, 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MouseDriverTest, MovesCallTheHandlerWithMaskBitZeroWhenThePositionChanges) {
    install_recorder(md::kMoved);
    md::host_move(400, 300);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ax, md::kMoved);
    EXPECT_EQ(g_calls[0].cx, 400);
    EXPECT_EQ(g_calls[0].dx, 300);

    md::host_move(400, 300);  // no change
    call(8, 0, 0, 300);
    md::host_move(400, 450);  // clamped back onto the same spot
    EXPECT_EQ(g_calls.size(), 1u);

    md::host_move(401, 450);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].cx, 401);
    EXPECT_EQ(g_calls[1].dx, 300) << "the handler sees the clamped position";

    install_recorder(0x7E);
    g_calls.clear();
    md::host_move(10, 10);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MouseDriverTest, SavedStateComesBackWhole) {
    uint16_t size = call(21).bx;
    ASSERT_GT(size, 0);
    void* buffer = platform::arena::get(size);
    ASSERT_NE(buffer, nullptr);
    FarPtr at = platform::arena::far_of(buffer);

    call(7, 0, 5, 600);
    call(8, 0, 7, 400);
    call(4, 0, 111, 222);
    call(1);
    call(2);
    call(2);  // show count -2
    md::host_button(md::kRight, true);
    FarPtr handler = platform::far_address(record);
    install_recorder(0x1E);
    call(22, 0, 0, at.offset, at.segment);

    // Change all of it.
    call(0);
    call(1);
    md::host_button(md::kRight, false);
    md::host_button(md::kLeft, true);
    swap_handler(0x40, platform::far_address(other_handler));

    call(23, 0, 0, at.offset, at.segment);
    expect_position(111, 222);
    EXPECT_EQ(md::show_count(), -2);
    EXPECT_EQ(md::buttons(), 0x1) << "the buttons held now, not those held at the save";
    md::host_move(0, 0);
    expect_position(5, 7);
    md::host_move(639, 479);
    expect_position(600, 400);
    Registers r = swap_handler(0, {});
    EXPECT_EQ(r.cx, 0x1E);
    EXPECT_EQ(r.dx, handler.offset);
    EXPECT_EQ(r.es, handler.segment);
    platform::arena::free(buffer, size);
}

// A button held at the save and released before the restore is up after it: its next press
// counts, reaches the handler and shows in the status.
TEST_F(MouseDriverTest, RestoreKeepsThePhysicalButtonsSoTheNextPressCounts) {
    uint16_t size = call(21).bx;
    void* buffer = platform::arena::get(size);
    ASSERT_NE(buffer, nullptr);
    FarPtr at = platform::arena::far_of(buffer);
    install_recorder(md::kLeftPressed | md::kLeftReleased);
    md::host_button(md::kLeft, true);
    call(5, md::kLeft);  // clear the press count
    call(22, 0, 0, at.offset, at.segment);
    host().advance(30'000);  // a press held long enough to be let go at once
    md::host_button(md::kLeft, false);
    call(23, 0, 0, at.offset, at.segment);
    EXPECT_EQ(call(3).bx, 0) << "the button is up";
    g_calls.clear();

    md::host_button(md::kLeft, true);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ax, md::kLeftPressed);
    EXPECT_EQ(call(5, md::kLeft).bx, 1) << "one press counted";
    EXPECT_EQ(call(3).bx, 1);
    platform::arena::free(buffer, size);
}

TEST_F(MouseDriverTest, SaveAndRestoreIgnoreBuffersOutsideMemory) {
    uint16_t size = call(21).bx;
    const FarPtr bad[] = {
        {0, 0},       // nil
        {0, 0xA000},  // video memory
        {0, 0xE000},  // page frame without expanded memory
        platform::arena::far_of(static_cast<const char*>(platform::arena::ptr_of({0, 0x1000})) +
                                platform::arena::kArenaBytes - size + 1),  // runs off the end
    };
    for (const FarPtr& at : bad) {
        SCOPED_TRACE(testing::Message() << std::hex << at.segment << ":" << at.offset);
        call(4, 0, 50, 60);
        call(22, 0, 0, at.offset, at.segment);
        call(4, 0, 70, 80);
        call(1);
        call(23, 0, 0, at.offset, at.segment);  // had the save written, this would undo both
        expect_position(70, 80);
        EXPECT_EQ(md::show_count(), 0);
        call(2);
    }
}

}  // namespace
