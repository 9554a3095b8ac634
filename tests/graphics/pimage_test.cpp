/*
 * Tests the pimage module, which makes images of up to five planes placed by memory class, frees
 * single images and dlink rings of them, converts 48-bit reals and reads image files. A file is a
 * 14-byte header (type, count, version) followed by one 34-byte record per image, each followed by
 * the planes it holds. The fixture starts the memory and list modules in their working order
 * before each test and captures the console, so each test compares the exact log text. Most tests
 * also compare the arena's free space before and after, so any block left behind by a refused or
 * failed read shows up.
 */
#include "graphics/pimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"
#include "support/headless_fixture.h"
#include "support/pim_writer.h"

namespace {

using kvtest::PimImage;
using kvtest::StdoutCapture;
using pimage::Pimage;
namespace arena = platform::arena;
namespace ems = platform::ems;

// How the values of the file types and versions show in the log.
constexpr const char* k21 = "2.099999999998545";
// Used where a BKG-type file is read while the general type is demanded, as at the type-mismatch
// checks below.
constexpr const char* k23 = "2.299999999999272";
constexpr const char* k13 = "1.299999999999272";

// Five conventional-only classes, for images whose plane placement a test does not look at.
constexpr pimage::MemClasses kConvenOnly = {emm_heap::conven_only, emm_heap::conven_only,
                                            emm_heap::conven_only, emm_heap::conven_only,
                                            emm_heap::conven_only};
// The full-screen image that receives a background: colour planes 0 and 1, conventional.
constexpr pimage::MemClasses kScreenClasses = {emm_heap::no_mem, emm_heap::conven_only,
                                               emm_heap::conven_only, emm_heap::no_mem,
                                               emm_heap::no_mem};

// The log goes to the captured console. The modules under the reader start on a PC with
// `ems_pages` pages of expanded memory (0: none, as with /NOEMS).
class PimageTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        start_modules(ems::kDefaultPages);
    }

    // Can be called again inside a test to restart everything with another amount of expanded
    // memory, as the tests without EMS do.
    void start_modules(int ems_pages) {
        // Each init registers its shutdown step on the exit chain, so clearing it first means a
        // later run() only runs the steps of this start.
        platform::exit_chain::clear();
        // The expanded memory is installed before the heaps start, so emm and emm_heap see the
        // page count chosen here.
        ems::install(ems_pages);
        echo::init();
        echo::set_echo(echo::echo_screen);
        // Swallows the modules' "Initializing" lines, so each test's captured log holds only the
        // text of its own calls.
        StdoutCapture quiet;
        heap::init();
        emm::init();
        emm_heap::init();
        dlink::init();
        pimage::init();
    }

    // Reads the file as a list, with its log.
    static Pimage* read_list(const std::string& name, int32_t offset, std::string& log) {
        Pimage* list = nullptr;
        // output_of runs the reader and returns what it printed; the list pointer is taken out
        // through the capture.
        log = kvtest::output_of([&] { list = pimage::read_pimage_list(name, offset); });
        return list;
    }

    static uint32_t arena_free() { return arena::mem_avail(); }
    static bool in_ems(emm_heap::Handle h) {
        // Handles are told apart by their number: below the EMS page count it is a page, at or
        // above the arena's base segment it is a conventional segment.
        return !h.is_nil() && h.page_or_segment < emm_heap::page_cnt();
    }
    static bool conventional(emm_heap::Handle h) {
        return !h.is_nil() && h.page_or_segment >= arena::kBaseSegment;
    }

    // The bytes of a plane of an image.
    static std::vector<uint8_t> plane_bytes(const Pimage* image, int index) {
        // A nil plane resolves to null and gives an empty vector, which is how an absent plane is
        // written in a PimImage.
        const auto* p = static_cast<const uint8_t*>(emm_heap::resolve(image->planes[index]));
        if (!p) {
            return {};
        }
        // Each plane holds pitch × height bytes plus one extra byte: pitch 3 and height 10 give 31
        // bytes.
        return {p, p + image->pitch * image->height + 1};
    }

    // Images of a list, in ring order from the head.
    static std::vector<Pimage*> images_of(Pimage* list) {
        std::vector<Pimage*> v;
        // The walk stops after count() steps instead of at a null link, because a list is a ring
        // whose last next leads back to the head.
        for (int k = 0; k < dlink::count(list); ++k, list = list->next) {
            v.push_back(list);
        }
        return v;
    }

    // Compares the shape, then each plane's bytes and presence, so a plane that is present but
    // empty in memory and one that is nil are not confused.
    static void expect_same_image(const Pimage* image, const PimImage& expected) {
        EXPECT_EQ(image->width, expected.width);
        EXPECT_EQ(image->pitch, expected.pitch);
        EXPECT_EQ(image->height, expected.height);
        for (int i = 0; i < pimage::kPlaneCount; ++i) {
            EXPECT_EQ(plane_bytes(image, i), expected.planes[i]) << "plane " << i;
            // The byte check alone cannot tell a nil plane from a missing expectation, so presence
            // is checked on its own.
            EXPECT_EQ(image->planes[i].is_nil(), expected.planes[i].empty()) << "plane " << i;
        }
    }
};

// Three images of different shapes and plane sets, as a ground-target file might hold them.
std::vector<PimImage> three_images() {
    // Plane sizes are pitch × height + 1: 16 bytes for the first image, 19 for the second and 2
    // for the third.
    std::vector<PimImage> v(3);
    v[0] = PimImage{24, 3, 5, {}};
    v[0].with_plane(0, 0x10).with_plane(1, 0x20).with_plane(2, 0x30);
    v[1] = PimImage{72, 9, 2, {}};
    // The second image has all five planes, so a reader that keeps to the classes has every class
    // to place.
    v[1].with_plane(0, 0x40, 3).with_plane(1, 0x50, 5).with_plane(2, 0x60, 7).with_plane(3, 0x70);
    v[1].with_plane(4, 0x80);
    v[2] = PimImage{8, 1, 1, {}};  // mask only
    v[2].with_plane(0, 0x90);
    return v;
}

