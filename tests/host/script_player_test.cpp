/*
 * Drives host::ScriptPlayer with parsed scripts and checks what reaches the emulated machine.
 * Pointer and button events must reach the mouse driver and a user handler registered with it.
 * Screenshot and dump commands must write files built from the emulated VGA state. deliver(t)
 * takes a time in microseconds and fires every event due by then, so tests step time forward and
 * check that nothing fires early. ScriptDeliveryTest registers record as the driver's handler.
 * ScreenFilesTest resets video memory so untouched pixels read as colour 0.
 */
#include <png.h>

#include <filesystem>
#include <vector>

#include "host/cursor.h"
#include "host/script.h"
#include "platform/dos/dos.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "support/headless_fixture.h"
#include "support/png_file.h"

namespace {

namespace md = platform::mouse_driver;
using platform::Registers;

// Holds each register set the driver passes to the handler, in call order, and SetUp clears it so
// each test starts empty.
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
        // INT 33h function 20 hands the driver the handler at ES:DX with event mask 0x7F, covering
        // movement and the press and release of all three buttons.
        r.ax = 20;
        r.cx = 0x7F;
        // far_address gives record a segment:offset pair that fits in ES:DX.
        platform::arena::FarPtr h = platform::far_address(record);
        r.dx = h.offset;
        r.es = h.segment;
        md::int33(r);
    }
    void TearDown() override {
        // Undoes install(true) before the base fixture tears down, the reverse of SetUp's order.
        md::install(false);
        HeadlessTest::TearDown();
    }
    // Returns only the events; if the script is refused, the test fails and std::get throws
    // bad_variant_access.
    static std::vector<host::ScriptEvent> parse(const std::string& text) {
        auto parsed = host::parse_script(text);
        EXPECT_TRUE(std::holds_alternative<host::Script>(parsed));
        return std::get<host::Script>(parsed).events;
    }
};

TEST_F(ScriptDeliveryTest, PointerAndButtonsReachTheMouseDriverWhenDue) {
    host::ScriptPlayer player(parse("@1 move 100 200\n+0.5 click right 30 40\n"));
    // The first event is due at 1 s, which is 1000000 us, so at 999999 nothing fires and the
    // cursor stays at x 320.
    player.deliver(999'999);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(md::cursor_x(), 320);

    // At exactly 1 s the move is due, giving one handler call with the moved flag and the new
    // position.
    player.deliver(1'000'000);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ax, md::kMoved);
    EXPECT_EQ(md::cursor_x(), 100);
    EXPECT_EQ(md::cursor_y(), 200);

    player.deliver(1'500'000);  // the move and the press of the click
    // The click at 1.5 s expands into a move and a press, which are calls 2 and 3, and the handler
    // gets the click position in cx and dx.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[2].ax, md::kRightPressed);
    EXPECT_EQ(g_calls[2].cx, 30);
    EXPECT_EQ(g_calls[2].dx, 40);
    // Bit 1 of the button state is the right button.
    EXPECT_EQ(md::buttons(), 0x2);
    EXPECT_TRUE(player.button_down(host::Button::Right));

    // 1550000 is the 1.5 s click plus its 0.05 s hold, when the release is due and the script runs
    // out.
    player.deliver(1'550'000);
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[3].ax, md::kRightReleased);
    EXPECT_EQ(md::buttons(), 0);
    EXPECT_TRUE(player.done());
}

TEST_F(ScriptDeliveryTest, MiddleButtonIsTheDriversButtonTwo) {
    host::ScriptPlayer player(parse("down middle\nup middle\n"));
    // Neither line has a time, so both are due at 0 and fire in script order; bx holds the button
    // state after the event, so 0x4 means only bit 2, the middle button.
    player.deliver(0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].ax, md::kMiddlePressed);
    EXPECT_EQ(g_calls[0].bx, 0x4);
    EXPECT_EQ(g_calls[1].ax, md::kMiddleReleased);
}

