/*
 * Exercises EMM_HEAP, which serves block requests either from expanded-memory pages it claims at
 * init or from the conventional arena, and returns a Handle of offset and page_or_segment. The
 * start-up tests check how many pages are taken, the log lines, the /NOEMS switch and the rollback
 * when page records cannot be allocated. The get_mem tests trace sizes rounded up to multiples of
 * 8, the 8 bytes kept back on page 0, first-fit page choice and fallback between classes. The
 * remaining tests cover freeing, resolving through the page frame, and giving every page back at
 * exit or on a fatal stop.
 */
#include "runtime/emm_heap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/heap.h"
#include "support/headless_fixture.h"

namespace {

using emm_heap::Handle;
using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace arena = platform::arena;
namespace ems = platform::ems;

// One expanded page is 16,384 bytes. Available figures below are multiples of it less page 0's
// reserved 8 bytes.
constexpr int32_t kPage = 16384;
// Logged by every return_all_emm call, even one with nothing left to give back.
constexpr const char* kReturnLine = "EMM_HEAP.RETURN_ALL_EMM:  All EMM being returned\n";

// The log goes to the captured console. Each test starts EMM_HEAP itself, after any change to
// the command line, the manager or the arena.
class EmmHeapTest : public HeadlessTest {
  protected:
    // Logging goes to the screen so output_of and StdoutCapture can collect EMM_HEAP's log lines.
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
    }

    // Runs init and returns what it logged.
    static std::string start() {
        return kvtest::output_of([] { emm_heap::init(); });
    }

    // A request through a handle that starts out neither nil nor a valid block.
    static Handle get(uint16_t size, emm_heap::MemClass mem_class) {
        // Both fields start at 0xFFFF, so a failed request passes only if get_mem actually writes
        // a nil handle.
        Handle h{0xFFFF, 0xFFFF};
        emm_heap::get_mem(h, size, mem_class);
        return h;
    }

    // Conventional blocks carry an arena segment at or above kBaseSegment in page_or_segment.
    // Expanded blocks carry a small logical page number there.
    static bool conventional(Handle h) {
        return !h.is_nil() && h.page_or_segment >= arena::kBaseSegment;
    }
    static void* arena_pointer(Handle h) {
        return arena::ptr_of(arena::FarPtr{h.offset, h.page_or_segment});
    }
    static int32_t arena_free() { return static_cast<int32_t>(arena::mem_avail()); }
};

// ---- Start-up -------------------------------------------------------------------------------

TEST_F(EmmHeapTest, StartTakesEveryFreePage) {
    // 128 pages are free in the default manager, and init claims all of them.
    const int32_t conventional_before = arena_free();
    EXPECT_EQ(start(),
              "EMM_HEAP:  Initializing.\n"
              "EMM_HEAP:  EMM Manager was found okay.\n"
              "EMM_HEAP:  PAGE_CNT = 128\n");
    EXPECT_EQ(emm_heap::page_cnt(), 128);
    EXPECT_EQ(emm_heap::frame_seg(), ems::kFrameSegment);
    EXPECT_NE(emm_heap::emm_handle(), 0);
    EXPECT_EQ(emm::free_page_cnt(), 0);
    // Page 0 keeps 8 bytes back.
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 128 * kPage - 8);
    // The page records live in conventional memory.
    EXPECT_LT(arena_free(), conventional_before);
}

// The next emulated PC (the arena and the manager reset) finds no pages of the last one: every
// request is served from conventional memory until the heap is started again.
TEST_F(EmmHeapTest, ResetForgetsThePagesOfTheLastPc) {
    start();
    ASSERT_EQ(emm_heap::page_cnt(), 128);
    // Resetting the arena and reinstalling the manager models a new PC. emm_heap::reset then
    // clears its page state without returning pages to the old manager.
    arena::reset(arena::kDefaultFreeBytes);
    ems::install(ems::kDefaultPages);
    emm_heap::reset();
    EXPECT_EQ(emm_heap::page_cnt(), 0);
    EXPECT_EQ(emm_heap::emm_handle(), 0);
    EXPECT_EQ(emm_heap::frame_seg(), 0);
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 0);
    const Handle h = get(100, emm_heap::any_mem);
    EXPECT_TRUE(conventional(h));
    EXPECT_EQ(emm_heap::resolve(h), arena_pointer(h));
    platform::exit_chain::clear();
}