// ---- Module, settings and 48-bit reals --------------------------------------------------------

TEST_F(PimageTest, InitSetsTheSettingsAndShutDownOnlyLogs) {
    // Every setting is set away from its default first, so the checks below prove init() puts each
    // one back.
    pimage::pim_file_type = pimage::kBkgType;
    pimage::pim_mem_classes[1] = emm_heap::emm_only;
    pimage::max_x = 5;
    pimage::max_y = 6;
    pimage::video_seg = 7;
    platform::exit_chain::clear();
    // init() registers its shutdown step on the freshly cleared exit chain; run() below depends on
    // that.
    EXPECT_EQ(kvtest::output_of([] { pimage::init(); }), "PIMAGE:  Initializing.\n");
    EXPECT_EQ(pimage::pim_file_type, pimage::kGeneralType);
    EXPECT_EQ(pimage::pim_mem_classes,
              (pimage::MemClasses{emm_heap::conven_only, emm_heap::any_mem, emm_heap::any_mem,
                                  emm_heap::any_mem, emm_heap::any_mem}));
    EXPECT_EQ(pimage::max_x, 0);
    EXPECT_EQ(pimage::max_y, 0);
    EXPECT_EQ(pimage::video_seg, 0);

    Pimage* image = pimage::new_pimage(8, 1, 1, kConvenOnly);
    ASSERT_NE(image, nullptr);
    const uint32_t free_with_image = arena_free();
    // Running the exit chain prints the shutdown line and leaves the live image in place, as the
    // unchanged free space shows.
    EXPECT_EQ(kvtest::output_of([] { platform::exit_chain::run(); }), "PIMAGE:  Shutting down.\n");
    EXPECT_EQ(arena_free(), free_with_image) << "the images belong to their owners";
    pimage::dispose_pimage(image);
}

TEST_F(PimageTest, SetScreenLimitsTakesTheGraphicsModesLimits) {
    // With detection the headless graphics layer picks a 640 × 480 mode, whose largest coordinates
    // are 639 and 479.
    int driver = platform::graph::kDetect, mode = 0;
    platform::graph::initgraph(driver, mode, "");
    // 0xA000 is the usual segment of graphics video memory.
    pimage::set_screen_limits();
    EXPECT_EQ(pimage::max_x, 639);
    EXPECT_EQ(pimage::max_y, 479);
    EXPECT_EQ(pimage::video_seg, 0xA000);
}

TEST_F(PimageTest, RealsConvertToTheFileBytes) {
    // In the 48-bit format byte 0 is the exponent with bias 129 and the top bit of byte 5 is the
    // sign: 1.0 is 0x81 with no mantissa, and -2.5 = -1.25 × 2^1 gives exponent 0x82 and mantissa
    // 0x20 plus sign 0x80, so byte 5 is 0xA0.
    struct Case {
        double value;
        pimage::Real48 bytes;
    } cases[] = {
        {2.1, pimage::kGeneralType},    {2.3, pimage::kBkgType},
        {2.4, pimage::kLtrType},        {2.5, pimage::kRtlType},
        {2.6, pimage::kAstType},        {1.2, pimage::kPimVersion},
        {0.0, pimage::Real48{}},        {-2.5, {{0x82, 0, 0, 0, 0, 0xA0}}},
        {1.0, {{0x81, 0, 0, 0, 0, 0}}},
    };
    // Each value must convert to its bytes and back to within 1e-11, so the named type constants
    // are exactly the reals they print as.
    for (const auto& c : cases) {
        EXPECT_EQ(pimage::to_real48(c.value), c.bytes) << c.value;
        EXPECT_NEAR(pimage::from_real48(c.bytes), c.value, 1e-11) << c.value;
    }
    // Only the exponent byte tells zero; the sign bit counts in any other value.
    EXPECT_EQ(pimage::from_real48({{0x00, 1, 2, 3, 4, 0x85}}), 0.0);
    EXPECT_EQ(pimage::from_real48({{0x81, 0, 0, 0, 0, 0x80}}), -1.0);
    // Too small to hold is zero; too large is the largest value.
    EXPECT_EQ(pimage::to_real48(1e-60), pimage::Real48{});
    // The saturated value has every exponent and mantissa bit set and the sign clear.
    EXPECT_EQ(pimage::to_real48(1e60), (pimage::Real48{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}));
}

// ---- NEW_PIMAGE, DISPOSE_PIMAGE, DISPOSE_PIMAGE_LIST ------------------------------------------

TEST_F(PimageTest, NewPimageChecksWidthAgainstPitch) {
    // The rule is that width div 8, truncating toward zero, must not exceed the pitch: 79 div 8 =
    // 9 fits pitch 9, 80 div 8 = 10 does not, and 7 div 8 = 0 fits pitch 0.
    struct Case {
        int16_t width, pitch;
        const char* log;  // "" when the image is made
    } cases[] = {
        {72, 8, "PIMAGE.NEW_PIMAGE:  Incompatible width = 72and pitch = 8\n"},
        {72, 9, ""},
        {79, 9, ""},
        {80, 9, "PIMAGE.NEW_PIMAGE:  Incompatible width = 80and pitch = 9\n"},
        {0, 0, ""},
        {7, 0, ""},
        {8, 0, "PIMAGE.NEW_PIMAGE:  Incompatible width = 8and pitch = 0\n"},
        // The division truncates: -9 div 8 = -1.
        {-9, -2, "PIMAGE.NEW_PIMAGE:  Incompatible width = -9and pitch = -2\n"},
    };
    // Each case checks both the log and that an image comes back exactly when the log is empty.
    for (const auto& c : cases) {
        Pimage* image = nullptr;
        EXPECT_EQ(kvtest::output_of(
                      [&] { image = pimage::new_pimage(c.width, c.pitch, 3, kConvenOnly); }),
                  c.log)
            << c.width << " " << c.pitch;
        EXPECT_EQ(image != nullptr, std::string(c.log).empty()) << c.width << " " << c.pitch;
        if (image) {
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->pitch, c.pitch);
            EXPECT_EQ(image->height, 3);
            pimage::dispose_pimage(image);
        }
    }
}

