/*
 * Keeps the row of sites along the bottom of the battlefield: targets shown with pictures from a
 * ring of assets, missile bases, and with a two-button mouse one unused slot. place_sites lays out
 * the slots, arm_sites restocks bases and rebuilds targets at each wave, reset_sites draws them,
 * and update_sites tests each standing site's base pixel for a blast and destroys it. Presses
 * drained by launch_missile fire from the base tied to each button, and score_sites pays the
 * bonuses. With a background on, erasing repairs registered boxes from it; otherwise it paints
 * over.
 */
#include "battlefield/kv_sites.h"

#include <algorithm>
#include <string>

#include "battlefield/burst.h"
#include "battlefield/debris.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/player.h"
#include "graphics/bbox.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/digital.h"
#include "graphics/kv_open.h"
#include "graphics/plane.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "platform/random.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/qualify.h"
#include "runtime/timer.h"
#include "ui/kv_menu.h"
#include "ui/mess.h"
#include "ui/popup.h"

namespace kv_sites {

// Slots 0 to 8 run left to right once place_sites has run; each holds kind, position, stock and
// score label.
SiteRec sites[kSlotCount];
// arm_sites points standing targets into this ring; exit_routine clears those pointers before
// disposing it.
pimage::Pimage* asset_ring = nullptr;
// Destroyed target slots: set to all six by place_sites and clear_sites, lowered by arm_sites for
// each target rebuilt, raised by update_sites for each target hit.
int16_t empty_targets = 0;

namespace {

namespace graph = platform::graph;

// Six targets in both layouts: three bases leave slots 1-3 and 5-7, two bases leave 0, 1, 3, 4, 5
// and 7.
constexpr int kTargetSlots = 6;
// Missiles a base is stocked with at every wave.
constexpr int16_t kMissilesThree = 10;
constexpr int16_t kMissilesTwo = 16;
// Missile pictures a base shows at most.
constexpr int kShownMissiles = 5;
// A keep position that overlaps nothing: the whole rectangle is repaired.
constexpr int16_t kFarOff = -1000;
using player::kScoreDigits;
// Colours: a standing base, an erased picture, the empty battlefield.
constexpr int kBaseColor = 3;
constexpr int kEraseColor = 0;
constexpr int kFieldColor = colors::kEmptyColor;
// Planes 0 and 1, the picture layer.
constexpr uint8_t kPicturePlanes = 3;
// Tones: a site destroyed, a launch refused.
constexpr uint16_t kHitTone = 200;
constexpr uint16_t kRefuseTone = 4000;
constexpr uint16_t kToneLength = 10;

using qualify::narrow;

bool two_buttons() {
    return mouse::button_count == 2;
}

void beep(uint16_t frequency) {
    if (kv_menu::sound_on) {
        sound::beep(frequency, kToneLength);
    }
}

void illegal_site(const char* op, int kind) {
    echo::write_text(std::string("KV_SITES.") + op + ":  Illegal site type = ");
    echo::write_int(kind);
    echo::end_line();
    echo::fatal_error(std::string("Internal program error:  KV_SITES.") + op + ".", true);
}

// Repairs the boxes registered so far from the current background.
void repair() {
    if (bbox::pending()) {
        bbox::replace_bkg(kv_open::cur_bkg_ptr);
    }
}

// One missile standing on the row y at column mx, in the current colour.
void silhouette(int mx, int y) {
    // Seven columns, tallest in the middle, all inside the box register_missile repairs: columns
    // mx - 3 to mx + 3, rows y - 25 to y - 3.
    graph::line(mx - 3, y - 3, mx - 3, y - 4);
    graph::line(mx - 2, y - 3, mx - 2, y - 11);
    graph::line(mx - 1, y - 4, mx - 1, y - 23);
    graph::line(mx, y - 5, mx, y - 25);
    graph::line(mx + 1, y - 4, mx + 1, y - 23);
    graph::line(mx + 2, y - 3, mx + 2, y - 11);
    graph::line(mx + 3, y - 3, mx + 3, y - 4);
}

// The repair box of the missile at column mx on the row y.
void register_missile(int16_t mx, int16_t y) {
    bbox::register_diff(kFarOff, kFarOff, narrow(mx - 3), narrow(y - 25), 7, 23);
}

// A destroyed site goes up in debris or in a blast just above it, with a bang.
void explode(const SiteRec& s) {
    if (kv_menu::debris_on) {
        debris::start_debris(s.x, s.y);
    } else {
        burst::add_burst(burst::burst_list, s.x, narrow(s.y - 10));
    }
    beep(kHitTone);
}

// A launch from the base in `slot` at the event's position, or a refusal.
void launch_from(int slot, const mousebuf::MouseEvent& event, int16_t speed) {
    if (slot < 0) {
        return;
    }
    const SiteRec& s = sites[slot];
    // With unlimited missiles update_sites keeps the stock at 0, so a standing base fires on the
    // second test alone.
    if (s.missiles > 0 || (kv_menu::unlimited_missiles && !s.destroyed)) {
        fire_missile(slot, event.x, event.y, speed);
    } else {
        beep(kRefuseTone);
    }
}

void clear_labels() {
    for (SiteRec& s : sites) {
        if (s.label_image) {
            // label_image holds the background that mess::disp_mess saved under a score label;
            // labels stay allocated until exit.
            platform::arena::free(s.label_image, s.label_size);
        }
        s.label_image = nullptr;
        s.label_size = 0;
    }
}

void exit_routine() {
    echo::write_line("KV_SITES:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    clear_labels();
    for (SiteRec& s : sites) {
        // These pointers lead into the asset ring, so they are cleared before it is disposed.
        s.asset = nullptr;
    }
    if (asset_ring) {
        pimage::dispose_pimage_list(asset_ring);
    }
    asset_ring = nullptr;
}

}  // namespace

void init() {
    echo::write_line("KV_SITES:  Initializing.");
    platform::exit_chain::link(exit_routine);
    for (SiteRec& s : sites) {
        s = SiteRec{};
    }
    asset_ring = nullptr;
    empty_targets = 0;
}

// The slot each button fires from, as place_sites lays them out: 2, none (-1) and 6 with two
// buttons; 0, 4 and 8 with three.
int left_base() {
    return two_buttons() ? 2 : 0;
}

int centre_base() {
    return two_buttons() ? -1 : 4;
}

int right_base() {
    return two_buttons() ? 6 : 8;
}

int16_t missile_place(int16_t base_x, int k) {
    // Missile k stands at base_x plus the k-th offset. With 5 in stock the leftmost goes first and
    // the one 17 to the right goes last; any other k gives base_x.
    static constexpr int16_t kOffsets[kShownMissiles] = {17, 8, 0, -8, -17};
    if (k < 1 || k > kShownMissiles) {
        return base_x;
    }
    return narrow(base_x + kOffsets[k - 1]);
}

void place_sites() {
    // At getmaxx 639, three buttons give 9 columns of 71, with slot 4 at 4*71 + 35 = 319, nudged
    // to 323. Two buttons give 8 columns of 79; slot 8's x of 671 lies off the screen and belongs
    // to the unused slot.
    const int n = two_buttons() ? 8 : 9;
    const int w = graph::getmaxx() / n;
    const int16_t maxy = narrow(graph::getmaxy());
    for (int i = 0; i < kSlotCount; ++i) {
        SiteRec& s = sites[i];
        s.kind = kTarget;
        s.y = maxy;
        s.x = narrow(i * w + w / 2);
        s.missiles = 0;
        // Every slot starts destroyed and empty; arm_sites raises the bases and as many targets as
        // the player's cities allow.
        s.destroyed = true;
        s.label_image = nullptr;
        s.label_size = 0;
        s.label_x = 0;
        s.label_y = 0;
    }
    if (two_buttons()) {
        sites[2].kind = kBase;
        sites[6].kind = kBase;
        sites[8].kind = kNoSite;
        sites[2].x = narrow(sites[2].x - 1);
        sites[6].x = narrow(sites[6].x + 1);
    } else {
        sites[0].kind = kBase;
        sites[4].kind = kBase;
        sites[8].kind = kBase;
        sites[4].x = narrow(sites[4].x + 4);
    }
    empty_targets = kTargetSlots;
}

void clear_sites() {
    for (SiteRec& s : sites) {
        s.missiles = 0;
        s.destroyed = true;
    }
    empty_targets = kTargetSlots;
}

void arm_sites() {
    const int16_t stock = two_buttons() ? kMissilesTwo : kMissilesThree;
    int destroyed_targets = 0;
    for (SiteRec& s : sites) {
        if (s.kind == kBase) {
            s.destroyed = false;
            s.missiles = stock;
        } else if (s.kind == kTarget && s.destroyed) {
            ++destroyed_targets;
        }
    }
    // Worked case: 5 cities with 3 targets standing (empty_targets 3) builds 5 - 3 = 2 and leaves
    // empty_targets at 1.
    const int cities = std::min<int>(kTargetSlots, player::get_cities(kTargetSlots));
    // Fewer cities than standing targets rebuilds nothing (and keeps the count of empty
    // targets true); more than there are empty slots can only build those.
    const int n = std::clamp(cities - (kTargetSlots - empty_targets), 0, destroyed_targets);
    empty_targets = narrow(empty_targets - n);
    // Random slots are drawn until n destroyed targets are found; n never exceeds
    // destroyed_targets, so the loop ends.
    for (int left = n; left > 0;) {
        SiteRec& s = sites[platform::random(kSlotCount)];
        if (s.kind != kTarget || !s.destroyed) {
            continue;
        }
        // The ring turns 1 to 99 steps (a draw of 0 becomes 1) before its picture is taken; an
        // empty ring leaves the asset nil, and disp_asset then only logs.
        const int steps = std::max<int32_t>(1, platform::random(100));
        for (int i = 0; i < steps && asset_ring; ++i) {
            asset_ring = asset_ring->next;
        }
        s.asset = asset_ring;
        s.destroyed = false;
        --left;
    }
}

void reset_sites() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        switch (sites[slot].kind) {
            case kNoSite:
                break;
            case kBase:
                disp_base(slot);
                break;
            case kTarget:
                disp_asset(slot);
                break;
            default:
                illegal_site("RESET_SITES", sites[slot].kind);
        }
    }
}

