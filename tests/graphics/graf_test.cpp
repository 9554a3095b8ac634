/*
 * Checks the graphics start-up module. graf::init logs and links a shut-down routine onto the exit
 * chain. init_graf opens the graphics library, logs the driver and screen size, and records
 * driver, mode and page state. close_graf undoes only what init_graf set. The VGA and start-up
 * checks stop the program with exit code 1 and a message when they fail. The fixture runs headless
 * and sends echo output to the screen so StdoutCapture can see it. end_code answers -1 for a step
 * that returns normally, as the passing cases expect.
 */
#include "graphics/graf.h"

#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::end_code;
using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace g = platform::graph;

class GrafTest : public HeadlessTest {
  protected:
    // Echo must be initialised and pointed at the screen before graf::init runs, because init logs
    // through it and the tests compare that text.
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
        // The capture lasts until SetUp returns, so the "Initializing." line of the fixture's
        // graf::init never reaches a test's expected output.
        StdoutCapture quiet;
        graf::init();
    }
};

TEST_F(GrafTest, InitGrafEntersTheGraphicsModeAndLogsDriverAndSize) {
    EXPECT_FALSE(graf::graphics_active);
    StdoutCapture out;
    // The logged driver 9 and mode 2 are what the headless library's detection answers; the later
    // EXPECTs require the same numbers in graf's fields.
    graf::init_graf();
    EXPECT_EQ(out.take(),
              "GRAF.INIT_GRAF:  GRAPH_DRIVER = 9   GRAPH_MODE = 2\n"
              "GRAF.INIT_GRAF:  X MAX = 639   Y MAX = 479\n");
    EXPECT_TRUE(graf::graphics_active);
    EXPECT_TRUE(g::graphics_active());
    EXPECT_FALSE(platform::dos::text_mode());
    EXPECT_EQ(graf::graph_driver, 9);
    EXPECT_EQ(graf::graph_mode, 2);
    EXPECT_FALSE(graf::paging);
    EXPECT_EQ(graf::active_page, 0);
    EXPECT_EQ(graf::visual_page, 0);
}

TEST_F(GrafTest, InitLogsAndTheExitRoutineClosesTheGraphics) {
    // Clearing the chain drops whatever the fixture's start-up linked. Running it below must then
    // print exactly one shutdown line, the one from the init that follows.
    platform::exit_chain::clear();
    {
        StdoutCapture out;
        graf::init();
        EXPECT_EQ(out.take(), "GRAF:  Initializing.\n");
    }
    {
        StdoutCapture quiet;
        graf::init_graf();
    }
    StdoutCapture down;
    // Running the chain calls graf's shut-down routine, which must both log and close the graphics
    // mode that init_graf opened.
    platform::exit_chain::run();
    EXPECT_EQ(down.take(), "GRAF:  Shutting down.\n");
    EXPECT_FALSE(graf::graphics_active);
    EXPECT_FALSE(g::graphics_active());
    EXPECT_TRUE(platform::dos::text_mode());
}

TEST_F(GrafTest, CloseGrafUndoesOnlyWhatInitGrafDid) {
    // Without init_graf the flag is clear and nothing is closed, even an open library.
    int driver = g::kDetect, mode = 0;
    // This opens the library directly, not through graf, so graf::graphics_active stays false and
    // close_graf must leave the open library alone.
    g::initgraph(driver, mode, "");
    graf::close_graf();
    EXPECT_TRUE(g::graphics_active());
    g::closegraph();

    {
        StdoutCapture quiet;
        graf::init_graf();
    }
    // After a real init_graf the close must reset the flag, the library, the text mode and all
    // three page fields.
    graf::close_graf();
    EXPECT_FALSE(graf::graphics_active);
    EXPECT_FALSE(g::graphics_active());
    EXPECT_TRUE(platform::dos::text_mode());
    EXPECT_FALSE(graf::paging);
    EXPECT_EQ(graf::active_page, 0);
    EXPECT_EQ(graf::visual_page, 0);
    graf::close_graf();  // a second close finds nothing to do
    EXPECT_TRUE(platform::dos::text_mode());
}

TEST_F(GrafTest, VgaCheckPassesOnTheVgaDriverOrTheVgaMode) {
    struct Case {
        int driver, mode;
        bool passes;
    };
    // A row passes exactly when its driver is 9 or its mode is 2. For example, {3, 2} passes on
    // the mode alone, while {3, 1} and {4, 3} match neither and fail.
    const Case cases[] = {
        {9, 2, true},  {9, 0, true},  {9, 1, true},  {3, 2, true},  {1, 2, true},
        {3, 1, false}, {1, 0, false}, {4, 3, false}, {0, 0, false}, {-2, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graf::vga_check(c.driver, c.mode), c.passes) << c.driver << ", " << c.mode;
        // The flag is set before each check, so a failing check_vga is seen to clear it before
        // stopping, and a passing one is seen to leave it set.
        graf::graphics_active = true;
        StdoutCapture out;
        // end_code returns 1 when check_vga ends the program and -1 when it returns normally.
        const int code = end_code([&] { graf::check_vga(c.driver, c.mode); });
        const std::string text = out.take();
        if (c.passes) {
            EXPECT_EQ(code, -1) << c.driver << ", " << c.mode;
            EXPECT_TRUE(graf::graphics_active);
        } else {
            EXPECT_EQ(code, 1) << c.driver << ", " << c.mode;
            EXPECT_FALSE(graf::graphics_active);
            EXPECT_NE(text.find("This game requires VGA graphics."), std::string::npos) << text;
        }
    }
}

// Each failing step of the start-up logs its line (when it has one) and ends the program with
// its message; the graphics library's success answers pass.
TEST_F(GrafTest, StartUpFailuresLogAndStopWithTheirMessages) {
    // check is a std::function so that the three start-up checks, each taking one int result code,
    // can share one table.
    struct Case {
        const char* name;
        std::function<void(int)> check;
        int good, bad;
        const char* log_line;  // "" when the step logs nothing of its own
        const char* message;
    };
    const Case cases[] = {
        {"driver", graf::check_driver_registration, 0, -1,
         "GRAF.INIT_GRAF:  EGAVGA driver error.\n", "Internal graphics error:  GRAF.INIT_GRAF."},
        {"font", graf::check_font_registration, g::kTriplexFont, -14,
         "GRAF.INIT_GRAF:  TRIPLEX font error.\n", "Internal font error:  GRAF.INIT_GRAF."},
        {"mode", graf::check_graph_result, g::kGrOk, g::kGrNotDetected, "",
         "Unable to initialize selected graphics mode:  GRAF.INIT_GRAF."},
    };
    for (const Case& c : cases) {
        {
            StdoutCapture out;
            // With the good value a check must return normally (-1) and print nothing at all.
            EXPECT_EQ(end_code([&] { c.check(c.good); }), -1) << c.name;
            EXPECT_EQ(out.take(), "") << c.name;
        }
        graf::graphics_active = true;
        StdoutCapture out;
        EXPECT_EQ(end_code([&] { c.check(c.bad); }), 1) << c.name;
        const std::string text = out.take();
        // For "mode", log_line is empty, so the expected text starts with a bare newline before
        // the message. Only this prefix is compared, so any output after the message is allowed.
        const std::string expected = std::string(c.log_line) + "\n" + c.message + "\n";
        EXPECT_EQ(text.substr(0, expected.size()), expected) << c.name;
        // A failed graphics mode leaves nothing for close_graf to undo.
        if (std::string(c.name) == "mode") {
            EXPECT_FALSE(graf::graphics_active);
        }
    }
}

}  // namespace
