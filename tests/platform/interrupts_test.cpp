/*
 * Checks the interrupt layer. Installing the mouse or expanded-memory driver sets its vector, and
 * removing it clears that vector. intr dispatches to whichever driver owns a vector. Routines and
 * data convert to and from segment:offset far pointers. Each test starts with both drivers removed
 * and installs only what it needs.
 */
#include "platform/interrupts.h"

#include "platform/arena.h"
#include "platform/ems.h"
#include "platform/mouse_driver.h"
#include "support/headless_fixture.h"

namespace {

using platform::Registers;
using platform::arena::FarPtr;

// Two separate routines give far_address two distinct functions to number; their bodies are never
// run.
void routine_a(const Registers&) {}
void routine_b(const Registers&) {}

class InterruptsTest : public kvtest::HeadlessTest {
  protected:
    // Removing both drivers after the base setup makes every vector start null, as the first
    // test's loop checks.
    void SetUp() override {
        HeadlessTest::SetUp();
        platform::mouse_driver::install(false);
        platform::ems::install(0);
    }
    // Drivers are removed before the base teardown so a vector set in one test never reaches the
    // next.
    void TearDown() override {
        platform::mouse_driver::install(false);
        platform::ems::install(0);
        HeadlessTest::TearDown();
    }
};

TEST_F(InterruptsTest, VectorsAreSetExactlyWhileADriverIsInstalled) {
    for (uint8_t v : {0x33, 0x67, 0x10, 0x21}) {
        EXPECT_EQ(platform::get_int_vec(v), FarPtr{}) << int(v);
    }
    platform::mouse_driver::install(true);
    EXPECT_NE(platform::get_int_vec(0x33), FarPtr{});
    EXPECT_EQ(platform::get_int_vec(0x67), FarPtr{});
    platform::ems::install(8);
    EXPECT_NE(platform::get_int_vec(0x67), FarPtr{});
    // Each driver gets its own far address, so the expanded-memory vector is not the mouse one.
    EXPECT_NE(platform::get_int_vec(0x67), platform::get_int_vec(0x33));
    EXPECT_EQ(platform::get_int_vec(0x21), FarPtr{});
    platform::mouse_driver::install(false);
    EXPECT_EQ(platform::get_int_vec(0x33), FarPtr{});
    EXPECT_NE(platform::get_int_vec(0x67), FarPtr{});
}

TEST_F(InterruptsTest, IntrReachesTheInstalledDrivers) {
    platform::mouse_driver::install(true);
    platform::ems::install(8);
    Registers r;
    platform::intr(0x33, r);  // reset
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);

    Registers e;
    e.ax = 0x4200;
    platform::intr(0x67, e);
    EXPECT_EQ(e.ah(), 0);
    EXPECT_EQ(e.dx, 8);

    // A vector nobody handles gives the registers back unchanged.
    Registers u;
    u.ax = 0x4C00;
    u.bx = 7;
    platform::intr(0x21, u);
    EXPECT_EQ(u.ax, 0x4C00);
    EXPECT_EQ(u.bx, 7);
}

TEST_F(InterruptsTest, RoutinesHaveStableDistinctFarAddresses) {
    FarPtr a = platform::far_address(routine_a);
    FarPtr b = platform::far_address(routine_b);
    EXPECT_NE(a, FarPtr{});
    EXPECT_NE(b, FarPtr{});
    EXPECT_NE(a, b);
    EXPECT_EQ(platform::far_address(routine_a), a);
    EXPECT_EQ(platform::routine_at(a), &routine_a);
    EXPECT_EQ(platform::routine_at(b), &routine_b);

    EXPECT_EQ(platform::far_address(nullptr), FarPtr{});
    EXPECT_EQ(platform::routine_at(FarPtr{}), nullptr);
    EXPECT_EQ(platform::routine_at(FarPtr{static_cast<uint16_t>(a.offset + 1), a.segment}),
              nullptr);
    // Lookup matches the whole segment:offset pair: the right offset in another segment finds
    // nothing, as does one byte past the routine.
    EXPECT_EQ(platform::routine_at(FarPtr{a.offset, 0x1234}), nullptr);
    EXPECT_EQ(platform::routine_at(FarPtr{0xFFF0, a.segment}), nullptr) << "nothing there";
    // A routine's address is not memory the program can read.
    EXPECT_EQ(platform::far_pointer(a), nullptr);
}

TEST_F(InterruptsTest, FarPointerResolvesConventionalMemoryAndThePageFrame) {
    void* block = platform::arena::get(64);
    ASSERT_NE(block, nullptr);
    FarPtr at = platform::arena::far_of(block);
    EXPECT_EQ(platform::far_pointer(at), block);
    // The same byte through another segment.
    FarPtr other{static_cast<uint16_t>(at.offset + 0x20), static_cast<uint16_t>(at.segment - 2)};
    EXPECT_EQ(platform::far_pointer(other), block);
    platform::arena::free(block, 64);

    EXPECT_EQ(platform::far_pointer(FarPtr{}), nullptr);
    EXPECT_EQ(platform::far_pointer(FarPtr{0, 0xA000}), nullptr) << "video memory";
    EXPECT_EQ(platform::far_pointer(FarPtr{0x10, 0xE000}), nullptr) << "no manager";

    platform::ems::install(4);
    Registers r;
    r.ax = 0x4300;
    r.bx = 2;
    // Calls the driver entry directly rather than through intr; the handle it returns in DX is
    // needed by the mapping call below.
    platform::ems::int67(r);
    ASSERT_EQ(r.ah(), 0);
    uint16_t handle = r.dx;
    r = Registers{};
    r.ax = 0x4401;  // logical page 1 into physical page 1
    r.bx = 1;
    r.dx = handle;
    platform::ems::int67(r);
    ASSERT_EQ(r.ah(), 0);
    // Offset 0x4010 lies in physical page 1 of the frame, the page just mapped, so both lookups
    // give the same host pointer.
    EXPECT_EQ(platform::far_pointer(FarPtr{0x4010, 0xE000}),
              platform::ems::frame_pointer(0xE000, 0x4010));
    EXPECT_NE(platform::far_pointer(FarPtr{0x4010, 0xE000}), nullptr);
    // Below the frame segment, reaching into it.
    EXPECT_EQ(platform::far_pointer(FarPtr{0x8010, 0xDC00}),
              platform::ems::frame_pointer(0xE000, 0x4010));
    // Nothing was mapped into physical page 0, so an offset there resolves to null even with the
    // manager installed.
    EXPECT_EQ(platform::far_pointer(FarPtr{0x0010, 0xE000}), nullptr) << "physical page 0";
}

}  // namespace
