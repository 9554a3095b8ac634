/*
 * Checks the bomber module on a headless screen: start-up and exit, record allocation, routes,
 * waves, hits read from the screen, bomb drops into the MIRV lists, drawing in the background
 * layer, and image sets loaded from files. SetUp starts the battlefield modules with a fixed
 * random seed, one target site and a roster. It builds the battlefield picture and two built-in
 * images per direction in KV_OPEN's lists, and links note_free_memory just before bomber::init.
 * Tests call ready() to hand the sets to bomber and paint the field, step the world with update()
 * or fly_until(), and compare display planes, the log and module state.
 */
#include "battlefield/bomber.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "battlefield/burst.h"
#include "battlefield/circle.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/player.h"
#include "graphics/bbox.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm_heap.h"
#include "support/headless_fixture.h"
#include "support/picture_modules.h"
#include "support/pim_writer.h"
#include "support/screen.h"
#include "ui/kv_menu.h"

namespace {

namespace g = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;
using bomber::BomberRec;
using bomber::Point;
using pimage::Pimage;

// The log file that log() reads back.
constexpr const char* kLogName = "BOMBER.LOG";
// Bytes in one display plane. The picture's colour planes are as wide and tall as the screen, so
// this is also their size.
constexpr int kScreenBytes = vga::kBytesPerRow * vga::kHeight;
constexpr int16_t kMaxX = vga::kWidth - 1;
constexpr int16_t kMaxY = vga::kHeight - 1;

// ---- Pictures -------------------------------------------------------------------------------

// Fills a plane of an image, byte i = f(i), through whatever memory holds it.
template <class F>
void fill_plane(Pimage* image, int p, F f) {
    // emm_heap::resolve turns the plane's handle into an address, whichever memory the plane was
    // given.
    uint8_t* bytes = static_cast<uint8_t*>(emm_heap::resolve(image->planes[p]));
    // Writes pitch * height + 1 bytes, the rows and one byte more; vehicle_image's mask sets that
    // extra byte to 0.
    const int n = image->pitch * image->height + 1;
    for (int i = 0; i < n; ++i) {
        bytes[i] = f(i);
    }
}

// A vehicle image with a mask and colour planes 0 and 1 (plane indices 1 and 2), as the
// game's images are. Every row's lead byte is blank; the mask is a solid body with ragged
// first and last rows, so the image has transparent pixels inside its bytes.
Pimage* vehicle_image(int16_t width, int16_t pitch, int16_t height, uint8_t seed) {
    // The five memory choices are for the mask, the two colour planes and two planes left
    // unallocated. The mask is forced into conventional memory, the part of the sets the exit
    // test's memory count covers.
    Pimage* image = pimage::new_pimage(width, pitch, height,
                                       {emm_heap::conven_only, emm_heap::any_mem, emm_heap::any_mem,
                                        emm_heap::no_mem, emm_heap::no_mem});
    const int last = pitch * height;
    fill_plane(image, pimage::kMaskPlane, [=](int i) -> uint8_t {
        // Byte 0 of each row, and the extra byte past the rows, stay blank.
        if (i >= last || i % pitch == 0) {
            return 0;
        }
        const int row = i / pitch;
        // 0x3C sets only the middle four pixels of a byte. Example: width 48, pitch 6 and height
        // 14 give rows 0 and 13 at 0x3C in bytes 1 to 5, and rows 1 to 12 solid.
        return row == 0 || row == height - 1 ? 0x3C : 0xFF;
    });
    for (int p = 1; p <= 2; ++p) {
        // Colour bytes vary with seed, plane and position, so each image and each plane has its
        // own pattern.
        fill_plane(image, p, [=](int i) { return static_cast<uint8_t>(seed + p * 77 + i * 13); });
    }
    return image;
}

// A ring of vehicle images.
Pimage* image_set(std::vector<Pimage*> images) {
    Pimage* ring = nullptr;
    for (Pimage* image : images) {
        // dlink::insert builds the ring that bomber::load_bombers later takes from KV_OPEN's
        // lists.
        dlink::insert(ring, image);
    }
    return ring;
}

// The battlefield picture: a full-screen image whose colour planes 0 and 1 lie in
// conventional memory, as the current background is kept.
Pimage* battlefield_picture() {
    // No mask, and colour planes 0 and 1 (indices 1 and 2) in conventional memory, the full
    // screen's width and height.
    Pimage* bkg = pimage::new_pimage(vga::kWidth, vga::kBytesPerRow, vga::kHeight,
                                     {emm_heap::no_mem, emm_heap::conven_only,
                                      emm_heap::conven_only, emm_heap::no_mem, emm_heap::no_mem});
    for (int p = 1; p <= 2; ++p) {
        fill_plane(bkg, p,
                   [=](int i) { return static_cast<uint8_t>(i * 7 + (i >> 7) * 3 + p * 101); });
    }
    return bkg;
}

std::vector<uint8_t> plane_copy(int q) {
    // A copy of display plane q, to compare against after the screen has changed.
    return {vga::plane(q), vga::plane(q) + kScreenBytes};
}
std::vector<uint8_t> bkg_plane(const Pimage* bkg, int p) {
    // The picture's colour plane p, as the display should hold it while the picture is shown:
    // index 1 is compared with display plane 0 and index 2 with plane 1.
    const uint8_t* bytes = static_cast<const uint8_t*>(emm_heap::resolve(bkg->planes[p]));
    return {bytes, bytes + kScreenBytes};
}

// The first pixel where display plane q differs from `expected`, as text; "" when none does.
std::string first_difference(const std::vector<uint8_t>& expected, int q) {
    const uint8_t* actual = vga::plane(q);
    for (int i = 0; i < kScreenBytes; ++i) {
        if (actual[i] != expected[i]) {
            // bits marks the differing pixels, and the loop takes the leftmost, bit 0 being the
            // byte's top bit. Example: with B bytes a row, byte B + 1 differing in 0x20 gives bit
            // 2 and pixel (10, 1).
            const uint8_t bits = actual[i] ^ expected[i];
            int bit = 0;
            while (!(bits & (0x80 >> bit))) {
                ++bit;
            }
            return "plane " + std::to_string(q) + " differs at (" +
                   std::to_string((i % vga::kBytesPerRow) * 8 + bit) + ", " +
                   std::to_string(i / vga::kBytesPerRow) + ")";
        }
    }
    return "";
}

bool has_line(const std::string& log, const std::string& line) {
    // Matches the text followed by a newline, so it finds a line ending with the text, never one
    // that merely starts with it.
    return log.find(line + "\n") != std::string::npos;
}

// Walks the ring by next from the head until it comes round again; a nil list gives an empty
// vector.
std::vector<BomberRec*> records(BomberRec* list) {
    std::vector<BomberRec*> out;
    if (list) {
        BomberRec* b = list;
        do {
            out.push_back(b);
            b = b->next;
        } while (b != list);
    }
    return out;
}

// The same walk over an image ring.
std::vector<Pimage*> images_of(Pimage* set) {
    std::vector<Pimage*> out;
    if (set) {
        Pimage* p = set;
        do {
            out.push_back(p);
            p = p->next;
        } while (p != set);
    }
    return out;
}

bool contains(const std::vector<Pimage*>& images, const Pimage* image) {
    for (const Pimage* p : images) {
        if (p == image) {
            return true;
        }
    }
    return false;
}

// Free memory when the exit chain reaches the routine linked just before BOMBER's.
uint32_t g_free_after_bomber_exit = 0;
// Records free memory at its turn in the exit chain, for the start-up test to compare with
// free_before_bomber_.
void note_free_memory() {
    g_free_after_bomber_exit = arena::mem_avail();
}

// ---- Fixture --------------------------------------------------------------------------------

class BomberTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // A fixed seed makes the random routes, speeds and splits repeat from run to run.
        platform::set_fixed_seed(20260);
        platform::randomize();
        kvtest::start_picture_modules(kLogName);
        bbox::init();
        bbox::set_bbox_screen();
        circle::init();
        circle::set_circle_screen();
        burst::init();
        debris::init();
        debris::set_debris_screen();
        sound::init();
        player::init();
        mirv::init();
        kv_sites::init();
        kv_open::init();
        // Every option is on and vehicles are drawn as images; single tests switch options off
        // where they need to.
        kv_menu::bkg_on = true;
        kv_menu::bombers_on = true;
        kv_menu::symbolic_bombers = false;
        kv_menu::debris_on = true;
        kv_menu::sound_on = true;
        // One site for the bombs to aim at.
        kv_sites::sites[4].kind = kv_sites::kBase;
        kv_sites::sites[4].x = 320;
        kv_sites::sites[4].y = 460;
        // Level 1, a load of 100 and none dropped leave launch_bombers free to send a wave.
        player::roster->level = 1;
        player::roster->bomb_load = 100;
        player::roster->bombs_dropped = 0;