// The width check runs before the sign check: -9 div 8 = -1 matches pitch -1, so that case reaches
// the negative-size line. The plane size pitch × height + 1 must stay under 65536: 3 × 21845 + 1
// and 255 × 257 + 1 are both 65536.
TEST_F(PimageTest, NewPimageRefusesNegativeSizesAndPlanesOf64K) {
    const uint32_t free_before = arena_free();
    struct Case {
        int16_t width, pitch, height;
        const char* log;
    } cases[] = {
        {8, 1, -1, "PIMAGE.NEW_PIMAGE:  Negative size, width = 8, pitch = 1, height = -1\n"},
        {-1, 0, 4, "PIMAGE.NEW_PIMAGE:  Negative size, width = -1, pitch = 0, height = 4\n"},
        {-9, -1, 4, "PIMAGE.NEW_PIMAGE:  Negative size, width = -9, pitch = -1, height = 4\n"},
        // -1 * -1 + 1 would look like a fine plane of 2 bytes.
        {-8, -1, -1, "PIMAGE.NEW_PIMAGE:  Negative size, width = -8, pitch = -1, height = -1\n"},
        {16, 3, 21845, "PIMAGE.NEW_PIMAGE:  Plane too large, bytes = 65536\n"},
        {2040, 255, 257, "PIMAGE.NEW_PIMAGE:  Plane too large, bytes = 65536\n"},
        {800, 100, 1000, "PIMAGE.NEW_PIMAGE:  Plane too large, bytes = 100001\n"},
        {16, 2, 32767, ""},  // 65,535 bytes: the largest plane there is
    };
    // Plane 0 must be conventional and plane 4 may go anywhere, so the one accepted case also
    // shows where an oversized any_mem plane ends up.
    for (const auto& c : cases) {
        Pimage* image = nullptr;
        EXPECT_EQ(kvtest::output_of([&] {
                      image = pimage::new_pimage(
                          c.width, c.pitch, c.height,
                          {emm_heap::conven_only, emm_heap::no_mem, emm_heap::no_mem,
                           emm_heap::no_mem, emm_heap::any_mem});
                  }),
                  c.log)
            << c.width << " " << c.pitch << " " << c.height;
        EXPECT_EQ(image != nullptr, std::string(c.log).empty());
        if (image) {
            // 2 × 32767 + 1 = 65535 zeroed bytes.
            EXPECT_EQ(plane_bytes(image, 0), std::vector<uint8_t>(65535, 0));
            EXPECT_EQ(plane_bytes(image, 4), std::vector<uint8_t>(65535, 0))
                << "too large for a page of expanded memory, so in conventional memory";
            EXPECT_TRUE(conventional(image->planes[4]));
            pimage::dispose_pimage(image);
        }
    }
    // Refused requests, and the image that was made and disposed of, leave the arena as it was.
    EXPECT_EQ(arena_free(), free_before);
}

TEST_F(PimageTest, NewPimagePlacesZeroedPlanesByClass) {
    // Fill the arena's free space with a pattern, so that zeroing shows.
    std::vector<std::pair<void*, uint32_t>> blocks;
    // Takes the largest free block again and again until less than 8 bytes remain, then frees them
    // all, so every free byte holds 0xA5 and any plane not cleared would show it.
    while (arena::max_avail() >= 8) {
        const uint32_t size = arena::max_avail();
        void* b = arena::get(size);
        std::memset(b, 0xA5, size);
        blocks.push_back({b, size});
    }
    for (auto& [b, size] : blocks) {
        arena::free(b, size);
    }

    // One plane of each class: conven_only, any_mem and emm_only, with no_mem left nil.
    Pimage* image = pimage::new_pimage(24, 3, 10,
                                       {emm_heap::conven_only, emm_heap::any_mem,
                                        emm_heap::emm_only, emm_heap::no_mem, emm_heap::any_mem});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->prev, nullptr);
    EXPECT_EQ(image->next, nullptr);
    // With expanded memory installed, any_mem planes are placed in EMS pages and only conven_only
    // goes to the arena.
    EXPECT_TRUE(conventional(image->planes[0]));
    EXPECT_TRUE(in_ems(image->planes[1]));
    EXPECT_TRUE(in_ems(image->planes[2]));
    EXPECT_TRUE(image->planes[3].is_nil());
    EXPECT_TRUE(in_ems(image->planes[4]));
    for (int i : {0, 1, 2, 4}) {
        EXPECT_EQ(plane_bytes(image, i), std::vector<uint8_t>(31, 0)) << "plane " << i;
    }
    pimage::dispose_pimage(image);
}

// With no pages, any_mem falls back to conventional memory for every plane, while an emm_only
// plane cannot be placed at all.
TEST_F(PimageTest, NewPimageWithoutExpandedMemory) {
    start_modules(0);
    const uint32_t free_before = arena_free();
    Pimage* image = pimage::new_pimage(24, 3, 10,
                                       {emm_heap::conven_only, emm_heap::any_mem, emm_heap::any_mem,
                                        emm_heap::any_mem, emm_heap::any_mem});
    ASSERT_NE(image, nullptr);
    for (const auto& h : image->planes) {
        EXPECT_TRUE(conventional(h));
    }
    pimage::dispose_pimage(image);

    // An EMM_ONLY plane cannot be had: the planes already taken are given back.
    const std::string log = kvtest::output_of([] {
        // Planes 0 and 1 are taken before plane 2 fails; the free-space check after shows both are
        // released.
        Pimage* none = pimage::new_pimage(24, 3, 10,
                                          {emm_heap::conven_only, emm_heap::any_mem,
                                           emm_heap::emm_only, emm_heap::no_mem, emm_heap::no_mem});
        EXPECT_EQ(none, nullptr);
    });
    EXPECT_EQ(log,
              "EMM_HEAP.GET_MEM:  Could not fill an EMM_ONLY request, new_blk_size = 32\n"
              "PIMAGE.NEW_PIMAGE:  Could not allocate request mem.\n");
    EXPECT_EQ(arena_free(), free_before);
}

