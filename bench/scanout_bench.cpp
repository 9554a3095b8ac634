// scanout: what turning the VGA planes into a 640 x 480 RGB frame costs, as the desktop host
// does for every frame it presents.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "platform/vga/vga.h"

namespace {

namespace vga = platform::vga;

// A busy picture: every plane byte different, all sixteen colours everywhere, written
// through the adapter as a program would.
void fill_picture() {
    vga::reset();
    uint32_t s = 12345;
    for (uint8_t p = 0; p < 4; ++p) {
        vga::out(vga::kSequencerIndex, vga::kMapMask);
        vga::out(vga::kSequencerData, static_cast<uint8_t>(1 << p));
        for (uint32_t o = 0; o < vga::kPlaneBytes; ++o) {
            s = s * 1664525u + 1013904223u;
            vga::write(o, static_cast<uint8_t>(s >> 24));
        }
    }
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, 0x0F);
}

int scanout(const std::vector<std::string>& args) {
    long frames = bench::count_argument(args, 0, 300);
    if (frames < 0 || args.size() > 1) {
        std::fprintf(stderr, "usage: kestrovar_bench scanout [frames]   (frames: 1 or more)\n");
        return 2;
    }
    fill_picture();
    std::vector<uint32_t> rgb(vga::kWidth * vga::kHeight);
    for (int i = 0; i < 10; ++i) {  // warm the caches
        vga::scan_out(rgb.data());
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(frames));
    uint64_t checksum = 0;
    for (long f = 0; f < frames; ++f) {
        auto start = std::chrono::steady_clock::now();
        vga::scan_out(rgb.data());
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        checksum += rgb[static_cast<size_t>(f * 997) % rgb.size()];
    }
    bench::Timings t = bench::summarise(samples);
    std::printf("scanout: %ld frames of %d x %d\n", frames, vga::kWidth, vga::kHeight);
    std::printf("  per frame: min %.1f us, median %.1f us, mean %.1f us, max %.1f us\n", t.min_us,
                t.median_us, t.mean_us, t.max_us);
    std::printf("  frames per second (median): %.0f\n", 1e6 / t.median_us);
    std::printf("  checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}

}  // namespace

KV_BENCHMARK("scanout", "scan-out of a busy 640 x 480 frame: cost per frame, frames per second",
             scanout);
