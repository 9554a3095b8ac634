/*
 * Drives an expanded-memory manager through interrupt 67h as a DOS program would: each request
 * goes in as a register set and comes back with a status in AH. The fixture installs a fresh
 * 16-page manager before each test and removes it afterwards, so every test starts with all pages
 * free and no handles. The helpers pack handles and page numbers into the registers the manager
 * reads. frame() turns a physical page and offset into a host pointer through frame_pointer, which
 * gives null while nothing is mapped there. The tests cover page counts, error statuses, mapping
 * through the page frame, the page and handle limits, and the EMMXXXX0 device name.
 */
#include "platform/ems.h"

#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "support/headless_fixture.h"

namespace {

namespace ems = platform::ems;
using platform::Registers;

class EmsTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ems::install(16);
    }
    void TearDown() override {
        // Installing zero pages removes the manager, so one test's handles and mappings cannot
        // reach the next.
        ems::install(0);
        HeadlessTest::TearDown();
    }

    // The function number goes in AH and the subfunction or physical page in AL. BX and DX carry
    // counts, logical pages or handles, depending on the function. The caller gets the registers
    // back as the manager left them.
    static Registers call(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t dx = 0) {
        Registers r;
        r.ax = static_cast<uint16_t>(ah << 8 | al);
        r.bx = bx;
        r.dx = dx;
        platform::intr(0x67, r);
        return r;
    }
    // Allocates `pages` and returns the handle, failing the test on an error.
    static uint16_t allocate(uint16_t pages) {
        // Function 43h reads the page count from BX and hands back the new handle in DX.
        Registers r = call(0x43, 0, pages);
        EXPECT_EQ(r.ah(), 0) << "allocating " << pages;
        return r.dx;
    }
    // Function 44h takes the physical page in AL, the logical page in BX and the handle in DX;
    // only the status comes back.
    static uint8_t map(uint16_t handle, uint16_t logical, uint8_t physical) {
        return call(0x44, physical, logical, handle).ah();
    }
    // Function 42h reports the unallocated pages in BX and the manager's total in DX.
    static void expect_counts(int free, int total) {
        Registers r = call(0x42);
        EXPECT_EQ(r.ah(), 0);
        EXPECT_EQ(r.bx, free);
        EXPECT_EQ(r.dx, total);
    }
    // Physical page p starts p * kPageBytes into the frame segment, so frame(1, 100) addresses
    // offset kPageBytes + 100.
    static char* frame(uint8_t physical, uint16_t offset = 0) {
        return static_cast<char*>(ems::frame_pointer(
            ems::kFrameSegment, static_cast<uint16_t>(physical * ems::kPageBytes + offset)));
    }
};

TEST_F(EmsTest, StatusAndPageFrame) {
    EXPECT_TRUE(ems::installed());
    EXPECT_EQ(call(0x40).ah(), 0);
    Registers r = call(0x41);
    EXPECT_EQ(r.ah(), 0);
    // Function 41h returns the frame segment E000h in BX, the segment the frame_pointer tests
    // below use.
    EXPECT_EQ(r.bx, 0xE000);
    // An unknown function gets status 84h instead of being ignored.
    EXPECT_EQ(call(0x4F).ah(), 0x84) << "a service the manager does not have";
}

TEST_F(EmsTest, PageCountsFollowAllocations) {
    expect_counts(16, 16);
    // Allocating 5 of 16 leaves 11. The second request takes exactly the rest, so reaching zero
    // free is not an error.
    uint16_t a = allocate(5);
    expect_counts(11, 16);
    uint16_t b = allocate(11);
    expect_counts(0, 16);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    // Function 45h frees a handle. Freeing a returns its 5 pages: 0 + 5 = 5 free.
    EXPECT_EQ(call(0x45, 0, 0, a).ah(), 0);
    expect_counts(5, 16);
    EXPECT_EQ(call(0x45, 0, 0, b).ah(), 0);
    expect_counts(16, 16);
}

TEST_F(EmsTest, AllocationErrors) {
    // With 10 of 16 taken, 6 are free, so 7 is over the free count but not over the total.
    allocate(10);
    struct Case {
        uint16_t pages;
        uint8_t status;
    };
    // 17 and FFFFh exceed both the total and the free count and get 87h, so the total-exceeded
    // status wins when both limits are broken.
    const Case cases[] = {
        {0, 0x89},   // zero pages
        {17, 0x87},  // more than the manager has
        {7, 0x88},   // more than are free
        {0xFFFF, 0x87},
    };
    for (const Case& c : cases) {
        Registers r = call(0x43, 0, c.pages);
        EXPECT_EQ(r.ah(), c.status) << c.pages << " pages";
    }
    // None of the failed requests took a page: 6 are still free, and all 6 can then be allocated.
    expect_counts(6, 16);
    allocate(6);
    expect_counts(0, 16);
}