        // Linked just before bomber::init links BOMBER's own exit routine, which is the place in
        // the chain the note on g_free_after_bomber_exit describes.
        platform::exit_chain::link(note_free_memory);
        bomber::init();
        kv_open::cur_bkg_ptr = battlefield_picture();
        // Measured after bomber::init and the battlefield picture but before the built-in images,
        // so the exit test counts the images' masks as BOMBER's to give back.
        free_before_bomber_ = arena::mem_avail();
        // The built-in sets, as KV_OPEN leaves them: two images each way.
        builtin_ltr_ = {vehicle_image(48, 6, 14, 1), vehicle_image(40, 5, 11, 2)};
        builtin_rtl_ = {vehicle_image(48, 6, 12, 3), vehicle_image(32, 4, 9, 4)};
        kv_open::init_l_to_r_list = image_set(builtin_ltr_);
        kv_open::init_r_to_l_list = image_set(builtin_rtl_);
    }

    // Takes the image sets over and paints the battlefield in the current options; play
    // draws in XOR from here on.
    void ready() {
        // load_bombers moves the sets out of KV_OPEN's lists, which are nil afterwards (see
        // WithNoFilesTheBuiltInSetsAreUsedAlone).
        bomber::load_bombers();
        paint();
    }

    static void paint() {
        // Copy mode for the plain colour-12 fill and the picture, then XOR mode and colour 12 for
        // everything drawn while vehicles fly.
        g::setwritemode(g::kCopyPut);
        g::setfillstyle(g::kSolidFill, 12);
        g::bar(0, 0, kMaxX, kMaxY);
        if (kv_menu::bkg_on) {
            pimage::put_pimage_rows(0, kMaxY, kv_open::cur_bkg_ptr);
        }
        g::setwritemode(g::kXorPut);
        g::setcolor(12);
    }

    // The log so far; logging stops.
    std::string log() {
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    static void update() { bomber::update_bombers(bomber::bomber_list, burst::burst_list); }

    // World updates until `done` holds; false when it still does not after `limit` of them.
    template <class F>
    static bool fly_until(F done, int limit = 4000) {
        // done is tested before each update and once after the last, so a condition that already
        // holds costs no update.
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            update();
        }
        return done();
    }

    static bool all_gone() { return bomber::bomber_list == nullptr; }

    // One vehicle of a level with no bombs, added as the hidden key adds one.
    static BomberRec* add_one(int16_t level = 4, int16_t bombs = 0) {
        // Top 50 and bottom kMaxY - 100; the new record is read back as the ring's last,
        // head->prev.
        bomber::add_bomber(bomber::bomber_list, level, bombs, 50, kMaxY - 100);
        return bomber::bomber_list->prev;
    }

    // Flies until the vehicle's centre lies well inside the screen.
    static bool fly_onto_screen(const BomberRec* b) {
        // With the centre between columns 150 and 450, the whole of any image used here lies on
        // the screen.
        return fly_until([b] { return b->centre.x >= 150 && b->centre.x <= 450; });
    }

    uint32_t free_before_bomber_ = 0;
    std::vector<Pimage*> builtin_ltr_;
    std::vector<Pimage*> builtin_rtl_;
};

// ---- Start-up, records, nil arguments -------------------------------------------------------

TEST_F(BomberTest, StartUpSetsTheInitialStateAndExitReleasesEverything) {
    EXPECT_EQ(bomber::bomber_list, nullptr);
    EXPECT_EQ(bomber::bombers_in_flight, 0);
    EXPECT_EQ(bomber::l_to_r_images, nullptr);
    EXPECT_EQ(bomber::r_to_l_images, nullptr);
    // 8 before any set is loaded; ready() raises it to the tallest built-in image, 14.
    EXPECT_EQ(bomber::tallest_image, 8);

    ready();
    for (int i = 0; i < 3; ++i) {
        add_one();
    }
    ASSERT_EQ(bomber::bombers_in_flight, 3);
    // Runs every linked exit routine, BOMBER's and note_free_memory included.
    platform::exit_chain::run();
    EXPECT_EQ(bomber::bomber_list, nullptr);
    EXPECT_EQ(bomber::l_to_r_images, nullptr);
    EXPECT_EQ(bomber::r_to_l_images, nullptr);
    EXPECT_EQ(bomber::bombers_in_flight, 0);
    // The vehicles and the images' masks (the conventional part of the sets) are all back.
    EXPECT_EQ(g_free_after_bomber_exit, free_before_bomber_);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "BOMBER:  Initializing.")) << text;
    EXPECT_TRUE(has_line(text, "BOMBER:  Shutting down.")) << text;
    // No dispose call met a nil list or a nil record on the way out.
    EXPECT_EQ(text.find("Cannot dispose"), std::string::npos) << text;
}

