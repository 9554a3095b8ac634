#include "ui/viewport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
namespace graph = platform::graph;
namespace arena = platform::arena;

constexpr const char* kLogName = "VIEWPORT.LOG";

struct Vp {
    int x1, y1, x2, y2;
    bool clip;
    bool operator==(const Vp&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Vp& v) {
    return os << "(" << v.x1 << ", " << v.y1 << ")-(" << v.x2 << ", " << v.y2 << ")"
              << (v.clip ? " clipped" : " unclipped");
}

Vp current() {
    const graph::ViewPort v = graph::getviewsettings();
    return {v.x1, v.y1, v.x2, v.y2, v.clip};
}

void set(const Vp& v) {
    graph::setviewport(v.x1, v.y1, v.x2, v.y2, v.clip);
}

constexpr Vp kFullScreen{0, 0, 639, 479, false};

class ViewportTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        // Only this module's exit routine stays in the chain, so running the chain runs it.
        platform::exit_chain::clear();
        int driver = graph::kDetect, mode = 0;
        graph::initgraph(driver, mode, "");
        ASSERT_EQ(graph::graphresult(), graph::kGrOk);
        viewport::init();
        free_at_start_ = arena::mem_avail();
    }

    void TearDown() override {
        release_memory();
        HeadlessTest::TearDown();
    }

    // The log lines of this module, in order.
    std::vector<std::string> log_lines() {
        echo::set_echo(echo::echo_memory);
        std::istringstream in(read_file(kLogName));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("VIEWPORT", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // Takes every free byte of the heap, so that the next allocation fails.
    void exhaust_memory() {
        while (arena::max_avail() > 0) {
            const uint32_t size = arena::max_avail();
            void* p = arena::get(size);
            ASSERT_NE(p, nullptr);
            held_.emplace_back(p, size);
        }
    }
    void release_memory() {
        for (auto& [p, size] : held_) {
            arena::free(p, size);
        }
        held_.clear();
    }

    uint32_t free_at_start_ = 0;

  private:
    std::vector<std::pair<void*, uint32_t>> held_;
};

TEST_F(ViewportTest, InitLogsAndStartsEmpty) {
    EXPECT_EQ(viewport::viewport_stack(), nullptr);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"VIEWPORT:  Initializing."});
}

// Whatever was in force, a push gives the full screen unclipped and the pop puts back exactly
// what was there, returning the record.
TEST_F(ViewportTest, PushSwitchesToFullScreenAndPopRestoresExactly) {
    const Vp cases[] = {
        {10, 20, 300, 200, true}, {10, 20, 300, 200, false},  {0, 0, 639, 479, true},
        {0, 0, 639, 479, false},  {638, 478, 639, 479, true}, {5, 400, 5, 400, false},
    };
    for (const Vp& before : cases) {
        SCOPED_TRACE(::testing::Message() << before);
        set(before);
        ASSERT_EQ(current(), before);
        viewport::push_viewport();
        EXPECT_EQ(current(), kFullScreen);
        ASSERT_NE(viewport::viewport_stack(), nullptr);
        EXPECT_LT(arena::mem_avail(), free_at_start_);
        viewport::pop_viewport();
        EXPECT_EQ(current(), before);
        EXPECT_EQ(viewport::viewport_stack(), nullptr);
        EXPECT_EQ(arena::mem_avail(), free_at_start_);
    }
    EXPECT_EQ(log_lines(), std::vector<std::string>{"VIEWPORT:  Initializing."});
}

// Drawing after a push lands in screen coordinates, unclipped by the viewport pushed away.
TEST_F(ViewportTest, DrawingAfterPushUsesScreenCoordinates) {
    set({200, 100, 220, 120, true});
    viewport::push_viewport();
    graph::putpixel(5, 7, 9);
    viewport::pop_viewport();
    set(kFullScreen);
    EXPECT_EQ(graph::getpixel(5, 7), 9);
    EXPECT_EQ(graph::getpixel(205, 107), 0);
}

TEST_F(ViewportTest, NestedPushesPopInReverseOrder) {
    const Vp outer{30, 40, 500, 400, true};
    set(outer);
    viewport::push_viewport();
    viewport::push_viewport();
    EXPECT_EQ(current(), kFullScreen);

    viewport::pop_viewport();
    EXPECT_EQ(current(), kFullScreen);  // the viewport in force at the second push
    ASSERT_NE(viewport::viewport_stack(), nullptr);
    viewport::pop_viewport();
    EXPECT_EQ(current(), outer);
    EXPECT_EQ(viewport::viewport_stack(), nullptr);
    EXPECT_EQ(arena::mem_avail(), free_at_start_);
}