TEST_F(EmsTest, MapAndDeallocateErrors) {
    uint16_t h = allocate(3);
    // This handle existed and was then freed, which shows that deallocation really invalidates a
    // handle.
    uint16_t gone = allocate(1);
    ASSERT_EQ(call(0x45, 0, 0, gone).ah(), 0);

    EXPECT_EQ(map(h, 0, 0), 0);
    EXPECT_EQ(map(h, 2, 3), 0);
    // Handle 0 is refused; the allocations in PageCountsFollowAllocations never return it.
    EXPECT_EQ(map(0, 0, 0), 0x83) << "handle 0";
    EXPECT_EQ(map(gone, 0, 0), 0x83) << "deallocated handle";
    EXPECT_EQ(map(200, 0, 0), 0x83) << "never allocated";
    // h owns logical pages 0 to 2, so page 3 is one past the end and gets 8Ah.
    EXPECT_EQ(map(h, 3, 0), 0x8A) << "past the handle's pages";
    // Physical pages run from 0 to 3, so 4 and FFh both get 8Bh.
    EXPECT_EQ(map(h, 0, 4), 0x8B);
    EXPECT_EQ(map(h, 0, 0xFF), 0x8B);

    EXPECT_EQ(call(0x45, 0, 0, gone).ah(), 0x83) << "deallocated twice";
    EXPECT_EQ(call(0x45, 0, 0, 0).ah(), 0x83);
    EXPECT_EQ(call(0x45, 0, 0, h).ah(), 0);
    // After deallocation, h is treated like a handle that was never allocated.
    EXPECT_EQ(map(h, 0, 0), 0x83);
}

TEST_F(EmsTest, FrameShowsTheMappedLogicalPageAndKeepsContents) {
    uint16_t h = allocate(4);
    // A physical page with nothing mapped gives a null frame pointer.
    EXPECT_EQ(frame(0), nullptr) << "nothing mapped yet";

    ASSERT_EQ(map(h, 0, 0), 0);
    std::strcpy(frame(0, 100), "page zero");
    // Remapping physical page 0 to logical page 1 must show page 1's own bytes, not the text just
    // written for page 0.
    ASSERT_EQ(map(h, 1, 0), 0);
    EXPECT_STRNE(frame(0, 100), "page zero");
    std::strcpy(frame(0, 100), "page one");
    // The last byte of the physical page lands at the end of the logical page.
    *frame(0, ems::kPageBytes - 1) = 'Z';

    // Mapping logical 0 back shows its earlier text, so each logical page keeps its contents while
    // it is not mapped.
    ASSERT_EQ(map(h, 0, 0), 0);
    EXPECT_STREQ(frame(0, 100), "page zero");
    ASSERT_EQ(map(h, 1, 2), 0);
    EXPECT_STREQ(frame(2, 100), "page one");
    EXPECT_EQ(*frame(2, ems::kPageBytes - 1), 'Z');

    // The four physical pages are independent; one logical page in two of them shows the
    // same contents in both, and what is written through either is kept.
    ASSERT_EQ(map(h, 2, 1), 0);
    std::strcpy(frame(1, 0), "shared");
    ASSERT_EQ(map(h, 2, 3), 0);
    EXPECT_STREQ(frame(3, 0), "shared");
    std::strcpy(frame(3, 10), "through three");
    std::strcpy(frame(1, 50), "through one");
    ASSERT_EQ(map(h, 0, 2), 0);  // any mapping call brings the copies into step
    EXPECT_STREQ(frame(1, 10), "through three");
    EXPECT_STREQ(frame(3, 50), "through one");
    std::strcpy(frame(3, 80), "before the unmap");
    // Unmapping physical page 1, which also showed logical page 2, must not lose the write just
    // made through physical page 3.
    ASSERT_EQ(map(h, 0xFFFF, 1), 0);
    ASSERT_EQ(map(h, 2, 0), 0);
    EXPECT_STREQ(frame(0, 0), "shared");
    EXPECT_STREQ(frame(0, 10), "through three");
    EXPECT_STREQ(frame(0, 50), "through one");
    EXPECT_STREQ(frame(0, 80), "before the unmap");
    ASSERT_EQ(map(h, 0, 0), 0);
    EXPECT_STREQ(frame(0, 100), "page zero");

    // Logical page FFFFh unmaps a physical page; deallocation unmaps what showed its pages.
    ASSERT_EQ(map(h, 0xFFFF, 3), 0);
    EXPECT_EQ(frame(3), nullptr);
    // Freeing the handle also clears the mappings of its pages that remained in physical pages 0
    // and 2.
    ASSERT_EQ(call(0x45, 0, 0, h).ah(), 0);
    for (uint8_t p = 0; p < 4; ++p) {
        EXPECT_EQ(frame(p), nullptr) << "physical page " << int(p);
    }
}