void disp_asset(int slot) {
    const SiteRec& s = sites[slot];
    const pimage::Pimage* image = s.asset;
    if (!image) {
        echo::write_line("KV_SITES.DISP_ASSET:  Cannot display a nil asset pimage.");
        return;
    }
    // A 40 by 30 picture at site (100, 479) is put with its top-left at (80, 450); its erase box
    // is 8 pixels wider on each side, x 72 to 128.
    const int half = image->width / 2;
    const int top = s.y - image->height + 1;
    if (!s.destroyed) {
        pimage::put_pimage_masked(narrow(s.x - half), narrow(top), image);
    } else if (kv_menu::bkg_on) {
        bbox::register_diff(kFarOff, kFarOff, narrow(s.x - half - 8), narrow(top),
                            narrow(image->width + 16), image->height);
        repair();
    } else {
        // The fill touches planes 0 and 1 only, so blast and debris bits in planes 2 and 3 stay as
        // they were.
        graph::WriteModeScope copy(graph::kCopyPut);
        graph::setfillstyle(graph::kSolidFill, kFieldColor);
        plane::PlanesScope picture(kPicturePlanes);
        graph::bar(s.x - half - 8, top, s.x + half + 8, s.y);
    }
}

void disp_base(int slot) {
    SiteRec& s = sites[slot];
    const int16_t missiles = s.missiles;
    int color = kBaseColor;
    // A destroyed base is drawn in the erase colour with the stock raised to kShownMissiles, so
    // every missile picture is erased; the real stock is put back at the end.
    if (s.destroyed) {
        color = kEraseColor;
        s.missiles = kShownMissiles;
    }
    // With a background, the destroyed base is erased by repairing its three-row platform box and
    // the boxes of all five missile places.
    if (s.destroyed && kv_menu::bkg_on) {
        bbox::register_diff(kFarOff, kFarOff, narrow(s.x - 24), narrow(s.y - 2), 49, 3);
        for (int k = 1; k <= kShownMissiles; ++k) {
            register_missile(missile_place(s.x, k), s.y);
        }
    } else {
        // Copied in the colour onto the picture planes only.
        graph::ColorScope color_scope(color);
        graph::WriteModeScope copy(graph::kCopyPut);
        plane::PlanesScope picture(kPicturePlanes);
        // Three platform rows, 49, 47 and 45 pixels wide.
        graph::line(s.x - 24, s.y, s.x + 24, s.y);
        graph::line(s.x - 23, s.y - 1, s.x + 23, s.y - 1);
        graph::line(s.x - 22, s.y - 2, s.x + 22, s.y - 2);
        for (int k = 1; k <= kShownMissiles && s.missiles >= k; ++k) {
            silhouette(missile_place(s.x, k), s.y);
        }
    }
    // Runs after drawing too; it acts only when boxes are pending.
    repair();
    s.missiles = missiles;
}

