#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "host/keys.h"
#include "platform/dos/dos.h"
#include "platform/mouse_driver.h"

// The page's side (library.js).
extern "C" {
// Hands control to the browser: for about `ms` milliseconds, or when 0 just long enough for
// it to run what is waiting (a message through a channel, not a clamped timer).
void kv_web_yield(int ms);
// The next queued input event into `ev` (kind, then its numbers) and, for a key, its name
// into `name`; 0 when the queue is empty.
int kv_web_next_event(int32_t* ev, char* name, int name_size);
// Draws the rectangles `rects` of `rgba` (640 x 480 pixels, bytes R, G, B, A) on the canvas.
void kv_web_present(const uint8_t* rgba, const host::WebRect* rects, int count);
// Shows the canvas (graphics mode) or the console (text mode).
void kv_web_mode(int graphics);
// The colour around the picture, 0x00RRGGBB.
void kv_web_border(uint32_t rgb);
// The speaker's square wave, 0 silent.
void kv_web_tone(uint32_t hz);
// The browser's local time: year, month, day, day of week, hour, minute, second, microsecond.
void kv_web_local_time(int32_t* fields);
}

namespace host {

namespace {

namespace vga = platform::vga;
constexpr int kW = vga::kWidth;
constexpr int kH = vga::kHeight;
// More rectangles than this are drawn as the whole frame.
constexpr size_t kMostRects = 64;

enum EventKind : int32_t { kNone = 0, kMove = 1, kButton = 2, kKey = 3 };

uint32_t to_rgba(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// The part of `r` inside the frame; false when nothing is.
bool clip(WebRect& r) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, kW), y1 = std::min(r.y + r.h, kH);
    if (x0 >= x1 || y0 >= y1) {
        return false;
    }
    r = WebRect{x0, y0, x1 - x0, y1 - y0};
    return true;
}

WebRect cursor_rect(const cursor::State& c) {
    return WebRect{c.x, c.y, cursor::kWidth, cursor::kHeight};
}

}  // namespace

bool damage_bands(const vga::Damage& d, std::vector<WebRect>& out, size_t most) {
    bool open = false;
    int lo = 0, hi = 0;  // the open band's units [lo, hi)
    WebRect band{};
    auto close = [&] {
        if (open) {
            band.x = lo * vga::kDamageUnit;
            band.w = (hi - lo) * vga::kDamageUnit;
            out.push_back(band);
            open = false;
        }
    };
    for (int row = d.top; row < d.bottom; ++row) {
        const uint64_t units = d.units[row];
        if (!units) {
            close();
            continue;
        }
        int first = 0;
        while (!(units >> first & 1)) {
            ++first;
        }
        int last = vga::kDamageUnits - 1;
        while (!(units >> last & 1)) {
            --last;
        }
        if (open && first <= hi && last + 1 >= lo) {
            lo = std::min(lo, first);
            hi = std::max(hi, last + 1);
            band.h = row + 1 - band.y;
        } else {
            close();
            if (out.size() >= most) {
                return false;
            }
            open = true;
            lo = first;
            hi = last + 1;
            band = WebRect{0, row, 0, 1};
        }
    }
    close();
    return out.size() <= most;
}

WebHost::WebHost(std::unique_ptr<HeadlessHost> virtual_clock) : virtual_(std::move(virtual_clock)) {
    last_yield_us_ = real_us();
}

int64_t WebHost::real_us() {
    return static_cast<int64_t>(emscripten_get_now() * 1000.0);
}

LocalTime WebHost::local_time() {
    if (virtual_) {
        return virtual_->local_time();
    }
    int32_t f[8];
    kv_web_local_time(f);
    LocalTime t;
    t.year = f[0];
    t.month = f[1];
    t.day = f[2];
    t.day_of_week = f[3];
    t.hour = f[4];
    t.minute = f[5];
    t.second = f[6];
    t.microsecond = f[7];
    return t;
}