TEST_F(BomberTest, NewBomberIsBlankAndDisposeCountsItOut) {
    BomberRec* b = bomber::new_bomber();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(arena::contains(b));
    EXPECT_EQ(b->prev, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(b->image, nullptr);
    for (const Point& w : b->waypoints) {
        EXPECT_EQ(w, (Point{-1, -1}));
    }
    EXPECT_EQ(b->leg, -1);
    EXPECT_EQ(b->centre, (Point{-1, -1}));
    EXPECT_EQ(b->leg_start, (Point{-1, -1}));
    EXPECT_EQ(b->dx, -1);
    EXPECT_EQ(b->steps, -1);
    EXPECT_EQ(b->step, -1);
    EXPECT_EQ(b->bombs, -1);
    EXPECT_EQ(b->speed, -1);

    const uint32_t free_with_one = arena::mem_avail();
    // Set by hand because dispose_bomber counts one vehicle out; the 1 must come back as 0.
    bomber::bombers_in_flight = 1;
    bomber::dispose_bomber(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(bomber::bombers_in_flight, 0);
    EXPECT_GT(arena::mem_avail(), free_with_one);
}

TEST_F(BomberTest, NilArgumentsAreLoggedAndIgnored) {
    // The field is painted first so the drawing calls given nil have a screen to work on.
    paint();
    BomberRec* none = nullptr;
    bomber::dispose_bomber(none);
    bomber::dispose_bomber_list(none);
    bomber::set_up_next_wpt(nullptr);
    bomber::bombs_away(nullptr);
    bomber::disp_bomber(nullptr);
    bomber::remove_bomber(nullptr);
    // Empty lists are no error for these.
    bomber::disp_all_bombers(nullptr);
    bomber::remove_all_bombers(nullptr);
    bomber::update_bombers(none, burst::burst_list);
    EXPECT_EQ(bomber::bombers_in_flight, 0);
    const std::string text = log();
    for (const char* line : {
             "BOMBER.DISPOSE_BOMBER:  Cannot dispose a nil bomber.",
             "BOMBER.DISPOSE_BOMBER_LIST:  Cannot dispose a nil BOMBER list.",
             "BOMBER.SET_UP_NEXT_WPT:  Cannot set up next wpt for nil bomber.",
             "BOMBER.BOMBS_AWAY:  Cannot drop bombs from a nil bomber.",
             "BOMBER.DISP_BOMBER:  Cannot display a nil bomber.",
             "BOMBER.REMOVE_BOMBER:  Cannot display a nil bomber.",
         }) {
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    }
    // Exactly those six, nothing for the empty lists.
    size_t lines = 0;
    // Counts every "BOMBER." prefix in the log. The start-up line begins "BOMBER:" and is not
    // counted.
    for (size_t at = text.find("BOMBER."); at != std::string::npos;
         at = text.find("BOMBER.", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 6u) << text;
}

TEST_F(BomberTest, AddBomberWithNoMemoryLogsAndAddsNothing) {
    ready();
    // Take every block big enough for a record.
    while (arena::max_avail() >= sizeof(BomberRec)) {
        ASSERT_NE(arena::get(arena::max_avail()), nullptr);
    }
    bomber::add_bomber(bomber::bomber_list, 4, 4, 50, kMaxY - 100);
    EXPECT_EQ(bomber::bomber_list, nullptr);
    EXPECT_EQ(bomber::bombers_in_flight, 0);
    const std::string text = log();
    // new_bomber logs its failure, and add_bomber logs its own.
    EXPECT_TRUE(has_line(text, "BOMBER.NEW_BOMBER:  Could not allocate a bomber rec.")) << text;
    EXPECT_TRUE(has_line(text, "BOMBER.ADD_BOMBER:  Could not allocate a bomber rec.")) << text;
}

TEST_F(BomberTest, WithoutImagesAVehicleIsLoggedAndFliesUnseen) {
    // No images either way: the record gets a nil image, flies and leaves, and the screen stays as
    // painted.
    kv_open::init_l_to_r_list = nullptr;
    kv_open::init_r_to_l_list = nullptr;
    ready();
    const kvtest::Screen field = kvtest::snapshot();
    BomberRec* b = add_one();
    EXPECT_EQ(b->image, nullptr);
    ASSERT_TRUE(fly_until(all_gone));
    EXPECT_EQ(kvtest::snapshot(), field);
    EXPECT_TRUE(has_line(log(), "BOMBER.ADD_BOMBER:  No bomber image for this direction."));
}

// ---- Routes ---------------------------------------------------------------------------------

TEST_F(BomberTest, RoutesCrossTheScreenFromEntryToExitWithMirroredFlights) {
    ready();
    const std::vector<Pimage*> ltr = images_of(bomber::l_to_r_images);
    const std::vector<Pimage*> rtl = images_of(bomber::r_to_l_images);
    const int16_t q = kMaxX / 4;
    const int16_t level = 5, top = 60, bottom = 300;
    bool saw_right = false, saw_left = false;
    for (int n = 0; n < 30; ++n) {
        bomber::add_bomber(bomber::bomber_list, level, 7, top, bottom);
        const BomberRec& b = *bomber::bomber_list->prev;
        SCOPED_TRACE("vehicle " + std::to_string(n));
        // A vehicle flying right leaves past the right edge, so waypoint 4's x tells the
        // direction.
        const bool to_right = b.waypoints[4].x > kMaxX;
        saw_right |= to_right;
        saw_left |= !to_right;
        // Seen as flying to the right, the route is the same either way.
        auto rightward = [&](int i) {
            // Mirrors a leftward route about kMaxX, so one set of checks covers both directions.
            return to_right ? b.waypoints[i].x : kMaxX - b.waypoints[i].x;
        };
        EXPECT_EQ(rightward(4), kMaxX + 50);
        // Entry lies 50 plus a multiple of 200 off the left edge, with fewer multiples than the
        // level. For level 5, x is -50, -250, -450, -650 or -850, seen rightward.
        const int entry = -50 - rightward(0);
        EXPECT_EQ(entry % 200, 0);
        EXPECT_GE(entry, 0);
        EXPECT_LT(entry / 200, level);
        for (int i = 1; i <= 3; ++i) {
            // With q = kMaxX / 4, waypoint i lies from q * i - q / 2 to q * i + q / 2.
            EXPECT_GE(rightward(i), q * i - q / 2);
            EXPECT_LT(rightward(i), q * i + q / 2 + 1);
        }
        for (const Point& w : b.waypoints) {
            EXPECT_GE(w.y, top);
            EXPECT_LT(w.y, bottom);
        }
        // The image comes from the set for the direction flown.
        EXPECT_TRUE(contains(to_right ? ltr : rtl, b.image));
        // Flight starts on leg 1 at waypoint 0, step 0.
        EXPECT_EQ(b.leg, 1);
        EXPECT_EQ(b.leg_start, b.waypoints[0]);
        EXPECT_EQ(b.centre, b.waypoints[0]);
        EXPECT_EQ(b.bombs, 7);
        EXPECT_GE(b.speed, 2);
        // Level 5 allows speeds 2 to 4.
        EXPECT_LE(b.speed, level / 2 + 2);
        EXPECT_EQ(b.step, 0);
        EXPECT_GE(b.steps, 1);
        // At step == steps the first leg ends exactly on waypoint 1.
        EXPECT_EQ(bomber::position(b, b.steps), b.waypoints[1]);
    }
    EXPECT_TRUE(saw_right);
    EXPECT_TRUE(saw_left);
    EXPECT_EQ(bomber::bombers_in_flight, 30);
    EXPECT_EQ(dlink::count(bomber::bomber_list), 30);
}

TEST_F(BomberTest, EveryLegEndsExactlyOnItsWaypoint) {
    ready();
    BomberRec* b = add_one(5);
    const std::array<Point, 5> route = {b->waypoints[0], b->waypoints[1], b->waypoints[2],
                                        b->waypoints[3], b->waypoints[4]};
    std::vector<Point> arrivals;
    int16_t leg = b->leg;
    for (int i = 0; i < 4000 && bomber::bomber_list; ++i) {
        const int32_t steps = b->steps;
        // On the last step of leg 4 the record is freed during the update, so the exit point is
        // worked out beforehand rather than read from b afterwards.
        const bool last_step = b->step + 1 == steps;
        if (last_step && b->leg == 4) {
            // The exit: the record is freed in this update.
            const Point exit_point = bomber::position(*b, steps);
            update();
            arrivals.push_back(exit_point);
            break;
        }
        update();
        // A new leg means the vehicle has just reached the waypoint that ended the previous leg.
        if (b->leg != leg) {
            arrivals.push_back(b->centre);
            leg = b->leg;
        }
    }
    ASSERT_EQ(arrivals.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Legs 1 to 4 end on waypoints 1 to 4.
        EXPECT_EQ(arrivals[i], route[i + 1]) << "leg " << i + 1;
    }
    EXPECT_EQ(bomber::bomber_list, nullptr);
    EXPECT_EQ(bomber::bombers_in_flight, 0);
}

TEST_F(BomberTest, PositionsTruncateTowardZeroIn32BitIntegers) {
    struct Case {
        Point start;
        int32_t dx, dy, steps, s;
        Point expected;
    };
    // Each case is leg_start + d * s / steps in 32-bit integers, truncated toward zero. Example:
    // -900 * 299 = -269100 needs more than 16 bits; -269100 / 300 = -897, and 689 - 897 = -208.
    // Likewise 150 * 299 / 300 = 149 gives 349.
    const Case cases[] = {
        {{0, 0}, -7, 5, 2, 1, {-3, 2}},              // -3.5 -> -3, 2.5 -> 2
        {{10, 100}, 7, -5, 2, 1, {13, 98}},          // 3.5 -> 3, -2.5 -> -2
        {{-250, 80}, 400, -33, 134, 67, {-50, 64}},  // 200, -16.5 -> -16
        {{689, 200}, -900, 150, 300, 299, {-208, 349}},
        {{5, 5}, 3, 3, 1, 1, {8, 8}},
    };
    for (const Case& c : cases) {
        BomberRec b;
        b.leg_start = c.start;
        b.dx = c.dx;
        b.dy = c.dy;
        b.steps = c.steps;
        EXPECT_EQ(bomber::position(b, c.s), c.expected) << c.dx << " " << c.dy << " " << c.s;
    }
}

// ---- Waves ----------------------------------------------------------------------------------

TEST_F(BomberTest, LaunchBombersSendsAsManyVehiclesAsTheLevelInItsAltitudeBand) {
    ready();
    const int16_t h = bomber::tallest_image;
    // The built-in sets' tallest image; the bands below depend on it.
    ASSERT_EQ(h, 14);
    struct Case {
        int8_t level;
        int16_t load;
        int16_t bombs;  // each vehicle's
        int16_t top, bottom;
    };
    // The top of 58 equals 14 / 2 + 51, the rule ATallImageLeavesTheLevelOneBandEmptyButStillFlies
    // uses, for levels 1, 4 and 5; levels 2 and 3 start at 100. bombs is what each vehicle carries
    // for that level and load.
    const Case cases[] = {
        {1, 10, 9, 58, 100},   {1, 3, 7, 58, 100}, {2, 5, 6, 100, 200}, {3, 5, 4, 100, 250},
        {3, 100, 9, 100, 250}, {4, 1, 1, 58, 200}, {5, 19, 8, 58, 300}, {5, 20, 9, 58, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " load " + std::to_string(c.load));
        player::roster->level = c.level;
        player::roster->bomb_load = c.load;
        bomber::launch_bombers(bomber::bomber_list);
        const std::vector<BomberRec*> wave = records(bomber::bomber_list);
        // A wave is as many vehicles as the level.
        ASSERT_EQ(wave.size(), static_cast<size_t>(c.level));
        EXPECT_EQ(bomber::bombers_in_flight, c.level);
        for (const BomberRec* b : wave) {
            EXPECT_EQ(b->bombs, c.bombs);
            EXPECT_LE(b->speed, c.level / 2 + 2);
            for (const Point& w : b->waypoints) {
                EXPECT_GE(w.y, c.top);
                EXPECT_LT(w.y, c.bottom);
            }
        }
        // Disposing the wave clears the way for the next case's launch, which otherwise would wait
        // for it.
        bomber::dispose_bomber_list(bomber::bomber_list);
        EXPECT_EQ(bomber::bombers_in_flight, 0);
    }
}

TEST_F(BomberTest, LaunchBombersDoesNothingWhenItMustNot) {
    ready();
    struct Case {
        const char* what;
        bool bombers_on;
        int8_t level;
        int16_t load;
        int16_t dropped;
    };
    // A wave is refused when vehicles are switched off, when at least as many bombs have been
    // dropped as the load holds, or when the level is outside 1 to 5; only the bad level is
    // logged.
    const Case cases[] = {
        {"vehicles switched off", false, 3, 10, 0},
        {"no bombs left in the wave", true, 3, 10, 10},
        {"more bombs dropped than the load", true, 3, 10, 12},
        {"level 0", true, 0, 10, 0},
        {"level 6", true, 6, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv_menu::bombers_on = c.bombers_on;
        player::roster->level = c.level;
        player::roster->bomb_load = c.load;
        player::roster->bombs_dropped = c.dropped;
        bomber::launch_bombers(bomber::bomber_list);
        EXPECT_EQ(bomber::bomber_list, nullptr);
        EXPECT_EQ(bomber::bombers_in_flight, 0);
    }
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "BOMBER.LAUNCH_BOMBERS:  Illegal player level = 0")) << text;
    EXPECT_TRUE(has_line(text, "BOMBER.LAUNCH_BOMBERS:  Illegal player level = 6")) << text;
}

TEST_F(BomberTest, LaunchBombersWaitsUntilTheExtraVehicleHasGone) {
    ready();
    player::roster->level = 2;
    bomber::launch_bombers(bomber::bomber_list);
    ASSERT_EQ(bomber::bombers_in_flight, 2);
    // A third vehicle on top of the wave; a launch now changes nothing.
    add_one();  // the hidden key, while the wave flies
    ASSERT_EQ(bomber::bombers_in_flight, 3);
    bomber::launch_bombers(bomber::bomber_list);
    EXPECT_EQ(bomber::bombers_in_flight, 3);

    // Whichever vehicles go first, a single one left in flight still holds the next wave.
    ASSERT_TRUE(fly_until([] { return bomber::bombers_in_flight <= 1; }));
    ASSERT_EQ(bomber::bombers_in_flight, 1);
    bomber::launch_bombers(bomber::bomber_list);
    EXPECT_EQ(bomber::bombers_in_flight, 1);

    ASSERT_TRUE(fly_until(all_gone));
    bomber::launch_bombers(bomber::bomber_list);
    // Only with no vehicle left does the next wave, of two, go out.
    EXPECT_EQ(bomber::bombers_in_flight, 2);
    EXPECT_EQ(dlink::count(bomber::bomber_list), 2);
}

TEST_F(BomberTest, ATallImageLeavesTheLevelOneBandEmptyButStillFlies) {
    // 110 rows: the level-1 band would run from 106 down to 100.
    dlink::insert(kv_open::init_l_to_r_list, vehicle_image(48, 6, 110, 9));
    ready();
    ASSERT_EQ(bomber::tallest_image, 110);
    player::roster->level = 1;
    bomber::launch_bombers(bomber::bomber_list);
    ASSERT_EQ(bomber::bombers_in_flight, 1);
    for (const Point& w : bomber::bomber_list->waypoints) {
        // Every waypoint lies at 106, the band's top.
        EXPECT_EQ(w.y, 110 / 2 + 51);
    }
    const std::vector<uint8_t> p0 = plane_copy(0), p1 = plane_copy(1);
    ASSERT_TRUE(fly_until(all_gone));
    // Once the vehicle has gone, planes 0 and 1 are as they were before the flight.
    EXPECT_EQ(first_difference(p0, 0), "");
    EXPECT_EQ(first_difference(p1, 1), "");
}

// ---- Hits -----------------------------------------------------------------------------------

TEST_F(BomberTest, OnePixelAtTheNextCentreDecidesTheHit) {
    struct Case {
        bool debris_on;
        bool sound_on;
    };
    // Debris on; both off; sound alone: the hit's outcome under each combination.
    for (const Case c : {Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string("debris ") + (c.debris_on ? "on" : "off") + ", sound " +
                     (c.sound_on ? "on" : "off"));
        kv_menu::debris_on = c.debris_on;
        kv_menu::sound_on = c.sound_on;
        ready();
        const std::vector<uint8_t> p0 = plane_copy(0), p1 = plane_copy(1);
        BomberRec* b = add_one();
        ASSERT_TRUE(fly_onto_screen(b));
        const int32_t score = player::get_score();

        // A blast over the whole image at the next position but for its centre pixel.
        const Point next = bomber::position(*b, b->step + 1);
        const int w = b->image->width, h = b->image->height;
        auto wings = [&] {
            for (int y = next.y - h / 2; y < next.y - h / 2 + h; ++y) {
                // Covers the box the image takes up at next, reaching 8 pixels further left.
                // XOR-ing every pixel there but next itself must not count as a hit.
                for (int x = next.x - w / 2 - 8; x < next.x - w / 2 + w; ++x) {
                    if (!(x == next.x && y == next.y)) {
                        debris::xor_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
                    }
                }
            }
        };
        wings();
        update();
        ASSERT_EQ(bomber::bombers_in_flight, 1);
        EXPECT_EQ(b->centre, next);
        EXPECT_EQ(player::get_score(), score);
        // The same XOR again puts the wings' pixels back.
        wings();

        const Point hit = bomber::position(*b, b->step + 1);
        ASSERT_GE(hit.x, 0);
        // One XOR-ed pixel at the coming centre destroys the vehicle and scores 300.
        debris::xor_pixel(hit.x, hit.y);
        update();
        EXPECT_EQ(bomber::bomber_list, nullptr);
        EXPECT_EQ(bomber::bombers_in_flight, 0);
        EXPECT_EQ(player::get_score(), score + 300);
        // Erased: the background layer shows the picture again.
        EXPECT_EQ(first_difference(p0, 0), "");
        EXPECT_EQ(first_difference(p1, 1), "");
        // With debris on, the hit leaves one debris record and no burst; with debris off, it
        // leaves a burst at the hit point.
        if (c.debris_on) {
            EXPECT_EQ(debris::debris_count(), 1);
            EXPECT_EQ(burst::burst_list, nullptr);
            debris::dispose_debris_list(debris::debris_list());
        } else {
            ASSERT_NE(burst::burst_list, nullptr);
            EXPECT_EQ(debris::debris_count(), 0);
            EXPECT_EQ(burst::burst_list->x, hit.x);
            EXPECT_EQ(burst::burst_list->y, hit.y);
            burst::dispose_burst_list(burst::burst_list);
        }
        // A 300 tone sounds only with sound on; nosound stops it before the next case.
        EXPECT_EQ(platform::speaker::current_tone(), c.sound_on ? 300u : 0u);
        platform::speaker::nosound();
    }
}

TEST_F(BomberTest, AVehicleOutsideTheScreensColumnsIsNeverHit) {
    ready();
    // Pixels off the screen read as 0, which would count as a blast.
    bool from_left = false, from_right = false;
    for (int n = 0; n < 8; ++n) {
        const BomberRec* b = add_one(1);
        // At level 1 the entry is 50 pixels past either edge, since entry / 200 must stay below
        // the level; eight vehicles cover both sides.
        from_left |= b->waypoints[0].x < 0;
        from_right |= b->waypoints[0].x > kMaxX;
    }
    ASSERT_TRUE(from_left);
    ASSERT_TRUE(from_right);
    for (int i = 0; i < 10; ++i) {
        update();
    }
    // Ten updates later all eight still fly with no score, each having moved on but with its
    // centre still outside columns 0 to kMaxX.
    EXPECT_EQ(bomber::bombers_in_flight, 8);
    EXPECT_EQ(player::get_score(), 0);
    for (const BomberRec* b : records(bomber::bomber_list)) {
        EXPECT_TRUE(b->centre.x < 0 || b->centre.x > kMaxX) << b->centre.x;
        EXPECT_GT(b->step, 0);
    }
}

TEST_F(BomberTest, ABlastOnTheFirstOrLastColumnHitsAVehicleThereButNotJustOffTheScreen) {
    struct Case {
        int16_t x;  // the vehicle's next centre; a blast pixel there when it is on the screen
        bool hit;
    };
    // Columns -1 and kMaxX + 1 are just off the screen; 0, 1, kMaxX - 1 and kMaxX are on it.
    const Case cases[] = {{-1, false},       {0, true},     {1, true},
                          {kMaxX - 1, true}, {kMaxX, true}, {kMaxX + 1, false}};
    ready();
    for (const Case c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.x));
        const int32_t score = player::get_score();
        BomberRec* b = add_one();
        // Hovering at (x, 200): the next centre is where it is drawn now.
        bomber::remove_bomber(b);
        b->leg_start = b->centre = {c.x, 200};
        // No motion and 100 steps: each update's next centre is (x, 200) itself.
        b->dx = b->dy = 0;
        b->steps = 100;
        b->step = 0;
        bomber::disp_bomber(b);
        debris::xor_pixel(c.x, 200);  // nothing off the screen, where pixels read as 0
        update();
        EXPECT_EQ(bomber::bombers_in_flight, c.hit ? 0 : 1);
        EXPECT_EQ(player::get_score(), score + (c.hit ? 300 : 0));
        EXPECT_EQ(debris::debris_count(), c.hit ? 1 : 0);
        // Clears whatever the case left and repaints for the next one.
        if (bomber::bomber_list) {
            bomber::dispose_bomber_list(bomber::bomber_list);
        }
        if (debris::debris_list()) {
            debris::dispose_debris_list(debris::debris_list());
        }
        paint();
    }
}

