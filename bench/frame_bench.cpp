// frame: what a typical frame of play costs the window, next to a frame where everything
// changed: how much of the picture changed, its scan-out, and its present (scan-out, scaling
// and handing the pixels to the display).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "host/sdl/game_window.h"
#include "platform/vga/vga.h"

namespace {

namespace vga = platform::vga;
using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// A graphics controller register is written as its index on the index port, then its value on the
// data port.
void gc(uint8_t index, uint8_t value) {
    vga::out(vga::kGraphicsIndex, index);
    vga::out(vga::kGraphicsData, value);
}

void xor_pixel(int x, int y) {
    // Picks the one bit of the byte that holds column x: x = 10 gives 0x80 >> 2 = 0x20.
    gc(vga::kBitMask, static_cast<uint8_t>(0x80 >> (x % 8)));
    const auto offset = static_cast<uint32_t>(y * vga::kBytesPerRow + x / 8);
    (void)vga::read(offset);
    vga::write(offset, 0xFF);
}

// A battlefield-like picture: sky above, ground below.
void draw_background() {
    // Set/reset enabled on all four planes makes each write take its colour from the set/reset
    // register, not from the written byte.
    gc(vga::kEnableSetReset, 0x0F);
    for (uint32_t o = 0; o < uint32_t{vga::kBytesPerRow} * vga::kHeight; ++o) {
        // Rows 0..399 take colour 1 (sky), the rest colour 2 (ground).
        gc(vga::kSetReset, o < 400u * vga::kBytesPerRow ? 1 : 2);
        vga::write(o, 0xFF);
    }
    gc(vga::kEnableSetReset, 0);
}

// One frame of play: eight trails falling a few pixels each, the cross moved (erased and drawn
// again, XOR), a burst growing, the score's digits redrawn.
void draw_frame(int f) {
    gc(vga::kDataRotate, 0x18);  // XOR
    for (int t = 0; t < 8; ++t) {
        // Trail t starts at column 40 + 75t and moves down 3 rows a frame, wrapping within 380
        // rows: frame 0, t = 1 gives x0 = 115, y0 = 37.
        const int x0 = 40 + 75 * t, y0 = (f * 3 + 37 * t) % 380;
        for (int k = 0; k < 3; ++k) {
            xor_pixel(x0 + (y0 + k) / 4, y0 + k);
        }
    }
    // Each frame XORs the cross at this frame's place and at the next one's, so the next frame's
    // first pass clears what this frame's second drew: the erase and redraw of a moving cursor.
    for (int pass = 0; pass < 2; ++pass) {
        const int cx = 320 + (f + pass) % 40, cy = 240;
        for (int d = -10; d <= 10; ++d) {
            xor_pixel(cx + d, cy);
            // The centre is already drawn by the horizontal arm; a second XOR would clear it.
            if (d != 0) {
                xor_pixel(cx, cy + d);
            }
        }
    }
    // The burst's radius r runs 0..29 and starts again; its 64 points form a 16 x 4 grid scaled by
    // r.
    const int r = f % 30;
    for (int a = 0; a < 64; ++a) {
        xor_pixel(150 + (r * (a % 16)) / 16, 300 + (r * (a / 16)) / 4);
    }
    // Back to replace mode and a full bit mask, with set/reset giving the digits colour f % 16.
    gc(vga::kDataRotate, 0);
    gc(vga::kBitMask, 0xFF);
    gc(vga::kEnableSetReset, 0x0F);
    gc(vga::kSetReset, static_cast<uint8_t>(f % 16));
    for (int row = 4; row < 20; ++row) {
        for (uint32_t b = 70; b < 76; ++b) {
            vga::write(static_cast<uint32_t>(row) * vga::kBytesPerRow + b, 0x3C);
        }
    }
    gc(vga::kEnableSetReset, 0);
}

// A frame in which everything changed: a palette fade's step.
void fade_step(int f) {
    // Three writes after index 1 set the red, green and blue of palette entry 1 (f % 64, within
    // the DAC's 6 bits), so every sky pixel changes colour.
    vga::out(vga::kDacWriteIndex, 1);
    for (int k = 0; k < 3; ++k) {
        vga::out(vga::kDacData, static_cast<uint8_t>(f % 64));
    }
}

struct Series {
    std::vector<double> pixels, scan_us, present_us;
};

void print(const char* what, const Series& s, double full_scan_us) {
    bench::Timings px = bench::summarise(s.pixels);
    bench::Timings scan = bench::summarise(s.scan_us);
    bench::Timings present = bench::summarise(s.present_us);
    std::printf(
        "  %s: changed %.0f px (%.2f %% of the frame), scan-out %.1f us (whole frame "
        "%.1f us), present %.1f us (median of each)\n",
        what, px.median_us, 100.0 * px.median_us / (vga::kWidth * vga::kHeight), scan.median_us,
        full_scan_us, present.median_us);
}

int frame(const std::vector<std::string>& args) {
    // frame [FRAMES] [--scale N] [--renderer]
    std::vector<std::string> rest;
    int scale = 2;
    auto path = host::GameWindow::Path::Surface;
    bool ok = true;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--scale") {
            // The fallback -1 makes a missing value after --scale fail the check, and the usage
            // message follows.
            long s = bench::count_argument(args, i + 1, -1);
            ok = ok && s >= 1 && s <= 8;
            scale = static_cast<int>(s);
            ++i;
        } else if (args[i] == "--renderer") {
            path = host::GameWindow::Path::Renderer;
        } else {
            rest.push_back(args[i]);
        }
    }
    const long frames = bench::count_argument(rest, 0, 300);
    if (!ok || frames < 0 || rest.size() > 1) {
        std::fputs("usage: kestrovar_bench frame [FRAMES] [--scale N] [--renderer]\n", stderr);
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        // The last argument 0 keeps an SDL_VIDEODRIVER the user already set.
        setenv("SDL_VIDEODRIVER", "dummy", 0);  // no display: SDL's memory-only window
    }
    vga::reset();
    draw_background();
    host::GameWindow window;
    std::string err = window.open(scale, false, path);
    if (!err.empty()) {
        std::fprintf(stderr, "frame: no window: %s\n", err.c_str());
        return 1;
    }
    const host::cursor::State cursor{true, 320, 240};
    // One untimed present first, so the timed frames measure steady frames only.
    window.present(vga::generation(), cursor);
    std::vector<uint32_t> kept(vga::kWidth * vga::kHeight), full(kept.size());
    // kept starts as a whole-frame scan-out; each timed scan-out below updates it with only that
    // frame's damage.
    vga::scan_out(kept.data());

    std::vector<double> full_scan;
    auto run = [&](bool fade) {
        Series s;
        for (long f = 0; f < frames; ++f) {
            window.handle_events();
            draw_frame(static_cast<int>(f));
            if (fade) {
                fade_step(static_cast<int>(f));
            }
            s.pixels.push_back(vga::damage().pixels());
            auto t = Clock::now();
            vga::scan_out(kept.data(), vga::damage());
            s.scan_us.push_back(us_since(t));
            t = Clock::now();
            vga::scan_out(full.data());
            // full_scan collects both runs, and its single median is shown beside each.
            full_scan.push_back(us_since(t));
            t = Clock::now();
            window.present(vga::generation(), cursor);
            s.present_us.push_back(us_since(t));
        }
        return s;
    };
    // The fade run repeats the frames of play with the palette step added, so the two lines differ
    // only by the whole-frame change.
    const Series play = run(false);
    const Series fade = run(true);
    std::printf("frame: %ld frames at scale %d through the %s (video driver %s)\n", frames, scale,
                window.path() == host::GameWindow::Path::Surface ? "window surface" : "renderer",
                SDL_GetCurrentVideoDriver());
    const double full_us = bench::summarise(full_scan).median_us;
    print("play", play, full_us);
    print("fade", fade, full_us);
    window.close();
    return 0;
}

}  // namespace

KV_BENCHMARK("frame",
             "[FRAMES] [--scale N] [--renderer]: a frame of play and a whole-frame change: "
             "changed pixels, scan-out, present",
             frame);
