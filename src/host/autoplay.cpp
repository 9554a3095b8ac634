#include "host/autoplay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "host/keys.h"
#include "platform/dos/dos.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"

namespace host {

namespace {

namespace md = platform::mouse_driver;
namespace vga = platform::vga;

// The screen's layout as a player learns it: the sites stand on the bottom row, the pointer
// cannot go below row 439, and a blast is 39 pixels across each way from its centre, so a
// blast centred above row 436 never reaches a site.
constexpr int kBottomRow = 479;
constexpr int kLowestAim = 436;
constexpr int kHighestAim = 24;
// Rows looked at for heads: the sky down to just below the lowest useful aim.
constexpr int kSkyRows = 446;
// Rows in which the opening screen's title letters stand.
constexpr int kTitleTop = 40, kTitleBottom = 110;
// A message box's frame line is at least this many bytes (8 pixels each) long.
constexpr int kBoxBytes = 13;
// How often the bot looks for a message box, how long one must stand before it clicks (the
// notices that go away by themselves stand 2 seconds), and how long a screen without bombs
// must stand still before it clicks (a notice without a box).
constexpr int64_t kBoxLookUs = 250'000;
constexpr int64_t kBoxWaitUs = 2'600'000;
constexpr int64_t kStillWaitUs = 4'000'000;
// The game moves everything once every 5 hundredths.
constexpr int64_t kUpdateUs = 50'000;
// A blast whose centre a bomb reaches this long after it appeared has grown wide enough to
// forgive an error in the lead.
constexpr int64_t kGrowUs = 350'000;
// A blast lasts about this long (it grows to 39 pixels and shrinks back, a pixel an update).
constexpr int64_t kBlastUs = 3'800'000;
// A blast counts as covering a bomb's way when the bomb passes this close to its centre.
constexpr double kCoverRadius = 20.0;
// The hand: from the move to the press, how long a button is held, a pause after letting go.
constexpr int64_t kMoveToPressUs = 15'000;
constexpr int kHoldMinMs = 50, kHoldMaxMs = 90;
constexpr int64_t kAfterReleaseUs = 15'000;
// How long the pointer arrow must show before the bot clicks it away, and how often it clicks.
constexpr int64_t kArrowWaitUs = 400'000;
constexpr int64_t kPromptClickEveryUs = 1'000'000;
// The panic salvo: when this many bombs that nothing covers are this low, at most this often.
constexpr int kPanicBombs = 7;
constexpr int kPanicRow = 220;
constexpr int64_t kPanicEveryUs = 8'000'000;
// A base whose button was pressed this recently may not show its launch yet.
constexpr int64_t kPictureLagUs = 400'000;

// Foreground layer of a pixel (planes 2 and 3): 0 white, 1 red, 2 cyan, 3 empty sky.
inline int layer(const uint8_t* p2, const uint8_t* p3, int x, int y) {
    const uint32_t at =
        static_cast<uint32_t>(y) * vga::kBytesPerRow + static_cast<uint32_t>(x >> 3);
    const int bit = 7 - (x & 7);
    return ((p2[at] >> bit) & 1) | (((p3[at] >> bit) & 1) << 1);
}

// Whether a row holds any red pixel (plane 2 set, plane 3 clear).
bool row_has_red(const uint8_t* p2, const uint8_t* p3, int y) {
    const uint8_t* a = p2 + y * vga::kBytesPerRow;
    const uint8_t* b = p3 + y * vga::kBytesPerRow;
    for (int i = 0; i < vga::kBytesPerRow; i += 8) {
        uint64_t u, v;
        std::memcpy(&u, a + i, 8);
        std::memcpy(&v, b + i, 8);
        if (u & ~v) {
            return true;
        }
    }
    return false;
}

}  // namespace

Autoplay::Autoplay(Settings settings) : settings_(settings) {
    rng_ = 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(settings.seed) << 17) ^ settings.seed;
    if (settings_.buttons == 2) {
        bases_ = {{196, md::kLeft, 20, 16, -1}, {514, md::kRight, 20, 16, -1}};
    } else {
        bases_ = {{35, md::kLeft, 20, 10, -1},
                  {323, md::kMiddle, 35, 10, -1},
                  {603, md::kRight, 20, 10, -1}};
    }
}

