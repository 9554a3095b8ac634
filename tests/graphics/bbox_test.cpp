/*
 * Tests the bbox module, which keeps a pending list of screen boxes in byte columns and rows, then
 * repairs them from an image or with a fill. Boxes are circular rings linked by next.
 * register_diff appends to a module-wide pending list the part of one rectangle that another does
 * not cover. replace_bkg copies the pending boxes, clipped to the image, from the image planes
 * onto the display planes, and fill_bkg paints them instead; both empty the list and free its
 * boxes. Each test runs after SetUp has started the picture modules, the log and bbox itself, and
 * then checks the VGA planes, the arena and the log.
 */
#include "graphics/bbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pimage.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"
#include "support/headless_fixture.h"
#include "support/picture_modules.h"

namespace {

using kvtest::HeadlessTest;
namespace graph = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;
using bbox::Bbox;

constexpr const char* kLogName = "BBOX.LOG";
// One display plane's bytes: 80 byte columns of 8 pixels across 640 pixels, times 480 rows.
// wrong_bytes reads byte i as column i % 80 and row i / 80.
constexpr int kScreenBytes = 80 * 480;

// A plain copy of a Bbox's inclusive corners. It can be compared and printed, so EXPECT_EQ on
// vectors of boxes reports the boxes themselves.
struct Box {
    int x1, y1, x2, y2;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ")";
}

// The boxes of a ring, from its head along the next links.
std::vector<Box> boxes_of(const Bbox* ring) {
    std::vector<Box> out;
    // The walk stops when next leads back to the head. A null ring gives an empty vector, and a
    // lone box linked to itself gives one element.
    const Bbox* b = ring;
    while (b) {
        out.push_back({b->x1, b->y1, b->x2, b->y2});
        b = b->next == ring ? nullptr : b->next;
    }
    return out;
}

bool has_line(const std::string& log, const std::string& line) {
    // The trailing newline makes the match end where a log line ends, so a longer line that merely
    // starts with the text does not count.
    return log.find(line + "\n") != std::string::npos;
}

// screen_byte and image_byte are arithmetic patterns that change with plane and offset. A byte
// copied from the wrong plane, the wrong offset or the wrong source therefore tends to show up in
// wrong_bytes.
uint8_t screen_byte(int p, int i) {
    return static_cast<uint8_t>(i * 5 + p * 63 + (i >> 9));
}
uint8_t image_byte(int p, int i) {
    return static_cast<uint8_t>(~(i * 3 + p * 41));
}

class BboxTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The log and the picture modules start before bbox::init, which writes "BBOX:
        // Initializing." to the log that ShutDownReleasesThePendingList reads.
        kvtest::start_picture_modules(kLogName);
        bbox::init();
        bbox::set_bbox_screen();
    }

    std::string log() {
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // Every byte of the four display planes set to screen_byte.
    static void fill_screen() {
        for (int p = 0; p < 4; ++p) {
            // The map mask enables one plane per pass, so each write lands only in plane p.
            vga::out(vga::kSequencerIndex, vga::kMapMask);
            vga::out(vga::kSequencerData, static_cast<uint8_t>(1 << p));
            for (int i = 0; i < kScreenBytes; ++i) {
                vga::write(static_cast<uint32_t>(i), screen_byte(p, i));
            }
        }
        // The index still selects the map mask, so this write enables all four planes again, the
        // state the repair tests expect replace_bkg to leave behind.
        vga::out(vga::kSequencerData, 0x0F);
    }

    // A full-screen image with the planes of `classes`, byte i of plane p being image_byte.
    static pimage::Pimage* full_screen_image(pimage::MemClasses classes) {
        pimage::Pimage* image = pimage::new_pimage(640, 80, 480, classes);
        for (int p = 0; p < pimage::kPlaneCount; ++p) {
            // A plane whose memory class gives no memory resolves to null and is left unfilled.
            if (auto* plane = static_cast<uint8_t*>(emm_heap::resolve(image->planes[p]))) {
                for (int i = 0; i < kScreenBytes; ++i) {
                    plane[i] = image_byte(p, i);
                }
            }
        }
        return image;
    }

    // Whether display plane p holds `inside(i)` in the boxes and screen_byte elsewhere.
    template <class F>
    static int wrong_bytes(int p, const std::vector<Box>& boxes, F inside) {
        // Returns the number of bytes that differ from the expected value, so 0 means the plane is
        // exactly as wanted. Box edges count as inside on all four sides.
        int wrong = 0;
        for (int i = 0; i < kScreenBytes; ++i) {
            const int x = i % 80, y = i / 80;
            bool in = false;
            for (const Box& b : boxes) {
                in = in || (x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2);
            }
            const uint8_t want = in ? inside(i) : screen_byte(p, i);
            wrong += vga::plane(p)[i] != want;
        }
        return wrong;
    }
};