// Holds every free block, so even the image record cannot be allocated.
TEST_F(PimageTest, NewPimageOnAFullHeap) {
    std::vector<std::pair<void*, uint32_t>> blocks;
    while (arena::max_avail() >= 8) {
        const uint32_t size = arena::max_avail();
        blocks.push_back({arena::get(size), size});
    }
    const std::string log =
        kvtest::output_of([] { EXPECT_EQ(pimage::new_pimage(8, 1, 1, kConvenOnly), nullptr); });
    // The heap's error line carries a byte count that depends on the record size, so only its
    // start and the pimage line at the end are checked.
    EXPECT_TRUE(log.starts_with("HEAP.HEAD_ERROR_HANDLER:  Could not allocate bytes = ")) << log;
    EXPECT_TRUE(log.ends_with("\nPIMAGE.NEW_PIMAGE:  Could not allocate a PIMAGE rec.\n")) << log;
    for (auto& [b, size] : blocks) {
        arena::free(b, size);
    }
}

// Disposing of nil only logs; dispose_pimage_list takes the pointer by reference and sets it to
// nil.
TEST_F(PimageTest, DisposeReleasesImagesAndLists) {
    const uint32_t free_before = arena_free();
    EXPECT_EQ(kvtest::output_of([] {
                  Pimage* none = nullptr;
                  pimage::dispose_pimage(none);
                  pimage::dispose_pimage_list(none);
              }),
              "PIMAGE.DISPOSE_PIMAGE:  Cannot dispose a nil pimage.\n"
              "PIMAGE.DISPOSE_PIMAGE_LIST:  Cannot dispose a nil pimage list.\n");

    // A lone image with no links is also accepted as a list of one.
    Pimage* lone = pimage::new_pimage(16, 2, 4, kConvenOnly);
    ASSERT_NE(lone, nullptr);
    EXPECT_LT(arena_free(), free_before);
    EXPECT_EQ(kvtest::output_of([&] { pimage::dispose_pimage_list(lone); }), "");
    EXPECT_EQ(lone, nullptr);
    EXPECT_EQ(arena_free(), free_before);

    // dlink::insert builds the ring in place, starting from an empty list.
    Pimage* list = nullptr;
    for (int k = 0; k < 3; ++k) {
        dlink::insert(list, pimage::new_pimage(16, 2, 4, kConvenOnly));
    }
    ASSERT_EQ(dlink::count(list), 3);
    EXPECT_EQ(kvtest::output_of([&] { pimage::dispose_pimage_list(list); }), "");
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(arena_free(), free_before);
}

// ---- READ_PIMAGE_LIST -------------------------------------------------------------------------

TEST_F(PimageTest, DefaultExtension) {
    // ".PIM" is added only when there is no "." anywhere in the name, directory part included; a
    // name ending in "." keeps it as its extension.
    struct Case {
        const char* name;
        const char* opened;
    } cases[] = {
        {"BKGS\\CITY", "BKGS\\CITY.PIM"},
        {"C:\\GAME.DIR\\CITY", "C:\\GAME.DIR\\CITY"},  // the "." in the directory counts
        {"CITY.BKG", "CITY.BKG"},
        {"CITY.", "CITY."},
        {"", ".PIM"},
    };
    // Names of any length are used whole, with no cut to a short-name limit.
    for (const auto& c : cases) {
        EXPECT_EQ(pimage::with_default_extension(c.name), c.opened) << c.name;
    }
    // A long name is kept whole, its extension too.
    EXPECT_EQ(pimage::with_default_extension(std::string(253, 'A')),
              std::string(253, 'A') + ".PIM");
    EXPECT_EQ(pimage::with_default_extension(std::string(300, 'A') + ".BKG"),
              std::string(300, 'A') + ".BKG");

    // The readers open what that gives.
    const std::string file = kvtest::pim_file(pimage::kGeneralType, three_images());
    // Backslashes in the names read below reach these slash-separated files.
    write_file("BKGS/CITY.PIM", file);
    write_file("GAME.DIR/CITY", file);
    std::string log;
    Pimage* list = read_list("BKGS\\CITY", 0, log);
    EXPECT_EQ(dlink::count(list), 3);
    pimage::dispose_pimage_list(list);
    list = read_list("GAME.DIR\\CITY", 0, log);  // relative: a drive root is elsewhere
    EXPECT_EQ(dlink::count(list), 3);
    pimage::dispose_pimage_list(list);
    EXPECT_EQ(log, "");

    // CITY.PIM exists here, but "C:\NOPE.DIR\CITY" contains a "." and so gets no extension; it is
    // opened as written and not found, and the log quotes the name as opened.
    write_file("CITY.PIM", file);
    EXPECT_EQ(read_list("C:\\NOPE.DIR\\CITY", 0, log), nullptr);
    EXPECT_EQ(log, "PIMAGE.READ_PIMAGE_LIST:  Could not find C:\\NOPE.DIR\\CITY\n");
    EXPECT_EQ(read_list("MISSING", 0, log), nullptr);
    EXPECT_EQ(log, "PIMAGE.READ_PIMAGE_LIST:  Could not find MISSING.PIM\n");
}

