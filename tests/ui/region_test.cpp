#include "ui/region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/mouse.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;

constexpr const char* kLogName = "REGION.LOG";

// Each call as (which handler, parameter).
std::vector<std::pair<int, int32_t>> g_calls;

template <int N>
void handler(int32_t parameter) {
    g_calls.emplace_back(N, parameter);
}

using Calls = std::vector<std::pair<int, int32_t>>;

class RegionTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        // Only this module's exit routine stays in the chain, so running the chain runs it.
        platform::exit_chain::clear();
        region::init();
        g_calls.clear();
    }

    // The log lines that start with `prefix`, in order.
    std::vector<std::string> log_lines(const std::string& prefix = "REGION") {
        echo::set_echo(echo::echo_memory);
        std::istringstream in(read_file(kLogName));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // A new active region with handler N and parameter `param`.
    template <int N>
    static uint8_t add(int16_t x, int16_t y, int16_t width, int16_t height, int32_t param) {
        const uint8_t id = region::new_id();
        region::set_region(id, x, y, width, height);
        region::set_region_proc(id, handler<N>);
        region::set_region_param(id, param);
        region::set_region_active(id, true);
        return id;
    }

    static Calls check_at(int16_t x, int16_t y, bool skip_fallback = false) {
        g_calls.clear();
        mouse::mouse_x = x;
        mouse::mouse_y = y;
        region::check_regions(skip_fallback);
        return g_calls;
    }
};

TEST_F(RegionTest, InitLogsAndResetsEveryRegion) {
    // Leave marks on the table, then start the module again.
    add<1>(5, 6, 7, 8, 9);
    region::set_region(0, 1, 2, 3, 4);
    region::set_region_proc(0, handler<0>);
    region::set_region_active(0, true);
    region::set_region_param(0, -5);
    region::init();

    EXPECT_EQ(region::next_region_id(), 1);
    for (int id = 0; id < region::kMaxRegions; ++id) {
        SCOPED_TRACE(id);
        const region::RegionRec* r = region::region(static_cast<uint8_t>(id));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->x, -1);
        EXPECT_EQ(r->y, -1);
        EXPECT_EQ(r->width, 0);
        EXPECT_EQ(r->height, 0);
        EXPECT_EQ(r->handler, nullptr);
        EXPECT_FALSE(r->active);
        EXPECT_EQ(r->parameter, 0);
    }
    EXPECT_EQ(region::region(region::kMaxRegions), nullptr);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "REGION:  Initializing with 55 regions defined.",
                               "REGION:  Initializing with 55 regions defined.",
                           }));
}

// Ids come out 1, 2, ... 54; the 55th request ends the program as an internal error.
TEST_F(RegionTest, FiftyFourIdsThenTheNextIsFatal) {
    for (int want = 1; want <= 54; ++want) {
        ASSERT_EQ(region::new_id(), want);
    }
    EXPECT_EQ(region::next_region_id(), 55);
    EXPECT_EQ(kvtest::end_code([] { region::new_id(); }), 1);

    echo::set_echo(echo::echo_memory);
    const std::string log = read_file(kLogName);
    const auto complaint = log.find("REGION.NEW_ID:  Too many regions being requested.\n");
    const auto fatal = log.find("\nInternal program error:  REGION.NEW_ID.\n");
    ASSERT_NE(complaint, std::string::npos) << log;
    ASSERT_NE(fatal, std::string::npos) << log;
    EXPECT_LT(complaint, fatal);
    // An internal error writes the report addressed for mailing.
    EXPECT_NE(log.find("Please mail this file to:"), std::string::npos);
}