// ---- Boxes ------------------------------------------------------------------------------

TEST_F(BboxTest, ByteColumnIsTheFloorOfAnEighth) {
    // Floor, not truncation: -1 gives -1 where x / 8 would give 0, and -9 gives -2. The int16
    // extremes give 4095 and -4096.
    const std::pair<int16_t, int16_t> cases[] = {
        {-1, -1},  {-8, -1},      {-9, -2},      {0, 0},        {7, 0},          {8, 1},
        {639, 79}, {-1000, -125}, {-1001, -126}, {32767, 4095}, {-32768, -4096}, {-7, -1},
    };
    for (auto [x, column] : cases) {
        EXPECT_EQ(bbox::byte_column(x), column) << x;
    }
}

struct MinusCase {
    const char* name;
    Box a;
    std::vector<Box> result;
};

TEST_F(BboxTest, MinusLeavesTheStripsThatTheSecondBoxDoesNotCover) {
    const Box b = {10, 100, 14, 109};
    // Case "0 left, below", traced: a covers columns 8..12 and rows 104..113, b covers 10..14 and
    // 100..109. That leaves a's columns 8..9 over the shared rows 104..109, then the full width
    // 8..12 over rows 110..113.
    const MinusCase cases[] = {
        {"0 left, below", {8, 104, 12, 113}, {{8, 104, 9, 109}, {8, 110, 12, 113}}},
        {"1 left, same rows", {8, 100, 12, 109}, {{8, 100, 9, 109}}},
        {"2 left, above", {8, 96, 12, 105}, {{8, 96, 12, 99}, {8, 100, 9, 105}}},
        {"4 same columns, below", {10, 104, 14, 113}, {{10, 110, 14, 113}}},
        {"5 same place", {10, 100, 14, 109}, {}},
        {"6 same columns, above", {10, 96, 14, 105}, {{10, 96, 14, 99}}},
        // To the right, the strip includes b's last column.
        {"8 right, below", {12, 104, 16, 113}, {{14, 104, 16, 109}, {12, 110, 16, 113}}},
        {"9 right, same rows", {12, 100, 16, 109}, {{14, 100, 16, 109}}},
        {"10 right, above", {12, 96, 16, 105}, {{12, 96, 16, 99}, {14, 100, 16, 105}}},
        {"apart to the right", {15, 100, 19, 109}, {{15, 100, 19, 109}}},
        {"apart to the left", {5, 100, 9, 109}, {{5, 100, 9, 109}}},
        {"apart below", {10, 110, 14, 119}, {{10, 110, 14, 119}}},
        {"apart above", {11, 90, 15, 99}, {{11, 90, 15, 99}}},
    };
    Bbox* bb = bbox::new_bbox(b.x1, b.y1, b.x2, b.y2);
    for (const MinusCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bbox* a = bbox::new_bbox(c.a.x1, c.a.y1, c.a.x2, c.a.y2);
        // The result is a new ring built from fresh boxes, or null when nothing is left, as in "5
        // same place".
        Bbox* d = bbox::bbox_minus(a, bb);
        EXPECT_EQ(boxes_of(d), c.result);
        for (const Bbox* r = d; r; r = r->next == d ? nullptr : r->next) {
            EXPECT_NE(r, a);
            EXPECT_NE(r, bb);
        }
        EXPECT_EQ(boxes_of(a), std::vector<Box>{c.a});  // the arguments stay as they were
        EXPECT_EQ(boxes_of(bb), std::vector<Box>{b});
        if (d) {
            bbox::dispose_bbox_list(d);
        }
        bbox::dispose_bbox(a);
    }
    // A nil argument on either side yields nil.
    EXPECT_EQ(bbox::bbox_minus(nullptr, bb), nullptr);
    EXPECT_EQ(bbox::bbox_minus(bb, nullptr), nullptr);
    bbox::dispose_bbox(bb);
}

struct DiffCase {
    const char* name;
    std::array<int16_t, 6> args;  // keep x, keep y, repair x, repair y, width, height
    std::vector<Box> pending;
};