TEST_F(EmmHeapTest, StartTakesOnlyThePagesLeftFree) {
    // Another owner holds 28 of the 128 pages, so init claims the remaining 100.
    ASSERT_NE(emm::alloc_emm_mem(28), 0);  // another program's pages
    EXPECT_NE(start().find("EMM_HEAP:  PAGE_CNT = 100\n"), std::string::npos);
    EXPECT_EQ(emm_heap::page_cnt(), 100);
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 100 * kPage - 8);
}

TEST_F(EmmHeapTest, NoEmsSwitchInAnyCaseLeavesExpandedMemoryAlone) {
    // The switch is found in any letter case among other arguments, and then no page is claimed.
    for (const char* sw : {"/noems", "/NOEMS", "/NoEmS"}) {
        SCOPED_TRACE(sw);
        ems::install(ems::kDefaultPages);
        platform::dos::set_command_line("KESVAR.EXE", {"/DEBUG", sw, "/BUTTONS=2"});
        EXPECT_EQ(start(),
                  "EMM_HEAP:  Initializing.\n"
                  "EMM_HEAP:  Command line switch says NOT to use EMM.\n"
                  "EMM_HEAP:  PAGE_CNT = 0\n");
        EXPECT_EQ(emm_heap::page_cnt(), 0);
        EXPECT_EQ(emm_heap::emm_handle(), 0);
        EXPECT_EQ(emm_heap::frame_seg(), 0);
        EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);
        // Each start links an exit routine, so the chain is cleared before the next iteration.
        platform::exit_chain::clear();
    }
}

TEST_F(EmmHeapTest, SwitchMustBeExact) {
    // Near misses such as a longer word, no slash or a shorter word do not disable expanded
    // memory.
    platform::dos::set_command_line("KESVAR.EXE", {"/NOEMSX", "NOEMS", "/NOEM"});
    EXPECT_NE(start().find("EMM_HEAP:  EMM Manager was found okay.\n"), std::string::npos);
    EXPECT_EQ(emm_heap::page_cnt(), 128);
}

TEST_F(EmmHeapTest, WithoutAManagerEverythingIsConventional) {
    ems::install(0);
    EXPECT_EQ(start(),
              "EMM_HEAP:  Initializing.\n"
              "EMM_HEAP:  No EMM Manager found.\n"
              "EMM_HEAP:  PAGE_CNT = 0\n");
    EXPECT_EQ(emm_heap::page_cnt(), 0);
    EXPECT_EQ(emm_heap::emm_handle(), 0);

    const int32_t before = arena_free();
    Handle any = get(100, emm_heap::any_mem);
    EXPECT_TRUE(conventional(any));
    // 100 bytes cost 104 from the arena.
    EXPECT_EQ(arena_free(), before - 104);
    EXPECT_EQ(emm_heap::resolve(any), arena_pointer(any));

    Handle emm_only{};
    EXPECT_EQ(kvtest::output_of([&] { emm_only = get(100, emm_heap::emm_only); }),
              "EMM_HEAP.GET_MEM:  Could not fill an EMM_ONLY request, new_blk_size = 104\n");
    EXPECT_TRUE(emm_only.is_nil());
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 0);
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::any_mem), arena_free());
}

// When the page records do not fit, init logs it, gives all pages back, frees nothing
// conventional, and leaves no fatal hook behind.
TEST_F(EmmHeapTest, FailedPageRecordsGiveThePagesBack) {
    ems::install(ems::kMaxPages);  // 2048 records do not fit in 4 KB
    arena::reset(4096);
    ASSERT_EQ(arena::mem_avail(), 4096u);
    echo::init();  // its ring now comes from the small arena
    echo::set_echo(echo::echo_screen);
    const int32_t conventional_before = arena_free();
    EXPECT_EQ(start(),
              "EMM_HEAP:  Initializing.\n"
              "EMM_HEAP:  EMM Manager was found okay.\n"
              "EMM_HEAP:  PAGE_CNT = 2048\n"
              "EMM_HEAP:  Unable to allocate the logical page attribute array.\n");
    EXPECT_EQ(emm_heap::page_cnt(), 0);
    EXPECT_EQ(emm_heap::emm_handle(), 0);
    EXPECT_EQ(emm_heap::frame_seg(), 0);
    EXPECT_EQ(emm::free_page_cnt(), ems::kMaxPages);
    EXPECT_EQ(arena_free(), conventional_before);
    // No fatal hook was left behind: a stop returns nothing.
    StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([] { echo::fatal_error("Your mouse is not responding.", false); }),
              1);
    // No return line shows that no hook tried to return pages.
    EXPECT_EQ(out.take().find(kReturnLine), std::string::npos);
}

