/*
 * Checks the ground sites: nine slots on the bottom row holding missile bases and ground targets.
 * The tests cover their placement by mouse button count, arming, drawing, hit tests, launches from
 * buffered mouse events, the panic salvo, end-of-wave bonuses and loading target pictures from
 * .AST files. The fixture starts every module the sites use, with backgrounds, debris and sound on
 * and missiles limited, and paints a field of colour 12. Helpers build the pixel sets a drawing
 * should touch and compare them with the picture layer, planes 0 and 1, of the headless screen.
 * Most tests call place, then arm_sites, then the call under test.
 */
#include "battlefield/kv_sites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "battlefield/burst.h"
#include "battlefield/circle.h"
#include "battlefield/debris.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/player.h"
#include "graphics/bbox.h"
#include "graphics/cross.h"
#include "graphics/digital.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm_heap.h"
#include "support/headless_fixture.h"
#include "support/picture_modules.h"
#include "support/pim_writer.h"
#include "support/screen.h"
#include "ui/kv_menu.h"
#include "ui/mess.h"
#include "ui/viewport.h"

namespace {

using kv_sites::sites;
using kvtest::HeadlessTest;
using pimage::Pimage;
namespace graph = platform::graph;
namespace arena = platform::arena;

// Log file the picture modules are started with; log() reads it back.
constexpr const char* kLogName = "SITES.LOG";
constexpr int kW = 640, kH = 480;
// Bottom screen row; every site stands on it.
constexpr int kMaxY = kH - 1;

using Pixels = std::set<std::pair<int, int>>;

// The picture layer (planes 0 and 1) of a pixel.
int picture(int x, int y) {
    // Masking with 3 drops the overlay bits. For example, colour 13 reads as picture 1 and colour
    // 12 as 0.
    return graph::getpixel(x, y) & 3;
}

// The pixels of a missile standing on row y at column mx: seven columns of the given rows.
Pixels missile_pixels(int mx, int y) {
    // Each column covers the rows from y - top down to y - bottom of the missile's foot.
    struct Column {
        int dx, top, bottom;  // rows y - top .. y - bottom
    };
    // The centre column runs from y - 25 to y - 5 (21 pixels), and the outer columns are 2 pixels
    // tall. One missile is 83 pixels.
    static constexpr Column kColumns[] = {{-3, 4, 3}, {-2, 11, 3}, {-1, 23, 4}, {0, 25, 5},
                                          {1, 23, 4}, {2, 11, 3},  {3, 4, 3}};
    Pixels out;
    for (const Column& c : kColumns) {
        for (int row = y - c.top; row <= y - c.bottom; ++row) {
            out.insert({mx + c.dx, row});
        }
    }
    return out;
}

// The platform of the base at (x, y): three rows, each one pixel shorter at both ends.
Pixels platform_pixels(int x, int y) {
    Pixels out;
    for (int r = 0; r < 3; ++r) {
        // The rows are 49, 47 and 45 pixels wide, 141 pixels in all.
        for (int px = x - 24 + r; px <= x + 24 - r; ++px) {
            out.insert({px, y - r});
        }
    }
    return out;
}

// Where the missiles stand on the base at x, first to fifth.
constexpr int kPlaceOffsets[5] = {17, 8, 0, -8, -17};

// A standing base as drawn: the platform plus the first `shown` missile places, with more than
// five treated as five.
Pixels base_pixels(int x, int y, int shown) {
    Pixels out = platform_pixels(x, y);
    for (int k = 1; k <= shown && k <= 5; ++k) {
        const Pixels m = missile_pixels(x + kPlaceOffsets[k - 1], y);
        out.insert(m.begin(), m.end());
    }
    return out;
}

// How many of the pixels have the picture value.
int count_picture(const Pixels& pixels, int value) {
    // Counts how many of the given pixels currently read that picture value.
    int n = 0;
    for (auto [x, y] : pixels) {
        n += picture(x, y) == value;
    }
    return n;
}

// The pixels of the rectangle (inclusive corners) widened to whole display bytes.
Pixels byte_box(int x1, int y1, int x2, int y2) {
    Pixels out;
    for (int y = y1; y <= y2; ++y) {
        // Rounds x1 down to its byte and x2 up to the end of its byte. For example, 13..20 becomes
        // 8..23.
        for (int x = (x1 / 8) * 8; x <= (x2 / 8) * 8 + 7; ++x) {
            out.insert({x, y});
        }
    }
    return out;
}

// The pixels a picture of width x height covers with its left edge at `left`: it is put at the
// start of the display byte that holds that edge.
Pixels image_pixels(int left, int top, int width, int height) {
    Pixels out;
    // For example, left 374 starts the picture at 368, the first pixel of its byte.
    const int x0 = (left / 8) * 8;
    for (int y = top; y < top + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            out.insert({x, y});
        }
    }
    return out;
}

// Fills rows y1..y2 of the screen with the colour in copy mode; the battlefield's XOR mode
// is back afterwards.
void paint(int color, int y1 = 0, int y2 = kMaxY) {
    // Copy mode writes the colour outright whatever was there, unlike the XOR mode the field is
    // drawn in.
    graph::setwritemode(graph::kCopyPut);
    graph::setfillstyle(graph::kSolidFill, color);
    graph::bar(0, y1, kW - 1, y2);
    graph::setwritemode(graph::kXorPut);
}

// Puts one pixel in copy mode.
void put(int x, int y, int color) {
    // In copy mode the value replaces all four planes. Writing only a picture value clears the
    // overlay bits of that pixel.
    graph::setwritemode(graph::kCopyPut);
    graph::putpixel(x, y, color);
    graph::setwritemode(graph::kXorPut);
}