// A pointer into the frame is a window onto the physical page, not a grip on the logical
// page it was taken for: kept across a remap it sees the page mapped now.
TEST_F(EmsTest, AStalePointerSeesThePageMappedNow) {
    uint16_t h = allocate(3);
    ASSERT_EQ(map(h, 0, 1), 0);
    char* kept = frame(1, 40);
    std::strcpy(kept, "logical 0");
    ASSERT_EQ(map(h, 1, 1), 0);
    std::strcpy(frame(1, 40), "logical 1");

    struct Case {
        uint16_t logical;
        const char* seen;
    };
    // Logical page 2 was never written, so it reads as an empty string through the kept pointer.
    const Case cases[] = {{0, "logical 0"}, {2, ""}, {1, "logical 1"}};
    for (const Case& c : cases) {
        ASSERT_EQ(map(h, c.logical, 1), 0);
        EXPECT_STREQ(kept, c.seen) << "logical page " << c.logical;
    }
    // Written through the stale pointer, it lands in the page mapped now.
    ASSERT_EQ(map(h, 2, 1), 0);
    std::strcpy(kept, "into 2");
    // With logical 2 moved to physical 3, the stale write turns up there. Mapping logical 0 in its
    // place afterwards shows that page 0 was not touched.
    ASSERT_EQ(map(h, 2, 3), 0);
    EXPECT_STREQ(frame(3, 40), "into 2");
    ASSERT_EQ(map(h, 0, 3), 0);
    EXPECT_STREQ(frame(3, 40), "logical 0");
}

// Running past the end of a physical page leads into the next physical page, whatever is
// mapped there, never into the next logical page.
TEST_F(EmsTest, RunningPastAPhysicalPageReachesTheNextOne) {
    uint16_t h = allocate(4);
    ASSERT_EQ(map(h, 0, 1), 0);
    ASSERT_EQ(map(h, 3, 2), 0);
    std::strcpy(frame(2, 0), "logical 3");
    // end is four bytes before the end of physical page 1, so end + 4 is the first byte of
    // physical page 2, which shows logical 3.
    char* end = frame(1, ems::kPageBytes - 4);
    EXPECT_STREQ(end + 4, "logical 3");
    std::memcpy(end, "ABCDEFGH", 8);  // four bytes in each page
    ASSERT_EQ(map(h, 1, 2), 0);
    ASSERT_EQ(map(h, 3, 0), 0);
    // "logical 3" had its first four bytes, "logi", replaced by "EFGH", which is why "cal 3"
    // follows.
    EXPECT_EQ(std::string(frame(0, 0), 4), "EFGH");
    EXPECT_EQ(std::string(frame(0, 4), 5), "cal 3") << "the rest of page 3 unchanged";
    EXPECT_EQ(std::string(frame(2, 0), 4), std::string(4, '\0')) << "logical 1 untouched";

    // Into an unmapped physical page: reads float high.
    ASSERT_EQ(map(h, 0xFFFF, 2), 0);
    // end still points into frame memory, so reading past it into the now unmapped page yields
    // FFh, while frame_pointer for that page gives null.
    EXPECT_EQ(static_cast<uint8_t>(end[4]), 0xFF);
    EXPECT_EQ(frame(2), nullptr);
}

TEST_F(EmsTest, FramePointerOnlyInsideTheFrame) {
    uint16_t h = allocate(4);
    for (uint8_t p = 0; p < 4; ++p) {
        ASSERT_EQ(map(h, p, p), 0);
    }
    // The frame covers linear addresses E0000h to EFFFFh. E000h:FFFFh is its last byte,
    // DFFFh:000Fh = DFFFFh is the byte before and F000h:0 is the byte after.
    EXPECT_NE(ems::frame_pointer(0xE000, 0), nullptr);
    EXPECT_NE(ems::frame_pointer(0xE000, 0xFFFF), nullptr);
    EXPECT_EQ(ems::frame_pointer(0xDFFF, 0x000F), nullptr);
    EXPECT_EQ(ems::frame_pointer(0xF000, 0), nullptr);
    EXPECT_EQ(ems::frame_pointer(0x1000, 0), nullptr);
    // Another spelling of the same address.
    EXPECT_EQ(ems::frame_pointer(0xE400, 0x0010), ems::frame_pointer(0xE000, 0x4010));
}