// Each file type is read when demanded and refused otherwise, with both values in the line.
TEST_F(PimageTest, FileTypeMustMatchExactly) {
    // Every type is written and read under every demanded type, so a match is needed for each of
    // the 25 pairs, not just a shared byte pattern.
    const pimage::Real48 types[] = {pimage::kGeneralType, pimage::kBkgType, pimage::kLtrType,
                                    pimage::kRtlType, pimage::kAstType};
    for (const auto& type : types) {
        write_file("T.PIM", kvtest::pim_file(type, three_images()));
        for (const auto& demanded : types) {
            pimage::pim_file_type = demanded;
            std::string log;
            Pimage* list = read_list("T", 0, log);
            if (type == demanded) {
                EXPECT_EQ(dlink::count(list), 3);
                EXPECT_EQ(log, "");
                pimage::dispose_pimage_list(list);
            } else {
                EXPECT_EQ(list, nullptr);
                EXPECT_TRUE(log.starts_with("PIMAGE.READ_PIMAGE_LIST:  Incompatible file type = "))
                    << log;
            }
        }
    }
    // Put back the default so the following reads demand the general type.
    pimage::pim_file_type = pimage::kGeneralType;
    write_file("T.PIM", kvtest::pim_file(pimage::kBkgType, three_images()));
    std::string log;
    EXPECT_EQ(read_list("T", 0, log), nullptr);
    EXPECT_EQ(log, std::string("PIMAGE.READ_PIMAGE_LIST:  Incompatible file type = ") + k23 +
                       " expecting " + k21 + "\n");

    // A difference in any one byte is enough.
    for (int b = 0; b < 6; ++b) {
        // Flipping the low exponent bit of byte 0 or the top bit of any other byte changes the
        // type, and the reader must refuse each; the log always ends with the demanded value.
        pimage::Real48 type = pimage::kGeneralType;
        type.bytes[b] ^= (b == 0 ? 0x01 : 0x80);
        write_file("T.PIM", kvtest::pim_file(type, three_images()));
        EXPECT_EQ(read_list("T", 0, log), nullptr) << "byte " << b;
        EXPECT_TRUE(log.starts_with("PIMAGE.READ_PIMAGE_LIST:  Incompatible file type = ")) << log;
        EXPECT_TRUE(log.ends_with(std::string(" expecting ") + k21 + "\n")) << log;
    }
}

// Only the version is wrong here; with a count of 0 no record follows, so the refusal must come
// from the header itself.
TEST_F(PimageTest, OnlyVersionOnePointTwoIsRead) {
    write_file("V.PIM", kvtest::pim_header(pimage::kGeneralType, 0, pimage::to_real48(1.3)));
    std::string log;
    EXPECT_EQ(read_list("V", 0, log), nullptr);
    EXPECT_EQ(log,
              std::string("PIMAGE.READ_PIMAGE_LIST:  Incompatible version num = ") + k13 + "\n");
}

// Runs once with expanded memory and once without, restarting the modules each time.
TEST_F(PimageTest, ReadsAListInFileOrderAtItsOffset) {
    for (int ems_pages : {ems::kDefaultPages, 0}) {
        SCOPED_TRACE(ems_pages ? "with expanded memory" : "without expanded memory");
        start_modules(ems_pages);
        const auto images = three_images();
        const std::string junk = "a block before the list";
        // Bytes before the list are skipped by the offset and bytes after the last image are never
        // read.
        write_file("LIST.AST", junk + kvtest::pim_file(pimage::kAstType, images) + "and after");
        pimage::pim_file_type = pimage::kAstType;
        std::string log;
        // The offset is the length of the junk, so the header starts right at it.
        Pimage* list = read_list("LIST.AST", static_cast<int32_t>(junk.size()), log);
        EXPECT_EQ(log, "");
        const auto v = images_of(list);
        ASSERT_EQ(v.size(), 3u);
        // The ring's head is the first image of the file and its prev is the last, so the list
        // keeps file order.
        EXPECT_EQ(list->prev, v[2]) << "the head is the first image of the file";
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            expect_same_image(v[k], images[k]);
            EXPECT_TRUE(conventional(v[k]->planes[0])) << "the mask";
            for (int i = 1; i < pimage::kPlaneCount; ++i) {
                if (!v[k]->planes[i].is_nil()) {
                    EXPECT_EQ(in_ems(v[k]->planes[i]), ems_pages > 0) << "plane " << i;
                }
            }
        }
        pimage::dispose_pimage_list(list);
    }
}

// A count of zero or less reads no record and logs nothing, even though a whole record follows the
// header.
TEST_F(PimageTest, ACountOfZeroOrLessIsNilWithoutALogLine) {
    for (int16_t count : {0, -1, -32768}) {
        // 0, -1 and the smallest 16-bit count all take this path.
        write_file("Z.PIM", kvtest::pim_header(pimage::kGeneralType, count) +
                                kvtest::pim_record(three_images()[0]));
        std::string log;
        EXPECT_EQ(read_list("Z", 0, log), nullptr) << count;
        EXPECT_EQ(log, "") << count;
    }
}

TEST_F(PimageTest, AFailingThirdImageReleasesTheFirstTwo) {
    auto images = three_images();
    // 72 div 8 = 9 exceeds pitch 8, so new_pimage refuses the third image after two have been
    // read.
    images[2] = PimImage{72, 8, 1, {}};  // pitch below 72 div 8
    images[2].with_plane(0);
    write_file("F.PIM", kvtest::pim_file(pimage::kGeneralType, images));
    const uint32_t free_before = arena_free();
    std::string log;
    EXPECT_EQ(read_list("F", 0, log), nullptr);
    EXPECT_EQ(log,
              "PIMAGE.NEW_PIMAGE:  Incompatible width = 72and pitch = 8\n"
              "PIMAGE.READ_PIMAGE_FROM:  Could not allocate a pimage rec.\n"
              "PIMAGE.READ_PIMAGE_LIST:  Could not read a pimage rec.\n");
    // The two images already read are disposed of with the list, so the arena is back to where it
    // was.
    EXPECT_EQ(arena_free(), free_before);

    // When the first image fails there is no list yet: disposing of it reports the nil list.
    std::swap(images[0], images[2]);
    // Now the bad image comes first, so the list is still nil when the reader disposes of it.
    write_file("F.PIM", kvtest::pim_file(pimage::kGeneralType, images));
    EXPECT_EQ(read_list("F", 0, log), nullptr);
    EXPECT_TRUE(
        log.ends_with("PIMAGE.READ_PIMAGE_LIST:  Could not read a pimage rec.\n"
                      "PIMAGE.DISPOSE_PIMAGE_LIST:  Cannot dispose a nil pimage list.\n"))
        << log;
}