TEST_F(BomberTest, APassOverTheListVisitsEveryOtherVehicleOnceWhenOneIsDestroyed) {
    ready();
    // Each of the three is destroyed in turn, so the first, middle and last records of the ring
    // are all tried.
    for (int victim = 0; victim < 3; ++victim) {
        SCOPED_TRACE("vehicle " + std::to_string(victim) + " destroyed");
        std::vector<BomberRec*> three;
        for (int n = 0; n < 3; ++n) {
            three.push_back(add_one(1));
        }
        // Waits until all three are on the screen, where a blast pixel can be seen.
        ASSERT_TRUE(fly_until([&] {
            for (BomberRec* b : three) {
                if (b->centre.x < 0 || b->centre.x > kMaxX) {
                    return false;
                }
            }
            return true;
        }));
        std::vector<int32_t> steps_before;
        for (BomberRec* b : three) {
            steps_before.push_back(b->step);
        }
        const Point hit = bomber::position(*three[victim], three[victim]->step + 1);
        debris::xor_pixel(hit.x, hit.y);
        update();
        // XOR-ing the same pixel again takes the blast back off.
        debris::xor_pixel(hit.x, hit.y);
        ASSERT_EQ(bomber::bombers_in_flight, 2);
        for (int n = 0; n < 3; ++n) {
            if (n != victim) {
                // Each survivor moved exactly one step: removing the victim during the pass
                // neither skipped nor repeated a neighbour.
                EXPECT_EQ(three[n]->step, steps_before[n] + 1) << "vehicle " << n;
            }
        }
        bomber::dispose_bomber_list(bomber::bomber_list);
        debris::dispose_debris_list(debris::debris_list());
        paint();
    }
}

