// idle: how much of a core the desktop host takes while the game waits: the window open over
// a static picture, the program busy-waiting on the clock and the keyboard the way the opening
// screen does.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "host/sdl/desktop_host.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"

namespace {

namespace vga = platform::vga;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Fills bytes [first, last) of display memory with a colour through set/reset.
void fill(uint32_t first, uint32_t last, uint8_t colour) {
    vga::outw(vga::kGraphicsIndex, static_cast<uint16_t>(colour << 8 | vga::kSetReset));
    for (uint32_t o = first; o < last; ++o) {
        vga::read(o);
        vga::write(o, 0xFF);
    }
}

// Sixteen colour bands with a frame of white around the screen.
void draw_picture() {
    vga::outw(vga::kSequencerIndex, 0x0F00 | vga::kMapMask);
    vga::outw(vga::kGraphicsIndex, 0x0F00 | vga::kEnableSetReset);
    for (int band = 0; band < 16; ++band) {
        uint32_t top = static_cast<uint32_t>(band * 30) * vga::kBytesPerRow;
        fill(top, top + 30 * vga::kBytesPerRow, static_cast<uint8_t>(band));
    }
    fill(0, 2 * vga::kBytesPerRow, 15);
    fill(478 * vga::kBytesPerRow, 480 * vga::kBytesPerRow, 15);
    vga::outw(vga::kGraphicsIndex, 0x0000 | vga::kEnableSetReset);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Waits on the clock like the opening screen: reads the time and the keyboard until
// `seconds` have gone by (or the window is closed).
void busy_wait(double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (seconds_since(start) < seconds && !platform::close_requested()) {
        platform::dos::get_time();
        if (platform::dos::key_pressed()) {
            platform::dos::read_key();
        }
    }
}

void on_close() {}  // busy_wait sees close_requested()

int idle(const std::vector<std::string>& args) {
    // idle [SECONDS] [--scale N]
    std::vector<std::string> rest;
    host::DesktopSettings settings;
    settings.scale = 1;
    bool ok = true;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--scale") {
            long s = bench::count_argument(args, i + 1, -1);
            ok = ok && s >= 1 && s <= 16;
            settings.scale = static_cast<int>(s);
            ++i;
        } else {
            rest.push_back(args[i]);
        }
    }
    long seconds = bench::count_argument(rest, 0, 10);
    if (!ok || seconds < 0 || rest.size() > 1) {
        std::fputs("usage: kestrovar_bench idle [SECONDS] [--scale N]   (default 10 s, scale 1)\n",
                   stderr);
        return 2;
    }

    host::DesktopHost desktop({}, settings);
    host::install(&desktop);
    platform::set_close_handler(on_close);
    vga::reset();
    platform::mouse_driver::install(true);
    platform::Registers show;
    show.ax = 1;  // show the driver's cursor
    platform::mouse_driver::int33(show);
    platform::mouse_driver::host_move(200, 150);

    platform::dos::set_text_mode(false);
    draw_picture();
    busy_wait(0.5);  // the window opens and shows its first frame

    double cpu0 = cpu_seconds();
    auto wall0 = std::chrono::steady_clock::now();
    busy_wait(static_cast<double>(seconds));
    double wall = seconds_since(wall0);
    double cpu = cpu_seconds() - cpu0;
    const bool closed = platform::close_requested();

    platform::dos::set_text_mode(true);
    desktop.pump(host::Poll::Clock);  // the window closes
    desktop.shutdown();
    host::install(nullptr);

    if (closed) {
        std::fputs("idle: the window closed (or could not open) before the measurement ended\n",
                   stderr);
        return 1;
    }
    std::printf("idle: %.2f%% of one core (%.3f s CPU over %.2f s, scale %d)\n", 100.0 * cpu / wall,
                cpu, wall, settings.scale);
    return 0;
}

}  // namespace

KV_BENCHMARK("idle",
             "[SECONDS] [--scale N]: CPU share while the game window waits on the clock "
             "(needs a display: tools/bench-idle.sh)",
             idle);
