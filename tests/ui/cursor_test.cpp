/*
 * Tests the cursor module on a headless host. The echo log goes to the console and the console is
 * captured, so each test can run init or set_cursor_type and compare the logged text and the start
 * and end scan lines left behind.
 */
#include "ui/cursor.h"

#include <algorithm>
#include <memory>
#include <string>

#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

// Runs f with standard output captured and returns everything it printed. The capture lasts only
// for this call, so each use sees just its own output.
template <class F>
std::string logged(F f) {
    kvtest::StdoutCapture out;
    f();
    return out.take();
}

class CursorTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        kvtest::HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);  // the log on the console, captured by logged()
    }
};

TEST_F(CursorTest, InitLogsOneLine) {
    EXPECT_EQ(logged([] { cursor::init(); }), "CURSOR:  Initializing.\n");
}

TEST_F(CursorTest, EachTypeAndCellKindGivesItsScanLines) {
    struct Case {
        uint8_t type;
        int16_t cell;
        uint8_t start, end;
    };
    const Case cases[] = {
        {0, 1, 6, 7}, {0, 0, 12, 13}, {1, 1, 2, 5}, {1, 2, 6, 13}, {2, 1, 0, 7}, {2, -3, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.cell));
        EXPECT_EQ(logged([&] { cursor::set_cursor_type(c.type, c.cell); }), "");
        EXPECT_EQ(cursor::start_line(), c.start);
        EXPECT_EQ(cursor::end_line(), c.end);
    }
}

TEST_F(CursorTest, AnUnknownTypeIsLoggedAndChangesNothing) {
    cursor::set_cursor_type(1, 1);
    const std::string log = logged([] {
        cursor::set_cursor_type(3, 1);
        cursor::set_cursor_type(255, 0);
    });
    EXPECT_EQ(cursor::start_line(), 2);
    EXPECT_EQ(cursor::end_line(), 5);
    EXPECT_EQ(log,
              "CURSOR.SET_CURSOR_TYPE:  Unknown cursor type = 3\n"
              "CURSOR.SET_CURSOR_TYPE:  Unknown cursor type = 255\n");
}

}  // namespace