// The time of day in hundredths of a second.
int32_t hundredths_now() {
    const platform::dos::Time t = platform::dos::get_time();
    // Hour, minute and second are folded into seconds, then scaled to hundredths.
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

bool has_line(const std::string& log, const std::string& line) {
    return log.find(line + "\n") != std::string::npos;
}

// Zero-filled first, so every other field of the event is cleared.
mousebuf::MouseEvent event(uint8_t code, int16_t x, int16_t y) {
    mousebuf::MouseEvent e{};
    e.code = code;
    e.x = x;
    e.y = y;
    return e;
}

std::vector<mirv::MirvRec*> missiles() {
    std::vector<mirv::MirvRec*> out;
    // Walks dlink::count steps rather than stopping at a null next, so a ring list is listed once.
    const int n = dlink::count(mirv::missile_list);
    mirv::MirvRec* r = mirv::missile_list;
    for (int i = 0; i < n; ++i, r = r->next) {
        out.push_back(r);
    }
    return out;
}

class SitesTest : public HeadlessTest {
  protected:
    // Starts every module the sites call and resets the shared flags and lists, so no test sees
    // another's settings.
    void SetUp() override {
        HeadlessTest::SetUp();
        kvtest::start_picture_modules(kLogName);
        kv_menu::bkg_on = true;
        kv_menu::debris_on = true;
        kv_menu::sound_on = true;
        kv_menu::unlimited_missiles = false;
        // No current background picture, no built-in asset list and no data directory until a test
        // sets them.
        kv_open::cur_bkg_ptr = nullptr;
        kv_open::init_asset_list = nullptr;
        kv_open::data_dir.clear();
        mirv::missile_list = nullptr;
        mirv::bomb_list = nullptr;
        bbox::init();
        bbox::set_bbox_screen();
        circle::set_circle_screen();
        burst::init();
        debris::init();
        debris::set_debris_screen();
        sound::init();
        mouse::init();
        // A mouse must be present, or the launch tests have nothing to read.
        ASSERT_TRUE(mouse::init_mouse(true));
        // Keeps the pointer 40 rows above the bottom; the panic salvo takes limit_y2 from this
        // bound.
        mouse::set_mouse_limits(0, 0, kW - 1, kMaxY - 40);
        cross::init();
        viewport::init();
        mess::init();
        digital::init();
        mousebuf::init();
        ASSERT_TRUE(mousebuf::init_mousebuf(100));
        player::init();
        mirv::init();
        kv_sites::init();
        // The empty battlefield: colour 12 everywhere, drawn on in XOR as in play.
        paint(12);
    }

    // Echo is moved to memory first, so nothing more goes to the file while it is read.
    std::string log() {
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // Places the sites for a mouse with this many buttons.
    static void place(int buttons) {
        // place_sites reads the button count, so it must be set before the call.
        mouse::button_count = static_cast<int16_t>(buttons);
        kv_sites::place_sites();
    }

    // A ground-target picture: width x height pixels of picture value 1, mask all set, the
    // colour planes in conventional memory.
    static Pimage* make_asset(int16_t width, int16_t height) {
        // Width 32 gives a pitch of 4 bytes per row.
        const int16_t pitch = static_cast<int16_t>(width / 8);
        Pimage* image =
            pimage::new_pimage(width, pitch, height,
                               {emm_heap::conven_only, emm_heap::conven_only, emm_heap::conven_only,
                                emm_heap::no_mem, emm_heap::no_mem});
        EXPECT_NE(image, nullptr);
        // Fills pitch * height bytes plus one more in each plane.
        const int bytes = pitch * height + 1;
        // Mask and plane 0 fully set, plane 1 clear: every pixel has picture value 1.
        const uint8_t fill[3] = {0xFF, 0xFF, 0x00};  // mask, display plane 0, display plane 1
        for (int p = 0; p < 3; ++p) {
            auto* plane = static_cast<uint8_t*>(emm_heap::resolve(image->planes[p]));
            for (int i = 0; i < bytes; ++i) {
                plane[i] = fill[p];
            }
        }
        return image;
    }

    // A ring of `n` ground-target pictures of different heights as the asset ring.
    static std::vector<Pimage*> make_asset_ring(int n) {
        // Heights 10, 11, 12 … tell the pictures apart; each is inserted into the module's asset
        // ring.
        std::vector<Pimage*> out;
        for (int i = 0; i < n; ++i) {
            Pimage* image = make_asset(32, static_cast<int16_t>(10 + i));
            dlink::insert(kv_sites::asset_ring, image);
            out.push_back(image);
        }
        return out;
    }

    // A full-screen background whose picture layer is `value` everywhere, as the current one.
    static void make_background(int value) {
        // No mask plane, and two display planes of one full screen, 80 bytes by 480 rows.
        Pimage* image =
            pimage::new_pimage(kW, kW / 8, kH,
                               {emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                                emm_heap::no_mem, emm_heap::no_mem});
        ASSERT_NE(image, nullptr);
        for (int p = 1; p <= 2; ++p) {
            auto* plane = static_cast<uint8_t*>(emm_heap::resolve(image->planes[p]));
            // Bit p - 1 of value decides plane p. Value 2 leaves plane 1 clear and fills plane 2.
            const uint8_t byte = (value >> (p - 1)) & 1 ? 0xFF : 0x00;
            for (int i = 0; i < kW / 8 * kH + 1; ++i) {
                plane[i] = byte;
            }
        }
        // Becomes the picture the module repairs the screen from when backgrounds are on.
        kv_open::cur_bkg_ptr = image;
    }

    static int standing_targets() {
        int n = 0;
        for (const auto& s : sites) {
            // Counts target slots that are still standing; bases are not counted.
            n += s.kind == kv_sites::kTarget && !s.destroyed;
        }
        return n;
    }

    static int destroyed_targets() {
        int n = 0;
        for (const auto& s : sites) {
            n += s.kind == kv_sites::kTarget && s.destroyed;
        }
        return n;
    }

    // The default point (320, 100) is an aim point on screen well above the sites.
    static void click(uint8_t code, int16_t x = 320, int16_t y = 100) {
        mousebuf::put_event(event(code, x, y));
    }
};

// ---- Life cycle and layout ------------------------------------------------------------------

TEST_F(SitesTest, InitEmptiesTheSlotsAndTheExitRoutineReleasesLabelsAndPictures) {
    // After init every slot is empty, with -1 coordinates, marked destroyed and holding no
    // pictures.
    for (const auto& s : sites) {
        EXPECT_EQ(s.kind, kv_sites::kNoSite);
        EXPECT_EQ(s.x, -1);
        EXPECT_EQ(s.y, -1);
        EXPECT_EQ(s.missiles, -1);
        EXPECT_TRUE(s.destroyed);
        EXPECT_EQ(s.asset, nullptr);
        EXPECT_EQ(s.label_image, nullptr);
        EXPECT_EQ(s.label_x, -1);
        EXPECT_EQ(s.label_y, -1);
    }
    EXPECT_EQ(kv_sites::asset_ring, nullptr);

    // Only this module's exit routine in the chain.
    platform::exit_chain::clear();
    kv_sites::init();
    const uint32_t free_before = arena::mem_avail();
    make_asset_ring(3);
    // A label image taken straight from the arena stands in for one left over from scoring.
    sites[4].label_size = 100;
    sites[4].label_image = arena::get(sites[4].label_size);
    ASSERT_NE(sites[4].label_image, nullptr);
    ASSERT_LT(arena::mem_avail(), free_before);

    platform::exit_chain::run();
    EXPECT_EQ(kv_sites::asset_ring, nullptr);
    EXPECT_EQ(sites[4].label_image, nullptr);
    // Freeing the ring pictures and the label returns the arena to its earlier figure.
    EXPECT_EQ(arena::mem_avail(), free_before);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_SITES:  Initializing.")) << text;
    EXPECT_TRUE(has_line(text, "KV_SITES:  Shutting down.")) << text;
}

// The button count decides where bases stand. With three buttons, kind 1 sits at slots 0, 4 and 8
// and kind 2 at the other six. With two buttons, kind 1 sits at slots 2 and 6, six slots hold kind
// 2 and slot 8 is empty.
TEST_F(SitesTest, SlotsStandWhereTheMouseButtonsAskForThem) {
    struct Case {
        int buttons;
        std::array<uint8_t, 9> kinds;
        std::array<int16_t, 9> x;  // with two buttons slot 8 lies beyond the screen, empty
        int left, centre, right;
    };
    // The rows list each slot's kind and centre x. With two buttons there is no centre base, so
    // centre_base() is -1.
    const Case cases[] = {
        {3, {1, 2, 2, 2, 1, 2, 2, 2, 1}, {35, 106, 177, 248, 323, 390, 461, 532, 603}, 0, 4, 8},
        {2, {2, 2, 1, 2, 2, 2, 1, 2, 0}, {39, 118, 196, 276, 355, 434, 514, 592, 671}, 2, -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        place(c.buttons);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(sites[i].kind, c.kinds[i]) << i;
            EXPECT_EQ(sites[i].y, kMaxY) << i;
            // Placing alone leaves every slot unarmed: no missiles and marked destroyed.
            EXPECT_EQ(sites[i].missiles, 0) << i;
            EXPECT_TRUE(sites[i].destroyed) << i;
            EXPECT_EQ(sites[i].label_image, nullptr) << i;
            EXPECT_EQ(sites[i].x, c.x[i]) << i;
        }
        EXPECT_EQ(kv_sites::empty_targets, 6);
        EXPECT_EQ(kv_sites::left_base(), c.left);
        EXPECT_EQ(kv_sites::centre_base(), c.centre);
        EXPECT_EQ(kv_sites::right_base(), c.right);
    }
}

TEST_F(SitesTest, RandomSiteReachesEveryOccupiedSlotAndNeverTheEmptyOne) {
    for (int buttons : {3, 2}) {
        SCOPED_TRACE(buttons);
        place(buttons);
        // A fixed seed and 2000 draws cover every occupied slot with a wide margin.
        platform::set_rand_seed(12345);
        std::set<std::pair<int, int>> seen;
        for (int i = 0; i < 2000; ++i) {
            const kv_sites::Point p = kv_sites::random_site();
            seen.insert({p.x, p.y});
        }
        std::set<std::pair<int, int>> occupied;
        for (const auto& s : sites) {
            if (s.kind != kv_sites::kNoSite) {
                occupied.insert({s.x, s.y});
            }
        }
        // Three buttons fill all nine slots; two buttons leave slot 8 empty.
        EXPECT_EQ(occupied.size(), buttons == 3 ? 9u : 8u);
        EXPECT_EQ(seen, occupied);
    }
}

// clear_sites knocks down every site and empties every base, recounting all six target slots as
// empty.
TEST_F(SitesTest, ClearSitesEmptiesEveryBaseAndTarget) {
    place(3);
    make_asset_ring(2);
    kv_sites::arm_sites();
    ASSERT_EQ(standing_targets(), 6);
    kv_sites::clear_sites();
    for (const auto& s : sites) {
        EXPECT_TRUE(s.destroyed);
        EXPECT_EQ(s.missiles, 0);
    }
    EXPECT_EQ(kv_sites::empty_targets, 6);
}

// ---- Arming ---------------------------------------------------------------------------------

TEST_F(SitesTest, ArmingRestocksTheBasesAndRebuildsWhatTheCitiesAllow) {
    // arm_sites must restock and revive the bases, keep standing targets with their pictures, and
    // rebuild destroyed targets from the city count. It never spends cities.
    struct Case {
        int buttons;
        int16_t cities;
        int standing_before;  // -1: a new turn (clear_sites)
        int standing_after;
    };
    // In the rows, the standing count after arming is the larger of the standing count before and
    // the city count (at most six). For example, 3 standing with 5 cities gives 5, and 2 standing
    // with 0 cities stays 2.
    const Case cases[] = {
        {3, 8, 6, 6},   // all standing, more cities than slots: nothing rebuilt
        {3, 4, -1, 4},  // a new turn: four built
        {2, 5, 3, 5},  {3, 6, 0, 6},
        {3, 0, 2, 2},  // no cities left: the standing ones stay, nothing is built
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << " buttons, " << c.cities << " cities, "
                                        << c.standing_before << " standing");
        kv_sites::asset_ring = nullptr;
        const std::vector<Pimage*> ring = make_asset_ring(3);
        place(c.buttons);
        // A first arming with six cities stands all six targets, which every case then knocks down
        // from.
        player::roster->cities = 6;
        kv_sites::arm_sites();
        ASSERT_EQ(standing_targets(), 6);
        if (c.standing_before < 0) {
            kv_sites::clear_sites();
        } else {
            // Knocks down targets from the left, updating empty_targets the same way a hit does.
            for (int i = 0, knocked = 0; i < 9 && knocked < 6 - c.standing_before; ++i) {
                if (sites[i].kind == kv_sites::kTarget) {
                    sites[i].destroyed = true;
                    ++kv_sites::empty_targets;
                    ++knocked;
                }
            }
        }
        std::array<Pimage*, 9> kept{};
        for (int i = 0; i < 9; ++i) {
            if (sites[i].kind == kv_sites::kBase) {
                // Each base is left with one missile and marked destroyed, so arming must refill
                // it and stand it up again.
                sites[i].missiles = 1;
                sites[i].destroyed = true;
            }
            // Records the pictures of targets that are still standing, so arming can be checked
            // not to replace them.
            kept[i] = sites[i].destroyed ? nullptr : sites[i].asset;
        }
        player::roster->cities = c.cities;
        kv_sites::arm_sites();
        EXPECT_EQ(standing_targets(), c.standing_after);
        // empty_targets must still equal the number of destroyed target slots.
        EXPECT_EQ(kv_sites::empty_targets, destroyed_targets());
        for (int i = 0; i < 9; ++i) {
            const auto& s = sites[i];
            if (s.kind == kv_sites::kBase) {
                EXPECT_FALSE(s.destroyed) << i;
                // A base holds 10 missiles with three buttons and 16 with two.
                EXPECT_EQ(s.missiles, c.buttons == 3 ? 10 : 16) << i;
            } else if (s.kind == kv_sites::kTarget && !s.destroyed) {
                if (kept[i]) {
                    EXPECT_EQ(s.asset, kept[i]) << "a standing target keeps its picture " << i;
                } else {
                    // A rebuilt target's picture must come from the asset ring.
                    EXPECT_NE(std::find(ring.begin(), ring.end(), s.asset), ring.end()) << i;
                }
            }
        }
        EXPECT_EQ(player::roster->cities, c.cities) << "arming costs no city";
    }
}

TEST_F(SitesTest, RebuiltTargetsTakeTheirPicturesFromAllOverTheRing) {
    const std::vector<Pimage*> ring = make_asset_ring(3);
    place(3);
    // With this seed, four rebuilds of six targets use all three pictures.
    platform::set_rand_seed(777);
    std::set<Pimage*> used;
    for (int turn = 0; turn < 4; ++turn) {
        kv_sites::clear_sites();
        kv_sites::arm_sites();
        for (const auto& s : sites) {
            if (s.kind == kv_sites::kTarget) {
                ASSERT_FALSE(s.destroyed);
                used.insert(s.asset);
            }
        }
    }
    EXPECT_EQ(used, std::set<Pimage*>(ring.begin(), ring.end()));
}

// ---- Drawing --------------------------------------------------------------------------------

TEST_F(SitesTest, AStandingBaseIsItsPlatformAndAtMostFiveMissilesInThePictureLayer) {
    kv_menu::bkg_on = false;
    place(3);
    kv_sites::arm_sites();
    const kvtest::Screen blank = kvtest::snapshot();
    for (int16_t missiles : {int16_t{12}, int16_t{5}, int16_t{3}, int16_t{0}}) {
        SCOPED_TRACE(missiles);
        // Repainting first makes each count start from the bare field.
        paint(12);
        sites[4].missiles = missiles;
        kv_sites::disp_base(4);
        // A count of 12 draws five missiles and 0 draws only the platform.
        const Pixels want = base_pixels(sites[4].x, sites[4].y, missiles);
        const kvtest::Screen now = kvtest::snapshot();
        Pixels changed;
        for (int i = 0; i < kW * kH; ++i) {
            if (now[i] != blank[i]) {
                changed.insert({i % kW, i / kW});
                EXPECT_EQ(now[i], 15) << i % kW << "," << i / kW;  // overlay kept, colour 3
            }
        }
        EXPECT_EQ(changed, want);
        EXPECT_EQ(sites[4].missiles, missiles);
        EXPECT_EQ(graph::getwritemode(), graph::kXorPut);
    }
}

// With backgrounds off, a destroyed base is cleared back to the bare field whatever missiles were
// shown.
TEST_F(SitesTest, ADestroyedBaseIsErasedWholeWhateverItsCount) {
    kv_menu::bkg_on = false;
    place(3);
    kv_sites::arm_sites();
    const kvtest::Screen blank = kvtest::snapshot();
    sites[0].missiles = 5;
    kv_sites::disp_base(0);
    ASSERT_NE(kvtest::snapshot(), blank);
    sites[0].destroyed = true;
    sites[0].missiles = 0;
    kv_sites::disp_base(0);
    EXPECT_EQ(kvtest::snapshot(), blank);
    EXPECT_EQ(sites[0].missiles, 0);
}

// With backgrounds on, a destroyed base is repaired from the background picture in byte-wide
// boxes. There is one box for the platform and one for each of the five missile places.
TEST_F(SitesTest, ADestroyedBaseWithBackgroundsGetsItsBoxesBackFromThePicture) {
    make_background(2);
    place(3);
    kv_sites::arm_sites();
    const kvtest::Screen blank = kvtest::snapshot();
    sites[8].missiles = 5;
    kv_sites::disp_base(8);
    sites[8].destroyed = true;
    kv_sites::disp_base(8);
    const int x = sites[8].x, y = sites[8].y;
    // Platform box from x - 24 to x + 24 over its three rows, widened to whole bytes.
    Pixels repaired = byte_box(x - 24, y - 2, x + 24, y);
    for (int off : kPlaceOffsets) {
        const Pixels b = byte_box(x + off - 3, y - 25, x + off + 3, y - 3);
        repaired.insert(b.begin(), b.end());
    }
    const kvtest::Screen now = kvtest::snapshot();
    int wrong = 0;
    for (int i = 0; i < kW * kH; ++i) {
        const bool in = repaired.count({i % kW, i / kW}) > 0;
        // Inside the boxes a pixel keeps its overlay bits and takes the background's picture value
        // 2. Everything else is unchanged.
        wrong += now[i] != (in ? (blank[i] & 12) | 2 : blank[i]);
    }
    EXPECT_EQ(wrong, 0);
}

// A standing target is drawn centred on its slot. Erasing it fills a wider box from the field or
// copies it from the background picture.
TEST_F(SitesTest, GroundTargetsAreDrawnCentredOnTheirSlotAndErasedByBackgroundOrFill) {
    place(3);
    make_asset_ring(1);
    kv_sites::arm_sites();
    const kvtest::Screen blank = kvtest::snapshot();
    const auto& s = sites[5];
    const Pimage* image = s.asset;
    ASSERT_NE(image, nullptr);
    // For slot 5 at x 390, the picture of width 32 and height 10 has left 374 and top 470. It
    // covers columns 368..399, starting at its byte.
    const int left = s.x - image->width / 2, top = s.y - image->height + 1;
    const Pixels drawn = image_pixels(left, top, image->width, image->height);

    kv_sites::disp_asset(5);
    EXPECT_EQ(count_picture(drawn, 1), static_cast<int>(drawn.size()));
    kvtest::Screen want = blank;
    for (auto [px, py] : drawn) {
        // Picture 1 over the field's overlay 12 makes 13.
        want[py * kW + px] = 13;
    }
    EXPECT_EQ(kvtest::snapshot(), want);

    // Backgrounds off: the rectangle 8 pixels wider on each side is filled with the field.
    kv_menu::bkg_on = false;
    // Colour 15 on the lower rows shows exactly which pixels the erase rewrites.
    paint(15, 400);
    sites[5].destroyed = true;
    kv_sites::disp_asset(5);
    const int half = image->width / 2;
    for (int py = 400; py <= kMaxY; ++py) {
        for (int px = 0; px < kW; ++px) {
            // For the example slot, the fill covers columns 366..414 (half-width plus 8 each side)
            // from the picture's top to the bottom row.
            const bool in = px >= s.x - half - 8 && px <= s.x + half + 8 && py >= top;
            ASSERT_EQ(graph::getpixel(px, py), in ? 12 : 15) << px << "," << py;
        }
    }

    // Backgrounds on: the box from the picture.
    kv_menu::bkg_on = true;
    make_background(1);
    paint(15, 400);
    kv_sites::disp_asset(5);
    // The background box runs from left - 8 to left + width + 7, widened to bytes. For the example
    // that is 360..415, and those pixels become 13.
    const Pixels box = byte_box(left - 8, top, left + image->width + 7, s.y);
    for (int py = 400; py <= kMaxY; ++py) {
        for (int px = 0; px < kW; ++px) {
            ASSERT_EQ(graph::getpixel(px, py), box.count({px, py}) ? 13 : 15) << px << "," << py;
        }
    }
}

// Without arm_sites the target has no picture. disp_asset logs the fact whether the target stands
// or is destroyed, and draws nothing.
TEST_F(SitesTest, ATargetWithoutAPictureIsLoggedAndNotDrawn) {
    place(3);
    const kvtest::Screen blank = kvtest::snapshot();
    sites[1].destroyed = false;
    kv_sites::disp_asset(1);
    sites[1].destroyed = true;
    kv_sites::disp_asset(1);
    EXPECT_EQ(kvtest::snapshot(), blank);
    const std::string text = log();
    const std::string line = "KV_SITES.DISP_ASSET:  Cannot display a nil asset pimage.\n";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // The message must appear twice, once for each call.
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << text;
}

// reset_sites must redraw every site as its state says: bases with their shown missiles in picture
// 3, standing targets in picture 1, and nothing else.
TEST_F(SitesTest, ResetSitesDrawsEverySiteInItsState) {
    kv_menu::bkg_on = false;
    for (int buttons : {3, 2}) {
        SCOPED_TRACE(buttons);
        paint(12);
        kv_sites::asset_ring = nullptr;
        make_asset_ring(2);
        place(buttons);
        // Four cities leave two target slots empty, so undrawn targets are covered as well.
        player::roster->cities = 4;
        kv_sites::arm_sites();
        kv_sites::reset_sites();
        std::vector<int> want(kW * kH, 0);
        for (const auto& s : sites) {
            if (s.kind == kv_sites::kBase) {
                for (auto [px, py] : base_pixels(s.x, s.y, s.missiles)) {
                    want[py * kW + px] = 3;
                }
            } else if (s.kind == kv_sites::kTarget && !s.destroyed) {
                const int left = s.x - s.asset->width / 2;
                for (auto [px, py] : image_pixels(left, s.y - s.asset->height + 1, s.asset->width,
                                                  s.asset->height)) {
                    want[py * kW + px] = 1;
                }
            }
        }
        int wrong = 0;
        for (int i = 0; i < kW * kH; ++i) {
            wrong += picture(i % kW, i / kW) != want[i];
        }
        EXPECT_EQ(wrong, 0);
    }
}

// ---- Hit test -------------------------------------------------------------------------------

TEST_F(SitesTest, TheHitTestReadsOnlyTheOverlayBitsOfTheBasePoint) {
    struct Case {
        int color;  // at the target's base point
        bool hit;
    };
    const Case cases[] = {{0, true},  {1, true},   {3, true},  {4, false},
                          {8, false}, {12, false}, {7, false}, {11, false}};
    kv_menu::bkg_on = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        // Sites, ring and field are rebuilt each case, so every case starts with six standing
        // targets.
        place(3);
        kv_sites::asset_ring = nullptr;
        make_asset_ring(1);
        kv_sites::arm_sites();
        paint(12);
        const int x = sites[2].x, y = sites[2].y;
        // Every neighbour is inside a blast; only the base point decides. The other sites
        // stand on untouched field.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 0; ++dy) {
                put(x + dx, y + dy, 0);
            }
        }
        put(x, y, c.color);
        kv_sites::update_sites();
        EXPECT_EQ(sites[2].destroyed, c.hit);
        EXPECT_EQ(standing_targets(), c.hit ? 5 : 6);
        EXPECT_EQ(kv_sites::empty_targets, c.hit ? 1 : 0);
        // A hit target takes one city from the player.
        EXPECT_EQ(player::roster->cities, c.hit ? 5 : 6);
        player::roster->cities = 6;
    }
}