// ---- Drops ----------------------------------------------------------------------------------

TEST_F(BomberTest, ALevelOneVehicleWithNineBombsDropsFiveSplitsFirst) {
    ready();
    player::roster->level = 1;
    player::roster->bomb_load = 10;
    // Level 1 with a load of 10: the lone vehicle carries 9 bombs.
    bomber::launch_bombers(bomber::bomber_list);
    BomberRec* b = bomber::bomber_list;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->bombs, 9);

    // Leg 2 starts on arrival at waypoint 1, where the first drop happens.
    ASSERT_TRUE(fly_until([b] { return b->leg == 2; }));
    // 9 bombs less one bomb and its 5 splits leaves 3.
    EXPECT_EQ(b->bombs, 3);
    ASSERT_NE(mirv::missile_list, nullptr);
    const mirv::MirvRec& bomb = *mirv::missile_list;
    EXPECT_EQ(dlink::count(mirv::missile_list), 1);
    EXPECT_TRUE(bomb.kind);
    EXPECT_EQ(bomb.splits, 5);
    // The bomb starts at waypoint 1 and aims at site 4, (320, 460).
    EXPECT_EQ(bomb.start_x, b->waypoints[1].x);
    EXPECT_EQ(bomb.start_y, b->waypoints[1].y);
    EXPECT_EQ(bomb.end_x, 320);
    EXPECT_EQ(bomb.end_y, 460);
    EXPECT_GE(bomb.speed, 1);
    // The bomb is no faster than the vehicle that dropped it.
    EXPECT_LE(bomb.speed, b->speed);
    EXPECT_EQ(bomb.split_bottom, kMaxY - 100);
    // Splitting happens between 25 pixels below the drop point and kMaxY - 100.
    EXPECT_EQ(bomb.split_top, b->waypoints[1].y + 15 + 10);
    EXPECT_EQ(mirv::bombs_in_flight, 1);

    // The next drop splits what is left of the bay at random.
    ASSERT_TRUE(fly_until([b] { return b->leg == 3; }));
    ASSERT_EQ(dlink::count(mirv::missile_list), 2);
    const int16_t splits = mirv::missile_list->prev->splits;
    EXPECT_GE(splits, 1);
    EXPECT_LE(splits, 2);
    // 3 in the bay, less one bomb and its 1 or 2 splits, leaves 2 - splits.
    EXPECT_EQ(b->bombs, 2 - splits);
}