void update_sites() {
    // In unlimited mode the stock stays 0, so bases show no missiles and score_sites pays them
    // nothing, while launch_from still lets them fire.
    if (kv_menu::unlimited_missiles) {
        for (SiteRec& s : sites) {
            if (s.kind == kBase) {
                s.missiles = 0;
            }
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        SiteRec& s = sites[slot];
        if (s.kind == kNoSite || s.destroyed) {
            continue;
        }
        // Bits 2 and 3 both clear: a blast covers the site's base point.
        if ((graph::getpixel(s.x, s.y) & 12) != 0) {
            continue;
        }
        switch (s.kind) {
            case kTarget:
                // Marked destroyed before disp_asset, which then erases the picture instead of
                // drawing it.
                s.destroyed = true;
                disp_asset(slot);
                ++empty_targets;
                explode(s);
                player::lose_city();
                break;
            case kBase:
                // The stock is cleared so the destroyed base can no longer fire and scores
                // nothing.
                s.destroyed = true;
                s.missiles = 0;
                disp_base(slot);
                explode(s);
                break;
            default:
                illegal_site("UPDATE_SITES", s.kind);
        }
    }
}

void launch_missile() {
    mousebuf::MouseEvent event{};
    for (;;) {
        // Drains the queue: each press fires from its button's base, other codes are dropped, and
        // ev_none ends the call.
        mousebuf::get_event(event);
        switch (event.code) {
            case mousebuf::ev_none:
                return;
            case mousebuf::ev_left_down:
                launch_from(left_base(), event, kOuterSpeed);
                break;
            case mousebuf::ev_middle_down:
                launch_from(centre_base(), event, kCentreSpeed);  // none with two buttons
                break;
            case mousebuf::ev_right_down:
                launch_from(right_base(), event, kOuterSpeed);
                break;
            case mousebuf::ev_left_up:
            case mousebuf::ev_middle_up:
            case mousebuf::ev_right_up:
            case mousebuf::ev_other:
                break;
            default:
                echo::write_text("KV_SITES.LAUNCH_MISSILE:  Illegal event = ");
                echo::write_int(event.code);
                echo::end_line();
                echo::fatal_error("Mouse error:  KV_SITES.LAUNCH_MISSILE.", false);
        }
    }
}

void fire_missile(int slot, int16_t tx, int16_t ty, int16_t speed) {
    SiteRec& s = sites[slot];
    mirv::add_mirv(mirv::missile_list, s.x, s.y, tx, ty, speed, false, 0, 0, 0);
    if (kv_menu::unlimited_missiles) {
        // In unlimited mode each missile costs 50 points instead of stock.
        player::add_to_score(-50);
        return;
    }
    const int k = s.missiles;
    // Only stocks of 1 to 5 have a picture to remove: with 3, the middle one at offset 0 goes and
    // 2 remain; a stock of 10 loses no picture until it is down to 5.
    if (k >= 1 && k <= kShownMissiles) {
        const int16_t mx = missile_place(s.x, k);
        if (kv_menu::bkg_on) {
            register_missile(mx, s.y);
            repair();
        } else {
            graph::ColorScope color_scope(kEraseColor);
            graph::WriteModeScope copy(graph::kCopyPut);
            plane::PlanesScope picture(kPicturePlanes);
            silhouette(mx, s.y);
        }
    }
    s.missiles = narrow(s.missiles - 1);
}

void panic_launch() {
    if (kv_menu::unlimited_missiles) {
        beep(kRefuseTone);
        return;
    }
    const int16_t ylim = mouse::limit_y2;
    const int maxx = graph::getmaxx();
    // One press per column: x random within the column, y random within the 100 rows above the
    // mouse's lower limit.
    const auto queue = [&](uint8_t code, int column, int width) {
        mousebuf::MouseEvent event{};
        event.code = code;
        event.x = narrow(width * column + platform::random(width));
        event.y = narrow(ylim + platform::random(100) - 100);
        mousebuf::put_event(event);
    };
    // Two buttons queue 7 columns of left and right presses, 14 events; three buttons queue 5
    // columns of all three, 15. launch_missile fires them, beeping refusals once a base is empty.
    if (two_buttons()) {
        const int width = maxx / 7;
        for (int i = 0; i < 7; ++i) {
            queue(mousebuf::ev_left_down, i, width);
            queue(mousebuf::ev_right_down, i, width);
        }
    } else {
        const int width = maxx / 5;
        for (int i = 0; i < 5; ++i) {
            queue(mousebuf::ev_left_down, i, width);
            queue(mousebuf::ev_middle_down, i, width);
            queue(mousebuf::ev_right_down, i, width);
        }
    }
    launch_missile();
}

void score_sites() {
    cross::hide_cross();
    {
        graph::WriteModeScope copy(graph::kCopyPut);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            sound::check_sound();
            SiteRec& s = sites[slot];
            if (s.kind != kNoSite && !s.destroyed) {
                int bonus = 0;
                switch (s.kind) {
                    case kTarget:
                        bonus = 600;
                        break;
                    case kBase:
                        // A base left with 4 missiles earns 300 + 200 = 500.
                        if (!kv_menu::unlimited_missiles) {
                            bonus = 300 + 50 * s.missiles;
                        }
                        break;
                    default:
                        illegal_site("SCORE_SITES", s.kind);
                }
                if (bonus != 0) {
                    player::add_to_score(narrow(bonus));
                    const std::string text = std::to_string(bonus);
                    s.label_x = narrow(s.x - graph::textwidth(text) / 2);
                    s.label_y = narrow(s.y - 50);
                    // disp_mess saves the background under the label into label_image for
                    // erase_mess.
                    mess::disp_mess(text, s.label_x, s.label_y, s.label_image, s.label_size);
                    timer::delay(150);
                }
            }
            for (int i = 0; i < 9; ++i) {
                digital::disp_number_step(player::get_score(), 0, 0, kScoreDigits, graph::kXorPut);
            }
        }
        timer::delay(1000);
        // Erased in reverse of the order drawn, so where saved backgrounds overlap, the earliest
        // is restored last and the screen returns to its state before scoring.
        for (int slot = kSlotCount - 1; slot >= 0; --slot) {
            SiteRec& s = sites[slot];
            if (s.label_image) {
                mess::erase_mess(s.label_image, s.label_size, s.label_x, s.label_y);
            }
        }
    }
    cross::show_at_mouse();
}