// A hit site is erased. It becomes one debris record when debris is on, or a burst 10 rows above
// its base point otherwise. With sound on it sounds a 200 tone.
TEST_F(SitesTest, AHitSiteIsErasedAndGoesUpInDebrisOrABlastWithABang) {
    struct Case {
        int slot;
        bool debris, sound;
    };
    // Slot 1 is a target; slots 0 and 8 are bases.
    const Case cases[] = {{1, true, true}, {1, false, false}, {0, false, true}, {8, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "slot " << c.slot << " debris " << c.debris << " sound " << c.sound);
        kv_menu::bkg_on = false;
        kv_menu::debris_on = c.debris;
        kv_menu::sound_on = c.sound;
        // Silences the speaker and drops the previous case's bursts and debris, so the counts
        // below belong to this case.
        platform::speaker::nosound();
        burst::dispose_burst_list(burst::burst_list);
        debris::dispose_debris_list(debris::debris_list());
        paint(12);
        kv_sites::asset_ring = nullptr;
        make_asset_ring(1);
        place(3);
        player::roster->cities = 6;
        kv_sites::arm_sites();
        kv_sites::reset_sites();
        auto& s = sites[c.slot];
        const bool base = s.kind == kv_sites::kBase;
        put(s.x, s.y, picture(s.x, s.y));  // the base point is in a blast
        kv_sites::update_sites();
        EXPECT_TRUE(s.destroyed);
        // A hit base costs no city and adds no empty target.
        EXPECT_EQ(player::roster->cities, base ? 6 : 5);
        EXPECT_EQ(kv_sites::empty_targets, base ? 0 : 1);
        if (base) {
            EXPECT_EQ(s.missiles, 0);
            // All five missile places and the platform are cleared, not only the missiles shown.
            EXPECT_EQ(count_picture(base_pixels(s.x, s.y, 5), 0),
                      static_cast<int>(base_pixels(s.x, s.y, 5).size()));
        } else {
            const int half = s.asset->width / 2;
            for (int py = s.y - s.asset->height + 1; py <= s.y; ++py) {
                for (int px = s.x - half - 8; px <= s.x + half + 8; ++px) {
                    ASSERT_EQ(picture(px, py), 0) << px << "," << py;
                }
            }
        }
        EXPECT_EQ(debris::debris_count(), c.debris ? 1 : 0);
        if (c.debris) {
            EXPECT_EQ(burst::burst_list, nullptr);
        } else {
            ASSERT_NE(burst::burst_list, nullptr);
            EXPECT_EQ(burst::burst_list->x, s.x);
            EXPECT_EQ(burst::burst_list->y, s.y - 10);
        }
        EXPECT_EQ(platform::speaker::current_tone(), c.sound ? 200u : 0u);
        // Once destroyed, it is not hit again.
        kv_sites::update_sites();
        // The city count is unchanged after a second update.
        EXPECT_EQ(player::roster->cities, base ? 6 : 5);
    }
}