// A region covers x .. x + width and y .. y + height, every edge included.
TEST_F(RegionTest, EdgesAreInside) {
    add<1>(100, 50, 20, 10, 7);
    struct Case {
        int16_t x, y;
        bool hit;
    };
    const Case cases[] = {
        {100, 50, true},  {120, 50, true}, {100, 60, true},  {120, 60, true},
        {110, 55, true},  {99, 55, false}, {121, 55, false}, {110, 49, false},
        {110, 61, false}, {99, 49, false}, {121, 61, false}, {-1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(check_at(c.x, c.y), c.hit ? (Calls{{1, 7}}) : Calls{});
    }
}

// A region with zero width and height is the single pixel (x, y).
TEST_F(RegionTest, ZeroSizeRegionIsOnePixel) {
    add<1>(300, 200, 0, 0, 1);
    EXPECT_EQ(check_at(300, 200), (Calls{{1, 1}}));
    EXPECT_EQ(check_at(301, 200), Calls{});
    EXPECT_EQ(check_at(300, 201), Calls{});
    EXPECT_EQ(check_at(299, 199), Calls{});
}

// Where active regions overlap, the one handed out last is called, and only that one.
TEST_F(RegionTest, NewestActiveRegionWins) {
    const uint8_t backdrop = add<1>(0, 0, 639, 479, 10);
    const uint8_t header = add<2>(10, 0, 50, 12, 20);
    const uint8_t option = add<3>(10, 13, 80, 12, 30);
    EXPECT_EQ(check_at(20, 5), (Calls{{2, 20}}));
    EXPECT_EQ(check_at(20, 20), (Calls{{3, 30}}));
    EXPECT_EQ(check_at(300, 300), (Calls{{1, 10}}));

    region::set_region_active(option, false);
    EXPECT_EQ(check_at(20, 20), (Calls{{1, 10}}));
    region::set_region_active(backdrop, false);
    EXPECT_EQ(check_at(300, 300), Calls{});
    EXPECT_EQ(check_at(20, 5), (Calls{{2, 20}}));

    // The parameter and the handler can change after the region was set up.
    region::set_region_param(header, -123456);
    region::set_region_proc(header, handler<4>);
    EXPECT_EQ(check_at(20, 5), (Calls{{4, -123456}}));
}

// The fallback region is called on a miss only when it is active and not skipped; its own
// rectangle plays no part.
TEST_F(RegionTest, FallbackRegion) {
    add<1>(100, 100, 10, 10, 1);
    region::set_region(0, 0, 0, 5, 5);
    region::set_region_proc(0, handler<0>);
    region::set_region_param(0, 99);

    struct Case {
        bool fallback_active;
        bool skip;
        int16_t x, y;
        Calls want;
    };
    const std::vector<Case> cases = {
        {true, false, 300, 300, {{0, 99}}},  // miss, outside region 0's rectangle too
        {true, false, 2, 2, {{0, 99}}},      // inside region 0's rectangle: same outcome
        {true, true, 300, 300, {}},          // skipped
        {true, true, 2, 2, {}},              // skipped, rectangle not tested either
        {false, false, 300, 300, {}},        // inactive fallback
        {true, false, 105, 105, {{1, 1}}},   // a hit never reaches the fallback
        {true, true, 105, 105, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "active " << c.fallback_active << " skip " << c.skip
                                          << " at (" << c.x << ", " << c.y << ")");
        region::set_region_active(0, c.fallback_active);
        EXPECT_EQ(check_at(c.x, c.y, c.skip), c.want);
    }
}

TEST_F(RegionTest, NothingActiveCallsNothing) {
    const uint8_t id = add<1>(0, 0, 639, 479, 1);
    region::set_region_active(id, false);
    region::set_region_proc(0, handler<0>);
    EXPECT_EQ(check_at(320, 240), Calls{});
    EXPECT_EQ(check_at(320, 240, true), Calls{});
}

// Only handed-out ids are searched: a region set up past the counter is never tested.
TEST_F(RegionTest, IdsNotHandedOutAreNotTested) {
    region::set_region(3, 0, 0, 639, 479);
    region::set_region_proc(3, handler<3>);
    region::set_region_active(3, true);
    EXPECT_EQ(check_at(10, 10, true), Calls{});

    add<1>(500, 400, 5, 5, 1);
    add<2>(500, 400, 5, 5, 2);
    EXPECT_EQ(check_at(10, 10, true), Calls{});
    EXPECT_EQ(region::new_id(), 3);  // the region is searched once its id is handed out
    EXPECT_EQ(check_at(10, 10, true), (Calls{{3, 0}}));
}

// The dispatcher takes the position of the last read, not the mouse's live position.
TEST_F(RegionTest, UsesThePositionLastRead) {
    add<1>(0, 0, 10, 10, 1);
    mouse::mouse_x = 5;
    mouse::mouse_y = 5;
    g_calls.clear();
    region::check_regions(true);
    EXPECT_EQ(g_calls, (Calls{{1, 1}}));
}

TEST_F(RegionTest, BadIdsAndMissingHandlersAreLoggedNotFollowed) {
    region::set_region(55, 0, 0, 10, 10);
    region::set_region_proc(200, handler<1>);
    region::set_region_active(255, true);
    region::set_region_param(55, 1);
    const uint8_t id = region::new_id();
    region::set_region(id, 0, 0, 10, 10);
    region::set_region_active(id, true);
    EXPECT_EQ(check_at(5, 5), Calls{});
    region::set_region_proc(0, handler<0>);
    region::set_region_active(0, true);
    EXPECT_EQ(check_at(5, 5), Calls{});  // the hit still ends the search
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "REGION:  Initializing with 55 regions defined.",
                               "REGION.SET_REGION:  No region with id 55",
                               "REGION.SET_REGION_PROC:  No region with id 200",
                               "REGION.SET_REGION_ACTIVE:  No region with id 255",
                               "REGION.SET_REGION_PARAM:  No region with id 55",
                               "REGION.CHECK_REGIONS:  Active region has no handler.",
                               "REGION.CHECK_REGIONS:  Active region has no handler.",
                           }));
}

// Shut-down reports the counter: the ids handed out plus the fallback region.
TEST_F(RegionTest, ShutDownReportsTheCount) {
    for (int ids : {0, 3, 54}) {
        SCOPED_TRACE(ids);
        echo::set_echo(echo::echo_file);
        region::init();
        for (int i = 0; i < ids; ++i) {
            region::new_id();
        }
        platform::exit_chain::run();
        const std::vector<std::string> got = log_lines();
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[got.size() - 2], "REGION:  Shutting down.");
        EXPECT_EQ(got.back(), "REGION:  Number of regs allocated = " + std::to_string(ids + 1));
    }
}

}  // namespace