TEST_F(BomberTest, NoDropWhileFifteenBombsFlyOrTheWaveIsDropped) {
    ready();
    struct Case {
        const char* what;
        int bombs_flying;
        bool wave_dropped;
        int16_t bay;
        bool drops;
        int16_t splits;  // of the bomb dropped
        int16_t left;    // in the bay afterwards
    };
    // A drop takes one bomb plus its splits, at most 5 splits. A bay of 9 drops 1 + 5 and keeps 3;
    // a bay of 6 drops all six; a bay of 2 drops 1 + 1; a bay of 1 drops a bomb with no split. 14
    // bombs already flying allow a drop and 15 do not, nor does a wave whose load is all dropped.
    const Case cases[] = {
        {"14 bombs in flight", 14, false, 9, true, 5, 3},
        {"15 bombs in flight", 15, false, 9, false, 0, 9},
        {"the wave's bombs all dropped", 0, true, 9, false, 0, 9},
        {"an empty bay", 0, false, 0, false, 0, 0},
        {"one bomb in the bay", 0, false, 1, true, 0, 0},
        {"two bombs in the bay", 0, false, 2, true, 1, 0},
        {"six bombs in the bay", 0, false, 6, true, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < c.bombs_flying; ++i) {
            // Bombs already in flight, spread along the top of the screen.
            mirv::add_mirv(mirv::bomb_list, static_cast<int16_t>(20 + 30 * i), 10, 320, 460, 3,
                           true, 0, 0, 0);
        }
        // A load equal to what has been dropped marks the wave as dropped; otherwise 1000 leaves
        // plenty.
        player::roster->bomb_load =
            c.wave_dropped ? player::roster->bombs_dropped : static_cast<int16_t>(1000);
        BomberRec* b = add_one(1, c.bay);
        ASSERT_TRUE(fly_until([b] { return b->leg == 2; }));
        EXPECT_EQ(b->bombs, c.left);
        if (c.drops) {
            ASSERT_EQ(dlink::count(mirv::missile_list), 1);
            EXPECT_EQ(mirv::missile_list->splits, c.splits);
        } else {
            EXPECT_EQ(mirv::missile_list, nullptr);
        }
        if (c.bombs_flying == 15) {
            // The bombs stayed in the bay: the next waypoint drops once the sky is clearer.
            mirv::dispose_mirv_list(mirv::bomb_list);
            ASSERT_TRUE(fly_until([b] { return b->leg == 3; }));
            EXPECT_EQ(dlink::count(mirv::missile_list), 1);
            EXPECT_EQ(mirv::missile_list->splits, 5);
            EXPECT_EQ(b->bombs, 3);
        }
        bomber::dispose_bomber_list(bomber::bomber_list);
        // Clears both MIRV lists, the bombs flying and those dropped, for the next case.
        for (mirv::MirvRec** list : {&mirv::bomb_list, &mirv::missile_list}) {
            if (*list) {
                mirv::dispose_mirv_list(*list);
            }
        }
        paint();
    }
}