Autoplay::Settings Autoplay::settings_for(uint32_t seed, const std::vector<std::string>& args) {
    Settings s;
    s.seed = seed;
    for (const std::string& a : args) {
        std::string upper = a;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (upper == "/BUTTONS=2") {
            s.buttons = 2;
        } else if (upper == "/BUTTONS=3") {
            s.buttons = 3;
        }
    }
    return s;
}

uint32_t Autoplay::next_random() {
    // splitmix64
    uint64_t z = (rng_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

int Autoplay::random_between(int lo, int hi) {
    return lo + static_cast<int>(next_random() % static_cast<uint32_t>(hi - lo + 1));
}

std::vector<Autoplay::Head> Autoplay::find_heads(int cross_x, int cross_y) {
    std::vector<Head> heads;
    const uint8_t* p2 = vga::plane(2);
    const uint8_t* p3 = vga::plane(3);
    bool red[kSkyRows];
    for (int y = 0; y < kSkyRows; ++y) {
        red[y] = row_has_red(p2, p3, y);
    }
    constexpr int W = vga::kBytesPerRow;
    for (int y = 1; y + 1 < kSkyRows; ++y) {
        if (!red[y - 1] && !red[y] && !red[y + 1]) {
            continue;
        }
        for (int b = 0; b < W; ++b) {
            const int at = y * W + b;
            const uint8_t white = static_cast<uint8_t>(~(p2[at] | p3[at]));
            if (!white) {
                continue;
            }
            uint8_t near_red = 0;
            for (int r = y - 1; r <= y + 1; ++r) {
                for (int c = std::max(0, b - 1); c <= std::min(W - 1, b + 1); ++c) {
                    near_red |= static_cast<uint8_t>(p2[r * W + c] & ~p3[r * W + c]);
                }
            }
            if (!near_red) {
                continue;
            }
            for (int bit = 0; bit < 8; ++bit) {
                if (!(white & (0x80 >> bit))) {
                    continue;
                }
                const int x = b * 8 + bit;
                if (x == 0 || x == vga::kWidth - 1) {
                    continue;
                }
                if (std::abs(x - cross_x) <= 7 && std::abs(y - cross_y) <= 7) {
                    continue;  // the target cross is red too
                }
                bool lone = true, trail = false;
                for (int dy = -1; dy <= 1 && lone; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0) {
                            continue;
                        }
                        const int l = layer(p2, p3, x + dx, y + dy);
                        if (l == 0) {
                            lone = false;
                            break;
                        }
                        trail |= l == 1;
                    }
                }
                if (lone && trail) {
                    heads.push_back({x, y});
                }
            }
        }
    }
    return heads;
}

bool Autoplay::title_shown() {
    const uint8_t* p2 = vga::plane(2);
    const uint8_t* p3 = vga::plane(3);
    // The title stands across the upper part of the opening picture.
    for (int at = kTitleTop * vga::kBytesPerRow; at < kTitleBottom * vga::kBytesPerRow; ++at) {
        if (static_cast<uint8_t>(p2[at] & ~p3[at]) == 0xFF) {
            return true;
        }
    }
    return false;
}

bool Autoplay::box_shown() {
    const uint8_t* p2 = vga::plane(2);
    const uint8_t* p3 = vga::plane(3);
    constexpr int W = vga::kBytesPerRow;
    for (int y = 0; y + 1 < kSkyRows; ++y) {
        int run = 0, open_below = 0;
        for (int b = 0; b < W; ++b) {
            const int at = y * W + b;
            if (static_cast<uint8_t>(~(p2[at] | p3[at])) == 0xFF) {
                ++run;
                open_below += (p2[at + W] | p3[at + W]) == 0xFF ? 1 : 0;
                if (run >= kBoxBytes && open_below >= kBoxBytes - 2) {
                    return true;
                }
            } else {
                run = open_below = 0;
            }
        }
    }
    return false;
}