// ---- Getting memory -------------------------------------------------------------------------

TEST_F(EmmHeapTest, FirstBlockOnPageZeroStartsAtOffsetEight) {
    // Page 0 starts handing out at offset 8; later blocks follow at rounded sizes.
    start();
    Handle first = get(1, emm_heap::emm_only);
    Handle second = get(13, emm_heap::any_mem);
    Handle third = get(0, emm_heap::emm_only);
    EXPECT_EQ(first, (Handle{8, 0}));
    EXPECT_EQ(second, (Handle{16, 0}));  // 1 byte took 8
    EXPECT_EQ(third, (Handle{32, 0}));   // 13 bytes took 16; an empty block takes nothing
    EXPECT_FALSE(third.is_nil());
    // Offsets 0 to 31 of page 0 are now used: 8 reserved plus 8 plus 16.
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 128 * kPage - 32);
}

TEST_F(EmmHeapTest, PagesFillFirstFit) {
    start();
    // 12,801 bytes take 12,808: page 0 (16,376 free) still has room for the first.
    EXPECT_EQ(get(12801, emm_heap::emm_only), (Handle{8, 0}));
    // Page 1 is fresh: the block starts at its offset 0 and leaves 3,576 bytes there.
    EXPECT_EQ(get(12801, emm_heap::emm_only), (Handle{0, 1}));
    EXPECT_EQ(get(12801, emm_heap::emm_only), (Handle{0, 2}));
    // Three blocks of 12,808 bytes and the 8 reserved bytes are gone.
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 128 * kPage - 8 - 3 * 12808);

    // 3,584 bytes fit none of pages 0 (3,568 left), 1 or 2 (3,576 left).
    EXPECT_EQ(get(3577, emm_heap::emm_only), (Handle{0, 3}));
    // 3,576 bytes fit page 1 exactly, then page 2; page 1 is then full.
    EXPECT_EQ(get(3576, emm_heap::emm_only), (Handle{12808, 1}));
    EXPECT_EQ(get(3576, emm_heap::emm_only), (Handle{12808, 2}));
    // Small blocks go back to the first page with room.
    EXPECT_EQ(get(8, emm_heap::emm_only), (Handle{12816, 0}));
    // 3,560 bytes fill page 0 exactly.
    EXPECT_EQ(get(3560, emm_heap::emm_only), (Handle{12824, 0}));
    // With pages 0 to 2 full, 8 bytes go to page 3, after the 3,584 bytes taken there by the
    // 3,577-byte request.
    EXPECT_EQ(get(8, emm_heap::emm_only), (Handle{3584, 3}));
}

// 16,377 rounds to 16,384, more than page 0's usable 16,376, so with one page it fails. 16,376
// exactly fits and empties it.
TEST_F(EmmHeapTest, ABlockNeverOutgrowsAPage) {
    ems::install(1);
    start();
    ASSERT_EQ(emm_heap::page_cnt(), 1);
    Handle big{};
    EXPECT_EQ(kvtest::output_of([&] { big = get(16377, emm_heap::emm_only); }),
              "EMM_HEAP.GET_MEM:  Could not fill an EMM_ONLY request, new_blk_size = 16384\n");
    EXPECT_TRUE(big.is_nil());
    EXPECT_EQ(get(16376, emm_heap::emm_only), (Handle{8, 0}));  // the whole of page 0
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 0);
    EXPECT_EQ(kvtest::output_of([&] { big = get(1, emm_heap::emm_only); }),
              "EMM_HEAP.GET_MEM:  Could not fill an EMM_ONLY request, new_blk_size = 8\n");
    EXPECT_TRUE(big.is_nil());
}

