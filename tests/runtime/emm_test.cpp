/*
 * Checks the EMM runtime layer against the emulated expanded-memory manager in platform::ems. The
 * tests cover detection, the frame segment, page counts, allocation, mapping logical pages into
 * the frame windows, and deallocation. Each test calls emm's functions directly and captures what
 * they log through ECHO, which the fixture sends to the screen so that kvtest::output_of sees each
 * line. Success prints nothing, and each failure prints one line naming its routine.
 * dealloc_emm_mem zeroes the handle variable it is given, so the tests keep separate copies when
 * they need the number afterwards.
 */
#include "runtime/emm.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace ems = platform::ems;

// A manager of the default 128 pages; the log goes to the captured console.
class EmmTest : public HeadlessTest {
  protected:
    // ECHO is set up before any emm call because the failure lines reach the captured console only
    // through its screen echo.
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
    }

    // The host byte at frame offset `offset` through the current mapping.
    static uint8_t* frame_byte(uint16_t offset) {
        // Resolves the segment:offset pair through the platform's far-pointer mapping, so a read
        // or write reaches whichever logical page is mapped under that window at the time.
        return static_cast<uint8_t*>(
            platform::far_pointer(platform::arena::FarPtr{offset, ems::kFrameSegment}));
    }
};

TEST_F(EmmTest, InitOnlyLogsAndLinksNoExitRoutine) {
    // init prints its single line, and the exit chain is run afterwards to show that init
    // registered nothing of its own.
    EXPECT_EQ(kvtest::output_of([] { emm::init(); }), "EMM:  Initializing.\n");
    // ECHO's routine is the only one: the chain's run shows no line of EMM.
    std::string shut_down = kvtest::output_of([] { platform::exit_chain::run(); });
    EXPECT_EQ(shut_down.find("EMM"), std::string::npos) << shut_down;
}

TEST_F(EmmTest, PresenceNeedsTheDeviceAndAnAnsweringManager) {
    EXPECT_TRUE(emm::emm_present());
    EXPECT_EQ(emm::emm_status(), 0);

    // After ems::install(0) no manager answers, so presence fails.
    ems::install(0);
    EXPECT_FALSE(emm::emm_present());
    // A plain file of the device's name is not a manager: nothing answers interrupt 67h.
    write_file("EMMXXXX0", "not a driver");
    EXPECT_FALSE(emm::emm_present());
    // A failed presence check leaves a non-zero status, where a present manager gave 0.
    EXPECT_NE(emm::emm_status(), 0);
}

TEST_F(EmmTest, FrameAndPageCountsFromTheManager) {
    std::string log = kvtest::output_of([] {
        EXPECT_EQ(emm::get_page_frame_seg(), ems::kFrameSegment);
        // Both counts start at 1 so that the checks below show the call really wrote them.
        uint16_t unallocated = 1, total = 1;
        emm::get_page_cnts(unallocated, total);
        EXPECT_EQ(unallocated, ems::kDefaultPages);
        EXPECT_EQ(total, ems::kDefaultPages);

        uint16_t handle = emm::alloc_emm_mem(28);
        EXPECT_NE(handle, 0);
        emm::get_page_cnts(unallocated, total);
        // The 128 default pages less the 28 just taken leaves 100 unallocated, while the total
        // stays at 128.
        EXPECT_EQ(unallocated, ems::kDefaultPages - 28);
        EXPECT_EQ(total, ems::kDefaultPages);
        EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages - 28);
    });
    EXPECT_EQ(log, "");  // success is silent
}

TEST_F(EmmTest, ServicesWithoutAManagerFailWithTheirLines) {
    ems::install(0);
    // Every output starts at 1, so each zero below was written by the failing service.
    uint16_t frame = 1, unallocated = 1, total = 1, free_pages = 1, handle = 1;
    std::string log = kvtest::output_of([&] {
        frame = emm::get_page_frame_seg();
        emm::get_page_cnts(unallocated, total);
        free_pages = emm::free_page_cnt();
        handle = emm::alloc_emm_mem(3);
    });
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(unallocated, 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(free_pages, 0);
    EXPECT_EQ(handle, 0);
    // free_page_cnt logs the GET_PAGE_CNTS line, so that line appears twice, once for each of the
    // two page-count calls.
    EXPECT_EQ(log,
              "EMM.GET_PAGE_FRAME_SEG: Failed to get frame.\n"
              "EMM.GET_PAGE_CNTS:  Failed to get pages cnts.\n"
              "EMM.GET_PAGE_CNTS:  Failed to get pages cnts.\n"
              "EMM.ALLOC_EMM_MEM:  Failed to allocate 3 pages.\n");
}

TEST_F(EmmTest, AllocationBeyondTheFreePagesFails) {
    struct Case {
        uint16_t pages;
        const char* line;
    };
    // 129 is one more than the 128 default pages, and a request for 0 pages is refused as well.
    const Case cases[] = {
        {129, "EMM.ALLOC_EMM_MEM:  Failed to allocate 129 pages.\n"},
        {0, "EMM.ALLOC_EMM_MEM:  Failed to allocate 0 pages.\n"},
    };
    for (const Case& c : cases) {
        uint16_t handle = 1;
        EXPECT_EQ(kvtest::output_of([&] { handle = emm::alloc_emm_mem(c.pages); }), c.line);
        EXPECT_EQ(handle, 0) << c.pages;
    }
    // The refused requests took nothing, so all 128 pages are still free.
    EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);  // nothing was taken

    // Every free page can be taken, after which even one more is refused.
    EXPECT_NE(emm::alloc_emm_mem(ems::kDefaultPages), 0);
    EXPECT_EQ(kvtest::output_of([] { EXPECT_EQ(emm::alloc_emm_mem(1), 0); }),
              "EMM.ALLOC_EMM_MEM:  Failed to allocate 1 pages.\n");
}