// A pushed viewport changed between pushes is restored at its own level.
TEST_F(ViewportTest, EachLevelRestoresItsOwnViewport) {
    const Vp first{1, 2, 100, 200, true};
    const Vp second{50, 60, 70, 80, false};
    set(first);
    viewport::push_viewport();
    set(second);
    viewport::push_viewport();
    const viewport::ViewportRec* top = viewport::viewport_stack();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ((Vp{top->x1, top->y1, top->x2, top->y2, top->clip}), second);
    const viewport::ViewportRec* below = top->next;
    ASSERT_NE(below, nullptr);
    EXPECT_EQ((Vp{below->x1, below->y1, below->x2, below->y2, below->clip}), first);

    viewport::pop_viewport();
    EXPECT_EQ(current(), second);
    viewport::pop_viewport();
    EXPECT_EQ(current(), first);
    EXPECT_EQ(arena::mem_avail(), free_at_start_);
}

TEST_F(ViewportTest, PopOfEmptyStackIsLoggedAndChangesNothing) {
    const Vp before{10, 10, 90, 90, true};
    set(before);
    viewport::pop_viewport();
    EXPECT_EQ(current(), before);
    EXPECT_EQ(viewport::viewport_stack(), nullptr);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "VIEWPORT:  Initializing.",
                               "VIEWPORT.POP_VIEWPORT:  Cannot pop a nil viewport.",
                           }));
}

// Without memory nothing is pushed and the viewport stays; the pop that goes with the failed
// push then takes the earlier push's record, or finds the stack empty.
TEST_F(ViewportTest, FailedPushLeavesViewportAndStackAlone) {
    const Vp outer{100, 100, 400, 300, true};
    const Vp inner{10, 20, 30, 40, false};
    set(outer);
    viewport::push_viewport();
    const viewport::ViewportRec* pending = viewport::viewport_stack();
    set(inner);

    exhaust_memory();
    viewport::push_viewport();
    EXPECT_EQ(current(), inner);
    EXPECT_EQ(viewport::viewport_stack(), pending);
    release_memory();

    viewport::pop_viewport();  // pairs with the failed push: restores the earlier one
    EXPECT_EQ(current(), outer);
    EXPECT_EQ(viewport::viewport_stack(), nullptr);
    viewport::pop_viewport();  // pairs with the first push: nothing left
    EXPECT_EQ(current(), outer);
    EXPECT_EQ(arena::mem_avail(), free_at_start_);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "VIEWPORT:  Initializing.",
                               "VIEWPORT.PUSH_VIEWPORT:  Could not allocate a viewport record.",
                               "VIEWPORT.POP_VIEWPORT:  Cannot pop a nil viewport.",
                           }));
}

// The exit routine frees each leftover record with one line apiece and does not restore
// the saved viewports.
TEST_F(ViewportTest, ShutDownReportsAndFreesEachLeftover) {
    for (int leftovers : {0, 1, 3}) {
        SCOPED_TRACE(leftovers);
        echo::set_echo(echo::echo_file);
        viewport::init();
        set({20, 30, 40, 50, true});
        for (int i = 0; i < leftovers; ++i) {
            viewport::push_viewport();
        }
        platform::exit_chain::run();

        EXPECT_EQ(viewport::viewport_stack(), nullptr);
        EXPECT_EQ(arena::mem_avail(), free_at_start_);
        EXPECT_EQ(current(), leftovers ? kFullScreen : (Vp{20, 30, 40, 50, true}));

        std::vector<std::string> want{"VIEWPORT:  Initializing.", "VIEWPORT:  Shutting down."};
        want.insert(want.end(), leftovers, "VIEWPORT.SHUTDOWN:  Extra viewport rec found.");
        std::vector<std::string> got = log_lines();
        ASSERT_GE(got.size(), want.size());
        // Each round appends to the log file; compare this round's tail.
        got.erase(got.begin(), got.end() - static_cast<std::ptrdiff_t>(want.size()));
        EXPECT_EQ(got, want);
    }
}

}  // namespace