// ---- Looks and traces -----------------------------------------------------------------------

TEST_F(BomberTest, TheSymbolicLookIsAnXorOutlineAndLeavesColourTwelve) {
    kv_menu::symbolic_bombers = true;
    ready();
    const kvtest::Screen before = kvtest::snapshot();
    BomberRec b;
    // A bare record is enough: disp_bomber draws the symbol about its centre.
    b.centre = {100, 200};
    bomber::disp_bomber(&b);
    // Colour 12 is still set after the symbol is drawn.
    EXPECT_EQ(g::getcolor(), 12);
    // A 17 by 9 outline from (92, 196) to (108, 204): 8 pixels either side of the centre across,
    // and 4 up and down.
    kvtest::Pixels outline;
    for (int x = 92; x <= 108; ++x) {
        outline.insert({x, 196});
        outline.insert({x, 204});
    }
    for (int y = 196; y <= 204; ++y) {
        outline.insert({92, y});
        outline.insert({108, y});
    }
    EXPECT_EQ(kvtest::toggled(before, kvtest::snapshot(), 4), outline);
    bomber::remove_bomber(&b);
    // remove_bomber takes the XOR outline off again.
    EXPECT_TRUE(kvtest::toggled(before, kvtest::snapshot(), 4).empty());
}

TEST_F(BomberTest, ImagesTouchOnlyTheBackgroundLayer) {
    for (bool bkg : {true, false}) {
        SCOPED_TRACE(bkg ? "over the picture" : "over plain colour");
        kv_menu::bkg_on = bkg;
        ready();
        // Bomb-trail pixels (foreground layer 1) all over the path of the vehicle.
        g::setcolor(8);
        for (int x = 0; x <= kMaxX; x += 3) {
            for (int y = 50; y < kMaxY - 100; y += 5) {
                g::line(x, y, x, y);
            }
        }
        g::setcolor(12);
        const std::vector<uint8_t> p0 = plane_copy(0), p1 = plane_copy(1);
        const std::vector<uint8_t> p2 = plane_copy(2), p3 = plane_copy(3);
        BomberRec* b = add_one();
        ASSERT_TRUE(fly_onto_screen(b));
        // The vehicle changed plane 0 or 1 but neither plane 2 nor plane 3.
        EXPECT_EQ(first_difference(p2, 2), "");
        EXPECT_EQ(first_difference(p3, 3), "");
        EXPECT_NE(first_difference(p0, 0) + first_difference(p1, 1), "");
        bomber::remove_bomber(b);
        // Removing the vehicle restores planes 0 to 2 as they were, trail pixels included.
        EXPECT_EQ(first_difference(p0, 0), "");
        EXPECT_EQ(first_difference(p1, 1), "");
        EXPECT_EQ(first_difference(p2, 2), "");
        bomber::dispose_bomber_list(bomber::bomber_list);
    }
}

TEST_F(BomberTest, SwitchingTheLookWhileVehiclesFlyLeavesNoTraces) {
    ready();
    const kvtest::Screen field = kvtest::snapshot();
    for (int n = 0; n < 4; ++n) {
        add_one(4, 0);
    }
    // Waits until the head vehicle is well inside the screen.
    ASSERT_TRUE(fly_until([] {
        return bomber::bomber_list->centre.x >= 200 && bomber::bomber_list->centre.x <= 440;
    }));
    for (bool symbolic : {true, false, true, false}) {
        SCOPED_TRACE(symbolic ? "to symbols" : "to images");
        const int32_t score = player::get_score();
        // As the menu option does it.
        bomber::remove_all_bombers(bomber::bomber_list);
        // With every vehicle removed, the screen is the painted field again.
        EXPECT_EQ(kvtest::snapshot(), field);
        kv_menu::symbolic_bombers = symbolic;
        bomber::disp_all_bombers(bomber::bomber_list);
        if (symbolic) {
            EXPECT_FALSE(kvtest::toggled(field, kvtest::snapshot(), 4).empty());
        } else {
            EXPECT_NE(kvtest::snapshot(), field);
        }
        for (int i = 0; i < 15; ++i) {
            update();
        }
        // Fifteen updates in the new look score nothing: no vehicle is taken for hit.
        EXPECT_EQ(player::get_score(), score);
    }
    ASSERT_TRUE(fly_until(all_gone));
    // After the last vehicle leaves, no trace of either look remains.
    EXPECT_EQ(kvtest::snapshot(), field);
}

TEST_F(BomberTest, AfterAWaveHasLeftTheBackgroundLayerIsThePictureAgain) {
    struct Case {
        const char* what;
        bool bkg_on;
        bool symbolic;
    };
    const Case cases[] = {
        {"images over the picture", true, false},
        {"symbols over the picture", true, true},
        {"images with backgrounds off", false, false},
    };
    // load_bombers empties KV_OPEN's lists, so only the first case loads; later cases just
    // repaint.
    bool loaded = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv_menu::bkg_on = c.bkg_on;
        kv_menu::symbolic_bombers = c.symbolic;
        if (!loaded) {
            ready();
            loaded = true;
        } else {
            paint();
        }
        // With backgrounds off, the expected planes 0 and 1 are clear; otherwise they hold the
        // picture's colour planes. The ASSERTs below check the painted screen against them.
        std::vector<uint8_t> expected0(kScreenBytes, 0), expected1(kScreenBytes, 0);
        if (c.bkg_on) {
            expected0 = bkg_plane(kv_open::cur_bkg_ptr, 1);
            expected1 = bkg_plane(kv_open::cur_bkg_ptr, 2);
        }
        ASSERT_EQ(first_difference(expected0, 0), "");
        ASSERT_EQ(first_difference(expected1, 1), "");
        player::roster->level = 5;
        player::roster->bomb_load = 100;
        player::roster->bombs_dropped = 0;
        bomber::launch_bombers(bomber::bomber_list);
        ASSERT_EQ(bomber::bombers_in_flight, 5);
        // The images do show in the background layer on their way.
        bool shown = false;
        // shown records whether any update left plane 0 or 1 away from the expected picture.
        ASSERT_TRUE(fly_until([&] {
            shown |=
                !first_difference(expected0, 0).empty() || !first_difference(expected1, 1).empty();
            return all_gone();
        }));
        // Images change the background layer on the way; symbols do not.
        EXPECT_EQ(shown, !c.symbolic);
        EXPECT_EQ(first_difference(expected0, 0), "");
        EXPECT_EQ(first_difference(expected1, 1), "");
        EXPECT_GT(mirv::bombs_in_flight, 0);  // the wave dropped its bombs on the way
        // Clears the bombs, debris and bursts the wave left before the next case.
        for (mirv::MirvRec** list : {&mirv::bomb_list, &mirv::missile_list}) {
            if (*list) {
                mirv::dispose_mirv_list(*list);
            }
        }
        if (debris::debris_list()) {
            debris::dispose_debris_list(debris::debris_list());
        }
        if (burst::burst_list) {
            burst::dispose_burst_list(burst::burst_list);
        }
    }
}