// A short file or a bad offset is a failed read with a log line; the program goes on.
TEST_F(PimageTest, TruncatedFilesAndBadOffsetsFailWithALogLine) {
    // A file of 3 × 3 images: the header is 14 bytes, each record 34, and the first image's three
    // planes 16 bytes each.
    const std::string whole = kvtest::pim_file(pimage::kGeneralType, three_images());
    const std::string list_failed = "PIMAGE.READ_PIMAGE_LIST:  Could not read a pimage rec.\n";
    // Every case ends with a refusal and a log line instead of stopping the program.
    struct Case {
        size_t length;
        int32_t offset;
        std::string log;
    } cases[] = {
        {0, 0, "PIMAGE.READ_PIMAGE_LIST:  Unexpected end of file in the header.\n"},
        {3, 0, "PIMAGE.READ_PIMAGE_LIST:  Unexpected end of file in the header.\n"},
        {9, 0, "PIMAGE.READ_PIMAGE_LIST:  Unexpected end of file in the header.\n"},
        {13, 0, "PIMAGE.READ_PIMAGE_LIST:  Unexpected end of file in the header.\n"},
        {14 + 20, 0,
         "PIMAGE.READ_PIMAGE_FROM:  Unexpected end of file in a pimage rec.\n" + list_failed +
             "PIMAGE.DISPOSE_PIMAGE_LIST:  Cannot dispose a nil pimage list.\n"},
        {14 + 34 + 3 * 16 - 1, 0,  // the first image's third plane one byte short
         "PIMAGE.READ_PIMAGE_FROM:  Unexpected end of file in the planes.\n" + list_failed +
             "PIMAGE.DISPOSE_PIMAGE_LIST:  Cannot dispose a nil pimage list.\n"},
        {whole.size() - 1, 0,
         "PIMAGE.READ_PIMAGE_FROM:  Unexpected end of file in the planes.\n" + list_failed},
        {whole.size(), static_cast<int32_t>(whole.size()) + 1,
         "PIMAGE.READ_PIMAGE_LIST:  Offset outside the file = " + std::to_string(whole.size() + 1) +
             "\n"},
        {whole.size(), static_cast<int32_t>(whole.size()),
         "PIMAGE.READ_PIMAGE_LIST:  Unexpected end of file in the header.\n"},
        {whole.size(), -1, "PIMAGE.READ_PIMAGE_LIST:  Offset outside the file = -1\n"},
        {whole.size(), 2147483647,
         "PIMAGE.READ_PIMAGE_LIST:  Offset outside the file = 2147483647\n"},
    };
    // 0, 3, 9 and 13 bytes cannot hold the 14-byte header; 14 + 20 stops inside the first record;
    // and an offset equal to the size seeks fine but reads no header.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes at " << c.offset);
        write_file("T.PIM", whole.substr(0, c.length));
        const uint32_t free_before = arena_free();
        const int32_t ems_before = emm_heap::mem_avail(emm_heap::emm_only);
        std::string log;
        Pimage* list = nullptr;
        // The read runs under end_code so a run that tries to end the program would be caught.
        EXPECT_EQ(kvtest::end_code([&] { list = read_list("T.PIM", c.offset, log); }), -1);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(log, c.log);
        // No case may leave arena memory behind, however far the read got.
        EXPECT_EQ(arena_free(), free_before);
        if (c.length == whole.size() - 1) {
            continue;  // the first two images took expanded memory, never given back singly
        }
        EXPECT_EQ(emm_heap::mem_avail(emm_heap::emm_only), ems_before)
            << "a short file is found before any memory is taken";
    }
}

// A record whose sizes new_pimage refuses must fail the whole read the same way a bad width does.
TEST_F(PimageTest, ARecordWithNegativeOrHugeSizesIsRefused) {
    struct Case {
        PimImage image;
        std::string first_line;
    } cases[] = {
        {PimImage{8, 1, -1, {}},
         "PIMAGE.NEW_PIMAGE:  Negative size, width = 8, pitch = 1, height = -1\n"},
        {PimImage{-8, -1, -1, {}},
         "PIMAGE.NEW_PIMAGE:  Negative size, width = -8, pitch = -1, height = -1\n"},
        {PimImage{2048, 256, 256, {}}, "PIMAGE.NEW_PIMAGE:  Plane too large, bytes = 65537\n"},
    };
    for (auto& c : cases) {
        // Marks plane 0 as present in the record, so the refusal comes from the sizes and not from
        // a missing plane.
        c.image.planes[0] = {1, 2, 3};  // present, whatever the sizes say
        // 70,000 filler bytes keep the reader from hitting the end of the file, so the log can
        // only be the size refusal. 2048 div 8 = 256 fits pitch 256, but 256 × 256 + 1 = 65537 is
        // too large.
        write_file("N.PIM", kvtest::pim_header(pimage::kGeneralType, 1) +
                                kvtest::pim_record(c.image) + std::string(70000, 'x'));
        const uint32_t free_before = arena_free();
        std::string log;
        EXPECT_EQ(read_list("N", 0, log), nullptr);
        EXPECT_EQ(log, c.first_line +
                           "PIMAGE.READ_PIMAGE_FROM:  Could not allocate a pimage rec.\n"
                           "PIMAGE.READ_PIMAGE_LIST:  Could not read a pimage rec.\n"
                           "PIMAGE.DISPOSE_PIMAGE_LIST:  Cannot dispose a nil pimage list.\n");
        EXPECT_EQ(arena_free(), free_before);
    }
}

// A plane the file has but the memory classes leave out is passed over, so the images after it
// are read from the right place.
TEST_F(PimageTest, PlanesLeftOutByTheMemoryClassesAreSkipped) {
    auto images = three_images();
    write_file("S.PIM", kvtest::pim_file(pimage::kGeneralType, images));
    // Planes 0 and 2 are left out; their bytes must still be stepped over in the file, or every
    // image after the first would be read from the wrong place.
    pimage::pim_mem_classes = {emm_heap::no_mem, emm_heap::conven_only, emm_heap::no_mem,
                               emm_heap::any_mem, emm_heap::any_mem};
    std::string log;
    Pimage* list = read_list("S", 0, log);
    EXPECT_EQ(log, "");
    const auto v = images_of(list);
    ASSERT_EQ(v.size(), 3u);
    // The left-out planes are expected nil in every image, while the other planes must match byte
    // for byte.
    for (auto& image : images) {
        image.planes[0].clear();
        image.planes[2].clear();
    }
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        expect_same_image(v[k], images[k]);
    }
    pimage::dispose_pimage_list(list);
}