// ---- Launches -------------------------------------------------------------------------------

TEST_F(SitesTest, TwelveLaunchesEraseNoMissileForSevenThenTheFiveFromLeftToRight) {
    kv_menu::bkg_on = false;
    place(3);
    kv_sites::arm_sites();
    sites[0].missiles = 12;
    kv_sites::reset_sites();
    const int x = sites[0].x, y = sites[0].y;
    const auto shown = [&](int offset) {
        const Pixels m = missile_pixels(x + offset, y);
        const int n = count_picture(m, 3);
        // A missile is either fully drawn or fully erased, never partly.
        EXPECT_TRUE(n == 0 || n == static_cast<int>(m.size())) << offset << ": " << n;
        return n > 0;
    };
    for (int off : kPlaceOffsets) {
        EXPECT_TRUE(shown(off)) << off;
    }
    const int erased_order[5] = {-17, -8, 0, 8, 17};
    for (int launch = 1; launch <= 12; ++launch) {
        SCOPED_TRACE(launch);
        click(mousebuf::ev_left_down);
        kv_sites::launch_missile();
        EXPECT_EQ(sites[0].missiles, 12 - launch);
        EXPECT_EQ(mirv::missiles_in_flight, launch);
        // For example, after launch 9, three remain, so the missiles at -17 and -8 are gone.
        const int gone = launch <= 7 ? 0 : launch - 7;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(shown(erased_order[i]), i >= gone) << erased_order[i];
        }
    }
    // The platform stays drawn after the last missile leaves.
    EXPECT_EQ(count_picture(platform_pixels(x, y), 3),
              static_cast<int>(platform_pixels(x, y).size()));
    // Empty: refused with the high tone.
    platform::speaker::nosound();
    click(mousebuf::ev_left_down);
    kv_sites::launch_missile();
    EXPECT_EQ(mirv::missiles_in_flight, 12);
    // Launching from an empty base sends nothing and sounds the 4000 tone.
    EXPECT_EQ(platform::speaker::current_tone(), 4000u);
}