TEST_F(BboxTest, RegisterDiffAddsWhatTheObjectLeaves) {
    // "moved right two columns", traced: keep x 96 with width 40 covers columns 12..16, and repair
    // x 80 covers 10..14, which leaves 10..11. "moved right within a column": keep 83..122 spans
    // columns 10..15, which covers all of 10..14. "left of the screen" stays unclipped here, at
    // -3..2, because clipping happens only at repair.
    const DiffCase cases[] = {
        {"whole rectangle", {-1000, -1000, 100, 50, 20, 10}, {{12, 50, 14, 59}}},
        {"moved right two columns", {96, 200, 80, 200, 40, 16}, {{10, 200, 11, 215}}},
        {"moved left two columns", {80, 200, 96, 200, 40, 16}, {{14, 200, 16, 215}}},
        {"moved right within a column", {83, 200, 80, 200, 40, 16}, {}},
        {"moved down", {80, 210, 80, 200, 40, 16}, {{10, 200, 14, 209}}},
        {"moved up", {80, 190, 80, 200, 40, 16}, {{10, 206, 14, 215}}},
        {"moved right and down",
         {88, 204, 80, 200, 40, 16},
         {{10, 200, 14, 203}, {10, 204, 10, 215}}},
        {"moved left and up", {72, 196, 80, 200, 40, 16}, {{13, 200, 14, 211}, {10, 212, 14, 215}}},
        {"not moved", {80, 200, 80, 200, 40, 16}, {}},
        {"left of the screen", {-1000, -1000, -20, 30, 40, 5}, {{-3, 30, 2, 34}}},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& a = c.args;
        const uint32_t free_before = arena::mem_avail();
        // The arguments are the kept rectangle's x and y, the repaired rectangle's x and y, then
        // the shared width and height in pixels.
        bbox::register_diff(a[0], a[1], a[2], a[3], a[4], a[5]);
        EXPECT_EQ(boxes_of(bbox::pending()), c.pending);
        fill_screen();
        // A mask of 0 paints no plane but still frees every pending box. The arena check below
        // depends on this.
        bbox::fill_bkg(0, 0);  // empties the list
        EXPECT_EQ(bbox::pending(), nullptr);
        EXPECT_EQ(arena::mem_avail(), free_before);
    }
}

TEST_F(BboxTest, PendingBoxesCollectInTheOrderOfRegistration) {
    // The third call, traced: x 320 gives column 40, the last pixel 335 gives column 41, and
    // height 2 gives rows 400..401.
    bbox::register_diff(-1000, -1000, 0, 0, 8, 1);
    bbox::register_diff(88, 204, 80, 200, 40, 16);
    bbox::register_diff(-1000, -1000, 320, 400, 16, 2);
    // New boxes go on the end of the list in registration order, and the two strips of one call
    // keep bbox_minus's order.
    const std::vector<Box> want = {
        {0, 0, 0, 0}, {10, 200, 14, 203}, {10, 204, 10, 215}, {40, 400, 41, 401}};
    EXPECT_EQ(boxes_of(bbox::pending()), want);
}

TEST_F(BboxTest, AllocationFailureDropsTheRepair) {
    // One hole the size of a box in an otherwise full heap.
    void* reserve = arena::get(sizeof(Bbox));
    std::vector<std::pair<void*, uint32_t>> taken;
    for (uint32_t size = 1u << 16; size >= 8; size /= 2) {
        while (void* p = arena::get(size)) {
            taken.emplace_back(p, size);
        }
    }
    // With no room at all, the first allocation fails and nothing is queued.
    bbox::register_diff(-1000, -1000, 100, 50, 20, 10);
    EXPECT_EQ(bbox::pending(), nullptr);
    arena::free(reserve, sizeof(Bbox));
    // With room for one box, the first box is allocated, the second fails, and the first is given
    // back. Free memory returns to exactly sizeof(Bbox) and the list stays empty.
    bbox::register_diff(-1000, -1000, 100, 50, 20, 10);
    EXPECT_EQ(bbox::pending(), nullptr);
    EXPECT_EQ(arena::mem_avail(), sizeof(Bbox));  // the first box went back
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "BBOX.NEW_BBOX:  Could not allocate a bbox rec."));
    EXPECT_TRUE(has_line(text, "BBOX.REGISTER_DIFF:  Could not allocate the first bbox."));
    EXPECT_TRUE(has_line(text, "BBOX.REGISTER_DIFF:  Could not allocate the second bbox."));
    // Returns every block so that later tests start from the arena as it was.
    for (auto [p, size] : taken) {
        arena::free(p, size);
    }
}

