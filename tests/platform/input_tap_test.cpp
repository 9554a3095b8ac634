#include "platform/input_tap.h"

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "support/headless_fixture.h"

namespace {

namespace md = platform::mouse_driver;
namespace tap = platform::input_tap;

// What reached the listener, one line each.
class Heard : public tap::Listener {
  public:
    std::vector<std::string> lines;
    void key(uint8_t ascii, uint8_t scan) override {
        lines.push_back("key " + std::to_string(ascii) + ":" + std::to_string(scan));
    }
    void move(int x, int y) override {
        lines.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void button(int b, bool down) override {
        lines.push_back((down ? "down " : "up ") + std::to_string(b));
    }
    void close() override { lines.push_back("close"); }
    void checkpoint(const tap::Checkpoint& c) override {
        lines.push_back((c.game_end ? "end " : "wave ") + std::to_string(c.wave) + " " +
                        std::to_string(c.score) + " " + std::to_string(c.shot_down));
    }
};

class InputTapTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        md::install(true);
        tap::reset();
        tap::listen(&heard_);
    }
    void TearDown() override {
        tap::reset();
        md::install(false);
        HeadlessTest::TearDown();
    }
    static void mouse_call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
        platform::Registers r;
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        platform::intr(0x33, r);
    }
    Heard heard_;
};

TEST_F(InputTapTest, PointerMovesReachTheListenerAsFarAsTheProgramSeesThem) {
    md::host_move(10, 10);
    md::host_move(20, 30);  // the program never saw (10, 10)
    EXPECT_TRUE(heard_.lines.empty());
    mouse_call(3);  // position and buttons
    md::host_move(40, 50);
    md::host_button(md::kRight, true);  // where the press happened comes first
    md::host_button(md::kRight, false);
    mouse_call(3);            // nothing new to tell
    md::host_move(700, 900);  // clamped, as the program sees it
    md::host_move(700, 901);  // the same place after clamping
    mouse_call(1);            // any call of the driver shows it
    mouse_call(4, 100, 100);  // the program moves the pointer itself: no input
    mouse_call(3);
    md::host_move(100, 100);  // back where the program put it: nothing moved
    mouse_call(3);
    EXPECT_EQ(heard_.lines, (std::vector<std::string>{"move 20 30", "move 40 50", "down 1", "up 1",
                                                      "move 639 479"}));
}

TEST_F(InputTapTest, KeysThatEnterTheBufferAndOneCloseEachTime) {
    for (int i = 0; i < platform::dos::kKeyboardCapacity + 2; ++i) {
        platform::dos::push_key('a', 30);  // the ones past a full buffer are lost, unheard
    }
    EXPECT_EQ(heard_.lines.size(), static_cast<size_t>(platform::dos::kKeyboardCapacity));
    heard_.lines.clear();
    // A close before the program can handle one is held, and heard once.
    platform::set_close_handler(nullptr);
    platform::request_close();
    platform::request_close();
    EXPECT_EQ(heard_.lines, std::vector<std::string>{"close"});
    platform::set_close_handler(nullptr);
}

TEST_F(InputTapTest, CheckpointsCountTheWavesAndReadTheScreenAtTheEnd) {
    tap::wave_ended(50, 1);
    tap::wave_ended(1500, 5);
    tap::game_ending(2650, 0);
    EXPECT_EQ(heard_.lines,
              (std::vector<std::string>{"wave 1 50 1", "wave 2 1500 5", "end 3 2650 0"}));
    EXPECT_EQ(tap::waves_ended(), 2);

    // The screen's CRC follows every pixel.
    const uint32_t before = tap::screen_crc();
    EXPECT_EQ(before, tap::screen_crc());
    platform::vga::out(0x3C4, 2);  // sequencer map mask: plane 0
    platform::vga::out(0x3C5, 1);
    platform::vga::write(80 * 479 + 79, 0x01);  // the last pixel
    EXPECT_NE(tap::screen_crc(), before);
}

}  // namespace