// ---- screenshot and dump ------------------------------------------------------------------

namespace vga = platform::vga;

class ScreenFilesTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        vga::reset();
        md::install(true);
    }
    void TearDown() override {
        md::install(false);
        HeadlessTest::TearDown();
    }
    // One pixel in colour c, through set/reset and the bit mask.
    static void put(int x, int y, uint8_t c) {
        // Set/reset supplies colour c to all four planes through enable mask 0x0F, and the bit
        // mask limits the write to bit 7-(x&7), so only pixel x of the byte changes.
        vga::outw(vga::kGraphicsIndex, static_cast<uint16_t>(c << 8 | vga::kSetReset));
        vga::outw(vga::kGraphicsIndex, 0x0F00 | vga::kEnableSetReset);
        vga::outw(vga::kGraphicsIndex,
                  static_cast<uint16_t>((0x80 >> (x & 7)) << 8 | vga::kBitMask));
        uint32_t offset = static_cast<uint32_t>(y * vga::kBytesPerRow + x / 8);
        // The read loads the latches, so the masked-off bits are written back from them unchanged;
        // without it the neighbouring pixels would take whatever was last latched.
        vga::read(offset);
        vga::write(offset, 0xFF);
        // Restoring a full bit mask and disabling set/reset leaves the registers as ordinary
        // writes expect.
        vga::outw(vga::kGraphicsIndex, 0xFF00 | vga::kBitMask);
        vga::outw(vga::kGraphicsIndex, 0x0000 | vga::kEnableSetReset);
    }
    static void show_cursor() {
        Registers r;
        // INT 33h function 1 shows the cursor.
        r.ax = 1;
        md::int33(r);
    }
    static std::vector<host::ScriptEvent> parse(const std::string& text) {
        auto parsed = host::parse_script(text);
        EXPECT_TRUE(std::holds_alternative<host::Script>(parsed));
        return std::get<host::Script>(parsed).events;
    }
};

struct Dot {
    int x, y;
    uint8_t colour;
};
// The corners, a pixel in the middle of a byte, and its neighbour in another colour.
constexpr Dot kDots[] = {{0, 0, 1},      {639, 0, 2},  {0, 479, 3},
                         {639, 479, 15}, {123, 45, 9}, {124, 45, 12}};

TEST_F(ScreenFilesTest, DumpHoldsTheColourIndexOfEveryPixelRowByRow) {
    for (const Dot& d : kDots) {
        put(d.x, d.y, d.colour);
    }
    host::ScriptPlayer player(parse("dump screen.bin\n"));
    EXPECT_TRUE(player.deliver(0));
    std::string dump = read_file("screen.bin");
    // 640x480 pixels at one byte each make 307200 bytes.
    ASSERT_EQ(dump.size(), 307200u);
    std::string want(307200, '\0');
    for (const Dot& d : kDots) {
        // Pixel (x,y) sits at y*640+x, so (123,45) is byte 28923.
        want[static_cast<size_t>(d.y) * 640 + d.x] = static_cast<char>(d.colour);
    }
    EXPECT_EQ(dump, want);
}