TEST_F(EmmHeapTest, AnyMemFallsBackToConventionalMemory) {
    // Runs with one page, the default count and the maximum, so the segment can be told apart from
    // any logical page number.
    for (int pages : {1, ems::kDefaultPages, ems::kMaxPages}) {
        SCOPED_TRACE(pages);
        ems::install(pages);
        start();
        ASSERT_EQ(emm_heap::page_cnt(), pages);
        const int32_t ems_before = emm_heap::mem_avail(emm_heap::emm_only);
        const int32_t before = arena_free();

        // Larger than any page: always conventional, rounded up to 38,408 bytes.
        Handle h = get(38401, emm_heap::any_mem);
        ASSERT_TRUE(conventional(h));
        EXPECT_GT(h.page_or_segment, pages);  // a segment, never a logical page
        EXPECT_EQ(arena_free(), before - 38408);
        EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), ems_before);
        EXPECT_EQ(emm_heap::resolve(h), arena_pointer(h));
        // For a conventional handle, resolve_page ignores the physical page and gives the arena
        // address.
        EXPECT_EQ(emm_heap::resolve_page(h, 3), arena_pointer(h));

        // Given back with the size asked for.
        EXPECT_EQ(kvtest::output_of([&] { emm_heap::free_mem(h, 38401); }), "");
        EXPECT_TRUE(h.is_nil());
        EXPECT_EQ(arena_free(), before);
        // Returns the pages and clears the chain so the next manager install starts clean.
        kvtest::output_of([] { emm_heap::return_all_emm(); });
        platform::exit_chain::clear();
    }
}

TEST_F(EmmHeapTest, AnyMemUsesConventionalMemoryOnceThePagesAreFull) {
    ems::install(1);
    start();
    EXPECT_EQ(get(16000, emm_heap::any_mem), (Handle{8, 0}));
    const int32_t before = arena_free();
    // 16,000 bytes at offset 8 leave 16,384 - 8 - 16,000 = 376. A 400-byte request does not fit
    // and goes to the arena.
    Handle h = get(400, emm_heap::any_mem);  // 376 bytes left on the page
    EXPECT_TRUE(conventional(h));
    EXPECT_EQ(arena_free(), before - 400);
    // 376 bytes fit the rest of the page exactly, at 8 + 16,000 = 16,008.
    EXPECT_EQ(get(376, emm_heap::any_mem), (Handle{16008, 0}));
}

TEST_F(EmmHeapTest, FailedConventionalRequestsAreLogged) {
    start();
    arena::reset(20000);
    ASSERT_EQ(arena::mem_avail(), 20000u);
    // heap::init installs an arena failure hook that logs each failed size before EMM_HEAP logs
    // its own failure.
    heap::init();  // the failure hook logs the size the arena was asked for
    Handle any{}, conven{};
    std::string log = kvtest::output_of([&] {
        any = get(38401, emm_heap::any_mem);
        conven = get(20001, emm_heap::conven_only);
    });
    // any_mem logs the rounded 38,408; conven_only passes 20,001 to the arena as asked.
    EXPECT_EQ(log,
              "HEAP.HEAD_ERROR_HANDLER:  Could not allocate bytes = 38408\n"
              "EMM_HEAP.GET_MEM:  Could not fill an ANY_MEM request, new_blk_size = 38408\n"
              "HEAP.HEAD_ERROR_HANDLER:  Could not allocate bytes = 20001\n"
              "EMM_HEAP.GET_MEM:  Could not fill an CONVEN_ONLY request, new_blk_size = 20001\n");
    EXPECT_TRUE(any.is_nil());
    EXPECT_TRUE(conven.is_nil());
    // Removes heap's hook so later tests do not log through it.
    arena::set_failure_hook(nullptr);
}

TEST_F(EmmHeapTest, ConvenOnlyNeverUsesThePages) {
    start();
    const int32_t before = arena_free();
    Handle h = get(100, emm_heap::conven_only);
    EXPECT_TRUE(conventional(h));
    EXPECT_EQ(arena_free(), before - 104);
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 128 * kPage - 8);
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::conven_only), arena_free());
    emm_heap::free_mem(h, 100);
    EXPECT_EQ(arena_free(), before);
}