// ---- READ_PIMAGE_INTO and READ_PIMAGE_FROM_INTO -----------------------------------------------

class PimageIntoTest : public PimageTest {
  protected:
    // Each test reads BKG files into a 640 × 480 image with pitch 80 and only colour planes 1 and
    // 2.
    void SetUp() override {
        PimageTest::SetUp();
        pimage::pim_file_type = pimage::kBkgType;
        // Each of its planes is 80 × 480 + 1 = 38401 bytes.
        target_ = pimage::new_pimage(640, 80, 480, kScreenClasses);
        ASSERT_NE(target_, nullptr);
        // A known picture, to see which bytes a read replaces.
        for (int p : {1, 2}) {
            // 0xEE marks bytes that no read has written.
            std::memset(emm_heap::resolve(target_->planes[p]), 0xEE, 38401);
        }
    }
    // The target is freed here so a failed assertion in a test does not leave it behind.
    void TearDown() override {
        if (target_) {
            pimage::dispose_pimage(target_);
        }
        PimageTest::TearDown();
    }

    // Keeps the read's result in result_ and returns its log.
    std::string read_into(const std::string& name, int32_t offset = 0) {
        return kvtest::output_of(
            [&] { result_ = pimage::read_pimage_into(name, offset, target_); });
    }

    Pimage* target_ = nullptr;
    bool result_ = false;
};

// The three stripes are 160 rows each with two planes of 80 × 160 + 1 = 12801 bytes, read at
// offsets 0, 12800 and 25600 of the target's planes.
TEST_F(PimageIntoTest, ReadsThreeStripesIntoTheFullScreenImage) {
    const auto stripes = kvtest::background_stripes();
    const std::string junk(100, 'j');
    // 100 bytes of junk before the file, skipped by the offset given to read_into.
    write_file("CITY.BKG", junk + kvtest::pim_file(pimage::kBkgType, stripes));
    EXPECT_EQ(read_into("CITY.BKG", 100), "");
    EXPECT_TRUE(result_);
    for (int p : {1, 2}) {
        // Each stripe's extra byte is overwritten by the next stripe; the last one's lands in
        // the target's own extra byte.
        std::vector<uint8_t> expected;
        for (int s = 0; s < 3; ++s) {
            const auto& plane = stripes[s].planes[p];
            // Stripes 0 and 1 give 12800 bytes each and stripe 2 gives all 12801, for 38401, the
            // whole target plane.
            expected.insert(expected.end(), plane.begin(), plane.end() - (s < 2 ? 1 : 0));
        }
        EXPECT_EQ(plane_bytes(target_, p), expected) << "plane " << p;
    }
    EXPECT_TRUE(target_->planes[0].is_nil());
    EXPECT_TRUE(target_->planes[3].is_nil());
}

// Each refusal gives a false result and names the function that found it.
TEST_F(PimageIntoTest, RefusalsAndTheirLogLines) {
    const std::string into_failed = "PIMAGE.READ_PIMAGE_INTO:  Could not read a pimage rec.\n";
    auto stripes = kvtest::background_stripes();
    EXPECT_EQ(read_into("NOPE"), "PIMAGE.READ_PIMAGE_INTO:  Could not find NOPE.PIM\n");
    EXPECT_FALSE(result_);

    write_file("CITY.PIM", kvtest::pim_file(pimage::kBkgType, stripes));
    // A nil target is refused with its own line.
    EXPECT_EQ(kvtest::output_of([] { EXPECT_FALSE(pimage::read_pimage_into("CITY", 0, nullptr)); }),
              "PIMAGE.READ_PIMAGE_INTO:  Cannot read into a nil pimage.\n");

    pimage::pim_file_type = pimage::kGeneralType;
    EXPECT_EQ(read_into("CITY"),
              std::string("PIMAGE.READ_PIMAGE_INTO:  Incompatible file type = ") + k23 +
                  " expecting " + k21 + "\n");
    pimage::pim_file_type = pimage::kBkgType;

    // A header with version 1.3 is refused before any stripe is read.
    write_file("V.BKG", kvtest::pim_header(pimage::kBkgType, 3, pimage::to_real48(1.3)));
    EXPECT_EQ(read_into("V.BKG"),
              std::string("PIMAGE.READ_PIMAGE_INTO:  Incompatible version num = ") + k13 + "\n");

    // A mask in the stripes: the full-screen image has none.
    auto masked = stripes;
    // The planes a stripe holds must be exactly the target's: an extra mask plane and a missing
    // colour plane both give the same refusal.
    masked[0].with_plane(0);
    write_file("M.BKG", kvtest::pim_file(pimage::kBkgType, masked));
    EXPECT_EQ(read_into("M.BKG"),
              "PIMAGE.READ_PIMAGE_FROM_INTO:  In appropriate mask allocation.\n" + into_failed);
    // A colour plane missing from the stripes.
    auto thin = stripes;
    thin[1].planes[2].clear();
    write_file("M.BKG", kvtest::pim_file(pimage::kBkgType, thin));
    EXPECT_EQ(read_into("M.BKG"),
              "PIMAGE.READ_PIMAGE_FROM_INTO:  In appropriate mask allocation.\n" + into_failed);

    const std::string inappropriate =
        "PIMAGE.READ_PIMAGE_FROM_INTO:  Pimage attributes inappropriate.\n" + into_failed;
    // A third stripe of the wrong width, pitch, or height over 480 or below 0 is refused after the
    // first two have been read.
    for (PimImage shape : {PimImage{632, 80, 160, {}}, PimImage{640, 81, 160, {}},
                           PimImage{640, 80, 481, {}}, PimImage{640, 80, -1, {}}}) {
        SCOPED_TRACE(testing::Message()
                     << shape.width << " " << shape.pitch << " " << shape.height);
        shape.planes[1] = shape.planes[2] = {1};
        auto odd = stripes;
        odd[2] = shape;
        // The stripe holds one byte per colour plane; the filler keeps the reader from reaching
        // the end of the file first.
        write_file("A.BKG", kvtest::pim_file(pimage::kBkgType, odd) + std::string(80000, 'x'));
        EXPECT_EQ(read_into("A.BKG"), inappropriate);
        EXPECT_FALSE(result_);
    }
}