// ---- Image sets -----------------------------------------------------------------------------

TEST_F(BomberTest, WithNoFilesTheBuiltInSetsAreUsedAlone) {
    ready();
    // load_bombers has taken KV_OPEN's lists over.
    EXPECT_EQ(kv_open::init_l_to_r_list, nullptr);
    EXPECT_EQ(kv_open::init_r_to_l_list, nullptr);
    const std::vector<Pimage*> ltr = images_of(bomber::l_to_r_images);
    const std::vector<Pimage*> rtl = images_of(bomber::r_to_l_images);
    EXPECT_EQ(std::set<Pimage*>(ltr.begin(), ltr.end()),
              std::set<Pimage*>(builtin_ltr_.begin(), builtin_ltr_.end()));
    EXPECT_EQ(std::set<Pimage*>(rtl.begin(), rtl.end()),
              std::set<Pimage*>(builtin_rtl_.begin(), builtin_rtl_.end()));
    EXPECT_EQ(bomber::tallest_image, 14);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "BOMBER.LOAD_L_TO_R:  No *.LTR files found.")) << text;
    EXPECT_TRUE(has_line(text, "BOMBER.LOAD_R_TO_L:  No *.RTL files found.")) << text;
    // Without files, no count line is written.
    EXPECT_EQ(text.find("BOMBERs = "), std::string::npos) << text;
}

TEST_F(BomberTest, FilesOfTheDataDirectoryJoinTheSets) {
    using kvtest::PimImage;
    auto file_image = [](int16_t width, int16_t pitch, int16_t height) {
        PimImage image{width, pitch, height, {}};
        image.with_plane(0, 0, 0).with_plane(1, 5, 3).with_plane(2, 9, 7);
        return image;
    };
    // A.LTR holds two left-to-right images; B.LTR holds a right-to-left file type under a .LTR
    // name; C.LTR holds one image; D.RTL holds one image 31 rows tall; E.RTL is not an image list.
    write_file("PICS/A.LTR",
               kvtest::pim_file(pimage::kLtrType, {file_image(48, 6, 20), file_image(32, 4, 8)}));
    write_file("PICS/B.LTR", kvtest::pim_file(pimage::kRtlType, {file_image(48, 6, 10)}));
    write_file("PICS/C.LTR", kvtest::pim_file(pimage::kLtrType, {file_image(24, 3, 6)}));
    write_file("PICS/D.RTL", kvtest::pim_file(pimage::kRtlType, {file_image(48, 6, 31)}));
    write_file("PICS/E.RTL", "not an image list");
    // Files are looked for under this directory, named with a backslash.
    kv_open::data_dir = "PICS\\";
    ready();

    // Left to right: the two built-in images plus A's two and C's one, with B refused for its
    // type. Right to left: the two built-in images plus D's one, with E refused.
    EXPECT_EQ(dlink::count(bomber::l_to_r_images), 2 + 3);
    EXPECT_EQ(dlink::count(bomber::r_to_l_images), 2 + 1);
    EXPECT_EQ(bomber::tallest_image, 31);
    // pim_file_type is back at the background type after the loads.
    EXPECT_EQ(pimage::pim_file_type, pimage::kBkgType);
    // The built-in images stay in the sets.
    const std::vector<Pimage*> ltr = images_of(bomber::l_to_r_images);
    for (Pimage* p : builtin_ltr_) {
        EXPECT_TRUE(contains(ltr, p));
    }
    const std::string text = log();
    // B's refusal is logged right after A's success.
    const std::string expected =
        "BOMBER.LOAD_L_TO_R:  Loaded PICS\\A.LTR okay.\n"
        "PIMAGE.READ_PIMAGE_LIST:  Incompatible file type = ";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    for (const char* line : {
             "BOMBER.LOAD_L_TO_R:  Could not load PICS\\B.LTR",
             "BOMBER.LOAD_L_TO_R:  Loaded PICS\\C.LTR okay.",
             "BOMBER.LOAD_L_TO_R:  Number of L_TO_R BOMBERs = 3",
             "BOMBER.LOAD_R_TO_L:  Loaded PICS\\D.RTL okay.",
             "BOMBER.LOAD_R_TO_L:  Could not load PICS\\E.RTL",
             "BOMBER.LOAD_R_TO_L:  Number of R_TO_L BOMBERs = 1",
         }) {
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    }
    // Vehicles fly with the files' images as well.
    std::set<int16_t> heights;
    for (int n = 0; n < 40; ++n) {
        heights.insert(add_one()->image->height);
    }
    // Each vehicle's image is picked at random; among 40 vehicles at least one uses an image from
    // a file.
    EXPECT_TRUE(heights.count(20) || heights.count(8) || heights.count(6) || heights.count(31));
}

TEST_F(BomberTest, AFileThatLeavesTooLittleMemoryForTheMenusIsNotKept) {
    using kvtest::PimImage;
    PimImage image{48, 6, 20, {}};
    image.with_plane(0, 0, 0).with_plane(1).with_plane(2);
    write_file("A.LTR", kvtest::pim_file(pimage::kLtrType, {image}));
    write_file("A.RTL", kvtest::pim_file(pimage::kRtlType, {image}));
    // Leave a little under 40,000 bytes in one free block, plenty for the image's mask.
    std::vector<void*> taken;
    // Takes all but 39000 bytes of the largest block until no free block exceeds 39500. That
    // leaves less than POPUP's kMinMem of 40000 free in one block, yet enough for the 20-row
    // image's mask.
    while (arena::max_avail() > 39500) {
        taken.push_back(arena::get(arena::max_avail() - 39000));
        ASSERT_NE(taken.back(), nullptr);
    }
    const uint32_t free_before = arena::mem_avail();
    ready();
    // Nothing loaded stays allocated: free memory is as before, and the sets keep only the
    // built-in images.
    EXPECT_EQ(arena::mem_avail(), free_before);
    EXPECT_EQ(dlink::count(bomber::l_to_r_images), 2);
    EXPECT_EQ(dlink::count(bomber::r_to_l_images), 2);
    EXPECT_EQ(bomber::tallest_image, 14);
    const std::string text = log();
    for (const char* line : {
             "BOMBER.LOAD_L_TO_R:  POPUP.MIN_MEM violation.",
             "BOMBER.LOAD_L_TO_R:  Number of L_TO_R BOMBERs = 0",
             "BOMBER.LOAD_R_TO_L:  POPUP.MIN_MEM violation.",
             "BOMBER.LOAD_R_TO_L:  Number of R_TO_L BOMBERs = 0",
         }) {
        EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    }
}

}  // namespace
