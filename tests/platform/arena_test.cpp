#include "platform/arena.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
namespace arena = platform::arena;

std::vector<uint32_t> g_failed_sizes;
void record_failure(uint32_t size) {
    g_failed_sizes.push_back(size);
}

// A fresh arena, already measured once, so every allocation counts against it.
class ArenaTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        g_failed_sizes.clear();
        arena::reset(10000);
        ASSERT_EQ(arena::mem_avail(), 10000u);
    }
    void TearDown() override {
        arena::set_failure_hook(nullptr);
        HeadlessTest::TearDown();
    }
};

TEST_F(ArenaTest, SizesAreCountedInEightByteGranules) {
    struct Case {
        uint32_t size;
        uint32_t taken;
    };
    const Case cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {100, 104}};
    for (const Case& c : cases) {
        arena::reset(10000);
        uint32_t before = arena::mem_avail();
        void* p = arena::get(c.size);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(before - arena::mem_avail(), c.taken) << c.size;
        EXPECT_EQ(arena::max_avail(), before - c.taken) << c.size;
        arena::free(p, c.size);
        EXPECT_EQ(arena::mem_avail(), before) << c.size;
    }
}

TEST_F(ArenaTest, BlocksAreDistinctAndAligned) {
    auto* a = static_cast<unsigned char*>(arena::get(10));
    auto* b = static_cast<unsigned char*>(arena::get(10));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    // Neither block overlaps the other: a 10-byte block takes 16 bytes.
    EXPECT_GE(b > a ? b - a : a - b, 16);
    EXPECT_TRUE(arena::contains(a));
    EXPECT_TRUE(arena::contains(b));
}

// A block never comes zeroed, nor with what its last owner left: every byte holds the fixed
// fill byte, on first use and on reuse alike, so a field nobody sets cannot pass for zero.
TEST_F(ArenaTest, BlocksComeFilledWithTheFreshByteNotZeroOrOldContents) {
    ASSERT_NE(arena::kFreshByte, 0);
    struct Case {
        uint32_t size;
        uint8_t left_behind;
    };
    const Case cases[] = {{1, 0x00}, {24, 0x00}, {3000, 0x5A}, {9000, 0xFF}};
    for (const Case& c : cases) {
        arena::reset(10000);
        SCOPED_TRACE(c.size);
        for (int use = 0; use < 2; ++use) {
            auto* p = static_cast<unsigned char*>(arena::get(c.size));
            ASSERT_NE(p, nullptr);
            std::vector<unsigned char> bytes(p, p + c.size);
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), arena::kFreshByte),
                      static_cast<long>(c.size))
                << "use " << use;
            std::memset(p, c.left_behind, c.size);
            arena::free(p, c.size);
        }
    }
}

TEST_F(ArenaTest, MaxAvailIsTheLargestHoleAndMemAvailTheSum) {
    void* a = arena::get(1000);
    void* b = arena::get(8);
    void* c = arena::get(3000);
    void* d = arena::get(8);
    ASSERT_TRUE(a && b && c && d);
    // 10000 - 4016 remain behind d.
    EXPECT_EQ(arena::mem_avail(), 5984u);
    EXPECT_EQ(arena::max_avail(), 5984u);
    arena::free(a, 1000);
    arena::free(c, 3000);
    EXPECT_EQ(arena::mem_avail(), 9984u);
    EXPECT_EQ(arena::max_avail(), 5984u);  // the holes of a and c stay apart
}

TEST_F(ArenaTest, FirstFitTakesTheLowestHoleThatIsBigEnough) {
    void* a = arena::get(16);
    void* sep1 = arena::get(8);
    void* b = arena::get(64);
    void* sep2 = arena::get(8);
    ASSERT_TRUE(a && sep1 && b && sep2);
    arena::free(a, 16);
    arena::free(b, 64);

    // Too big for a's hole: goes into b's.
    void* big = arena::get(40);
    EXPECT_EQ(big, b);
    // Fits a's hole, which comes first.
    void* small = arena::get(16);
    EXPECT_EQ(small, a);
    // What is left of b's hole (24 bytes) is the next fit for 24.
    void* rest = arena::get(24);
    EXPECT_EQ(rest, static_cast<unsigned char*>(b) + 40);
}

