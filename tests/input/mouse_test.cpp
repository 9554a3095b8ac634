#include "input/mouse.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/interrupts.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/png_file.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace md = platform::mouse_driver;
namespace g = platform::graph;
namespace arena = platform::arena;
namespace vga = platform::vga;

const std::string kDetected = "MOUSE.INIT_MOUSE:  Number of buttons detected = ";
const std::string kOverridden2 = "MOUSE.INIT_MOUSE:  Number of buttons overridden to 2.\n";
const std::string kOverridden3 = "MOUSE.INIT_MOUSE:  Number of buttons overridden to 3.\n";
const std::string kNoVector = "MOUSE.INIT_MOUSE:  No int vect found, DOS 2.x?\n";
const std::string kMiddleLine = "MOUSE.MIDDLE:  Requested middle button on a two button mouse.\n";
const std::string kNoLegendMemory =
    "MOUSE.LEGEND_ON:  Not enough memory to allocate legend image mem.\n";
const std::string kNoStateMemory =
    "MOUSE.SAVE_MOUSE_STATE:  Unable to allocate space for save state.\n";
const std::string kNilState =
    "MOUSE.RESTORE_MOUSE_STATE:  Cannot restore save state from nil pointer.\n";

// The legend box at 640 x 480 and its button marks: columns at x 618, 625, 632 (5 pixels
// wide), rows at y 3-15, 18-30, 33-45.
constexpr int kBoxL = 399, kBoxT = 0, kBoxR = 639, kBoxB = 49;
constexpr int kMarkX[3] = {618, 625, 632};
constexpr int kMarkY1[3] = {3, 18, 33};
constexpr int kMarkY2[3] = {15, 30, 45};
// The text viewports: x 402-611, the same rows as the marks.
constexpr int kTextX1 = 402, kTextX2 = 611;

// Legend colours that tell every part of the picture apart, and the screen underneath.
constexpr int kFg = 14, kFrame = 9, kBg = 1, kUnder = 5;

// Whatever `f` writes to the log (the console).
template <class F>
std::string logged(F f) {
    StdoutCapture out;
    f();
    return out.take();
}

// Driver function 5 asked directly: the press count of `button` since it was last asked.
uint16_t presses(md::Button button) {
    platform::Registers r;
    r.ax = 5;
    r.bx = button;
    platform::intr(0x33, r);
    return r.bx;
}

// Each button pressed and released once, so every press count is 1.
void click_all() {
    for (md::Button b : {md::kLeft, md::kRight, md::kMiddle}) {
        md::host_button(b, true);
        md::host_button(b, false);
    }
}

// Bits of the buttons the driver was asked about since click_all(): 1 left, 2 right, 4 middle.
int asked_buttons() {
    int asked = 0;
    if (presses(md::kLeft) == 0)
        asked |= 1;
    if (presses(md::kRight) == 0)
        asked |= 2;
    if (presses(md::kMiddle) == 0)
        asked |= 4;
    return asked;
}

// The buttons in `mask` are down, the others up, and have been for a while: a press let go
// just before would otherwise still show for some milliseconds, as a real button's does.
void hold(int mask) {
    md::host_button(md::kLeft, (mask & 1) != 0);
    md::host_button(md::kRight, (mask & 2) != 0);
    md::host_button(md::kMiddle, (mask & 4) != 0);
    static_cast<host::HeadlessHost&>(host::current()).advance(1'000'000);
}

std::vector<uint8_t> snapshot(int x1, int y1, int x2, int y2) {
    std::vector<uint8_t> pixels;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            pixels.push_back(vga::pixel(x, y));
        }
    }
    return pixels;
}

class MouseTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);  // log lines show on the captured console
        logged([] { mouse::init(); });
    }

    static void args(std::vector<std::string> a) {
        platform::dos::set_command_line("/opt/kestrovar/KESVAR.EXE", std::move(a));
    }

    static void enter_graphics() {
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
    }

    // Graphics mode, the screen in kUnder, the mouse started with `buttons` (2 by the switch,
    // any other count as the driver's answer) and the legend colours above.
    static void legend_setup(int buttons) {
        enter_graphics();
        g::setfillstyle(g::kSolidFill, kUnder);
        g::bar(0, 0, 639, 479);
        if (buttons == 2) {
            args({"/BUTTONS=2"});
        } else {
            md::set_button_count(buttons);
        }
        logged([] { mouse::init_mouse(true); });
        ASSERT_EQ(mouse::button_count, buttons);
        mouse::set_legend_colors(kFg, kFrame, kBg);
    }

    // A varied picture over and around the legend box.
    static void paint_pattern() {
        for (int y = 0; y <= 70; ++y) {
            for (int x = 360; x <= 639; ++x) {
                g::putpixel(x, y, (x / 3 + y / 2) % 16);
            }
        }
    }
};

// ---- Start and end --------------------------------------------------------------------------

TEST_F(MouseTest, InitLogsLinksItsExitRoutineAndResetsTheState) {
    logged([] { mouse::init_mouse(true); });
    mouse::set_legend_colors(kFg, kFrame, kBg);
    ASSERT_TRUE(mouse::mouse_present);
    ASSERT_NE(mouse::mouse_x, 0);

    platform::exit_chain::clear();
    EXPECT_EQ(logged([] { mouse::init(); }), "MOUSE:  Initializing.\n");
    EXPECT_FALSE(mouse::mouse_present);
    EXPECT_EQ(mouse::button_count, 0);
    EXPECT_EQ(mouse::mouse_x, 0);
    EXPECT_EQ(mouse::mouse_y, 0);
    EXPECT_EQ(logged([] { platform::exit_chain::run(); }), "MOUSE:  Shutting down.\n");

    // The default colours: foreground 15, frame 15, background 0.
    enter_graphics();
    g::setfillstyle(g::kSolidFill, kUnder);
    g::bar(0, 0, 639, 479);
    logged([] { mouse::init_mouse(true); });
    mouse::set_legend("X", "", "");
    EXPECT_EQ(vga::pixel(kBoxL, 20), 15) << "frame";
    EXPECT_EQ(vga::pixel(kMarkX[0] + 2, 9), 15) << "solid mark";
    EXPECT_EQ(vga::pixel(kMarkX[1] + 2, 9), 0) << "inside an outlined mark";
    EXPECT_EQ(vga::pixel(500, 30), 0) << "background";
}

// Stands after the mouse's exit routine in the chain, so it sees the state that routine
// leaves.
uint32_t g_free_after_exit = 0;
int g_show_after_exit = 0;
void probe() {
    g_free_after_exit = arena::mem_avail();
    g_show_after_exit = md::show_count();
}

TEST_F(MouseTest, ExitRoutineHidesTheCursorUnlinksAndFreesTheStateSave) {
    platform::exit_chain::clear();
    echo::init();
    echo::set_echo(echo::echo_screen);
    platform::exit_chain::link(probe);
    logged([] {
        mouse::init();
        mouse::init_mouse(true);
    });
    mouse::show_mouse();
    ASSERT_EQ(md::show_count(), 0);
    uint32_t free_before = arena::mem_avail();
    mouse::save_mouse_state();
    ASSERT_LT(arena::mem_avail(), free_before);

    std::string log = logged([] { platform::exit_chain::run(); });
    EXPECT_EQ(log.rfind("MOUSE:  Shutting down.\n", 0), 0u) << log;
    EXPECT_EQ(g_show_after_exit, -1);
    EXPECT_EQ(g_free_after_exit, free_before);
}

// ---- Detection and the switches -------------------------------------------------------------

struct DetectCase {
    const char* name;
    int driver_buttons;
    std::vector<std::string> args;
    int16_t count;
    std::string log;
};