int Autoplay::missiles_shown(int base_x) {
    const uint8_t* p0 = vga::plane(0);
    const uint8_t* p1 = vga::plane(1);
    int shown = 0;
    for (int off : {17, 8, 0, -8, -17}) {
        const int mx = base_x + off;
        bool standing = mx >= 0 && mx < vga::kWidth;
        // The silhouette's middle column is solid from 5 to 25 rows above the bottom.
        for (int y = kBottomRow - 22; y <= kBottomRow - 7 && standing; ++y) {
            standing = layer(p0, p1, mx, y) == 3;
        }
        shown += standing ? 1 : 0;
    }
    return shown;
}

void Autoplay::player_input(int64_t now_us) {
    aside_until_us_ = now_us + kStandAsideUs;
    actions_.clear();
    release_all();
    tracks_.clear();
    busy_until_us_ = 0;
}

void Autoplay::script_input(uint64_t delivered, int64_t now_us) {
    if (delivered != script_input_seen_) {
        script_input_seen_ = delivered;
        player_input(now_us);
    }
}

void Autoplay::release_all() {
    for (int b = 0; b < 3; ++b) {
        if (held_ & (1u << b)) {
            md::host_button(static_cast<md::Button>(b), false);
        }
    }
    held_ = 0;
}

void Autoplay::click(int64_t at_us, int x, int y, int button) {
    const int64_t down = at_us + kMoveToPressUs;
    const int64_t up = down + int64_t{random_between(kHoldMinMs, kHoldMaxMs)} * 1000;
    Action move{at_us, Action::Kind::Move};
    move.x = x;
    move.y = y;
    Action press{down, Action::Kind::Down};
    press.button = button;
    Action release{up, Action::Kind::Up};
    release.button = button;
    actions_.push_back(move);
    actions_.push_back(press);
    actions_.push_back(release);
    busy_until_us_ = up + kAfterReleaseUs;
}