TEST_F(ScreenFilesTest, ScreenshotIsWhatThePlayerSees) {
    for (const Dot& d : kDots) {
        put(d.x, d.y, d.colour);
    }
    // A palette change shows in the picture but not in the dump.
    vga::in(vga::kInputStatus1);
    // The status read resets the attribute flip-flop, so 9 is taken as the index of palette
    // register 9 and 4 as its value.
    vga::out(vga::kAttributePort, 9);
    vga::out(vga::kAttributePort, 4);  // colour 9 now shows DAC register 4: dark red
    // Writing an index with the palette address source bit set hands the palette back to the
    // display, which is otherwise blanked.
    vga::out(vga::kAttributePort, vga::kPaletteAddressSource);

    host::ScriptPlayer player(parse("screenshot shot.png\ndump shot.bin\n"));
    player.deliver(0);
    kvtest::Picture p = kvtest::read_picture(dir() + "/shot.png");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    EXPECT_EQ(p.at(0, 0), 0x0000AAu);
    EXPECT_EQ(p.at(639, 0), 0x00AA00u);
    EXPECT_EQ(p.at(0, 479), 0x00AAAAu);
    EXPECT_EQ(p.at(639, 479), 0xFFFFFFu);
    // (123,45) has colour 9, which now shows DAC register 4; its neighbour (124,45) in colour 12
    // is unaffected by the remap.
    EXPECT_EQ(p.at(123, 45), 0xAA0000u);
    EXPECT_EQ(p.at(124, 45), 0xFF5555u);
    EXPECT_EQ(p.at(122, 45), 0u);
    EXPECT_EQ(p.at(320, 240), 0u);  // the cursor is hidden
    std::vector<uint32_t> want(640 * 480);
    // scan_out renders the current VGA state to RGB, and the screenshot must match it pixel for
    // pixel.
    vga::scan_out(want.data());
    EXPECT_EQ(p.rgb, want);
    // The dump keeps the raw index 9, so the palette change shows only in the rendered picture.
    EXPECT_EQ(read_file("shot.bin")[45 * 640 + 123], 9);
}

TEST_F(ScreenFilesTest, ScreenshotShowsTheCursorOnlyWhileVisible) {
    host::ScriptPlayer player(
        parse("screenshot hidden.png\n@1 screenshot shown.png\ndump shown.bin\n"));
    // hidden.png is written at time 0, before the cursor is shown.
    player.deliver(0);
    show_cursor();
    md::host_move(200, 100);
    EXPECT_FALSE(file_present("shown.png"));
    // The second screenshot is due at 1 s, and the dump on the next line inherits that time.
    player.deliver(999'999);
    EXPECT_FALSE(file_present("shown.png"));  // not yet due
    player.deliver(1'000'000);

    kvtest::Picture hidden = kvtest::read_picture(dir() + "/hidden.png");
    kvtest::Picture shown = kvtest::read_picture(dir() + "/shown.png");
    ASSERT_TRUE(hidden.ok);
    ASSERT_TRUE(shown.ok);
    EXPECT_EQ(hidden.rgb, std::vector<uint32_t>(640 * 480, 0));
    std::vector<uint32_t> want(640 * 480, 0);
    // The expected frame is the cursor drawn at (200,100) onto black video memory.
    host::cursor::draw(want.data(), 640, 480, 200, 100);
    EXPECT_EQ(shown.rgb, want);
    // (201,103) lies inside the drawn cursor, so it must have the fill colour.
    EXPECT_EQ(shown.at(201, 103), host::cursor::kFill);
    // The cursor is not in video memory.
    EXPECT_EQ(read_file("shown.bin"), std::string(307200, '\0'));
}

TEST_F(ScreenFilesTest, AFileThatCannotBeWrittenIsReportedAndTheScriptGoesOn) {
    host::ScriptPlayer player(
        parse("dump nowhere/a.bin\nscreenshot nowhere/b.png\nkey x\ndump ok.bin\n"));
    // Each failed write is reported on stderr with the script line and the system error text, and
    // the script carries on.
    testing::internal::CaptureStderr();
    player.deliver(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "kestrovar: script line 1: cannot write dump nowhere/a.bin: No such file or "
              "directory\n"
              "kestrovar: script line 2: cannot write screenshot nowhere/b.png: No such file or "
              "directory\n");
    // Neither failed write created the missing directory.
    EXPECT_FALSE(file_present("nowhere"));
    EXPECT_TRUE(player.done());
    // The key line after both failures still reached the DOS keyboard buffer.
    EXPECT_EQ(platform::dos::read_key(), 'x');
    EXPECT_EQ(read_file("ok.bin").size(), 307200u);
}

}  // namespace
