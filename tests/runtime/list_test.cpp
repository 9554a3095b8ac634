#include "runtime/list.h"

#include <string>

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;

// What the heap had free when the probe ran (it is linked before the list, so it runs
// right after the list's exit routine and before the log's).
uint32_t g_free_after_list_exit = 0;
void probe() {
    g_free_after_list_exit = platform::arena::mem_avail();
}

class ListTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
        platform::exit_chain::link(probe);
        g_free_after_list_exit = 0;
    }

    static bool add(uint8_t fill) {
        uint8_t content[65];
        for (auto& b : content) {
            b = fill;
        }
        return list::append(content);
    }
};

TEST_F(ListTest, InitLogsAndLinksItsExitRoutine) {
    StdoutCapture out;
    list::init();
    EXPECT_EQ(out.take(), "LIST:  Initializing.\n");
    EXPECT_EQ(list::count(), 0);

    StdoutCapture down;
    platform::exit_chain::run();
    // The list's routine runs first (newest), then the log's own.
    EXPECT_EQ(down.take(), "LIST:  Shutting down.\nECHO:  Shutting down.\n");
}

TEST_F(ListTest, LeftoverMembersAreReportedAndFreedAtShutDown) {
    uint32_t before = platform::arena::mem_avail();
    list::init();
    ASSERT_TRUE(add(1));
    ASSERT_TRUE(add(2));
    ASSERT_TRUE(add(3));
    EXPECT_EQ(list::count(), 3);
    EXPECT_LT(platform::arena::mem_avail(), before);

    StdoutCapture out;
    platform::exit_chain::run();
    std::string log = out.take();

    EXPECT_EQ(log.substr(0, log.find("ECHO:")),
              "LIST:  Shutting down.\n"
              "LIST.SHUTDOWN_LIST:  There were still members in the list.\n");
    EXPECT_EQ(g_free_after_list_exit, before) << "every record is returned to the heap";
    EXPECT_EQ(list::count(), 0);
}

TEST_F(ListTest, AStartAfterALeftoverShutDownBeginsEmpty) {
    list::init();
    ASSERT_TRUE(add(7));
    platform::exit_chain::run();

    // A second run of the program's modules: the list was emptied by the first shut-down.
    echo::init();
    echo::set_echo(echo::echo_screen);
    list::init();
    EXPECT_EQ(list::count(), 0);
    StdoutCapture out;
    platform::exit_chain::run();
    EXPECT_EQ(out.take(), "LIST:  Shutting down.\nECHO:  Shutting down.\n");
}

TEST_F(ListTest, AppendFailsCleanlyWhenTheHeapIsFull) {
    platform::arena::reset(0);
    platform::arena::mem_avail();  // accounting starts: nothing is free
    list::init();
    EXPECT_FALSE(add(1));
    EXPECT_EQ(list::count(), 0);
}

}  // namespace