void Autoplay::press_key(int64_t at_us, uint8_t ascii, uint8_t scan) {
    Action key{at_us, Action::Kind::Key};
    key.ascii = ascii;
    key.scan = scan;
    actions_.push_back(key);
    busy_until_us_ = std::max(busy_until_us_, at_us + 100'000);
}

void Autoplay::step(int64_t now_us) {
    while (!actions_.empty() && actions_.front().at_us <= now_us) {
        const Action a = actions_.front();
        actions_.pop_front();
        switch (a.kind) {
            case Action::Kind::Move:
                md::host_move(a.x, a.y);
                break;
            case Action::Kind::Down:
                held_ |= 1u << a.button;
                md::host_button(static_cast<md::Button>(a.button), true);
                break;
            case Action::Kind::Up:
                held_ &= ~(1u << a.button);
                md::host_button(static_cast<md::Button>(a.button), false);
                break;
            case Action::Kind::Key:
                platform::dos::push_key(a.ascii, a.scan);
                break;
        }
    }
    if (now_us < next_look_us_) {
        return;
    }
    next_look_us_ = now_us + kLookUs;
    if (!standing_aside(now_us)) {
        look(now_us);
    }
}

void Autoplay::look(int64_t now_us) {
    if (platform::dos::text_mode()) {
        return;  // nothing to play on the text screen
    }
    // A prompt in a box, or a still screen, waits for a click.
    if (now_us >= next_box_look_us_) {
        next_box_look_us_ = now_us + kBoxLookUs;
        if (!box_shown()) {
            box_since_us_ = -1;
        } else if (box_since_us_ < 0) {
            box_since_us_ = now_us;
        }
    }
    if (vga::generation() != seen_generation_) {
        seen_generation_ = vga::generation();
        still_since_us_ = now_us;
    }
    const bool waiting = (box_since_us_ >= 0 && now_us - box_since_us_ >= kBoxWaitUs) ||
                         now_us - still_since_us_ >= kStillWaitUs;
    if (md::cursor_visible() || title_shown() || waiting) {
        // The pointer arrow (a prompt waiting for a click) or the title (the opening screen).
        tracks_.clear();
        blasts_.clear();
        if (arrow_since_us_ < 0) {
            arrow_since_us_ = now_us;
        }
        if (now_us - arrow_since_us_ >= kArrowWaitUs && now_us >= busy_until_us_ &&
            now_us >= next_prompt_click_us_) {
            click(now_us, md::cursor_x(), md::cursor_y(), md::kLeft);
            next_prompt_click_us_ = now_us + kPromptClickEveryUs;
        }
        return;
    }
    arrow_since_us_ = -1;
    update_tracks(find_heads(md::cursor_x(), md::cursor_y()), now_us);
    read_bases();
    blasts_.erase(std::remove_if(blasts_.begin(), blasts_.end(),
                                 [&](const Blast& b) { return b.until < now_us; }),
                  blasts_.end());
    if (now_us < busy_until_us_) {
        return;
    }
    // The panic salvo when the sky is full of low bombs that nothing covers.
    if (now_us >= next_panic_us_) {
        int low = 0;
        for (const Track& t : tracks_) {
            if (t.y >= kPanicRow && t.engaged_until < now_us && !covered(t.x, t.y, now_us)) {
                ++low;
            }
        }
        int left = 0;
        for (const Base& b : bases_) {
            left += b.tally;
        }
        if (low >= kPanicBombs && left >= 6) {
            const BiosKey space = key_for_char(' ');
            press_key(now_us, space.ascii, space.scan);
            next_panic_us_ = now_us + kPanicEveryUs;
            const int per_base = settings_.buttons == 2 ? 7 : 5;
            for (Base& b : bases_) {
                b.tally -= std::min(per_base, b.tally);
                b.last_press_us = now_us;
            }
            return;
        }
    }
    plan_shot(now_us);
}

void Autoplay::update_tracks(const std::vector<Head>& heads, int64_t now_us) {
    struct Pair {
        double d;
        size_t track, head;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const Track& t = tracks_[i];
        double px = t.x, py = t.y;
        if (t.seen >= 2 && t.t > t.t0) {
            const double dt = static_cast<double>(now_us - t.t) / static_cast<double>(t.t - t.t0);
            px += (t.x - t.x0) * dt;
            py += (t.y - t.y0) * dt;
        }
        for (size_t j = 0; j < heads.size(); ++j) {
            const double dx = heads[j].x - px, dy = heads[j].y - py;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= 12.0 && heads[j].y >= t.y - 2) {
                pairs.push_back({d, i, j});
            }
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.d < b.d; });
    std::vector<bool> track_used(tracks_.size()), head_used(heads.size());
    for (const Pair& p : pairs) {
        if (track_used[p.track] || head_used[p.head]) {
            continue;
        }
        track_used[p.track] = head_used[p.head] = true;
        Track& t = tracks_[p.track];
        t.x = heads[p.head].x;
        t.y = heads[p.head].y;
        t.t = now_us;
        ++t.seen;
        t.missed = 0;
    }
    for (size_t i = 0; i < tracks_.size(); ++i) {
        if (!track_used[i]) {
            ++tracks_[i].missed;
        }
    }
    tracks_.erase(
        std::remove_if(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.missed > 2; }),
        tracks_.end());
    for (size_t j = 0; j < heads.size(); ++j) {
        if (!head_used[j]) {
            Track t{};
            t.id = next_track_id_++;
            t.x0 = t.x = heads[j].x;
            t.y0 = t.y = heads[j].y;
            t.t0 = t.t = now_us;
            tracks_.push_back(t);
        }
    }
}

void Autoplay::read_bases() {
    const int full = settings_.buttons == 2 ? 16 : 10;
    for (Base& b : bases_) {
        if (b.last_press_us >= 0 && b.last_press_us + kPictureLagUs > next_look_us_) {
            continue;  // the picture may not show the last launch yet
        }
        const int shown = missiles_shown(b.x);
        if (shown == 5 && b.tally < 5) {
            b.tally = full;  // restocked for a new wave
        } else if (shown < 5) {
            b.tally = shown;  // as many as stand on it (none when it is gone)
        }
    }
}