TEST_F(BboxTest, NilArgumentsAreLoggedAndIgnored) {
    Bbox* none = nullptr;
    bbox::dispose_bbox(none);
    bbox::dispose_bbox_list(none);
    bbox::register_diff(-1000, -1000, 100, 50, 20, 10);
    fill_screen();
    // A nil image is logged and ignored. The pending list survives, and every plane still holds
    // screen_byte, as the empty box lists below check.
    bbox::replace_bkg(nullptr);
    EXPECT_EQ(boxes_of(bbox::pending()), (std::vector<Box>{{12, 50, 14, 59}}));
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(wrong_bytes(p, {}, [](int) { return 0; }), 0);
    }
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "BBOX.DISPOSE_BBOX:  Cannot dispose a nil bbox."));
    EXPECT_TRUE(has_line(text, "BBOX.DISPOSE_BBOX_LIST:  Cannot dispose a nil bbox list."));
    EXPECT_TRUE(has_line(text, "BBOX.REPLACE_BKG:  Cannot replace bkg from a nil bkg."));
}

// ---- Repairs ----------------------------------------------------------------------------

struct RepairCase {
    const char* name;
    std::vector<std::array<int16_t, 6>> registered;
    std::vector<Box> repaired;  // after clipping
};

// "partly right of the screen", traced: x 630 gives column 78 and the last pixel 669 gives column
// 83, clipped to 79. "partly above": rows -3..2 are clipped to 0..2.
const RepairCase kRepairs[] = {
    {"whole rectangle", {{-1000, -1000, 100, 50, 20, 10}}, {{12, 50, 14, 59}}},
    {"vehicle moved right and down",
     {{88, 204, 80, 200, 40, 16}},
     {{10, 200, 14, 203}, {10, 204, 10, 215}}},
    {"partly left of the screen", {{-1000, -1000, -20, 30, 40, 5}}, {{0, 30, 2, 34}}},
    {"partly right of the screen", {{-1000, -1000, 630, 30, 40, 5}}, {{78, 30, 79, 34}}},
    {"partly above the screen", {{-1000, -1000, 200, -3, 8, 6}}, {{25, 0, 25, 2}}},
    {"partly below the screen", {{-1000, -1000, 200, 475, 8, 10}}, {{25, 475, 25, 479}}},
    {"wholly below the screen", {{-1000, -1000, 200, 480, 8, 10}}, {}},
    {"wholly left of the screen", {{-1000, -1000, -60, 10, 40, 10}}, {}},
    {"several",
     {{-1000, -1000, 0, 0, 640, 2}, {-1000, -1000, 600, 470, 64, 20}},
     {{0, 0, 79, 1}, {75, 470, 79, 479}}},
};

TEST_F(BboxTest, ReplaceBkgCopiesThePendingBoxesOfTheImagePlanesItHas) {
    // Colour planes 0, 1 and 2: display plane 3 keeps what it shows.
    pimage::Pimage* image =
        full_screen_image({emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                           emm_heap::conven_only, emm_heap::no_mem});
    for (const RepairCase& c : kRepairs) {
        SCOPED_TRACE(c.name);
        fill_screen();
        const uint32_t free_before = arena::mem_avail();
        for (const auto& a : c.registered) {
            bbox::register_diff(a[0], a[1], a[2], a[3], a[4], a[5]);
        }
        bbox::replace_bkg(image);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(wrong_bytes(p, c.repaired, [p](int i) { return image_byte(p + 1, i); }), 0)
                << "plane " << p;
        }
        // Display plane 3 has no source plane, so it keeps screen_byte everywhere.
        EXPECT_EQ(wrong_bytes(3, {}, [](int) { return 0; }), 0);
        EXPECT_EQ(bbox::pending(), nullptr);
        EXPECT_EQ(arena::mem_avail(), free_before);
        // After the repair the map mask again enables all planes and the bit mask passes all bits.
        EXPECT_EQ(vga::sequencer(vga::kMapMask) & 0x0F, 0x0F);
        EXPECT_EQ(vga::graphics(vga::kBitMask), 0xFF);
    }
    pimage::dispose_pimage(image);
}