// With backgrounds on, only the byte-wide box of the missile that left is repaired from the
// background picture.
TEST_F(SitesTest, WithBackgroundsTheLeavingMissileIsRepairedFromThePicture) {
    make_background(1);
    place(3);
    kv_sites::arm_sites();
    sites[8].missiles = 3;
    kv_sites::reset_sites();
    std::vector<int> before(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        before[i] = picture(i % kW, i / kW);
    }
    // The right button launches from slot 8.
    click(mousebuf::ev_right_down, 500, 50);
    kv_sites::launch_missile();
    EXPECT_EQ(sites[8].missiles, 2);
    const int mx = sites[8].x;  // the third missile stands on the centre
    // At x 603 the box is columns 600..607 over rows 454..476.
    const Pixels box = byte_box(mx - 3, kMaxY - 25, mx + 3, kMaxY - 3);
    int wrong = 0;
    for (int i = 0; i < kW * kH; ++i) {
        wrong += picture(i % kW, i / kW) != (box.count({i % kW, i / kW}) ? 1 : before[i]);
    }
    EXPECT_EQ(wrong, 0);
}

// Each button launches from its own base. The middle base fires at speed 35 and the side bases at
// 20. On a two-button mouse the middle press is dropped without a sound.
TEST_F(SitesTest, EachButtonLaunchesFromItsOwnBaseAtItsSpeed) {
    struct Case {
        int buttons;
        uint8_t code;
        int slot;  // -1: ignored without a sound
        int16_t speed;
    };
    const Case cases[] = {
        {3, mousebuf::ev_left_down, 0, 20},   {3, mousebuf::ev_middle_down, 4, 35},
        {3, mousebuf::ev_right_down, 8, 20},  {2, mousebuf::ev_left_down, 2, 20},
        {2, mousebuf::ev_middle_down, -1, 0}, {2, mousebuf::ev_right_down, 6, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << " buttons, event " << int{c.code});
        mirv::dispose_mirv_list(mirv::missile_list);
        place(c.buttons);
        kv_sites::arm_sites();
        platform::speaker::nosound();
        // Releases and other events around the press change nothing.
        for (int code = 4; code <= 7; ++code) {
            // Codes 4 to 7 are sent ahead of the press.
            click(static_cast<uint8_t>(code));
        }
        click(c.code, 300, 200);
        click(mousebuf::ev_left_up);
        kv_sites::launch_missile();
        const std::vector<mirv::MirvRec*> flying = missiles();
        EXPECT_EQ(platform::speaker::current_tone(), 0u);
        mousebuf::MouseEvent left{};
        // After one launch_missile call the buffer must be empty, so every queued event was read.
        mousebuf::get_event(left);
        EXPECT_EQ(left.code, mousebuf::ev_none) << "the buffer is drained";
        if (c.slot < 0) {
            EXPECT_TRUE(flying.empty());
            for (const auto& s : sites) {
                // The ignored middle press took no missile from any base.
                EXPECT_TRUE(s.kind != kv_sites::kBase || s.missiles == 16);
            }
            continue;
        }
        ASSERT_EQ(flying.size(), 1u);
        const mirv::MirvRec& m = *flying[0];
        EXPECT_EQ(m.start_x, sites[c.slot].x);
        EXPECT_EQ(m.start_y, sites[c.slot].y);
        EXPECT_EQ(m.end_x, 300);
        EXPECT_EQ(m.end_y, 200);
        EXPECT_EQ(m.speed, c.speed);
        EXPECT_FALSE(m.kind);
        EXPECT_EQ(m.splits, 0);
        EXPECT_EQ(sites[c.slot].missiles, (c.buttons == 3 ? 10 : 16) - 1);
    }
}