int64_t WebHost::elapsed_us() {
    return virtual_ ? virtual_->elapsed_us() : real_us();
}

bool WebHost::deliver_input() {
    namespace md = platform::mouse_driver;
    bool any = false;
    int32_t ev[4];
    char name[16];
    while (int kind = kv_web_next_event(ev, name, sizeof name)) {
        any = true;
        switch (kind) {
            case kMove:
                md::host_move(std::clamp(ev[1], 0, kW - 1), std::clamp(ev[2], 0, kH - 1));
                break;
            case kButton:
                md::host_move(std::clamp(ev[2], 0, kW - 1), std::clamp(ev[3], 0, kH - 1));
                if (ev[1] >= 0 && ev[1] <= 2) {
                    // Pages number the buttons left, middle, right.
                    static constexpr md::Button kButtons[] = {md::kLeft, md::kMiddle, md::kRight};
                    md::host_button(kButtons[ev[1] & 3], ev[0] != 0);
                }
                // The program looks before the next change of a button: a quick click whose
                // press and release queued up together is not lost.
                return true;
            case kKey:
                if (std::optional<BiosKey> key = key_by_name(name)) {
                    // A full buffer drops the key, as the BIOS does.
                    platform::dos::push_key(key->ascii, key->scan);
                }
                break;
            default:
                break;
        }
    }
    return any;
}

void WebHost::present(const cursor::State& cursor) {
    if (frame_.empty()) {
        frame_.assign(static_cast<size_t>(kW) * kH, 0);
        rgba_.assign(static_cast<size_t>(kW) * kH, 0xFF000000u);
    }
    const uint32_t border = vga::border_rgb();
    if (border != border_) {
        border_ = border;
        kv_web_border(border);
    }
    rects_.clear();
    const vga::Damage& d = vga::damage();
    bool whole = !frame_valid_ || d.whole;
    if (whole) {
        vga::scan_out(frame_.data());
    } else if (!d.empty()) {
        vga::scan_out(frame_.data(), d);
        if (!damage_bands(d, rects_, kMostRects)) {
            whole = true;
        }
    }
    vga::clear_damage();
    frame_valid_ = true;
    if (whole) {
        rects_.assign(1, WebRect{0, 0, kW, kH});
    } else {
        // The cursor leaves one place (the picture shows there again) and is drawn over the
        // other.
        if (shown_cursor_.visible && !(cursor == shown_cursor_)) {
            rects_.push_back(cursor_rect(shown_cursor_));
        }
        if (cursor.visible && (!(cursor == shown_cursor_) || !rects_.empty())) {
            rects_.push_back(cursor_rect(cursor));
        }
    }
    size_t n = 0;
    for (WebRect r : rects_) {
        if (!clip(r)) {
            continue;
        }
        for (int y = r.y; y < r.y + r.h; ++y) {
            const size_t at = static_cast<size_t>(y) * kW + r.x;
            std::transform(&frame_[at], &frame_[at] + r.w, &rgba_[at], to_rgba);
        }
        rects_[n++] = r;
    }
    rects_.resize(n);
    if (cursor.visible) {
        for (int row = 0; row < cursor::kHeight; ++row) {
            for (int col = 0; col < cursor::kWidth; ++col) {
                const int x = cursor.x + col, y = cursor.y + row;
                uint32_t rgb;
                if (x >= 0 && x < kW && y >= 0 && y < kH && cursor::shape_pixel(col, row, rgb)) {
                    rgba_[static_cast<size_t>(y) * kW + x] = to_rgba(rgb);
                }
            }
        }
    }
    shown_cursor_ = cursor;
    if (!rects_.empty()) {
        kv_web_present(reinterpret_cast<const uint8_t*>(rgba_.data()), rects_.data(),
                       static_cast<int>(rects_.size()));
    }
}

