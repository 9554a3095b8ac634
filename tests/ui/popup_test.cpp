/*
 * Tests the popup menu bar without a real screen. The fixture draws a striped picture and starts
 * the echo log, graphics, mouse, cross, regions and popups. Each test builds three menus, draws
 * the bar, and then drives it in one of three ways: by calling the region handlers directly, by
 * moving the pointer through the mouse driver, or by running select_menu on a timed script of host
 * events. Assertions compare whole screen snapshots with the bar, the bare picture or a mid-script
 * dump, and also check the popup and region records, free arena memory and the log text.
 */
#include "ui/popup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/cross.h"
#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/screen.h"
#include "support/script_events.h"
#include "ui/region.h"

namespace {

namespace g = platform::graph;
namespace arena = platform::arena;
namespace md = platform::mouse_driver;
namespace vga = platform::vga;
using host::ScriptEvent;
using kvtest::Screen;

// The fixture points the echo log at this file, and log() reads it back, so the tests can check
// the order of complaint and fatal lines.
constexpr const char* kLogName = "POPUP.LOG";

// The game's menu colours.
constexpr int kFrame = 0;
// popup::init resets the text colour to 15 and the fill to 0, while start() sets text 8 and fill
// 12. With distinct colours, the highlight tests can tell a swapped pixel from an unchanged one.
constexpr int kText = 8;
constexpr int kFill = 12;

// The menus the tests build, like the game's bar: three options, two options and none.
constexpr uint8_t kFirst = 0, kSecond = 1, kEmpty = 2;
// build_menus sets the mark on option 2 of this menu only. widest_opt is measured from these
// strings, so the long second string sets the drop-down width.
const char* const kFirstOpts[] = {"New Game", "Sound                On/Off", "Quit"};
// build_menus sets the mark on option 1 of this menu only.
const char* const kSecondOpts[] = {"Circle", "Square"};

using kvtest::button_at;
using kvtest::close_at;
using kvtest::dump_at;
using kvtest::key_at;
using kvtest::move_at;

// popup_rec answers nullptr past kMaxMenus, so only menu numbers from 0 through kMaxMenus may be
// passed here.
const popup::PopupRec& rec(uint8_t menu) {
    return *popup::popup_rec(menu);
}

// This equals each option row's pitch and the header height asserted in the layout test (hdr.y2 =
// t + 7). For example, a text height of 8 gives rows 15 pixels apart.
int row_h() {
    return popup::menu_text_h() + 7;
}

// Top of option k's row.
int row_top(uint8_t menu, int k) {
    // Options are numbered from 1. For example, with drop.y1 = 16 and rows of 15, option 3 starts
    // at 16 + 15 * 2 = 46. This top row is also the bottom outline of option k - 1, and the region
    // test expects it to answer option k.
    return rec(menu).drop.y1 + row_h() * (k - 1);
}

// A point inside option k's row, away from its outline and text.
int row_mid(uint8_t menu, int k) {
    // Half a row down keeps the point off the outline shared by neighbouring rows, so exactly one
    // option claims it.
    return row_top(menu, k) + row_h() / 2;
}

// A snapshot is one byte per pixel in rows of vga::kWidth. For example, (3, 2) is byte 2 * kWidth
// + 3.
uint8_t at(const Screen& s, int x, int y) {
    return s[static_cast<size_t>(y) * vga::kWidth + x];
}

// Every test starts with start() already done, so the heap, region ids, exit chain and menu table
// begin empty.
class PopupTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        start();
    }

    // Graphics over a striped picture, the mouse, the cross, the regions and the menu bar
    // started, the game's colours; the log goes to a file.
    void start() {
        // The echo log is sent to kLogName on every start, so a test that calls start() again per
        // case reads only that case's lines.
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        // Clearing the chain drops exit routines left from an earlier start, so run() in the
        // life-cycle test meets only the one popup::init adds below.
        platform::exit_chain::clear();
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        // Rows every 3 pixels and columns every 7 make a busy picture. A restore that copies the
        // wrong pixels then almost surely differs from the snapshot.
        for (int y = 0; y <= g::getmaxy(); y += 3) {
            g::setcolor(1 + y % 15);
            g::line(0, y, g::getmaxx(), y);
        }
        for (int x = 0; x <= g::getmaxx(); x += 7) {
            g::setcolor(1 + x % 13);
            g::line(x, 0, x, g::getmaxy());
        }
        mouse::init();
        mouse::init_mouse(true);
        cross::init();
        cross::set_color(8);
        region::init();
        // The colours are overridden after popup::init, because init puts them back to its
        // defaults.
        popup::init();
        popup::menu_frame_color = kFrame;
        popup::menu_text_color = kText;
        popup::menu_fill_color = kFill;
        (void)arena::mem_avail();
    }

    static void build_menus() {
        // New menus take the lowest numbers in order: 0, 1 and then 2. The ASSERTs only return
        // from this helper, so a failure here still lets the test continue.
        ASSERT_EQ(popup::new_popup("Kestrovar", 3), kFirst);
        for (int k = 1; k <= 3; ++k) {
            popup::new_opt(kFirst, static_cast<int16_t>(k), kFirstOpts[k - 1], k == 2);
        }
        ASSERT_EQ(popup::new_popup("Blast Shapes", 2), kSecond);
        for (int k = 1; k <= 2; ++k) {
            popup::new_opt(kSecond, static_cast<int16_t>(k), kSecondOpts[k - 1], k == 1);
        }
        // A menu with no options exercises the one-line drop-down strip.
        ASSERT_EQ(popup::new_popup("Copyright", 0), kEmpty);
    }

    std::string log() {
        // The echo is taken off the file before the whole file is read as text. Lines echoed after
        // this are not in the returned string.
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    Screen read_dump(const std::string& name) const {
        // Dump files come from dump_at script events and are written under dir() while select
        // runs.
        std::ifstream in(dir() + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The pointer moved through the driver, read, and the regions asked.
    static void point(int x, int y) {
        // The order matters. The driver gets the position, read_mouse takes it into the mouse
        // state, and check_regions then calls the handler of the region under the pointer without
        // waiting for a button.
        md::host_move(x, y);
        mouse::read_mouse();
        region::check_regions(false);
    }

    // The exit code of `f`, with what the fatal report types on the console swallowed.
    template <class F>
    static int fatal_code(F f) {
        // The capture swallows what the fatal report prints. end_code runs f and answers the exit
        // code it ended with, which the failure tests expect to be 1.
        kvtest::StdoutCapture out;
        const int code = kvtest::end_code(f);
        out.take();
        return code;
    }

    // Runs select_menu on a script; answers (menu, option).
    std::pair<int, int> select(std::vector<ScriptEvent> events) {
        // The events are handed to the host first, so select_menu below reads them as they fall
        // due.
        start_host(std::move(events));
        // Both outputs start at 99. The tests then show that select_menu writes them even when it
        // answers no menu or option 0.
        uint8_t menu = 99;
        int16_t opt = 99;
        popup::select_menu(menu, opt);
        return {menu, opt};
    }
};

// ---- Life cycle ---------------------------------------------------------------------------

TEST_F(PopupTest, InitEmptiesTheTableAndTheExitRoutineFreesEverySave) {
    // Free memory is taken before any menu exists, so after the exit routine runs the count must
    // return exactly to this value.
    const uint32_t free_before = arena::mem_avail();
    build_menus();
    popup::update_menu_hdr();
    // Opening a drop-down leaves a header save and the drop-down saves in the arena, so the memory
    // check below has blocks to free.
    popup::hdr_handler(kFirst);  // a drop-down open and a header save held
    ASSERT_LT(arena::mem_avail(), free_before);

    platform::exit_chain::run();
    EXPECT_EQ(arena::mem_avail(), free_before);
    // A second run must not log a second shutdown line, which shows the routine left the chain on
    // its first run.
    platform::exit_chain::run();  // unlinked: it does not run twice
    const std::string text = log();
    const auto first = text.find("POPUP:  Shutting down.\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("POPUP:  Shutting down.\n", first + 1), std::string::npos);
    const auto init_line = text.find("POPUP:  Initializing.\n");
    ASSERT_NE(init_line, std::string::npos) << text;
    EXPECT_LT(init_line, first);

    // After re-initialising, every record from 0 through kMaxMenus is expected to be empty with
    // unset rectangles. The record just past that range is expected to be absent.
    popup::init();
    EXPECT_EQ(popup::menu_count(), 0);
    EXPECT_EQ(popup::cur_menu(), popup::kNoMenu);
    EXPECT_EQ(popup::cur_opt(), 0);
    EXPECT_EQ(popup::menu_frame_color, 15);
    EXPECT_EQ(popup::menu_text_color, 15);
    EXPECT_EQ(popup::menu_fill_color, 0);
    for (uint8_t m = 0; m <= popup::kMaxMenus; ++m) {
        const popup::PopupRec& r = rec(m);
        EXPECT_FALSE(r.in_use);
        EXPECT_EQ(r.opt_count, 0);
        EXPECT_EQ(r.opts, nullptr);
        EXPECT_EQ(r.hdr.x1, -1);
        EXPECT_EQ(r.drop.y2, -1);
        EXPECT_EQ(r.hdr_save, nullptr);
    }
    EXPECT_EQ(popup::popup_rec(popup::kMaxMenus + 1), nullptr);
}

// ---- Layout -------------------------------------------------------------------------------

TEST_F(PopupTest, HeadersStandSideBySideAndDropDownsHangBelowThem) {
    // Each header starts at the previous header's right edge x2, so neighbours share one column.
    // Example: with t = 8 and a title 72 wide, the first header spans x 0 to 83 and y 0 to 15, and
    // its drop-down starts at y 16.
    build_menus();
    popup::update_menu_hdr();
    const int t = g::textheight("T");
    ASSERT_EQ(popup::menu_text_h(), t);

    int x = 0;
    for (uint8_t m : {kFirst, kSecond, kEmpty}) {
        SCOPED_TRACE(rec(m).title);
        const popup::PopupRec& r = rec(m);
        int widest = 0;
        for (int k = 0; k < r.opt_count; ++k) {
            widest = std::max(widest, g::textwidth(r.opts[k].text));
        }
        EXPECT_EQ(r.widest_opt, widest);
        // The header is 11 pixels wider than its title. The drop-down is 29 pixels wider than its
        // widest option and gets one row of t + 7 per option.
        const int x2 = x + g::textwidth(r.title) + 11;
        EXPECT_EQ(r.hdr.x1, x);
        EXPECT_EQ(r.hdr.y1, 0);
        EXPECT_EQ(r.hdr.x2, x2);
        EXPECT_EQ(r.hdr.y2, t + 7);
        EXPECT_EQ(r.drop.x1, x);
        EXPECT_EQ(r.drop.y1, t + 8);
        EXPECT_EQ(r.drop.x2, x + widest + 29);
        EXPECT_EQ(r.drop.y2, t + 8 + (t + 7) * r.opt_count);
        EXPECT_FALSE(r.dropped);
        EXPECT_EQ(r.opt_save_size, g::imagesize(x, t + 8, r.drop.x2, r.drop.y2));

        // The header region is one pixel narrower than the drawn header, so the shared column x2
        // is left to the next header's region. The region test checks this.
        const region::RegionRec& h = *region::region(r.hdr_region);
        EXPECT_EQ(h.x, x);
        EXPECT_EQ(h.y, 0);
        EXPECT_EQ(h.width, x2 - x - 1);
        EXPECT_EQ(h.height, t + 7);
        EXPECT_TRUE(h.active);
        EXPECT_EQ(h.parameter, m);
        for (int k = 1; k <= r.opt_count; ++k) {
            const region::RegionRec& o = *region::region(r.opts[k - 1].region);
            // Option regions span the whole screen width. That is why the pointer off to the side
            // of a drop-down still picks the option on that row.
            EXPECT_EQ(o.x, 0);
            EXPECT_EQ(o.y, t + 8 + (t + 7) * (k - 1));
            EXPECT_EQ(o.width, g::getmaxx());
            EXPECT_EQ(o.height, t + 7);
            EXPECT_FALSE(o.active);
            EXPECT_EQ(o.parameter, k);
        }

        // The header on the screen: outline, fill, and the title from (x + 6, 4).
        const Screen s = kvtest::snapshot();
        // The outline corners are in the frame colour, an inner pixel is in the fill colour, and
        // the title pixels start at (x + 6, 4).
        EXPECT_EQ(at(s, x, 0), kFrame);
        EXPECT_EQ(at(s, x2, t + 7), kFrame);
        EXPECT_EQ(at(s, x + 2, 2), kFill);
        int title_pixels = 0;
        for (int yy = 4; yy < 4 + t; ++yy) {
            for (int xx = x + 6; xx < x + 6 + g::textwidth(r.title); ++xx) {
                title_pixels += at(s, xx, yy) == kText;
            }
        }
        EXPECT_GT(title_pixels, 0);
        x = x2;
    }

    // The backdrop covers the whole screen and waits, inactive, for a drop-down.
    const region::RegionRec& b = *region::region(popup::backdrop_region());
    // The backdrop is handled by opt_handler. While a menu is down, a point outside every option
    // therefore reaches opt_handler too.
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.width, g::getmaxx());
    EXPECT_EQ(b.height, g::getmaxy());
    EXPECT_FALSE(b.active);
    EXPECT_EQ(b.handler, &popup::opt_handler);
    // Ids: backdrop, then each header followed by its options.
    EXPECT_EQ(popup::backdrop_region(), 1);
    // Region ids follow creation order: backdrop 1, then the first header 2 with its options 3 to
    // 5, the second header 6 with 7 and 8, and the empty menu's header 9.
    EXPECT_EQ(rec(kFirst).hdr_region, 2);
    EXPECT_EQ(rec(kFirst).opts[0].region, 3);
    EXPECT_EQ(rec(kSecond).hdr_region, 6);
    EXPECT_EQ(rec(kEmpty).hdr_region, 9);
}

TEST_F(PopupTest, AMenuWithoutOptionsDropsAsAOneLineStrip) {
    build_menus();
    popup::update_menu_hdr();
    const popup::PopupRec& r = rec(kEmpty);
    // With no options, drop.y2 equals drop.y1, so the drop-down is the single line at y1.
    ASSERT_EQ(r.drop.y1, r.drop.y2);
    const Screen bar = kvtest::snapshot();

    popup::hdr_handler(kEmpty);
    EXPECT_TRUE(r.dropped);
    const Screen open = kvtest::snapshot();
    for (int x = r.drop.x1; x <= r.drop.x2; ++x) {
        // Only row y1 becomes fill. The row below must still show the bar snapshot, proving
        // nothing more was drawn or lost.
        EXPECT_EQ(at(open, x, r.drop.y1), kFill) << x;
        EXPECT_EQ(at(open, x, r.drop.y1 + 1), at(bar, x, r.drop.y1 + 1)) << x;
    }
    // Its header is drawn inverted: filled with the text colour.
    EXPECT_EQ(at(open, r.hdr.x1 + 2, 2), kText);
    popup::hdr_handler(popup::kNoMenu);
    EXPECT_TRUE(kvtest::snapshot() == bar);

    // Released over its header: that menu, no option.
    const int x = r.hdr.x1 + 4, y = 5;
    // Releasing over the empty menu's header answers that menu with option 0, and the bar is put
    // back afterwards.
    EXPECT_EQ(select({move_at(1000, x, y), button_at(2000, true), move_at(5000, x + 1, y),
                      button_at(8000, false)}),
              std::make_pair(int{kEmpty}, 0));
    EXPECT_TRUE(kvtest::snapshot() == bar);
}

// ---- Hot spots ----------------------------------------------------------------------------

// The pointer walks through the bar with a button held; each step's menu, option and
// highlight follow the region rules.
TEST_F(PopupTest, RegionsDecideTheMenuAndOptionUnderThePointer) {
    // Each step moves the pointer with no button and checks the current menu and option. It also
    // checks which drop-down is down, which rows are highlighted and which regions are active.
    build_menus();
    popup::update_menu_hdr();
    const popup::PopupRec& first = rec(kFirst);
    const popup::PopupRec& second = rec(kSecond);
    const int inside = first.drop.x1 + 20;
    // Region 0 is given hdr_handler with kNoMenu. Where no header, option or backdrop claims the
    // point, such as the first step, the answer is therefore no menu.
    region::set_region_proc(0, popup::hdr_handler);
    region::set_region_param(0, popup::kNoMenu);
    region::set_region_active(0, true);

    struct Step {
        const char* what;
        int x, y;
        int menu, opt;
    };
    // The rows trace the edge rules. The header's last pixel x2 - 1 still counts for it, while x2
    // counts for the next header. A shared row outline goes to the lower option, and drop.y2 is
    // still the last option. Points to the side keep the option, points below it give 0, and
    // option 3's height gives 0 in a two-option menu.
    const Step steps[] = {
        {"over nothing", 300, 300, popup::kNoMenu, 0},
        {"the last pixel of the first header", first.hdr.x2 - 1, 3, kFirst, 0},
        {"inside option 1", inside, row_mid(kFirst, 1), kFirst, 1},
        {"the row option 1 and 2 share", inside, row_top(kFirst, 2), kFirst, 2},
        {"the last row of option 3", inside, first.drop.y2, kFirst, 3},
        {"sideways off the drop-down at option 1", 600, row_mid(kFirst, 1), kFirst, 1},
        {"below the last option", 600, first.drop.y2 + 1, kFirst, 0},
        {"back on option 3", inside, row_mid(kFirst, 3), kFirst, 3},
        {"its own header", first.hdr.x1 + 3, 3, kFirst, 0},
        {"the first pixel of the next header", first.hdr.x2, 3, kSecond, 0},
        {"option 2 of the second menu", second.drop.x1 + 5, row_mid(kSecond, 2), kSecond, 2},
        {"option 3's height: not an option here", second.drop.x1 + 5, row_mid(kFirst, 3), kSecond,
         0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        point(s.x, s.y);
        EXPECT_EQ(popup::cur_menu(), s.menu);
        EXPECT_EQ(popup::cur_opt(), s.opt);
        for (uint8_t m : {kFirst, kSecond, kEmpty}) {
            const popup::PopupRec& r = rec(m);
            // While a menu is down, its header region is inactive, only its own option regions are
            // active, and the backdrop is active.
            EXPECT_EQ(r.dropped, m == s.menu) << int{m};
            EXPECT_EQ(region::region(r.hdr_region)->active, m != s.menu) << int{m};
            for (int k = 1; k <= r.opt_count; ++k) {
                EXPECT_EQ(r.opts[k - 1].highlighted, m == s.menu && k == s.opt) << k;
                EXPECT_EQ(region::region(r.opts[k - 1].region)->active, m == s.menu) << k;
            }
        }
        EXPECT_EQ(region::region(popup::backdrop_region())->active, s.menu != popup::kNoMenu);
    }
}

// A highlighted row is repainted inverted inside its outline; the highlight moving on paints
// it back exactly as the drop-down first showed it.
TEST_F(PopupTest, TheHighlightInvertsTheRowInsideItsOutline) {
    // The drop-down is opened first, so the snapshot holds its unhighlighted rows for the
    // pixel-by-pixel comparisons.
    build_menus();
    popup::update_menu_hdr();
    popup::hdr_handler(kFirst);
    const Screen open = kvtest::snapshot();
    const popup::PopupRec& r = rec(kFirst);
    // Option 2's row runs from top to bottom. Pixels strictly between those rows and strictly
    // inside drop.x1 and drop.x2 are the inner area that must invert.
    const int top = row_top(kFirst, 2), bottom = top + row_h();

    popup::opt_handler(2);
    const Screen lit = kvtest::snapshot();
    for (int y = r.drop.y1; y <= r.drop.y2; ++y) {
        for (int x = r.drop.x1; x <= r.drop.x2; ++x) {
            const bool inner = x > r.drop.x1 && x < r.drop.x2 && y > top && y < bottom;
            if (!inner) {
                // The outline and every other row must stay exactly as the open drop-down showed
                // them.
                ASSERT_EQ(at(lit, x, y), at(open, x, y)) << x << ", " << y;
            } else {
                // Fill and text colours swap places.
                const uint8_t was = at(open, x, y);
                ASSERT_EQ(at(lit, x, y), was == kFill ? kText : kFill) << x << ", " << y;
            }
        }
    }
    // The mark of option 2 is drawn in front of its text.
    int mark_pixels = 0;
    // The mark area starts at drop.x1 + 3 and row top + 4. On a highlighted row, the mark is
    // expected in the fill colour.
    for (int y = top + 4; y < top + 4 + popup::menu_text_h(); ++y) {
        for (int x = r.drop.x1 + 3; x < r.drop.x1 + 3 + g::textwidth(">"); ++x) {
            mark_pixels += at(lit, x, y) == kFill;
        }
    }
    EXPECT_GT(mark_pixels, 0);

    // Option 0 clears the highlight, and the whole screen must equal the open snapshot again.
    popup::opt_handler(0);
    EXPECT_TRUE(kvtest::snapshot() == open);
}

TEST_F(PopupTest, EnableAndDisableSwitchEveryHeaderRegion) {
    // update_menu_hdr must run first, because the layout test shows it is what leaves the header
    // regions active.
    build_menus();
    popup::update_menu_hdr();
    popup::disable_hdrs();
    for (uint8_t m : {kFirst, kSecond, kEmpty}) {
        EXPECT_FALSE(region::region(rec(m).hdr_region)->active);
    }
    popup::enable_hdrs();
    for (uint8_t m : {kFirst, kSecond, kEmpty}) {
        EXPECT_TRUE(region::region(rec(m).hdr_region)->active);
    }
}

// ---- Failures -----------------------------------------------------------------------------

TEST_F(PopupTest, TheSeventhMenuIsMadeAndTheEighthIsFatal) {
    // Menus 0 to kMaxMenus - 1 are made, which is seven menus since the count check expects 7. The
    // next new_popup is expected to end the program with code 1.
    for (int m = 0; m < popup::kMaxMenus; ++m) {
        ASSERT_EQ(popup::new_popup("M" + std::to_string(m), 1), m);
    }
    EXPECT_EQ(popup::menu_count(), 7);
    EXPECT_EQ(fatal_code([] { popup::new_popup("Eighth", 1); }), 1);
    const std::string text = log();
    const auto complaint = text.find("POPUP.NEW_POPUP:  Too many menus being created.\n");
    // A "menu" fatal ends with the mail request, which the memory-error test expects to be absent.
    const auto fatal = text.find("\nInternal menu error:  POPUP.NEW_POPUP.\n");
    ASSERT_NE(complaint, std::string::npos) << text;
    ASSERT_NE(fatal, std::string::npos) << text;
    EXPECT_LT(complaint, fatal);
    EXPECT_NE(text.find("Please mail this file to:"), std::string::npos);  // internal
}

// A backdrop, one header and 52 option rows take every id; the next menu's header is one
// too many.
TEST_F(PopupTest, TheFiftyFifthRegionIsFatal) {
    // Ids run backdrop 1, header 2 and options 3 to 54, so the next id is kMaxRegions. Even a menu
    // with no options needs a header region, so new_popup fails inside REGION.NEW_ID.
    ASSERT_EQ(popup::new_popup("Big", 52), 0);
    for (int k = 1; k <= 52; ++k) {
        popup::new_opt(0, static_cast<int16_t>(k), "x", false);
    }
    EXPECT_EQ(region::next_region_id(), region::kMaxRegions);
    EXPECT_EQ(fatal_code([] { popup::new_popup("More", 0); }), 1);
    const std::string text = log();
    EXPECT_NE(text.find("REGION.NEW_ID:  Too many regions being requested.\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nInternal program error:  REGION.NEW_ID.\n"), std::string::npos);
}

TEST_F(PopupTest, AnOptionNumberOutsideTheMenuIsFatal) {
    struct Case {
        int16_t count, opt;
    };
    // The cases are option 0, one past the count, any option of a menu without options, and a
    // negative number. Each must be fatal and logged with menu B's number and the attempted
    // option.
    for (const Case c : {Case{3, 0}, Case{3, 4}, Case{0, 1}, Case{2, -1}}) {
        SCOPED_TRACE(std::to_string(c.count) + " options, option " + std::to_string(c.opt));
        // Restarting per case empties the menu table, so B is always menu #1 after A, as the
        // expected log line says.
        start();
        popup::new_popup("A", 1);
        const uint8_t menu = popup::new_popup("B", c.count);
        EXPECT_EQ(fatal_code([&] { popup::new_opt(menu, c.opt, "Bad", false); }), 1);
        const std::string text = log();
        const std::string lines = "POPUP.NEW_OPT:  Attempting to create illegal option.\nPOPUP #1" +
                                  std::string("   Attempted opt #") + std::to_string(c.opt) + "\n";
        const auto complaint = text.find(lines);
        const auto fatal = text.find("\nInternal program error:  POPUP.NEW_OPT.\n");
        ASSERT_NE(complaint, std::string::npos) << text;
        ASSERT_NE(fatal, std::string::npos) << text;
        EXPECT_LT(complaint, fatal);
    }
}

TEST_F(PopupTest, NoMemoryForTheOptionArrayIsFatal) {
    popup::new_popup("First", 1);
    // Ten option records is exactly the array new_popup("Second", 10) needs.
    const uint32_t need = 10 * sizeof(popup::OptRec);
    // Taking a block 64 bytes larger than max_avail - need leaves the largest free block under
    // need, which the next ASSERT confirms before the fatal call.
    ASSERT_NE(arena::get(arena::max_avail() - need + 64), nullptr);
    ASSERT_LT(arena::max_avail(), need);
    EXPECT_EQ(fatal_code([] { popup::new_popup("Second", 10); }), 1);
    const std::string text = log();
    const auto complaint =
        text.find("POPUP.NEW_POPUP:  Not enough memory to allocate opt array for popup #1\n");
    const auto fatal = text.find("\nMemory allocation error:  POPUP.NEW_POPUP.\n");
    ASSERT_NE(complaint, std::string::npos) << text;
    ASSERT_NE(fatal, std::string::npos) << text;
    EXPECT_LT(complaint, fatal);
    // A memory error is not an internal one, so the log must not ask for the file to be mailed.
    EXPECT_EQ(text.find("Please mail this file to:"), std::string::npos);  // not internal
}

TEST_F(PopupTest, NoMemoryForADropDownSaveIsFatal) {
    build_menus();
    // Room for the first header's save but not for its drop-down's.
    g::settextstyle(g::kDefaultFont, g::kHorizDir, 1);
    const int t = g::textheight("T");
    const uint32_t hdr = g::imagesize(0, 0, g::textwidth("Kestrovar") + 11, t + 7);
    // Leaving hdr + 64 bytes free is enough for the first header's save but not for its drop-down
    // save. The log must therefore show the drop-down complaint and no header-save complaint.
    ASSERT_NE(arena::get(arena::max_avail() - hdr - 64), nullptr);
    EXPECT_EQ(fatal_code([] { popup::update_menu_hdr(); }), 1);
    const std::string text = log();
    EXPECT_EQ(text.find("Could not allocate a BKG image rec."), std::string::npos) << text;
    const auto complaint =
        text.find("POPUP.UPDATE_MENU_HDR:  Not enough memory to allocate opt image.\n");
    const auto fatal = text.find("\nMemory allocation error:  POPUP.UPDATE_MENU_HDR.\n");
    ASSERT_NE(complaint, std::string::npos) << text;
    ASSERT_NE(fatal, std::string::npos) << text;
    EXPECT_LT(complaint, fatal);
}

// Once the drop-down saves exist, a header without memory for its save is still drawn, and
// taking the bar away leaves it on the screen.
TEST_F(PopupTest, AHeaderWithoutASaveIsDrawnAndStays) {
    build_menus();
    const Screen battlefield = kvtest::snapshot();
    // The first update_menu_hdr creates the drop-down saves. remove_menu_hdr then puts the picture
    // back, which frees the header saves but keeps those drop-down saves.
    popup::update_menu_hdr();
    const Screen bar = kvtest::snapshot();
    popup::remove_menu_hdr();
    ASSERT_TRUE(kvtest::snapshot() == battlefield);

    // Every free block taken, the holes the header saves left included.
    while (arena::max_avail() >= 8) {
        // The loop takes blocks until less than 8 bytes are free, including the holes the header
        // saves left. Every later header save must therefore fail.
        ASSERT_NE(arena::get(arena::max_avail()), nullptr);
    }
    popup::update_menu_hdr();
    // Without saves, the headers are still drawn, so the screen matches the earlier bar. Each
    // header logs one complaint and keeps a null save of size 0.
    EXPECT_TRUE(kvtest::snapshot() == bar);
    for (uint8_t m : {kFirst, kSecond, kEmpty}) {
        EXPECT_EQ(rec(m).hdr_save, nullptr);
        EXPECT_EQ(rec(m).hdr_save_size, 0u);
    }
    const std::string line = "POPUP.UPDATE_MENU_HDR:  Could not allocate a BKG image rec.\n";
    popup::remove_menu_hdr();
    // Having nothing to restore from, remove_menu_hdr leaves the bar on the screen.
    EXPECT_TRUE(kvtest::snapshot() == bar);
    // A drop-down still opens and closes cleanly with the save it already had.
    popup::hdr_handler(kFirst);
    popup::hdr_handler(popup::kNoMenu);
    EXPECT_TRUE(kvtest::snapshot() == bar);
    const std::string text = log();
    size_t count = 0;
    for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u) << text;  // one for each header
}

TEST_F(PopupTest, AMarkForAnOptionThatDoesNotExistIsRefused) {
    build_menus();
    // Option 3 does not exist in the two-option menu, and menu 9 does not exist at all. Both calls
    // are only logged, and the marks set by build_menus stay.
    popup::set_opt_mark(kSecond, 3, true);
    popup::set_opt_mark(9, 1, true);
    EXPECT_TRUE(rec(kSecond).opts[0].mark);  // as built
    EXPECT_FALSE(rec(kSecond).opts[1].mark);
    const std::string text = log();
    EXPECT_NE(text.find("POPUP.SET_OPT_MARK:  No such option:  POPUP #1   opt #3\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("POPUP.SET_OPT_MARK:  No such option:  POPUP #9   opt #1\n"),
              std::string::npos);
}

// ---- Screen saves -------------------------------------------------------------------------

TEST_F(PopupTest, AMarkSetOnAnOpenMenuShowsAtItsNextOpening) {
    build_menus();
    popup::update_menu_hdr();
    popup::hdr_handler(kFirst);
    const Screen unmarked = kvtest::snapshot();
    // Marks change on an open drop-down without repainting it. The screen stays equal to the
    // unmarked snapshot until the menu is closed and opened again.
    popup::set_opt_mark(kFirst, 1, true);
    popup::set_opt_mark(kFirst, 2, false);
    EXPECT_TRUE(kvtest::snapshot() == unmarked);
    EXPECT_TRUE(rec(kFirst).opts[0].mark);
    EXPECT_FALSE(rec(kFirst).opts[1].mark);

    popup::hdr_handler(popup::kNoMenu);
    popup::hdr_handler(kFirst);
    const Screen marked = kvtest::snapshot();
    const popup::PopupRec& r = rec(kFirst);
    const int mark_x1 = r.drop.x1 + 3, mark_x2 = r.drop.x1 + 3 + g::textwidth(">");
    for (int k = 1; k <= 3; ++k) {
        const int top = row_top(kFirst, k) + 4;
        int before = 0, after = 0;
        for (int y = top; y < top + popup::menu_text_h(); ++y) {
            for (int x = mark_x1; x < mark_x2; ++x) {
                // Text-colour pixels in the mark area before and after the reopening show the mark
                // has moved from option 2 to option 1.
                before += at(unmarked, x, y) == kText;
                after += at(marked, x, y) == kText;
            }
        }
        EXPECT_EQ(before > 0, k == 2) << k;
        EXPECT_EQ(after > 0, k == 1) << k;
    }
}

TEST_F(PopupTest, DrawingTheBarTwiceSavesTheBattlefieldNotTheBar) {
    build_menus();
    const Screen battlefield = kvtest::snapshot();
    // The memory checks below show that a second update_menu_hdr frees the first header saves, and
    // that drop-down saves outlive remove_menu_hdr.
    const uint32_t free_before = arena::mem_avail();
    popup::update_menu_hdr();
    const Screen bar = kvtest::snapshot();
    const uint32_t free_with_bar = arena::mem_avail();
    // The second draw saves what is under the bar after taking the old bar away. remove_menu_hdr
    // therefore restores the picture, not the bar.
    popup::update_menu_hdr();
    EXPECT_TRUE(kvtest::snapshot() == bar);
    EXPECT_EQ(arena::mem_avail(), free_with_bar);  // the old header saves were freed
    popup::remove_menu_hdr();
    EXPECT_TRUE(kvtest::snapshot() == battlefield);
    for (uint8_t m : {kFirst, kSecond, kEmpty}) {
        EXPECT_EQ(rec(m).hdr_save, nullptr);
    }
    // The drop-down saves stay for later openings.
    EXPECT_LT(arena::mem_avail(), free_before);
}

// Dropping a menu over the shown target cross, dragging to the next header and leaving the
// bar puts every pixel back, the cross included.
TEST_F(PopupTest, ClosingADropDownPutsBackTheScreenUnderIt) {
    build_menus();
    popup::update_menu_hdr();
    const popup::PopupRec& first = rec(kFirst);
    // The cross is shown under option 2 of the first drop-down, so the bar snapshot includes it
    // and every restore must bring it back.
    mouse::set_mouse_pos(static_cast<int16_t>(first.drop.x1 + 12),
                         static_cast<int16_t>(row_mid(kFirst, 2)));
    cross::show_cross(mouse::mouse_x, mouse::mouse_y);  // under the first drop-down
    const Screen bar = kvtest::snapshot();

    popup::hdr_handler(kFirst);
    const Screen first_open = kvtest::snapshot();
    EXPECT_FALSE(first_open == bar);
    EXPECT_EQ(at(first_open, first.drop.x1 + 2, first.drop.y1 + 2), kFill);

    // Switching straight to the second menu restores the first drop-down. Any pixel the second
    // drop-down does not cover must equal the bar.
    popup::hdr_handler(kSecond);  // dragged across
    const Screen second_open = kvtest::snapshot();
    const popup::Rect& d2 = rec(kSecond).drop;
    for (int y = first.drop.y1; y <= first.drop.y2; ++y) {
        for (int x = first.drop.x1; x <= first.drop.x2; ++x) {
            // Whatever the second drop-down does not cover is as it was.
            if (x < d2.x1 || x > d2.x2 || y > d2.y2) {
                ASSERT_EQ(at(second_open, x, y), at(bar, x, y)) << x << ", " << y;
            }
        }
    }
    // The first header is back to normal fill, and the second header, which starts at
    // first.hdr.x2, is inverted.
    EXPECT_EQ(at(second_open, first.hdr.x1 + 2, 2), kFill);  // first header normal again
    EXPECT_EQ(at(second_open, first.hdr.x2 + 2, 2), kText);  // second header inverted

    popup::hdr_handler(popup::kNoMenu);
    EXPECT_TRUE(kvtest::snapshot() == bar);
    // The tests expect the cross's show count to be 0 once the drop-down is closed.
    EXPECT_EQ(cross::show_count(), 0);
}

// ---- Press, drag and release --------------------------------------------------------------

TEST_F(PopupTest, PressDragReleaseChoosesTheHighlightedOption) {
    // The press lands on the first header, the drag passes options 1 and 3, and the release comes
    // at x = 500 on option 2's row. Option regions span the width, so the answer is option 2.
    build_menus();
    popup::update_menu_hdr();
    const Screen bar = kvtest::snapshot();
    const popup::PopupRec& first = rec(kFirst);
    const int x = first.drop.x1 + 20;
    const auto chosen = select({
        move_at(1000, 5, 5),
        button_at(3000, true),
        move_at(6000, x, row_mid(kFirst, 1)),
        move_at(9000, x, row_mid(kFirst, 3)),
        dump_at(12000, "held.dmp"),
        move_at(14000, 500, row_mid(kFirst, 2)),
        button_at(18000, false),
    });
    EXPECT_EQ(chosen, std::make_pair(int{kFirst}, 2));
    // select_menu returns only after the release, so at least 18000 microseconds of the script
    // have passed.
    EXPECT_GE(host().elapsed_us(), 18000);

    // While held: the menu down, option 3 inverted, option 1 painted back.
    const Screen held = read_dump("held.dmp");
    ASSERT_EQ(held.size(), bar.size());
    // In the mid-drag dump, option 3 is inverted, option 1 is back to fill, and the first header
    // is inverted.
    EXPECT_EQ(at(held, first.drop.x1 + 2, row_top(kFirst, 3) + 2), kText);
    EXPECT_EQ(at(held, first.drop.x1 + 2, row_top(kFirst, 1) + 2), kFill);
    EXPECT_EQ(at(held, first.hdr.x1 + 2, 2), kText);

    // Released: everything closed and put back.
    EXPECT_TRUE(kvtest::snapshot() == bar);
    EXPECT_EQ(popup::cur_menu(), popup::kNoMenu);
    EXPECT_FALSE(first.dropped);
    for (int k = 0; k < first.opt_count; ++k) {
        EXPECT_FALSE(first.opts[k].highlighted);
        EXPECT_FALSE(region::region(first.opts[k].region)->active);
    }
    EXPECT_FALSE(region::region(popup::backdrop_region())->active);
    // Afterwards, region 0 is expected to have hdr_handler as its handler.
    EXPECT_EQ(region::region(0)->handler, &popup::hdr_handler);
}

TEST_F(PopupTest, WhatTheReleaseAnswers) {
    build_menus();
    popup::update_menu_hdr();
    const Screen bar = kvtest::snapshot();
    const popup::PopupRec& second = rec(kSecond);
    const int hx = second.hdr.x1 + 5;
    const int ox = second.drop.x1 + 10;
    struct Case {
        const char* what;
        std::vector<ScriptEvent> events;
        int menu, opt;
    };
    // A release over a header answers that menu with option 0, and one over nothing answers
    // kNoMenu. A release below the options of a down menu answers the menu with 0. The right
    // button works like the left, and a drag across headers answers the last menu's option.
    const Case cases[] = {
        {"over a header",
         {move_at(500, hx, 4), button_at(1000, true), button_at(4000, false)},
         kSecond,
         0},
        {"over nothing with no menu down",
         {move_at(500, 300, 300), button_at(1000, true), button_at(4000, false)},
         popup::kNoMenu,
         0},
        {"below the options with the menu down",
         {move_at(500, hx, 4), button_at(1000, true), move_at(3000, ox, row_mid(kSecond, 1)),
          move_at(5000, ox, 400), button_at(8000, false)},
         kSecond,
         0},
        {"the right button",
         {move_at(500, hx, 4), button_at(1000, true, host::Button::Right),
          move_at(3000, ox, row_mid(kSecond, 1)), button_at(8000, false, host::Button::Right)},
         kSecond,
         1},
        {"from one header to the next",
         {move_at(500, 3, 4), button_at(1000, true), move_at(3000, hx, 4),
          move_at(5000, ox, row_mid(kSecond, 2)), button_at(8000, false)},
         kSecond,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(select(c.events), std::make_pair(c.menu, c.opt));
        // After each case the bar must be fully restored, with no menu current, so the next case
        // starts from the same screen.
        EXPECT_TRUE(kvtest::snapshot() == bar);
        EXPECT_EQ(popup::cur_menu(), popup::kNoMenu);
    }
}

TEST_F(PopupTest, AKeyBeforeAnyButtonAnswersNothingAndStaysWaiting) {
    build_menus();
    popup::update_menu_hdr();
    // A key before any press makes select_menu answer (0, 0) before the press event is due at
    // 4000. The key stays unread for the caller.
    EXPECT_EQ(select({move_at(500, 5, 5), key_at(2000, 'q'), button_at(4000, true),
                      button_at(6000, false)}),
              std::make_pair(0, 0));
    EXPECT_LT(host().elapsed_us(), 4000);
    ASSERT_TRUE(platform::dos::key_pressed());
    EXPECT_EQ(platform::dos::read_key(), 'q');
    EXPECT_FALSE(rec(kFirst).dropped);
}

TEST_F(PopupTest, ClosingTheWindowChoosesNothingAndPutsTheScreenBack) {
    build_menus();
    popup::update_menu_hdr();
    const Screen bar = kvtest::snapshot();
    const popup::PopupRec& first = rec(kFirst);
    const int x = first.drop.x1 + 20;
    struct Case {
        const char* what;
        std::vector<ScriptEvent> events;
        int menu;  // the answer: the closed window let go of the button over an option
    };
    const Case cases[] = {
        {"before a press", {move_at(500, 5, 5), close_at(2000)}, 0},
        {"held over an option",
         {move_at(500, 5, 5), button_at(1000, true), move_at(3000, x, row_mid(kFirst, 2)),
          close_at(6000)},
         popup::kNoMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A no-op close handler lets close_requested become true without other effects. It is
        // cleared after each case.
        platform::set_close_handler([] {});
        // Closing before a press answers menu 0. Closing while holding over an option answers
        // kNoMenu. Either way the option is 0, and the script ends well before 10000 microseconds.
        EXPECT_EQ(select(c.events), std::make_pair(c.menu, 0));
        EXPECT_TRUE(platform::close_requested());
        EXPECT_LT(host().elapsed_us(), 10000);
        EXPECT_TRUE(kvtest::snapshot() == bar);
        EXPECT_EQ(popup::cur_menu(), popup::kNoMenu);
        EXPECT_FALSE(first.dropped);
        platform::set_close_handler(nullptr);
        // The driver's left button is released so the next case does not start with it held from
        // the unfinished press.
        platform::mouse_driver::host_button(platform::mouse_driver::kLeft, false);
    }
}

}  // namespace