// no_mem is refused in both get_mem and mem_avail: it is logged, the handle becomes nil, and avail
// reads 0.
TEST_F(EmmHeapTest, NoMemIsRefused) {
    start();
    Handle h{};
    EXPECT_EQ(kvtest::output_of([&] { h = get(100, emm_heap::no_mem); }),
              "EMM_HEAP.GET_MEM:  A request for NO_MEM was made.\n");
    EXPECT_TRUE(h.is_nil());
    int32_t avail = -1;
    EXPECT_EQ(kvtest::output_of([&] { avail = emm_heap::mem_avail(emm_heap::no_mem); }),
              "EMM_HEAP.MEM_AVAIL:  A request for NO_MEM avail was made.\n");
    EXPECT_EQ(avail, 0);
}

TEST_F(EmmHeapTest, AnIllegalClassIsAnInternalError) {
    start();
    StdoutCapture out;
    // Class 7 is outside the enum, so get_mem raises an internal fatal error. The existing hook
    // gives the pages back before the exit.
    EXPECT_EQ(kvtest::end_code([] { get(8, static_cast<emm_heap::MemClass>(7)); }), 1);
    std::string console = out.take();
    EXPECT_NE(console.find("Internal program error:  EMM_HEAP.GET_MEM."), std::string::npos);
    EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);  // the pages went back first
}

// any_mem reports the larger of the page figure and the arena figure.
TEST_F(EmmHeapTest, MemAvailAnyMemIsTheLargerFigure) {
    ems::install(1);
    start();
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::any_mem), arena_free());  // 16,376 < the arena
    arena::reset(10000);
    ASSERT_EQ(arena::mem_avail(), 10000u);
    // With the arena at 10,000 bytes, page 0's 16,376 is larger and is reported.
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::any_mem), kPage - 8);
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::conven_only), 10000);
}

// ---- Freeing --------------------------------------------------------------------------------

TEST_F(EmmHeapTest, FreeingAnExpandedBlockDoesNotGiveItsBytesBack) {
    // Freeing an expanded block only sets the handle to nil. Pages are never reused, so available
    // space stays the same and the next block lands after the freed one.
    start();
    Handle h = get(1000, emm_heap::emm_only);
    ASSERT_EQ(h, (Handle{8, 0}));
    const int32_t after_get = emm_heap::mem_avail(emm_heap::emm_only);
    const int32_t conventional_before = arena_free();
    EXPECT_EQ(kvtest::output_of([&] { emm_heap::free_mem(h, 1000); }), "");
    EXPECT_TRUE(h.is_nil());
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), after_get);
    EXPECT_EQ(arena_free(), conventional_before);
    EXPECT_EQ(get(8, emm_heap::emm_only), (Handle{1008, 0}));  // the space stays lost
}

TEST_F(EmmHeapTest, FreeingANilHandleIsLoggedAndIgnored) {
    start();
    // A default Handle is nil.
    Handle nil{};
    EXPECT_EQ(kvtest::output_of([&] { emm_heap::free_mem(nil, 40); }),
              "EMM_HEAP.FREE_MEM:  Cannot freemem from a nil handle, blk_size = 40\n");
    EXPECT_TRUE(nil.is_nil());
}

// ---- Resolving ------------------------------------------------------------------------------