int64_t WebHost::next_change_us(int64_t now_us) const {
    int64_t next = -1;
    auto sooner = [&next](int64_t t) {
        if (next < 0 || t < next)
            next = t;
    };
    if (pacer_.polled(Poll::Clock)) {
        // The clock the program reads shows hundredths of a second.
        int32_t f[8];
        kv_web_local_time(f);
        sooner(now_us + (10'000 - f[7] % 10'000));
    }
    if (pacer_.polled(Poll::Port)) {
        // The retrace bit turns on and off with the 70 Hz frame clock.
        const int64_t phase = now_us % vga::kFrameUs;
        sooner(now_us +
               (phase < vga::kRetraceUs ? vga::kRetraceUs - phase : vga::kFrameUs - phase));
    }
    return next;
}

void WebHost::yield(int64_t us) {
    kv_web_yield(static_cast<int>((us + 500) / 1000));
    last_yield_us_ = real_us();
}

bool WebHost::follow_mode() {
    const bool graphics = !platform::dos::text_mode();
    if (graphics == graphics_) {
        return false;
    }
    graphics_ = graphics;
    frame_valid_ = false;
    shown_generation_ = 0;
    kv_web_mode(graphics ? 1 : 0);
    return true;
}

void WebHost::pump_virtual(Poll what) {
    virtual_->pump(what);
    if (real_us() - last_yield_us_ < kYieldEveryUs) {
        return;
    }
    // The script is the program's only input: what the page queued is dropped.
    int32_t ev[4];
    char name[16];
    while (kv_web_next_event(ev, name, sizeof name)) {
    }
    follow_mode();
    if (graphics_) {
        present(cursor::driver_state());
    }
    yield(0);
}

void WebHost::pump(Poll what) {
    if (virtual_) {
        pump_virtual(what);
        return;
    }
    int64_t now = real_us();
    bool progress = follow_mode();
    if (now >= next_input_us_) {
        next_input_us_ = now + kInputIntervalUs;
        progress |= deliver_input();
    }
    const uint64_t generation = vga::generation();
    if (generation != seen_generation_) {
        seen_generation_ = generation;
        progress = true;
    }

    bool frame_pending = false;
    if (graphics_) {
        const cursor::State cursor = cursor::driver_state();
        if (!frame_valid_ || generation != shown_generation_ || !(cursor == shown_cursor_)) {
            if (now >= next_frame_us_) {
                present(cursor);
                shown_generation_ = generation;
                next_frame_us_ = now + kFrameIntervalUs;
            } else {
                frame_pending = true;
            }
        }
    }

    // The pacer sees the browser's time slowed down: the browser's clock moves in steps of
    // 100 us (coarsened against timing attacks), longer than the gap the pacer takes for the
    // program at work between two polls.
    const bool nap = pacer_.should_nap(what, now / kPacerSlowdown, progress);
    if (nap) {
        int64_t next = next_change_us(now);
        if (frame_pending && (next < 0 || next_frame_us_ < next)) {
            next = next_frame_us_;
        }
        int64_t us = pacer_.nap_us(now / kPacerSlowdown, next < 0 ? -1 : next / kPacerSlowdown) *
                     kPacerSlowdown;
        if (next >= 0) {
            us = std::min(us, std::max<int64_t>(next - now, 0));
        }
        yield(std::min(us, Pacer::kLongNapUs));
        now = real_us();
    } else if (now - last_yield_us_ >= kYieldEveryUs) {
        // At work for a whole animation frame: let the browser paint and deliver events.
        yield(0);
        now = real_us();
    }
    pacer_.leave(now / kPacerSlowdown, nap);
}

void WebHost::tone(uint32_t hz) {
    if (virtual_) {
        virtual_->tone(hz);  // the virtual clock's tones are too quick to hear
        return;
    }
    kv_web_tone(hz);
}

void WebHost::shutdown() {
    kv_web_tone(0);
}

}  // namespace host