TEST_F(BboxTest, ReplaceBkgSkipsPlanesInExpandedMemory) {
    ASSERT_GT(emm_heap::page_cnt(), 0);
    // The image is 160 rows tall, so repairs are clipped to rows 0..159.
    pimage::Pimage* image =
        pimage::new_pimage(640, 80, 160,
                           {emm_heap::no_mem, emm_heap::emm_only, emm_heap::conven_only,
                            emm_heap::no_mem, emm_heap::no_mem});
    ASSERT_NE(image, nullptr);
    // The EMM plane must have landed within the available expanded pages for the skip to be tested
    // at all.
    ASSERT_LT(image->planes[1].page_or_segment, emm_heap::page_cnt());
    fill_screen();
    bbox::register_diff(-1000, -1000, 0, 100, 80, 100);  // rows 100..199, clipped to 159
    bbox::replace_bkg(image);
    // Display plane 0 would come from the EMM plane, so it stays untouched. Display plane 1 comes
    // from the conventional plane, which this test never fills and expects to read as zero inside
    // the box.
    EXPECT_EQ(wrong_bytes(0, {}, [](int) { return 0; }), 0);
    EXPECT_EQ(wrong_bytes(1, {{0, 100, 9, 159}}, [](int) { return 0; }), 0);
    pimage::dispose_pimage(image);
}

TEST_F(BboxTest, ReplaceBkgWithNothingPendingWritesNoRegister) {
    pimage::Pimage* image =
        full_screen_image({emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                           emm_heap::no_mem, emm_heap::no_mem});
    fill_screen();
    // Registers are set to values other than the defaults. With nothing pending, neither
    // replace_bkg nor fill_bkg may touch them.
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, 0x05);
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
    vga::out(vga::kGraphicsData, 0x3C);
    bbox::replace_bkg(image);
    bbox::fill_bkg(12, 3);
    EXPECT_EQ(vga::sequencer(vga::kMapMask), 0x05);
    EXPECT_EQ(vga::graphics(vga::kBitMask), 0x3C);
    // The defaults are restored so that later tests start with all planes and bits enabled.
    vga::out(vga::kSequencerData, 0x0F);
    vga::out(vga::kGraphicsIndex, vga::kBitMask);
    vga::out(vga::kGraphicsData, 0xFF);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(wrong_bytes(p, {}, [](int) { return 0; }), 0);
    }
    pimage::dispose_pimage(image);
}

TEST_F(BboxTest, FillBkgPaintsTheChosenPlanesOfThePendingBoxes) {
    struct Fill {
        uint8_t color, mask;
    };
    // Colour 12 in planes 0 and 1 clears the background layer, as when backgrounds are off.
    for (Fill f : {Fill{12, 3}, Fill{5, 15}, Fill{10, 12}, Fill{15, 0}}) {
        for (const RepairCase& c : kRepairs) {
            SCOPED_TRACE(std::string(c.name) + " colour " + std::to_string(f.color) + " mask " +
                         std::to_string(f.mask));
            fill_screen();
            for (const auto& a : c.registered) {
                bbox::register_diff(a[0], a[1], a[2], a[3], a[4], a[5]);
            }
            bbox::fill_bkg(f.color, f.mask);
            for (int p = 0; p < 4; ++p) {
                const bool painted = f.mask & (1 << p);
                // Colour 10 with mask 12, traced: planes 2 and 3 are painted. Bit 2 of 10 is
                // clear, which gives 0x00, and bit 3 is set, which gives 0xFF. Planes 0 and 1 keep
                // screen_byte.
                const uint8_t fill = (f.color & (1 << p)) ? 0xFF : 0x00;
                EXPECT_EQ(wrong_bytes(p, painted ? c.repaired : std::vector<Box>{},
                                      [fill](int) { return fill; }),
                          0)
                    << "plane " << p;
            }
            EXPECT_EQ(bbox::pending(), nullptr);
        }
    }
}

TEST_F(BboxTest, ShutDownReleasesThePendingList) {
    bbox::register_diff(88, 204, 80, 200, 40, 16);
    ASSERT_NE(bbox::pending(), nullptr);
    // Running the exit chain runs the exit routine that bbox::init registered. That routine frees
    // what is pending and logs the shutdown.
    platform::exit_chain::run();
    EXPECT_EQ(bbox::pending(), nullptr);
    const std::string text = read_file(kLogName);
    EXPECT_TRUE(has_line(text, "BBOX:  Initializing."));
    EXPECT_TRUE(has_line(text, "BBOX:  Shutting down."));
}

}  // namespace