// A stripe that would run past the target's planes at its offset is refused before it is read.
TEST_F(PimageIntoTest, AStripeThatDoesNotFitIsRefused) {
    // Each stripe is 80 × 200 = 16000 bytes plus one per plane.
    auto stripes = kvtest::background_stripes();
    for (auto& s : stripes) {
        s.height = 200;  // 3 x 200 rows do not fit 480
        s.with_plane(1, 0x11).with_plane(2, 0x22);
    }
    // The second stripe lands at 12800, as its bytes below show, so the third would start at 25600
    // and need 25600 + 16001 = 41601 bytes of a 38401-byte plane.
    write_file("TALL.BKG", kvtest::pim_file(pimage::kBkgType, stripes));
    EXPECT_EQ(read_into("TALL.BKG"),
              "PIMAGE.READ_PIMAGE_FROM_INTO:  Pimage stripe does not fit at offset = 25600\n"
              "PIMAGE.READ_PIMAGE_INTO:  Could not read a pimage rec.\n");
    EXPECT_FALSE(result_);
    // Bytes 25599 and 28800 are the second stripe's byte 12799 and its extra byte at 12800 +
    // 16000, and both plane ends beyond it still hold 0xEE.
    const auto plane = plane_bytes(target_, 1);
    EXPECT_EQ(plane[25599], stripes[1].planes[1][12799]) << "the second stripe was read";
    EXPECT_EQ(plane[28800], stripes[1].planes[1][16000]) << "its extra byte";
    EXPECT_EQ(plane[28801], 0xEE) << "nothing of the third stripe";
    EXPECT_EQ(plane[38400], 0xEE) << "nothing of the third stripe";

    // The same directly: a stripe fits exactly up to the target's extra byte.
    write_file("ONE.BKG", kvtest::pim_record(kvtest::background_stripes()[0]) +
                              kvtest::pim_record(kvtest::background_stripes()[0]));
    // read_pimage_from_into reads one record from the file's current position, so two calls read
    // the two records in turn.
    platform::dos::File file;
    ASSERT_TRUE(file.open("ONE.BKG"));
    // 25600 + 12801 = 38401, exactly the target's plane length, so the stripe fits.
    EXPECT_EQ(kvtest::output_of(
                  [&] { EXPECT_TRUE(pimage::read_pimage_from_into(file, target_, 25600)); }),
              "");
    // At 25601 the same stripe would need one byte more than the plane has.
    EXPECT_EQ(kvtest::output_of(
                  [&] { EXPECT_FALSE(pimage::read_pimage_from_into(file, target_, 25601)); }),
              "PIMAGE.READ_PIMAGE_FROM_INTO:  Pimage stripe does not fit at offset = 25601\n");
}

TEST_F(PimageIntoTest, ShortFilesFailWithoutTouchingTheRest) {
    const std::string whole = kvtest::pim_file(pimage::kBkgType, kvtest::background_stripes());
    // One stripe in the file: its 34-byte record and two planes of 12801 bytes.
    const size_t stripe = pimage::kRecordBytes + 2 * 12801;
    struct Case {
        size_t length;
        std::string log;
    } cases[] = {
        {10, "PIMAGE.READ_PIMAGE_INTO:  Unexpected end of file in the header.\n"},
        {14 + stripe + 33,
         "PIMAGE.READ_PIMAGE_FROM_INTO:  Unexpected end of file in a pimage rec.\n"},
        {14 + 2 * stripe - 1,
         "PIMAGE.READ_PIMAGE_FROM_INTO:  Unexpected end of file in the planes.\n"},
    };
    // 10 bytes are short of the header, 14 + stripe + 33 stops one byte into the second record's
    // end, and 14 + 2 × stripe - 1 cuts the second stripe's last plane by one byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        write_file("S.BKG", whole.substr(0, c.length));
        const std::string log = read_into("S.BKG");
        // Only the first line is compared, since the caller adds its own line after it.
        EXPECT_EQ(log.substr(0, c.log.size()), c.log);
        EXPECT_FALSE(result_);
        // Byte 12805 lies in the second stripe's place, so the short stripe writes nothing into
        // the target, not even the planes it could read whole.
        EXPECT_EQ(plane_bytes(target_, 2)[12800 + 5], 0xEE) << "the second stripe is not read";
    }
    write_file("S.BKG", whole);
    // An offset one past the end is refused with its value before any header is read.
    EXPECT_EQ(read_into("S.BKG", static_cast<int32_t>(whole.size()) + 1),
              "PIMAGE.READ_PIMAGE_INTO:  Offset outside the file = " +
                  std::to_string(whole.size() + 1) + "\n");
}

// A nil target is refused before anything is read from the file.
TEST_F(PimageIntoTest, FromIntoANilTargetReadsNothing) {
    write_file("ONE.BKG", kvtest::pim_record(kvtest::background_stripes()[0]));
    platform::dos::File file;
    ASSERT_TRUE(file.open("ONE.BKG"));
    EXPECT_EQ(
        kvtest::output_of([&] { EXPECT_FALSE(pimage::read_pimage_from_into(file, nullptr, 0)); }),
        "PIMAGE.READ_PIMAGE_FROM_INTO:  Cannot read into a nil pimage.\n");
    // The file position stays at 0, so a caller can still read the record into another image.
    EXPECT_EQ(file.position(), 0u);
}

}  // namespace