TEST_F(EmmHeapTest, ResolveMapsIntoPhysicalPageZero) {
    // resolve maps the block's logical page into physical page 0 and returns frame segment:offset.
    // A nil handle resolves to null.
    start();
    get(1000, emm_heap::emm_only);
    Handle h = get(100, emm_heap::emm_only);
    ASSERT_EQ(h, (Handle{1008, 0}));
    auto* p = static_cast<uint8_t*>(emm_heap::resolve(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, platform::far_pointer(arena::FarPtr{1008, ems::kFrameSegment}));
    EXPECT_EQ(emm_heap::resolve(Handle{}), nullptr);
}

TEST_F(EmmHeapTest, FourPagesMappedAtOnceAreIndependent) {
    start();
    // 16,000 bytes per block: one block per logical page.
    std::vector<Handle> blocks;
    // 16,000 bytes never share a page, so block k lands on logical page k.
    for (int k = 0; k < 4; ++k) {
        blocks.push_back(get(16000, emm_heap::emm_only));
        ASSERT_EQ(blocks[k].page_or_segment, k);
    }
    uint8_t* p[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = static_cast<uint8_t*>(emm_heap::resolve_page(blocks[k], k));
        ASSERT_NE(p[k], nullptr);
        // Physical page k sits k * 0x4000 bytes into the frame segment.
        EXPECT_EQ(p[k],
                  platform::far_pointer(arena::FarPtr{
                      static_cast<uint16_t>(blocks[k].offset + k * 0x4000), ems::kFrameSegment}));
    }
    for (int k = 0; k < 4; ++k) {
        // Each block gets a distinct fill byte, so any overlap between mapped pages would show in
        // the checks.
        std::memset(p[k], 0x10 + k, 16000);
    }
    for (int k = 0; k < 4; ++k) {
        for (int i : {0, 7999, 15999}) {
            EXPECT_EQ(p[k][i], 0x10 + k) << "block " << k << " byte " << i;
        }
    }
    // Each block keeps its bytes when it is mapped again through another physical page.
    for (int k = 0; k < 4; ++k) {
        auto* again = static_cast<uint8_t*>(emm_heap::resolve_page(blocks[k], 3 - k));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again[0], 0x10 + k);
        EXPECT_EQ(again[15999], 0x10 + k);
    }
}

TEST_F(EmmHeapTest, ResolvePageOutsideTheFrameFails) {
    start();
    get(16000, emm_heap::emm_only);
    Handle h = get(16000, emm_heap::emm_only);
    ASSERT_EQ(h, (Handle{0, 1}));
    struct Case {
        int page;
        const char* log;
    };
    // Physical pages must be 0 to 3. Both -1 and 256 are reported as 255 and rejected, so 256 does
    // not wrap to page 0.
    const Case cases[] = {
        {4,
         "EMM.MAP_EMM_PAGE:  Physical page out of range = 4\n"
         "EMM_HEAP.RESOLVE_PAGE:  Could not map logical page = 1\n"},
        {-1,
         "EMM.MAP_EMM_PAGE:  Physical page out of range = 255\n"
         "EMM_HEAP.RESOLVE_PAGE:  Could not map logical page = 1\n"},
        {256,  // not taken as physical page 0
         "EMM.MAP_EMM_PAGE:  Physical page out of range = 255\n"
         "EMM_HEAP.RESOLVE_PAGE:  Could not map logical page = 1\n"},
    };
    for (const Case& c : cases) {
        // p starts non-null, so a null result proves the call returned null.
        void* p = &h;
        EXPECT_EQ(kvtest::output_of([&] { p = emm_heap::resolve_page(h, c.page); }), c.log)
            << c.page;
        EXPECT_EQ(p, nullptr) << c.page;
    }
}

TEST_F(EmmHeapTest, ResolveFailsWhenTheManagerLosesThePages) {
    start();
    Handle h = get(16000, emm_heap::emm_only);
    Handle h1 = get(16000, emm_heap::emm_only);
    ASSERT_EQ(h1, (Handle{0, 1}));
    // Someone else gives our pages back behind our back.
    uint16_t stolen = emm_heap::emm_handle();
    // Deallocating EMM_HEAP's handle behind its back makes every later map fail.
    emm::dealloc_emm_mem(stolen);
    void* p = &h;
    // The manager's error comes first, then EMM_HEAP's own with the logical page.
    EXPECT_EQ(kvtest::output_of([&] { p = emm_heap::resolve(h1); }),
              "EMM.MAP_EMM_PAGE:  Unable to map page 1\n"
              "EMM_HEAP.RESOLVE:  Could not map logical page = 1\n");
    EXPECT_EQ(p, nullptr);
    // Freeing it is then a nil-handle complaint, and the handle stays.
    EXPECT_NE(kvtest::output_of([&] {
                  emm_heap::free_mem(h, 16000);
              }).find("EMM_HEAP.FREE_MEM:  Cannot freemem from a nil handle, blk_size = 16000\n"),
              std::string::npos);
    // The refused free leaves the handle's fields unchanged.
    EXPECT_EQ(h, (Handle{8, 0}));
}

// ---- Giving everything back -----------------------------------------------------------------