// Both buffered presses fire, in the order they were queued, while the base has missiles.
TEST_F(SitesTest, TwoBufferedClicksBothFlyWhenTheBaseHoldsTwo) {
    place(3);
    kv_sites::arm_sites();
    sites[8].missiles = 2;
    click(mousebuf::ev_right_down, 100, 100);
    click(mousebuf::ev_right_down, 200, 150);
    kv_sites::launch_missile();
    const std::vector<mirv::MirvRec*> flying = missiles();
    ASSERT_EQ(flying.size(), 2u);
    EXPECT_EQ(flying[0]->end_x, 100);
    EXPECT_EQ(flying[1]->end_x, 200);
    EXPECT_EQ(sites[8].missiles, 0);
}

// An unknown event code ends the program with code 1 as a mouse error, after the presses before it
// have been launched.
TEST_F(SitesTest, AnIllegalEventIsAFatalMouseError) {
    place(3);
    kv_sites::arm_sites();
    click(mousebuf::ev_left_down);
    click(8);
    kvtest::StdoutCapture out;
    // end_code runs the call and returns the code the program ended with.
    EXPECT_EQ(kvtest::end_code([] { kv_sites::launch_missile(); }), 1);
    const std::string console = out.take();
    EXPECT_NE(console.find("Mouse error:  KV_SITES.LAUNCH_MISSILE."), std::string::npos);
    // "Congratulations!" appears only for an internal error, so its absence marks the mouse-error
    // path.
    EXPECT_EQ(console.find("Congratulations!"), std::string::npos) << "not an internal error";
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_SITES.LAUNCH_MISSILE:  Illegal event = 8")) << text;
    EXPECT_TRUE(has_line(text, "Mouse error:  KV_SITES.LAUNCH_MISSILE.")) << text;
    EXPECT_EQ(text.find("Internal program error"), std::string::npos) << text;
    EXPECT_EQ(mirv::missiles_in_flight, 1) << "the press before it was launched";
}

// One entry point under test, with the name it reports in its messages.
struct IllegalKindCase {
    const char* op;
    void (*run)();
};

class IllegalKindTest : public SitesTest, public testing::WithParamInterface<IllegalKindCase> {};

// A slot whose kind is neither base nor target ends reset_sites, update_sites and score_sites with
// an internal error naming the operation.
TEST_P(IllegalKindTest, AnUnknownSiteKindIsAnInternalError) {
    const IllegalKindCase& c = GetParam();
    place(3);
    kv_sites::arm_sites();
    sites[4].kind = 5;
    sites[4].destroyed = false;
    put(sites[4].x, sites[4].y, 0);  // in a blast, for the hit test
    kvtest::StdoutCapture out;
    EXPECT_EQ(kvtest::end_code(c.run), 1);
    EXPECT_NE(out.take().find("Congratulations!"), std::string::npos) << "an internal error";
    const std::string text = log();
    const std::string op = c.op;
    EXPECT_TRUE(has_line(text, "KV_SITES." + op + ":  Illegal site type = 5")) << text;
    EXPECT_TRUE(has_line(text, "Internal program error:  KV_SITES." + op + ".")) << text;
}