bool Autoplay::covered(double x, double y, int64_t at_us) const {
    for (const Blast& b : blasts_) {
        if (b.until < at_us) {
            continue;
        }
        const double dx = x - b.x, dy = y - b.y;
        if (dx * dx + dy * dy <= kCoverRadius * kCoverRadius) {
            return true;
        }
    }
    return false;
}

bool Autoplay::plan_shot(int64_t now_us) {
    // The lowest bomb with a known course that no missile is after.
    Track* best = nullptr;
    double vx = 0, vy = 0;
    for (Track& t : tracks_) {
        if (t.seen < 3 || t.t - t.t0 < 100'000 || t.engaged_until >= now_us || t.t != now_us) {
            continue;
        }
        const double span = static_cast<double>(t.t - t.t0);
        const double tvx = (t.x - t.x0) / span, tvy = (t.y - t.y0) / span;
        if (tvy <= 0) {
            continue;  // not a falling bomb
        }
        // Skip a bomb whose way runs into a blast already on its way.
        bool taken = false;
        for (int64_t dt = 0; dt <= 2'000'000 && !taken; dt += 100'000) {
            const double px = t.x + tvx * static_cast<double>(dt);
            const double py = t.y + tvy * static_cast<double>(dt);
            for (const Blast& b : blasts_) {
                const int64_t when = now_us + dt;
                if (when >= b.from && when <= b.until - 1'000'000) {
                    const double dx = px - b.x, dy = py - b.y;
                    taken |= dx * dx + dy * dy <= kCoverRadius * kCoverRadius;
                }
            }
        }
        if (taken) {
            continue;
        }
        if (!best || t.y > best->y) {
            best = &t;
            vx = tvx;
            vy = tvy;
        }
    }
    if (!best) {
        return false;
    }
    Track& target = *best;
    const int64_t press = now_us + kMoveToPressUs;
    Base* chosen = nullptr;
    int aim_x = 0, aim_y = 0;
    int64_t chosen_arrival = 0;
    for (Base& b : bases_) {
        if (b.tally <= 0) {
            continue;
        }
        // Where the bomb will be when the missile's blast has grown around it.
        double ax = target.x, ay = target.y;
        int64_t arrival = press;
        for (int i = 0; i < 4; ++i) {
            const double dx = ax - b.x, dy = ay - kBottomRow;
            const int64_t steps = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy) / b.speed) + 1;
            arrival = press + kUpdateUs / 2 + steps * kUpdateUs;
            const double lead = static_cast<double>(arrival + kGrowUs - target.t);
            ax = target.x + vx * lead;
            ay = target.y + vy * lead;
        }
        if (ay > kLowestAim) {
            // Too low by then: meet it where it crosses the lowest safe row, if the missile
            // gets there first.
            const double until_low = (kLowestAim - target.y) / vy;
            const double dx0 = target.x + vx * until_low - b.x;
            const double dy0 = kLowestAim - kBottomRow;
            const int64_t steps =
                static_cast<int64_t>(std::sqrt(dx0 * dx0 + dy0 * dy0) / b.speed) + 1;
            const int64_t there = press + kUpdateUs / 2 + steps * kUpdateUs;
            if (target.t + static_cast<int64_t>(until_low) < there + kUpdateUs) {
                continue;
            }
            ax = target.x + vx * until_low;
            ay = kLowestAim;
            arrival = there;
        }
        if (ay < kHighestAim || ax < 2 || ax > vga::kWidth - 3) {
            continue;
        }
        if (!chosen || arrival < chosen_arrival) {
            chosen = &b;
            chosen_arrival = arrival;
            aim_x = static_cast<int>(std::lround(ax));
            aim_y = static_cast<int>(std::lround(ay));
        }
    }
    if (!chosen) {
        // Out of reach for now (too high, too low, or no missiles): look again later.
        target.engaged_until = now_us + 200'000;
        return false;
    }
    click(now_us, aim_x, aim_y, chosen->button);
    --chosen->tally;
    chosen->last_press_us = press;
    target.engaged_until = chosen_arrival + kGrowUs + 700'000;
    blasts_.push_back({static_cast<double>(aim_x), static_cast<double>(aim_y), chosen_arrival,
                       chosen_arrival + kBlastUs});
    return true;
}

}  // namespace host