TEST_F(ArenaTest, FreeingInAnyOrderGivesBackOneBlock) {
    // The three blocks fill the arena, so whatever is free afterwards is their coalesced
    // space.
    arena::reset(3 * 1000);
    ASSERT_EQ(arena::mem_avail(), 3000u);
    std::array<int, 3> order = {0, 1, 2};
    do {
        void* blocks[3];
        for (auto& b : blocks) {
            b = arena::get(1000);
            ASSERT_NE(b, nullptr);
        }
        ASSERT_EQ(arena::mem_avail(), 0u);
        for (int i : order) {
            arena::free(blocks[i], 1000);
        }
        EXPECT_EQ(arena::mem_avail(), 3000u) << order[0] << order[1] << order[2];
        EXPECT_EQ(arena::max_avail(), 3000u) << order[0] << order[1] << order[2];
        // One block of the whole arena can be had again.
        void* whole = arena::get(3000);
        EXPECT_EQ(whole, blocks[0]);
        arena::free(whole, 3000);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(ArenaTest, FailureCallsTheHookWithTheSizeAskedAndAnswersNull) {
    arena::set_failure_hook(record_failure);
    EXPECT_EQ(arena::failure_hook(), record_failure);
    void* a = arena::get(6000);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(g_failed_sizes.empty());

    EXPECT_EQ(arena::get(4001), nullptr);  // 4008 needed, 4000 free
    EXPECT_EQ(arena::get(10001), nullptr);
    EXPECT_EQ(g_failed_sizes, (std::vector<uint32_t>{4001, 10001}));
    EXPECT_EQ(arena::mem_avail(), 4000u);  // nothing was taken

    EXPECT_NE(arena::get(4000), nullptr);  // exactly what is left
    EXPECT_EQ(arena::mem_avail(), 0u);
    EXPECT_EQ(g_failed_sizes.size(), 2u);
}

TEST_F(ArenaTest, TheRequestMadeToFailAnswersNullThroughTheHookAndOnlyIt) {
    arena::set_failure_hook(record_failure);
    void* first = arena::get(16);
    arena::fail_request(3);  // counted from here: the third request fails
    EXPECT_FALSE(arena::request_failed());
    void* second = arena::get(24);
    EXPECT_EQ(arena::get(10001), nullptr);  // the second request, failing on its own
    EXPECT_EQ(arena::get(32), nullptr);
    EXPECT_TRUE(arena::request_failed());
    void* fourth = arena::get(32);
    ASSERT_TRUE(first && second && fourth);
    EXPECT_EQ(g_failed_sizes, (std::vector<uint32_t>{10001, 32}));
    EXPECT_EQ(arena::requests(), 5u);
    EXPECT_EQ(arena::mem_avail(), 10000u - 16 - 24 - 32);

    // Page allocations of the expanded-memory manager share the count.
    platform::ems::install(4);
    arena::fail_request(2);
    platform::Registers r;
    r.ax = 0x4300;
    r.bx = 1;
    platform::intr(0x67, r);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(arena::get(8), nullptr);
    r.ax = 0x4300;
    r.bx = 1;
    platform::intr(0x67, r);
    EXPECT_EQ(r.ah(), 0);
    arena::fail_request(1);
    r.ax = 0x4300;
    r.bx = 1;
    platform::intr(0x67, r);
    EXPECT_EQ(r.ah(), 0x88);  // as if too few pages were free
    EXPECT_EQ(arena::requests(), 9u);

    arena::reset(10000);  // a fresh arena counts afresh and fails nothing
    EXPECT_EQ(arena::requests(), 0u);
    EXPECT_FALSE(arena::request_failed());
    EXPECT_NE(arena::get(8), nullptr);
}

TEST_F(ArenaTest, FailureWithoutAHookAnswersNull) {
    arena::set_failure_hook(nullptr);
    EXPECT_EQ(arena::get(10001), nullptr);
    EXPECT_EQ(arena::mem_avail(), 10000u);
}

TEST_F(ArenaTest, HugeSizesFailInsteadOfWrappingAround) {
    arena::set_failure_hook(record_failure);
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF9u, 0xFFFFFFF8u, 0x80000000u}) {
        EXPECT_EQ(arena::get(size), nullptr) << size;
    }
    EXPECT_EQ(g_failed_sizes.size(), 4u);
    EXPECT_EQ(arena::mem_avail(), 10000u);
    // The same holds before the arena is measured, when allocations grow the program.
    arena::reset(10000);
    EXPECT_EQ(arena::get(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(arena::mem_avail(), 10000u);
}

TEST_F(ArenaTest, MakeConstructsAndDestroyReturnsTheMemory) {
    struct Rec {
        int32_t a;
        int16_t b;
        Rec(int32_t x, int16_t y) : a(x), b(y) {}
    };
    Rec* r = arena::make<Rec>(70000, int16_t{-3});
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(arena::contains(r));
    EXPECT_EQ(r->a, 70000);
    EXPECT_EQ(r->b, -3);
    EXPECT_EQ(arena::mem_avail(), 10000u - 8u);
    arena::destroy(r);
    EXPECT_EQ(arena::mem_avail(), 10000u);
    arena::destroy<Rec>(nullptr);  // ignored
    EXPECT_EQ(arena::mem_avail(), 10000u);

    arena::set_failure_hook(record_failure);
    struct Big {
        char bytes[20000];
    };
    EXPECT_EQ(arena::make<Big>(), nullptr);
    EXPECT_EQ(g_failed_sizes, (std::vector<uint32_t>{sizeof(Big)}));
}

// A record made without arguments gets the values its type gives its fields and nothing
// else: a field without one is not quietly zeroed.
TEST_F(ArenaTest, MakeWithoutArgumentsLeavesFieldsWithoutInitialisersUnset) {
    struct Rec {
        int16_t set = 7;
        uint8_t unset[6];
        Rec* link = nullptr;
    };
    for (int round = 0; round < 2; ++round) {  // a fresh block, then a reused one
        Rec* r = arena::make<Rec>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->set, 7);
        EXPECT_EQ(r->link, nullptr);
        for (uint8_t b : r->unset) {
            EXPECT_EQ(b, arena::kFreshByte) << "round " << round;
        }
        std::memset(r->unset, 0, sizeof r->unset);
        arena::destroy(r);
    }
}

TEST_F(ArenaTest, FarPointersRoundTrip) {
    void* a = arena::get(24);
    void* b = arena::get(3);
    ASSERT_TRUE(a && b);
    for (void* p : {a, b, static_cast<void*>(static_cast<unsigned char*>(a) + 13)}) {
        arena::FarPtr f = arena::far_of(p);
        EXPECT_GE(f.segment, arena::kBaseSegment);
        EXPECT_LT(f.offset, 16);
        EXPECT_EQ(arena::ptr_of(f), p);
    }
    // Sixteen bytes are one paragraph.
    arena::FarPtr fa = arena::far_of(a);
    arena::FarPtr fb = arena::far_of(b);
    EXPECT_EQ((fb.segment - fa.segment) * 16 + fb.offset - fa.offset, 24);
    // Another spelling of the same address reaches the same byte.
    arena::FarPtr other{static_cast<uint16_t>(fa.offset + 16),
                        static_cast<uint16_t>(fa.segment - 1)};
    EXPECT_EQ(arena::ptr_of(other), a);
}

TEST_F(ArenaTest, FarPointersOutsideTheArena) {
    EXPECT_EQ(arena::far_of(nullptr), (arena::FarPtr{0, 0}));
    EXPECT_EQ(arena::ptr_of(arena::FarPtr{0, 0}), nullptr);
    int local = 0;
    EXPECT_FALSE(arena::contains(&local));
    EXPECT_EQ(arena::far_of(&local), (arena::FarPtr{0, 0}));
    // Below the arena (an expanded-memory page number) and at the video memory.
    EXPECT_EQ(arena::ptr_of(arena::FarPtr{0, 2047}), nullptr);
    EXPECT_EQ(arena::ptr_of(arena::FarPtr{8, 0}), nullptr);
    EXPECT_EQ(arena::ptr_of(arena::FarPtr{0, 0xA000}), nullptr);
    EXPECT_EQ(arena::ptr_of(arena::FarPtr{0xFFFF, 0xFFFF}), nullptr);
    EXPECT_NE(arena::ptr_of(arena::FarPtr{15, 0x9FFF}), nullptr);  // the arena's last byte
}

TEST_F(ArenaTest, ResetGivesExactlyTheFreeAmountAskedFor) {
    for (uint32_t bytes : {276479u, 276480u, 1u, 0u}) {
        arena::reset(bytes);
        EXPECT_EQ(arena::mem_avail(), bytes);
        EXPECT_EQ(arena::max_avail(), bytes);
    }
    arena::reset(0);
    ASSERT_EQ(arena::mem_avail(), 0u);
    arena::set_failure_hook(record_failure);
    EXPECT_EQ(arena::get(1), nullptr);
    EXPECT_EQ(g_failed_sizes, (std::vector<uint32_t>{1}));
}

TEST_F(ArenaTest, OddFreeAmountStaysExactThroughUse) {
    arena::reset(276479);
    ASSERT_EQ(arena::mem_avail(), 276479u);
    void* a = arena::get(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(arena::mem_avail(), 276479u - 104u);
    arena::free(a, 100);
    EXPECT_EQ(arena::mem_avail(), 276479u);
}

TEST_F(ArenaTest, AllocationsBeforeTheFirstMeasureDoNotReduceTheFreeAmount) {
    arena::reset(5000);
    void* early1 = arena::get(100);
    void* early2 = arena::get(4000);
    ASSERT_TRUE(early1 && early2);
    EXPECT_EQ(arena::mem_avail(), 5000u);
    EXPECT_EQ(arena::max_avail(), 5000u);
    // From now on allocations count.
    void* late = arena::get(1000);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(arena::mem_avail(), 4000u);
    // Giving back an early block adds to what is free.
    arena::free(early1, 100);
    EXPECT_EQ(arena::mem_avail(), 4104u);
    arena::free(late, 1000);
    arena::free(early2, 4000);
    EXPECT_EQ(arena::mem_avail(), 9104u);
}

TEST_F(ArenaTest, MaxAvailAlsoEndsTheEarlyAllocations) {
    arena::reset(5000);
    ASSERT_NE(arena::get(100), nullptr);
    EXPECT_EQ(arena::max_avail(), 5000u);
    ASSERT_NE(arena::get(100), nullptr);
    EXPECT_EQ(arena::mem_avail(), 4896u);
}

TEST_F(ArenaTest, FreeingWhatIsNotALiveBlockEndsTheProgram) {
    int local = 0;
    struct Case {
        const char* what;
        void (*run)(int* local);
    };
    const Case cases[] = {
        {"a pointer outside the arena", [](int* l) { arena::free(l, 4); }},
        {"a block freed twice",
         [](int*) {
             void* p = arena::get(32);
             arena::free(p, 32);
             arena::free(p, 32);
         }},
        {"a pointer into the middle of a block",
         [](int*) {
             auto* p = static_cast<unsigned char*>(arena::get(32));
             arena::free(p + 8, 8);
         }},
        {"an unaligned pointer",
         [](int*) {
             auto* p = static_cast<unsigned char*>(arena::get(32));
             arena::free(p + 3, 8);
         }},
        {"a size larger than the block",
         [](int*) {
             void* p = arena::get(16);
             void* q = arena::get(16);
             (void)q;
             arena::free(p, 32);  // would give back q, still in use
         }},
        {"a size that overlaps the free space",
         [](int*) {
             void* p = arena::get(16);
             arena::free(p, 64);
         }},
        {"memory never handed out",
         [](int*) {
             auto* p = static_cast<unsigned char*>(arena::get(16));
             arena::free(p + 2000, 16);
         }},
    };
    for (const Case& c : cases) {
        arena::reset(10000);
        ASSERT_EQ(arena::mem_avail(), 10000u);
        EXPECT_EQ(kvtest::end_code([&] { c.run(&local); }), 1) << c.what;
    }
}

TEST_F(ArenaTest, ARefusedFreeLeavesTheArenaAsItWas) {
    void* p = arena::get(16);
    void* q = arena::get(16);
    ASSERT_TRUE(p && q);
    uint32_t before = arena::mem_avail();
    EXPECT_EQ(kvtest::end_code([&] { arena::free(p, 32); }), 1);
    EXPECT_EQ(arena::mem_avail(), before);
    // q is still in use: a new block never lands on it.
    void* r = arena::get(16);
    EXPECT_NE(r, q);
    EXPECT_NE(r, p);
}

}  // namespace