TEST_F(EmmTest, MappingShowsEachLogicalPageInTheFrame) {
    uint16_t handle = emm::alloc_emm_mem(4);
    ASSERT_NE(handle, 0);
    std::string log = kvtest::output_of([&] {
        // Logical page 2 goes under window 3, and byte 17 of that window sits at frame offset 3 *
        // 0x4000 + 17.
        ASSERT_TRUE(emm::map_emm_page(2, handle, 3));
        *frame_byte(3 * 0x4000 + 17) = 0xA5;
        ASSERT_TRUE(emm::map_emm_page(1, handle, 3));
        // Logical page 1 was never written, so it reads 0 at the same address.
        EXPECT_EQ(*frame_byte(3 * 0x4000 + 17), 0);  // another page now
        ASSERT_TRUE(emm::map_emm_page(2, handle, 0));
        // With logical page 2 under window 0, the byte written through window 3 shows up here, so
        // the data belongs to the page and not to the window.
        EXPECT_EQ(*frame_byte(17), 0xA5);  // the same page through another window
    });
    EXPECT_EQ(log, "");
}

TEST_F(EmmTest, MappingRefusesBadArguments) {
    uint16_t handle = emm::alloc_emm_mem(10);
    ASSERT_NE(handle, 0);
    uint16_t gone = emm::alloc_emm_mem(1);
    ASSERT_NE(gone, 0);
    uint16_t copy = gone;
    // dealloc_emm_mem zeroes the variable it is given, so it gets the copy and gone keeps the dead
    // handle's number.
    emm::dealloc_emm_mem(copy);

    struct Case {
        uint16_t logical, handle;
        uint8_t physical;
        const char* line;
    };
    // Windows run from 0 to 3 and the 10-page handle has logical pages 0 to 9, so 4, 255 and 10
    // fall outside. A handle given back and a handle never issued fail with the same line as a
    // missing page.
    const Case cases[] = {
        {0, 0, 0, "EMM.MAP_EMM_PAGE:  Cannot map a page from a nil handle.\n"},
        {0, handle, 4, "EMM.MAP_EMM_PAGE:  Physical page out of range = 4\n"},
        {0, handle, 255, "EMM.MAP_EMM_PAGE:  Physical page out of range = 255\n"},
        {10, handle, 0, "EMM.MAP_EMM_PAGE:  Unable to map page 10\n"},  // past the last page
        {0, gone, 1, "EMM.MAP_EMM_PAGE:  Unable to map page 0\n"},      // handle given back
        {7, 0x1234, 2, "EMM.MAP_EMM_PAGE:  Unable to map page 7\n"},    // never allocated
    };
    for (const Case& c : cases) {
        bool mapped = true;
        EXPECT_EQ(
            kvtest::output_of([&] { mapped = emm::map_emm_page(c.logical, c.handle, c.physical); }),
            c.line);
        EXPECT_FALSE(mapped) << c.line;
    }
    // The last page and the last window are fine.
    EXPECT_TRUE(emm::map_emm_page(9, handle, 3));
}

TEST_F(EmmTest, DeallocationGivesThePagesBackAndClearsTheHandle) {
    uint16_t handle = emm::alloc_emm_mem(100);
    ASSERT_NE(handle, 0);
    const uint16_t kept = handle;
    // Success prints nothing and zeroes the caller's handle, while kept holds the old number for
    // the check below.
    EXPECT_EQ(kvtest::output_of([&] { emm::dealloc_emm_mem(handle); }), "");
    EXPECT_EQ(handle, 0);
    // All 100 pages come back, so every default page is free again.
    EXPECT_EQ(emm::free_page_cnt(), ems::kDefaultPages);
    EXPECT_EQ(kvtest::output_of([&] { EXPECT_FALSE(emm::map_emm_page(0, kept, 0)); }),
              "EMM.MAP_EMM_PAGE:  Unable to map page 0\n");  // the handle is dead
}

TEST_F(EmmTest, DeallocationFailuresAreLogged) {
    uint16_t nil = 0;
    EXPECT_EQ(kvtest::output_of([&] { emm::dealloc_emm_mem(nil); }),
              "EMM.DEALLOC_EMM_MEM:  Cannot deallocate a nil handle.\n");
    // A nil handle stays 0.
    EXPECT_EQ(nil, 0);

    uint16_t handle = emm::alloc_emm_mem(5);
    ASSERT_NE(handle, 0);
    const uint16_t number = handle;
    // stale is a second copy of the same handle, which is freed once through handle just below.
    uint16_t stale = handle;
    emm::dealloc_emm_mem(handle);
    // The manager refuses a handle it no longer knows; the caller's copy is cleared anyway.
    EXPECT_EQ(
        kvtest::output_of([&] { emm::dealloc_emm_mem(stale); }),
        "EMM.DEALLOC_EMM_MEM:  Could no deallocate for handle #" + std::to_string(number) + "\n");
    // Even after the refusal, the caller's variable is zeroed.
    EXPECT_EQ(stale, 0);
}

}  // namespace