TEST_F(EmsTest, PageCountStopsAtTheLimit) {
    struct Case {
        int asked, total;
    };
    // Requests above 2048 pages are capped at 2048. Asking for one more than the total fails with
    // 87h each time.
    const Case cases[] = {{1, 1}, {2048, 2048}, {2049, 2048}, {100000, 2048}};
    for (const Case& c : cases) {
        ems::install(c.asked);
        SCOPED_TRACE(c.asked);
        expect_counts(c.total, c.total);
        EXPECT_EQ(call(0x43, 0, static_cast<uint16_t>(c.total + 1)).ah(), 0x87);
    }
    uint16_t h = allocate(2048);
    // At the cap, the single handle holds logical pages 0 to 2047.
    EXPECT_EQ(map(h, 2047, 3), 0);
    EXPECT_EQ(map(h, 2048, 3), 0x8A);
    expect_counts(0, 2048);
}

TEST_F(EmsTest, HandlesRunOut) {
    // 2048 pages are enough for 254 one-page handles, so the handle limit, not the page pool, ends
    // the loop.
    ems::install(2048);
    for (int i = 1; i <= 254; ++i) {
        ASSERT_EQ(call(0x43, 0, 1).ah(), 0) << "handle " << i;
    }
    EXPECT_EQ(call(0x43, 0, 1).ah(), 0x85);
    // The refused 255th request took no page: 2048 - 254 = 1794 free.
    expect_counts(2048 - 254, 2048);
}

TEST_F(EmsTest, InstallStartsAFreshManager) {
    uint16_t h = allocate(8);
    ASSERT_EQ(map(h, 0, 0), 0);
    // Reinstalling drops every handle and mapping of the previous manager, so h is unknown
    // afterwards.
    ems::install(16);
    expect_counts(16, 16);
    EXPECT_EQ(frame(0), nullptr);
    EXPECT_EQ(map(h, 0, 0), 0x83);
}

TEST_F(EmsTest, WithoutAManagerNothingAnswers) {
    // Zero and negative page counts both leave no manager installed.
    for (int pages : {0, -5}) {
        ems::install(pages);
        EXPECT_FALSE(ems::installed());
        // With no manager, the interrupt 67h vector is a null far pointer.
        EXPECT_EQ(platform::get_int_vec(0x67), platform::arena::FarPtr{});
        Registers r;
        r.ax = 0x4200;
        r.bx = 0x1111;
        r.dx = 0x2222;
        platform::intr(0x67, r);
        // Nothing answers, so AX, BX and DX come back as they were set and the caller sees its own
        // function number instead of a status.
        EXPECT_EQ(r.ax, 0x4200);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.dx, 0x2222);
        EXPECT_EQ(ems::frame_pointer(0xE000, 0), nullptr);
    }
    ems::install(4);
    EXPECT_NE(platform::get_int_vec(0x67), platform::arena::FarPtr{});
}

TEST_F(EmsTest, DeviceExistsInEveryDirectoryExactlyWhileInstalled) {
    // The device name matches in any letter case, with or without a drive or directory prefix, and
    // with either kind of slash.
    const char* device_names[] = {"EMMXXXX0",     "emmxxxx0",   "EmmXxxX0",
                                  "C:\\EMMXXXX0", "C:EMMXXXX0", "\\NOWHERE\\EMMXXXX0",
                                  "data/emmxxxx0"};
    // These are near misses: one character short, one extra, a trailing backslash, an extension, a
    // leading letter, and the empty string.
    const char* other_names[] = {"EMMXXXX",      "EMMXXXX00", "EMMXXXX0\\",
                                 "EMMXXXX0.SYS", "XEMMXXXX0", ""};
    for (const char* name : device_names) {
        EXPECT_TRUE(platform::dos::file_exists(name)) << name;
        platform::dos::File f;
        ASSERT_TRUE(f.open(name)) << name;
        char buf[16];
        // The device opens like a file but holds nothing: a read returns 0 bytes and its size is
        // 0.
        EXPECT_EQ(f.read(buf, sizeof buf), 0u) << name;
        EXPECT_EQ(f.size(), 0u);
    }
    for (const char* name : other_names) {
        EXPECT_FALSE(platform::dos::file_exists(name)) << name;
    }
    // Once the manager is removed, the same names neither exist nor open.
    ems::install(0);
    for (const char* name : device_names) {
        EXPECT_FALSE(platform::dos::file_exists(name)) << name;
        platform::dos::File f;
        EXPECT_FALSE(f.open(name)) << name;
    }
}

}  // namespace