Point random_site() {
    // Destroyed sites count too; only an unused slot is skipped.
    const bool any = std::any_of(std::begin(sites), std::end(sites),
                                 [](const SiteRec& s) { return s.kind != kNoSite; });
    if (!any) {  // before the slots are placed there is nothing to aim at
        return {sites[0].x, sites[0].y};
    }
    // Random slots are drawn until one is in use; the check above ensures one exists.
    for (;;) {
        const SiteRec& s = sites[platform::random(kSlotCount)];
        if (s.kind != kNoSite) {
            return {s.x, s.y};
        }
    }
}

void load_assets() {
    // The built-in pictures come first.
    if (kv_open::init_asset_list) {
        // The built-in pictures join the ring and their source list becomes nil, so the ring alone
        // holds them.
        dlink::concat(asset_ring, kv_open::init_asset_list);
        kv_open::init_asset_list = nullptr;
    }
    const std::string op = "KV_SITES.LOAD_ASSETS";
    // The count is logged only when loading returns one.
    if (const auto total =
            kv_open::load_image_files(asset_ring, "AST", pimage::kAstType, op, popup::kMinMem)) {
        echo::write_text(op + ":  Number of assets = ");
        echo::write_int(*total);
        echo::end_line();
    }
}

}  // namespace kv_sites