INSTANTIATE_TEST_SUITE_P(Operations, IllegalKindTest,
                         testing::Values(IllegalKindCase{"RESET_SITES", kv_sites::reset_sites},
                                         IllegalKindCase{"UPDATE_SITES", kv_sites::update_sites},
                                         IllegalKindCase{"SCORE_SITES", kv_sites::score_sites}),
                         [](const testing::TestParamInfo<IllegalKindCase>& info) {
                             // The test name is the operation without underscores; "RESET_SITES"
                             // becomes "RESETSITES".
                             std::string name = info.param.op;
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

// ---- Unlimited missiles ---------------------------------------------------------------------

TEST_F(SitesTest, UnlimitedMissilesCostFiftyPointsAndLeaveTheBaseAsItIs) {
    kv_menu::unlimited_missiles = true;
    kv_menu::bkg_on = false;
    place(3);
    kv_sites::arm_sites();
    kv_sites::reset_sites();
    // Even after arming, an update leaves every base with zero missiles.
    kv_sites::update_sites();
    for (const auto& s : sites) {
        if (s.kind == kv_sites::kBase) {
            EXPECT_EQ(s.missiles, 0) << "every world update empties the bases";
        }
    }
    std::vector<int> before(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        before[i] = picture(i % kW, i / kW);
    }
    click(mousebuf::ev_left_down);
    click(mousebuf::ev_middle_down);
    click(mousebuf::ev_left_down);
    kv_sites::launch_missile();
    EXPECT_EQ(mirv::missiles_in_flight, 3);
    // Three launches at 50 points each take the score from 0 to -150.
    EXPECT_EQ(player::get_score(), -150);
    EXPECT_EQ(sites[0].missiles, 0);
    int changed = 0;
    for (int i = 0; i < kW * kH; ++i) {
        changed += picture(i % kW, i / kW) != before[i];
    }
    // No picture pixel changed, so no missile was erased from a base.
    EXPECT_EQ(changed, 0);

    // A destroyed base cannot launch.
    sites[8].destroyed = true;
    platform::speaker::nosound();
    click(mousebuf::ev_right_down);
    kv_sites::launch_missile();
    EXPECT_EQ(mirv::missiles_in_flight, 3);
    // The refused launch costs nothing.
    EXPECT_EQ(player::get_score(), -150);
    EXPECT_EQ(platform::speaker::current_tone(), 4000u);

    // Space only beeps.
    platform::speaker::nosound();
    kv_sites::panic_launch();
    EXPECT_EQ(mirv::missiles_in_flight, 3);
    EXPECT_EQ(platform::speaker::current_tone(), 4000u);
    mousebuf::MouseEvent e{};
    mousebuf::get_event(e);
    EXPECT_EQ(e.code, mousebuf::ev_none);
}

// ---- Panic salvo ----------------------------------------------------------------------------

TEST_F(SitesTest, ThePanicSalvoFiresAcrossTheColumnsFromEveryBase) {
    struct Case {
        int buttons;
        int columns;
        std::vector<int> bases;  // in the order of the presses of one column
    };
    // Three bases over 5 columns make 15 missiles; two bases over 7 columns make 14.
    const Case cases[] = {{3, 5, {0, 4, 8}}, {2, 7, {2, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        mirv::dispose_mirv_list(mirv::missile_list);
        place(c.buttons);
        kv_sites::arm_sites();
        platform::speaker::nosound();
        kv_sites::panic_launch();
        const std::vector<mirv::MirvRec*> flying = missiles();
        const size_t per_column = c.bases.size();
        ASSERT_EQ(flying.size(), c.columns * per_column);
        // Column width 639 / 5 = 127, or 639 / 7 = 91.
        const int width = (kW - 1) / c.columns;
        // With the fixture's limits this is 439, so aim points fall in rows 339..438.
        const int ylim = mouse::limit_y2;
        for (size_t j = 0; j < flying.size(); ++j) {
            const mirv::MirvRec& m = *flying[j];
            const int column = static_cast<int>(j / per_column);
            const auto& base = sites[c.bases[j % per_column]];
            EXPECT_EQ(m.start_x, base.x) << j;
            EXPECT_GE(m.end_x, column * width) << j;
            EXPECT_LT(m.end_x, (column + 1) * width) << j;
            EXPECT_GE(m.end_y, ylim - 100) << j;
            EXPECT_LT(m.end_y, ylim) << j;
        }
        const int stock = c.buttons == 3 ? 10 : 16;
        for (int slot : c.bases) {
            // Each base spends one missile per column: 10 - 5 = 5, or 16 - 7 = 9.
            EXPECT_EQ(sites[slot].missiles, stock - c.columns) << slot;
        }
        EXPECT_EQ(platform::speaker::current_tone(), 0u);
    }
}

// Over 80 salvos the aim points reach both ends of each column and of the 100-row band.
TEST_F(SitesTest, ThePanicSalvoAimsOverTheWholeOfEachColumnAndBand) {
    place(3);
    // A fixed seed makes the 1200 aim points repeatable.
    platform::set_rand_seed(4242);
    const int width = (kW - 1) / 5;
    const int ylim = mouse::limit_y2;
    int min_dx = width, max_dx = -1, min_y = kH, max_y = -1;
    for (int salvo = 0; salvo < 80; ++salvo) {
        mirv::dispose_mirv_list(mirv::missile_list);
        kv_sites::arm_sites();
        kv_sites::panic_launch();
        const std::vector<mirv::MirvRec*> flying = missiles();
        ASSERT_EQ(flying.size(), 15u);
        for (size_t j = 0; j < flying.size(); ++j) {
            const int dx = flying[j]->end_x - static_cast<int>(j / 3) * width;
            min_dx = std::min(min_dx, dx);
            max_dx = std::max(max_dx, dx);
            min_y = std::min<int>(min_y, flying[j]->end_y);
            max_y = std::max<int>(max_y, flying[j]->end_y);
        }
    }
    EXPECT_EQ(min_dx, 0);
    EXPECT_EQ(max_dx, width - 1);
    EXPECT_EQ(min_y, ylim - 100);
    EXPECT_EQ(max_y, ylim - 1);
}

// The salvo fires only what the bases hold and beeps for the shots it cannot make.
TEST_F(SitesTest, ThePanicSalvoFiresOnlyWhatTheBasesHoldAndBeepsForTheRest) {
    place(3);
    kv_sites::arm_sites();
    sites[0].missiles = 2;
    sites[4].destroyed = true;
    sites[4].missiles = 0;
    kv_sites::panic_launch();
    // Slot 0 fires its 2 and slot 8 fires 5, one per column; the destroyed centre base fires none.
    EXPECT_EQ(mirv::missiles_in_flight, 2 + 5);
    EXPECT_EQ(sites[0].missiles, 0);
    EXPECT_EQ(sites[8].missiles, 5);
    EXPECT_EQ(platform::speaker::current_tone(), 4000u);
}

// ---- End-of-wave bonuses --------------------------------------------------------------------

TEST_F(SitesTest, StandingSitesPayTheirBonusesAndTheLabelsLeaveNoTrace) {
    struct Case {
        bool unlimited;
        std::array<int16_t, 3> missiles;  // left, centre, right; -1 destroyed
        int targets;
        int32_t bonus;
    };
    // For example, the first row pays 300 + 5 * 50 = 550 for the left base and 300 for the empty
    // centre base. The destroyed right base and the absent targets pay nothing.
    const Case cases[] = {
        {false, {5, 0, -1}, 0, 550 + 300},
        {false, {-1, 12, -1}, 6, 300 + 12 * 50 + 6 * 600},
        {true, {5, 0, 3}, 2, 2 * 600},
        {false, {-1, -1, -1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bonus);
        kv_menu::unlimited_missiles = c.unlimited;
        digital::gen_images();
        kv_sites::asset_ring = nullptr;
        make_asset_ring(1);
        place(3);
        // clear_sites then arm_sites builds exactly this many targets.
        player::roster->cities = static_cast<int16_t>(c.targets);
        player::roster->score = 1000;
        kv_sites::clear_sites();
        kv_sites::arm_sites();
        const int bases[3] = {0, 4, 8};
        for (int b = 0; b < 3; ++b) {
            sites[bases[b]].destroyed = c.missiles[b] < 0;
            sites[bases[b]].missiles = c.missiles[b] < 0 ? 0 : c.missiles[b];
        }
        mouse::read_mouse();
        // The cross is up at the mouse position before the snapshot, so it is part of the screen
        // that must come back unchanged.
        cross::show_cross(mouse::mouse_x, mouse::mouse_y);
        const kvtest::Screen before = kvtest::snapshot();
        const uint32_t free_before = arena::mem_avail();
        // A tone is already sounding when scoring starts.
        sound::beep(200, 10);
        const int32_t start = hundredths_now();
        kv_sites::score_sites();
        const int32_t took = hundredths_now() - start;
        EXPECT_EQ(player::get_score(), 1000 + c.bonus);
        // Every label image has been released by the time scoring returns.
        EXPECT_EQ(arena::mem_avail(), free_before);
        int labels = 0;
        for (int i = 0; i < 9; ++i) {
            const auto& s = sites[i];
            EXPECT_EQ(s.label_image, nullptr) << i;
            const bool paid = !s.destroyed && (s.kind == kv_sites::kTarget || !c.unlimited);
            if (paid) {
                ++labels;
                const int bonus = s.kind == kv_sites::kTarget ? 600 : 300 + 50 * s.missiles;
                // Each label is centred on its site by the text width of its amount.
                EXPECT_EQ(s.label_x, s.x - graph::textwidth(std::to_string(bonus)) / 2) << i;
                EXPECT_EQ(s.label_y, s.y - 50) << i;
            }
        }
        // Every label stays 15 hundredths before the next, and all of them a second at the end.
        EXPECT_GE(took, 100 + 15 * labels);
        // The check is skipped when nothing was paid, since then no label was shown.
        if (labels > 0) {
            // The tone of the last hit does not outlast the labels.
            EXPECT_EQ(platform::speaker::current_tone(), 0u);
        }
        // Everything but the score box is as it was.
        const kvtest::Screen after = kvtest::snapshot();
        // Rows 0 to 40 are left out of the comparison.
        int wrong = 0;
        for (int i = 0; i < kW * kH; ++i) {
            wrong += i / kW > 40 && after[i] != before[i];
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(graph::getwritemode(), graph::kXorPut);
        // After scoring, the cross's show count is back at 0; it is then hidden before the next
        // case.
        EXPECT_EQ(cross::show_count(), 0);
        cross::hide_cross();
    }
}

// ---- Ground-target files --------------------------------------------------------------------

class AssetFilesTest : public SitesTest {
  protected:
    // A file of the asset type holding `images` pictures, 80 pixels wide with 10-byte rows.
    // Heights are 100, 101 …, and there are planes 0 to 2.
    static std::string ast_file(int images) {
        std::vector<kvtest::PimImage> list;
        for (int i = 0; i < images; ++i) {
            kvtest::PimImage image;
            image.width = 80;
            image.pitch = 10;
            image.height = static_cast<int16_t>(100 + i);
            image.with_plane(0).with_plane(1).with_plane(2);
            list.push_back(image);
        }
        return kvtest::pim_file(pimage::kAstType, list);
    }
};

// With no .AST files, load_assets moves the built-in pictures into the ring, clears
// init_asset_list and logs that no files were found, with no count line.
TEST_F(AssetFilesTest, WithoutFilesOnlyTheBuiltInPicturesAreTaken) {
    Pimage* built_in = make_asset(32, 12);
    kv_open::init_asset_list = built_in;
    kv_sites::load_assets();
    EXPECT_EQ(kv_open::init_asset_list, nullptr);
    EXPECT_EQ(kv_sites::asset_ring, built_in);
    EXPECT_EQ(dlink::count(kv_sites::asset_ring), 1);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_SITES.LOAD_ASSETS:  No *.AST files found.")) << text;
    EXPECT_EQ(text.find("Number of assets"), std::string::npos) << text;
}

// Every readable .AST file in the data directory adds its pictures after the built-in ones. A file
// of the wrong type is logged, and names without .AST are never opened.
TEST_F(AssetFilesTest, EveryReadableFileJoinsTheRingAndTheOthersAreLogged) {
    write_file("DATA/A.AST", ast_file(2));
    write_file("DATA/B.AST", kvtest::pim_file(pimage::kBkgType, {}));  // the wrong file type
    write_file("DATA/C.AST", ast_file(1));
    write_file("DATA/D.BKG", ast_file(1));
    // The directory is put directly before each file name, which is why the log shows backslashes.
    kv_open::data_dir = "DATA\\";
    Pimage* built_in = make_asset(32, 12);
    kv_open::init_asset_list = built_in;
    kv_sites::load_assets();
    EXPECT_EQ(dlink::count(kv_sites::asset_ring), 1 + 2 + 1);
    EXPECT_EQ(kv_sites::asset_ring, built_in);
    // A.AST's pictures follow the built-in head in file order.
    EXPECT_EQ(kv_sites::asset_ring->next->height, 100);
    EXPECT_EQ(kv_sites::asset_ring->next->next->height, 101);
    // After loading, the PIM file type is left at kBkgType.
    EXPECT_EQ(pimage::pim_file_type, pimage::kBkgType);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_SITES.LOAD_ASSETS:  Loaded DATA\\A.AST okay.")) << text;
    EXPECT_TRUE(has_line(text, "KV_SITES.LOAD_ASSETS:  Could not load DATA\\B.AST")) << text;
    EXPECT_TRUE(has_line(text, "KV_SITES.LOAD_ASSETS:  Loaded DATA\\C.AST okay.")) << text;
    // The count covers pictures read from files, 2 + 1; the built-in picture is not included.
    EXPECT_TRUE(has_line(text, "KV_SITES.LOAD_ASSETS:  Number of assets = 3")) << text;
    EXPECT_EQ(text.find("D.BKG"), std::string::npos) << text;
}

// A file whose pictures would push the largest free block below the menus' reserve is dropped. Its
// pictures are released and the drop is logged.
TEST_F(AssetFilesTest, AFileThatLeavesTooLittleMemoryForTheMenusIsDropped) {
    write_file("A.AST", ast_file(2));
    // Leave a largest free block a little above the reserve; the pictures' planes, some
    // 6,000 bytes in conventional memory, take it below.
    const pimage::MemClasses classes = pimage::pim_mem_classes;
    // Every plane class is set to conventional memory, so the pictures' planes come from the arena
    // and reduce max_avail.
    pimage::pim_mem_classes.fill(emm_heap::conven_only);
    const uint32_t largest = arena::max_avail();
    // Taking all but 43,000 bytes of the largest block leaves a largest block of about that size.
    const uint32_t hog_size = largest - 43'000;
    void* hog = arena::get(hog_size);
    ASSERT_NE(hog, nullptr);
    ASSERT_GE(arena::max_avail(), 40'000u);
    const uint32_t free_before = arena::mem_avail();
    kv_sites::load_assets();
    // The plane classes are restored straight after the load, before any expectation can stop the
    // test.
    pimage::pim_mem_classes = classes;
    EXPECT_EQ(kv_sites::asset_ring, nullptr);
    // Equal free memory shows the pictures read from A.AST were all given back.
    EXPECT_EQ(arena::mem_avail(), free_before) << "the list read is released";
    EXPECT_EQ(pimage::pim_file_type, pimage::kBkgType);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_SITES.LOAD_ASSETS:  POPUP.MIN_MEM violation.")) << text;
    EXPECT_TRUE(has_line(text, "KV_SITES.LOAD_ASSETS:  Number of assets = 0")) << text;
    // Returns the held block to the arena.
    arena::free(hog, hog_size);
}

}  // namespace
