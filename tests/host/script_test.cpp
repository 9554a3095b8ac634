#include "host/script.h"

#include <vector>

#include "platform/mouse_driver.h"
#include "support/headless_fixture.h"

namespace {

namespace md = platform::mouse_driver;
using platform::Registers;

std::vector<Registers> g_calls;
void record(const Registers& regs) {
    g_calls.push_back(regs);
}

class ScriptDeliveryTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        md::install(true);
        g_calls.clear();
        Registers r;
        r.ax = 20;
        r.cx = 0x7F;
        platform::heap::FarPtr h = platform::far_address(record);
        r.dx = h.offset;
        r.es = h.segment;
        md::int33(r);
    }
    void TearDown() override {
        md::install(false);
        HeadlessTest::TearDown();
    }
    static std::vector<host::ScriptEvent> parse(const std::string& text) {
        auto parsed = host::parse_script(text);
        EXPECT_TRUE(std::holds_alternative<host::Script>(parsed));
        return std::get<host::Script>(parsed).events;
    }
};

TEST_F(ScriptDeliveryTest, PointerAndButtonsReachTheMouseDriverWhenDue) {
    host::ScriptPlayer player(parse("@1 move 100 200\n+0.5 click right 30 40\n"));
    player.deliver(999'999);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(md::cursor_x(), 320);

    player.deliver(1'000'000);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ax, md::kMoved);
    EXPECT_EQ(md::cursor_x(), 100);
    EXPECT_EQ(md::cursor_y(), 200);

    player.deliver(1'500'000);  // the move and the press of the click
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[2].ax, md::kRightPressed);
    EXPECT_EQ(g_calls[2].cx, 30);
    EXPECT_EQ(g_calls[2].dx, 40);
    EXPECT_EQ(md::buttons(), 0x2);
    EXPECT_TRUE(player.button_down(host::Button::Right));

    player.deliver(1'550'000);
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[3].ax, md::kRightReleased);
    EXPECT_EQ(md::buttons(), 0);
    EXPECT_TRUE(player.done());
}

TEST_F(ScriptDeliveryTest, MiddleButtonIsTheDriversButtonTwo) {
    host::ScriptPlayer player(parse("down middle\nup middle\n"));
    player.deliver(0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].ax, md::kMiddlePressed);
    EXPECT_EQ(g_calls[0].bx, 0x4);
    EXPECT_EQ(g_calls[1].ax, md::kMiddleReleased);
}

}  // namespace