TEST_F(EmmHeapTest, ReturnAllEmmTwice) {
    // return_all_emm gives back the pages and the conventional page records, and zeroes the page
    // count, manager handle and frame segment.
    const int32_t conventional_before = arena_free();
    start();
    Handle h = get(100, emm_heap::emm_only);
    EXPECT_EQ(kvtest::output_of([] { emm_heap::return_all_emm(); }), kReturnLine);
    EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);
    EXPECT_EQ(emm_heap::emm_handle(), 0);
    EXPECT_EQ(emm_heap::page_cnt(), 0);
    EXPECT_EQ(emm_heap::frame_seg(), 0);
    EXPECT_EQ(arena_free(), conventional_before);
    EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 0);

    // The second run finds nothing to give back and only logs.
    EXPECT_EQ(kvtest::output_of([] { emm_heap::return_all_emm(); }), kReturnLine);
    EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);
    EXPECT_EQ(arena_free(), conventional_before);

    // With PAGE_CNT at 0 a handle into the pages reads as a far pointer into segment 0, which
    // leads nowhere: no page is mapped and nothing is logged.
    void* p = &h;
    // With the frame segment at 0 the handle resolves to null, silently.
    EXPECT_EQ(kvtest::output_of([&] { p = emm_heap::resolve(h); }), "");
    EXPECT_EQ(p, nullptr);
}

TEST_F(EmmHeapTest, ExitRoutineShutsDownAndReturnsThePages) {
    start();
    // The exit routine logs its shutdown line and then returns everything.
    std::string log = kvtest::output_of([] { platform::exit_chain::run(); });
    EXPECT_NE(log.find(std::string("EMM_HEAP:  Shutting down.\n") + kReturnLine), std::string::npos)
        << log;
    EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);
}

TEST_F(EmmHeapTest, FatalStopReturnsThePages) {
    start();
    get(5000, emm_heap::emm_only);
    ASSERT_EQ(emm::free_page_cnt(), 0);
    StdoutCapture out;
    EXPECT_EQ(
        kvtest::end_code([] { echo::fatal_error("Memory allocation error:  PLAYER.", false); }), 1);
    std::string console = out.take();
    uint16_t unallocated = 0, total = 0;
    emm::get_page_cnts(unallocated, total);
    EXPECT_EQ(unallocated, total);
    EXPECT_EQ(total, ems::kDefaultPages);
    // The hook did it: the exit routine was cut off with the rest of the chain.
    EXPECT_NE(console.find(kReturnLine), std::string::npos) << console;
    EXPECT_EQ(console.find("EMM_HEAP:  Shutting down."), std::string::npos) << console;
}

// A full start-up and shutdown through the exit chain, logged to a file, must end with the arena
// back where it started.
TEST_F(EmmHeapTest, CleanRunLeavesConventionalMemoryAsItWas) {
    echo::set_echo(echo::echo_memory);
    const uint32_t before = arena::mem_avail();
    heap::init();
    emm::init();
    emm_heap::init();
    Handle conven = get(3000, emm_heap::conven_only);
    Handle big = get(40000, emm_heap::any_mem);
    Handle small = get(300, emm_heap::any_mem);
    ASSERT_TRUE(conventional(conven));
    ASSERT_TRUE(conventional(big));
    // 300 bytes fit a page, so any_mem serves them from expanded memory.
    ASSERT_FALSE(conventional(small));
    emm_heap::free_mem(conven, 3000);
    emm_heap::free_mem(big, 40000);
    emm_heap::free_mem(small, 300);

    echo::set_file_name("CLEAN.LOG");
    echo::set_echo(echo::echo_file);
    platform::exit_chain::run();
    std::string log = read_file("CLEAN.LOG");
    // HEAP reports after EMM_HEAP has shut down (and before ECHO gives back its own ring).
    EXPECT_NE(
        log.find("HEAP:  Shutting down with " + std::to_string(before) + " bytes available.\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("HEAP:  Unaccounted for         0 bytes.\n"), std::string::npos) << log;
    // EMM_HEAP's shutdown is logged before HEAP's report, so its page records are already freed
    // when HEAP counts the bytes.
    EXPECT_LT(log.find("EMM_HEAP:  Shutting down.\n"), log.find("HEAP:  Shutting down with"));
    EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);
    // Removes the hook installed by heap::init so it does not affect later tests.
    arena::set_failure_hook(nullptr);
}

}  // namespace