TEST_F(MouseTest, DetectionAndSwitches) {
    const std::vector<DetectCase> cases = {
        {"three buttons", 3, {}, 3, kDetected + "3\n"},
        {"lower-case switch", 3, {"/buttons=2"}, 2, kDetected + "3\n" + kOverridden2},
        {"two raised to three", 2, {"/Buttons=3"}, 3, kDetected + "2\n" + kOverridden3},
        {"last switch wins (3)",
         3,
         {"/BUTTONS=2", "/DEBUG", "/buttons=3"},
         3,
         kDetected + "3\n" + kOverridden2 + kOverridden3},
        {"last switch wins (2)",
         3,
         {"/BUTTONS=3", "/BUTTONS=2"},
         2,
         kDetected + "3\n" + kOverridden3 + kOverridden2},
        {"near misses ignored",
         3,
         {"/BUTTONS=4", "/BUTTONS=2 ", "BUTTONS=2", "/BUTTONS=02"},
         3,
         kDetected + "3\n"},
        {"odd count kept", 5, {}, 5, kDetected + "5\n"},
        {"one button", 1, {}, 1, kDetected + "1\n"},
        {"odd count replaced", 5, {"/buttons=3"}, 3, kDetected + "5\n" + kOverridden3},
        {"count logged signed", 0xFFFF, {}, -1, kDetected + "-1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        md::install(true);
        md::set_button_count(c.driver_buttons);
        args(c.args);
        bool present = false;
        EXPECT_EQ(logged([&] { present = mouse::init_mouse(true); }), c.log);
        EXPECT_TRUE(present);
        EXPECT_TRUE(mouse::mouse_present);
        EXPECT_EQ(mouse::button_count, c.count);
    }
}

TEST_F(MouseTest, NoInterruptVectorMeansNoMouseAndNoSwitches) {
    logged([] { mouse::init_mouse(true); });
    ASSERT_EQ(mouse::button_count, 3);

    md::install(false);
    args({"/BUTTONS=2"});
    bool present = true;
    EXPECT_EQ(logged([&] { present = mouse::init_mouse(true); }), kNoVector);
    EXPECT_FALSE(present);
    EXPECT_FALSE(mouse::mouse_present);
    EXPECT_EQ(mouse::button_count, 0);
    EXPECT_TRUE(mouse::buttons_up());
}

struct LimitCase {
    bool graphics;
    int16_t x1, y1, x2, y2;
};

TEST_F(MouseTest, InitMouseSetsTheLimitsAndReadsThePosition) {
    for (const LimitCase& c : {LimitCase{true, 0, 0, 638, 478}, LimitCase{false, 1, 1, 80, 25}}) {
        SCOPED_TRACE(c.graphics ? "graphics" : "text");
        md::install(true);  // the pointer starts at (320, 240)
        logged([&] { mouse::init_mouse(c.graphics); });
        EXPECT_EQ(mouse::limit_x1, c.x1);
        EXPECT_EQ(mouse::limit_y1, c.y1);
        EXPECT_EQ(mouse::limit_x2, c.x2);
        EXPECT_EQ(mouse::limit_y2, c.y2);
        // Read after the limits took effect.
        EXPECT_EQ(mouse::mouse_x, std::min<int16_t>(320, c.x2));
        EXPECT_EQ(mouse::mouse_y, std::min<int16_t>(240, c.y2));
        // The driver holds the pointer inside them.
        md::host_move(-50, -50);
        mouse::read_mouse();
        EXPECT_EQ(mouse::mouse_x, c.x1);
        EXPECT_EQ(mouse::mouse_y, c.y1);
        md::host_move(5000, 5000);
        mouse::read_mouse();
        EXPECT_EQ(mouse::mouse_x, c.x2);
        EXPECT_EQ(mouse::mouse_y, c.y2);
    }
}

// ---- Position and limits --------------------------------------------------------------------

TEST_F(MouseTest, PositionChangesOnlyThroughReadMouse) {
    logged([] { mouse::init_mouse(true); });
    mouse::set_mouse_pos(100, 150);
    EXPECT_EQ(mouse::mouse_x, 100);
    EXPECT_EQ(mouse::mouse_y, 150);
    EXPECT_EQ(md::cursor_x(), 100);
    EXPECT_EQ(md::cursor_y(), 150);

    md::host_move(300, 20);
    EXPECT_EQ(mouse::mouse_x, 100);
    EXPECT_EQ(mouse::mouse_y, 150);
    mouse::read_mouse();
    EXPECT_EQ(mouse::mouse_x, 300);
    EXPECT_EQ(mouse::mouse_y, 20);
}

TEST_F(MouseTest, SetMouseLimitsStoresAndSetsBothAxes) {
    logged([] { mouse::init_mouse(true); });
    mouse::set_mouse_limits(10, 20, 300, 200);
    EXPECT_EQ(mouse::limit_x1, 10);
    EXPECT_EQ(mouse::limit_y1, 20);
    EXPECT_EQ(mouse::limit_x2, 300);
    EXPECT_EQ(mouse::limit_y2, 200);

    md::host_move(0, 0);
    mouse::read_mouse();
    EXPECT_EQ(mouse::mouse_x, 10);
    EXPECT_EQ(mouse::mouse_y, 20);
    md::host_move(639, 479);
    mouse::read_mouse();
    EXPECT_EQ(mouse::mouse_x, 300);
    EXPECT_EQ(mouse::mouse_y, 200);

    // A position asked for outside the limits is read back as the driver keeps it.
    mouse::set_mouse_pos(5, 450);
    EXPECT_EQ(mouse::mouse_x, 10);
    EXPECT_EQ(mouse::mouse_y, 200);
}

TEST_F(MouseTest, ShowAndHideMoveTheDriversShowCount) {
    logged([] { mouse::init_mouse(true); });
    ASSERT_EQ(md::show_count(), -1);
    mouse::show_mouse();
    EXPECT_TRUE(md::cursor_visible());
    mouse::hide_mouse();
    mouse::hide_mouse();
    EXPECT_EQ(md::show_count(), -2);
}

// ---- Buttons --------------------------------------------------------------------------------

TEST_F(MouseTest, EachButtonQueryAsksTheDriverForThatButton) {
    logged([] { mouse::init_mouse(true); });
    struct Case {
        int held;
        bool left, right, middle;
    };
    for (const Case& c :
         {Case{0, false, false, false}, Case{1, true, false, false}, Case{2, false, true, false},
          Case{4, false, false, true}, Case{7, true, true, true}}) {
        SCOPED_TRACE("held " + std::to_string(c.held));
        hold(c.held);
        click_all();
        hold(c.held);
        uint32_t calls = md::call_count();
        EXPECT_EQ(mouse::left(), c.left);
        EXPECT_EQ(asked_buttons(), 1);
        click_all();
        hold(c.held);
        EXPECT_EQ(mouse::right(), c.right);
        EXPECT_EQ(asked_buttons(), 2);
        click_all();
        hold(c.held);
        EXPECT_EQ(mouse::middle(), c.middle);
        EXPECT_EQ(asked_buttons(), 4);
        // One driver call per query (and three for each asked_buttons()).
        EXPECT_EQ(md::call_count() - calls, 3u + 3u * 3u);
    }
    // No cached state: a release shows at the next query.
    hold(1);
    EXPECT_TRUE(mouse::left());
    hold(0);
    EXPECT_FALSE(mouse::left());
}

TEST_F(MouseTest, MiddleWithoutThreeButtonsLogsEachTimeAndNeverCallsTheDriver) {
    for (int buttons : {2, 5}) {
        SCOPED_TRACE(buttons);
        md::install(true);
        if (buttons == 2) {
            args({"/BUTTONS=2"});
        } else {
            args({});
            md::set_button_count(buttons);
        }
        logged([] { mouse::init_mouse(true); });
        hold(4);
        uint32_t calls = md::call_count();
        bool first = true, second = true;
        EXPECT_EQ(logged([&] {
                      first = mouse::middle();
                      second = mouse::middle();
                  }),
                  kMiddleLine + kMiddleLine);
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
        EXPECT_EQ(md::call_count(), calls);
        hold(0);
    }
}

struct UpCase {
    int buttons;  // 2 by the switch, else the driver's count
    int held;     // 1 left, 2 right, 4 middle
    bool up;
    int asked;  // the buttons the driver was asked about
    int middle_lines;
};

TEST_F(MouseTest, ButtonsUpAsksInOrderAndStopsAtTheFirstButtonDown) {
    const UpCase cases[] = {
        {3, 0, true, 1 | 4 | 2, 0},  {3, 1, false, 1, 0},     {3, 4, false, 1 | 4, 0},
        {3, 2, false, 1 | 4 | 2, 0}, {3, 1 | 2, false, 1, 0}, {2, 0, true, 1 | 2, 0},
        {2, 1, false, 1, 0},         {2, 2, false, 1 | 2, 0}, {2, 4, true, 1 | 2, 0},
        {5, 0, true, 1 | 2, 1},      {5, 1, false, 1, 0},     {5, 2, false, 1 | 2, 1},
        {5, 4, true, 1 | 2, 1},      {1, 1 | 4, false, 1, 0}, {1, 2 | 4, false, 1 | 2, 1},
    };
    for (const UpCase& c : cases) {
        SCOPED_TRACE("buttons " + std::to_string(c.buttons) + ", held " + std::to_string(c.held));
        md::install(true);
        args(c.buttons == 2 ? std::vector<std::string>{"/BUTTONS=2"} : std::vector<std::string>{});
        if (c.buttons != 2) {
            md::set_button_count(c.buttons);
        }
        logged([] { mouse::init_mouse(true); });
        click_all();
        hold(c.held);
        bool up = !c.up;
        std::string log = logged([&] { up = mouse::buttons_up(); });
        EXPECT_EQ(up, c.up);
        EXPECT_EQ(asked_buttons(), c.asked);
        std::string lines;
        for (int i = 0; i < c.middle_lines; ++i) {
            lines += kMiddleLine;
        }
        EXPECT_EQ(log, lines);
        hold(0);
    }
}

TEST_F(MouseTest, NoButtonReadsAsHeldOnceTheWindowIsClosed) {
    md::install(true);
    logged([] { mouse::init_mouse(true); });
    hold(1 | 2 | 4);
    EXPECT_TRUE(mouse::left() && mouse::middle() && mouse::right());
    platform::set_close_handler([] {});
    platform::request_close();
    EXPECT_FALSE(mouse::left());
    EXPECT_FALSE(mouse::middle());
    EXPECT_FALSE(mouse::right());
    EXPECT_TRUE(mouse::buttons_up());
    hold(0);
}

// ---- The legend -----------------------------------------------------------------------------

// The colour every pixel of the legend box should have, given the button count and the
// colours the three lines' text should leave (taken from `text`, a reference drawing of each
// line at (0, 0) of a text area).
class LegendModel {
  public:
    LegendModel(int buttons, std::vector<std::vector<uint8_t>> text)
        : buttons_(buttons), text_(std::move(text)) {}

    int at(int x, int y) const {
        if (x == kBoxL || x == kBoxR || y == kBoxT || y == kBoxB) {
            return kFrame;
        }
        int columns = buttons_ == 2 ? 2 : 3;
        for (int i = 0; i < columns; ++i) {
            for (int j = 0; j < 3; ++j) {
                int x1 = kMarkX[i], x2 = x1 + 4, y1 = kMarkY1[j], y2 = kMarkY2[j];
                if (x < x1 || x > x2 || y < y1 || y > y2) {
                    continue;
                }
                bool solid = buttons_ == 2 ? (i == j || j == 2) : i == j;
                bool edge = x == x1 || x == x2 || y == y1 || y == y2;
                return solid ? kFg : edge ? kFrame : kBg;
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (x >= kTextX1 && x <= kTextX2 && y >= kMarkY1[k] && y <= kMarkY2[k]) {
                int u = x - kTextX1, v = y - kMarkY1[k];
                return text_[k][v * kTextW + u];
            }
        }
        return kBg;
    }

    static constexpr int kTextW = kTextX2 - kTextX1 + 1;  // 210
    static constexpr int kTextH = 13;

  private:
    int buttons_;
    std::vector<std::vector<uint8_t>> text_;
};

// Each line drawn plainly with the 8 x 8 font at (2, 3) of an area of the text viewport's
// size, away from the legend, and read back.
std::vector<std::vector<uint8_t>> reference_text(const std::string (&lines)[3]) {
    std::vector<std::vector<uint8_t>> out;
    g::setviewport(0, 0, 639, 479, true);
    g::settextstyle(g::kDefaultFont, g::kHorizDir, 1);
    g::settextjustify(g::kLeftText, g::kTopText);
    for (const auto& line : lines) {
        const int x0 = 20, y0 = 300;
        g::setfillstyle(g::kSolidFill, kBg);
        g::bar(0, 250, 639, 479);
        g::setcolor(kFg);
        g::outtextxy(x0 + 2, y0 + 3, line);  // unclipped: the legend must cut it at 611
        out.push_back(snapshot(x0, y0, x0 + LegendModel::kTextW - 1, y0 + LegendModel::kTextH - 1));
    }
    g::setfillstyle(g::kSolidFill, kUnder);
    g::bar(0, 250, 639, 479);
    return out;
}

// Every pixel of the box against the model, and a ring of pixels around it unchanged.
::testing::AssertionResult legend_matches(const LegendModel& model, int under) {
    std::ostringstream bad;
    int mismatches = 0;
    for (int y = 0; y <= kBoxB + 1; ++y) {
        for (int x = kBoxL - 1; x <= kBoxR; ++x) {
            bool in_box = x >= kBoxL && y <= kBoxB;
            int want = in_box ? model.at(x, y) : under;
            int got = vga::pixel(x, y);
            if (got != want && ++mismatches <= 5) {
                bad << " (" << x << "," << y << ") is " << got << ", not " << want << ";";
            }
        }
    }
    if (mismatches) {
        return ::testing::AssertionFailure() << mismatches << " pixels differ:" << bad.str();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(MouseTest, LegendPicturesForEachButtonCount) {
    const std::string lines[3] = {"Left: next page", "Right: previous page",
                                  std::string(255, 'W')};  // far wider than its viewport
    for (int buttons : {2, 3, 5}) {
        SCOPED_TRACE("buttons " + std::to_string(buttons));
        md::install(true);
        args({});
        ASSERT_NO_FATAL_FAILURE(legend_setup(buttons));
        LegendModel model(buttons, reference_text(lines));

        mouse::set_legend(lines[0], lines[1], lines[2]);
        EXPECT_TRUE(legend_matches(model, kUnder));

        // Key points: the left button's row-0 mark is a bar; row 2 is both buttons together
        // on two buttons and the right button alone otherwise; the third column exists only
        // for more than two buttons.
        EXPECT_EQ(vga::pixel(620, 9), kFg);
        EXPECT_EQ(vga::pixel(627, 9), kBg);
        EXPECT_EQ(vga::pixel(625, 3), kFrame);
        EXPECT_EQ(vga::pixel(627, 24), kFg);
        EXPECT_EQ(vga::pixel(620, 39), buttons == 2 ? kFg : kBg);
        EXPECT_EQ(vga::pixel(634, 39), buttons == 2 ? kBg : kFg);
        EXPECT_EQ(vga::pixel(632, 9), buttons == 2 ? kBg : kFrame);
        // The long line stops at the viewport's right edge.
        EXPECT_EQ(vga::pixel(612, 38), kBg);

        const char* sample = std::getenv("KV_MOUSE_LEGEND_PNG");
        if (sample && *sample) {
            std::vector<uint32_t> picture(640 * 480);
            vga::scan_out(picture.data());
            std::string path = std::string(sample) + "-" + std::to_string(buttons) + ".png";
            ASSERT_TRUE(kvtest::write_png(path, picture, 640, 480)) << path;
        }
        logged([] { mouse::legend_off(); });
        g::closegraph();
    }
}

TEST_F(MouseTest, LegendLeavesTheCallersViewportAndTextSettings) {
    ASSERT_NO_FATAL_FAILURE(legend_setup(3));
    g::setviewport(10, 20, 200, 220, false);
    g::settextstyle(g::kTriplexFont, g::kHorizDir, 4);
    g::settextjustify(g::kCenterText, g::kCenterText);
    int shows = md::show_count();

    const std::string lines[3] = {"A", "", "Bottom"};
    mouse::set_legend(lines[0], lines[1], lines[2]);

    g::ViewPort v = g::getviewsettings();
    EXPECT_EQ(v.x1, 10);
    EXPECT_EQ(v.y1, 20);
    EXPECT_EQ(v.x2, 200);
    EXPECT_EQ(v.y2, 220);
    EXPECT_FALSE(v.clip);
    g::TextSettings t = g::gettextsettings();
    EXPECT_EQ(t.font, g::kTriplexFont);
    EXPECT_EQ(t.size, 4);
    EXPECT_EQ(t.horizontal, g::kCenterText);
    EXPECT_EQ(t.vertical, g::kCenterText);
    EXPECT_EQ(md::show_count(), shows);

    // Drawn in screen coordinates and with the 8 x 8 font whatever the caller had set.
    LegendModel model(3, reference_text(lines));
    EXPECT_TRUE(legend_matches(model, kUnder));
}

TEST_F(MouseTest, LegendOnTwiceSavesOnceAndLegendOffRestoresTheFirstPicture) {
    ASSERT_NO_FATAL_FAILURE(legend_setup(3));
    paint_pattern();
    const auto before = snapshot(360, 0, 639, 70);
    const uint32_t free_before = arena::mem_avail();
    const int shows = md::show_count();

    mouse::set_legend("one", "two", "three");
    const uint32_t save_bytes = free_before - arena::mem_avail();
    EXPECT_GE(save_bytes, g::imagesize(kBoxL, kBoxT, kBoxR, kBoxB));
    EXPECT_LT(save_bytes, g::imagesize(kBoxL, kBoxT, kBoxR, kBoxB) + 8);

    mouse::set_legend_colors(2, 3, 4);
    mouse::set_legend("four", "five", "six");
    mouse::legend_on();
    EXPECT_EQ(free_before - arena::mem_avail(), save_bytes) << "saved only once";
    EXPECT_EQ(vga::pixel(kBoxL, 10), 3) << "the second legend is drawn";

    // The image goes back at the box's corner in screen coordinates, whatever the viewport.
    g::setviewport(5, 5, 100, 100, true);
    EXPECT_EQ(logged([] { mouse::legend_off(); }), "");
    EXPECT_TRUE(snapshot(360, 0, 639, 70) == before);
    EXPECT_EQ(arena::mem_avail(), free_before);
    EXPECT_EQ(md::show_count(), shows);
    g::ViewPort v = g::getviewsettings();
    EXPECT_EQ(v.x1, 5);
    EXPECT_EQ(v.y2, 100);

    // A new legend saves again.
    mouse::legend_on();
    EXPECT_EQ(free_before - arena::mem_avail(), save_bytes);
    mouse::legend_off();
    EXPECT_TRUE(snapshot(360, 0, 639, 70) == before);
}

TEST_F(MouseTest, LegendOffWithoutASaveDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(legend_setup(3));
    paint_pattern();
    mouse::show_mouse();
    const auto before = snapshot(360, 0, 639, 70);
    const int shows = md::show_count();
    const uint32_t calls = md::call_count();

    mouse::legend_off();
    mouse::legend_on();
    mouse::legend_off();
    const uint32_t calls_after_cycle = md::call_count();
    mouse::legend_off();

    EXPECT_TRUE(snapshot(360, 0, 639, 70) == before);
    EXPECT_EQ(md::show_count(), shows);
    // Only legend_on and the one legend_off with a save hid and showed the cursor.
    EXPECT_EQ(calls_after_cycle - calls, 4u);
    EXPECT_EQ(md::call_count(), calls_after_cycle);
}

TEST_F(MouseTest, LegendWithoutMemoryIsDrawnAndStays) {
    ASSERT_NO_FATAL_FAILURE(legend_setup(2));
    const std::string lines[3] = {"no", "memory", ""};
    LegendModel model(2, reference_text(lines));
    const uint32_t hog_bytes = arena::max_avail();
    void* hog = arena::get(hog_bytes);
    ASSERT_NE(hog, nullptr);

    EXPECT_EQ(logged([&] { mouse::set_legend(lines[0], lines[1], lines[2]); }), kNoLegendMemory);
    EXPECT_TRUE(legend_matches(model, kUnder));
    EXPECT_EQ(logged([] { mouse::legend_off(); }), "");
    EXPECT_TRUE(legend_matches(model, kUnder)) << "nothing to put back";

    // Once memory is there again, the next legend saves the screen under it: the old legend.
    arena::free(hog, hog_bytes);
    mouse::set_legend_colors(2, 3, 4);
    mouse::legend_on();
    EXPECT_EQ(vga::pixel(kBoxL, 10), 3);
    mouse::legend_off();
    EXPECT_TRUE(legend_matches(model, kUnder));
}

// ---- Driver state ---------------------------------------------------------------------------

TEST_F(MouseTest, SaveAndRestoreMouseStateRoundTrip) {
    for (int buttons : {3, 2}) {
        SCOPED_TRACE("buttons " + std::to_string(buttons));
        md::install(true);
        args(buttons == 2 ? std::vector<std::string>{"/BUTTONS=2"} : std::vector<std::string>{});
        logged([] {
            mouse::init();
            mouse::init_mouse(true);
        });
        mouse::set_mouse_limits(10, 20, 300, 200);
        mouse::set_mouse_pos(100, 150);
        mouse::show_mouse();

        const uint32_t free_before = arena::mem_avail();
        mouse::save_mouse_state();
        const uint32_t used = free_before - arena::mem_avail();
        EXPECT_GT(used, 0u);

        mouse::set_mouse_limits(0, 0, 638, 478);
        mouse::set_mouse_pos(500, 400);
        mouse::hide_mouse();
        mouse::hide_mouse();
        click_all();

        std::string log = logged([] { mouse::restore_mouse_state(); });
        EXPECT_EQ(log, buttons == 2 ? kMiddleLine : "");
        EXPECT_EQ(md::show_count(), 0);
        mouse::read_mouse();
        EXPECT_EQ(mouse::mouse_x, 100);
        EXPECT_EQ(mouse::mouse_y, 150);
        md::host_move(0, 0);
        EXPECT_EQ(md::cursor_x(), 10) << "the saved limits are back";
        EXPECT_EQ(md::cursor_y(), 20);
        // The restore asked each button the driver is asked about, clearing its press count.
        EXPECT_EQ(asked_buttons(), buttons == 2 ? 1 | 2 : 1 | 2 | 4);

        // The buffer is kept: a second save reuses it and holds the newer state.
        mouse::set_mouse_pos(200, 100);
        mouse::save_mouse_state();
        EXPECT_EQ(free_before - arena::mem_avail(), used);
        mouse::set_mouse_pos(50, 50);
        logged([] { mouse::restore_mouse_state(); });
        mouse::read_mouse();
        EXPECT_EQ(mouse::mouse_x, 200);
        EXPECT_EQ(mouse::mouse_y, 100);
    }
}

TEST_F(MouseTest, StateSaveFailures) {
    logged([] { mouse::init_mouse(true); });
    mouse::set_mouse_pos(100, 150);

    uint32_t calls = md::call_count();
    EXPECT_EQ(logged([] { mouse::restore_mouse_state(); }), kNilState);
    EXPECT_EQ(md::call_count(), calls) << "no driver call without a buffer";

    const uint32_t hog_bytes = arena::max_avail();
    void* hog = arena::get(hog_bytes);
    ASSERT_NE(hog, nullptr);
    EXPECT_EQ(logged([] { mouse::save_mouse_state(); }), kNoStateMemory);
    EXPECT_EQ(logged([] { mouse::restore_mouse_state(); }), kNilState);

    // With memory back, the next save allocates and works.
    arena::free(hog, hog_bytes);
    EXPECT_EQ(logged([] { mouse::save_mouse_state(); }), "");
    mouse::set_mouse_pos(10, 10);
    EXPECT_EQ(logged([] { mouse::restore_mouse_state(); }), "");
    mouse::read_mouse();
    EXPECT_EQ(mouse::mouse_x, 100);
    EXPECT_EQ(mouse::mouse_y, 150);
}

}  // namespace
