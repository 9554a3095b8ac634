/*
 * Checks the order in which exit routines run when the program ends. Routines added with link run
 * newest first, and the hand-back routines run after them, also newest first. Each routine appends
 * its name to g_ran, which the fixture empties before every test. kvtest::end_code runs a lambda
 * that ends the program and returns the exit code. The tests cover cutting the chain, duplicate
 * and removed hand-backs, clear, a run-time error, and a close request the program ignores.
 */
#include "platform/exit_chain.h"

#include <string>
#include <vector>

#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
namespace exit_chain = platform::exit_chain;

// Routine names in the order they ran; each test compares the whole list.
std::vector<std::string> g_ran;

void first() {
    g_ran.push_back("first");
}
void second() {
    g_ran.push_back("second");
}
void hand_back_a() {
    g_ran.push_back("hand back a");
}
void hand_back_b() {
    g_ran.push_back("hand back b");
    exit_chain::unlink_hand_back(hand_back_b);  // as a routine that removes itself does
}

class ExitChainTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        g_ran.clear();
    }
};

TEST_F(ExitChainTest, HandBacksRunAfterTheChainNewestFirst) {
    exit_chain::link(first);
    exit_chain::link_hand_back(hand_back_a);
    exit_chain::link(second);
    exit_chain::link_hand_back(hand_back_b);
    EXPECT_EQ(kvtest::end_code([] { platform::end_program(0); }), 0);
    // second was linked after first and runs before it. hand back b, the last hand-back linked,
    // runs before hand back a. Once they have run, neither is still linked.
    EXPECT_EQ(g_ran, (std::vector<std::string>{"second", "first", "hand back b", "hand back a"}));
    EXPECT_FALSE(exit_chain::is_hand_back_linked(hand_back_a));
    EXPECT_FALSE(exit_chain::is_hand_back_linked(hand_back_b));
}

// A fatal error cuts the chain back; the hand-backs stay.
TEST_F(ExitChainTest, CuttingTheChainKeepsTheHandBacks) {
    exit_chain::link(first);
    exit_chain::link(second);
    exit_chain::link_hand_back(hand_back_a);
    // Cutting from first drops both first and second, so only the hand-back runs.
    exit_chain::cut_from(first);
    EXPECT_TRUE(exit_chain::is_hand_back_linked(hand_back_a));
    EXPECT_EQ(kvtest::end_code([] { platform::end_program(1); }), 1);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"hand back a"}));
}

TEST_F(ExitChainTest, LinkedTwiceRunsOnceAndUnlinkedNever) {
    exit_chain::link_hand_back(hand_back_a);
    // Linking hand_back_a a second time adds no second entry, so it runs once.
    exit_chain::link_hand_back(hand_back_a);
    exit_chain::link_hand_back(hand_back_b);
    exit_chain::unlink_hand_back(hand_back_b);
    EXPECT_FALSE(exit_chain::is_hand_back_linked(hand_back_b));
    EXPECT_EQ(kvtest::end_code([] { platform::end_program(0); }), 0);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"hand back a"}));
}

TEST_F(ExitChainTest, ClearDropsTheHandBacks) {
    exit_chain::link_hand_back(hand_back_a);
    exit_chain::clear();
    EXPECT_FALSE(exit_chain::is_hand_back_linked(hand_back_a));
    EXPECT_EQ(kvtest::end_code([] { platform::end_program(0); }), 0);
    EXPECT_TRUE(g_ran.empty());
}

// A run-time error skips the chain but not the hand-backs.
TEST_F(ExitChainTest, RuntimeErrorRunsOnlyTheHandBacks) {
    exit_chain::link(first);
    exit_chain::link_hand_back(hand_back_a);
    testing::internal::CaptureStderr();
    // A run-time error ends with code 1 and writes "Runtime error N: text" to stderr. The chain
    // routine first does not run.
    int code = kvtest::end_code([] { platform::runtime_error(204, "Invalid pointer operation"); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "Runtime error 204: Invalid pointer operation\n");
    EXPECT_EQ(g_ran, (std::vector<std::string>{"hand back a"}));
}

}  // namespace

namespace {

// Counts calls to the close handler. It outlives each test, so the test resets it first.
int g_closes_seen = 0;
void ignore_close() {
    ++g_closes_seen;  // a handler that fails to end the program
}

// A close that the program does not act on ends it after the grace time, and only then.
TEST_F(ExitChainTest, AnIgnoredCloseEndsTheProgramAfterFiveSeconds) {
    g_closes_seen = 0;
    platform::set_close_handler(ignore_close);
    platform::request_close();
    // The handler runs at once when the close is requested.
    EXPECT_EQ(g_closes_seen, 1);
    host().advance(4'900'000);
    // Time is advanced in microseconds, so 4.9 s is still inside the grace time: delivering the
    // held close does not end the program, and end_code reports -1.
    EXPECT_EQ(kvtest::end_code([] { platform::deliver_held_close(false); }), -1);
    host().advance(200'000);
    // At 5.1 s the held close ends the program with code 0 and does not call the handler again.
    EXPECT_EQ(kvtest::end_code([] { platform::deliver_held_close(false); }), 0);
    EXPECT_EQ(g_closes_seen, 1);
    // Clears the handler so later tests do not see it.
    platform::set_close_handler(nullptr);
}

}  // namespace
