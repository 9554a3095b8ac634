// ems-map: what a mapping call (interrupt 67h, service 44h) costs now that the page frame is
// real memory: mapping the page already shown, mapping another page (its bytes copied out and
// in), and mapping while one logical page shows in two physical pages (the copies compared),
// as drawing an image whose colour planes share a page does.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "platform/ems.h"
#include "platform/interrupts.h"

namespace {

namespace ems = platform::ems;

bool map(uint16_t handle, uint16_t logical, uint8_t physical) {
    platform::Registers r;
    r.ax = static_cast<uint16_t>(0x4400 | physical);
    r.bx = logical;
    r.dx = handle;
    platform::intr(0x67, r);
    return r.ah() == 0;
}

// Times `calls` rounds of `round` and reports the cost of one mapping call (`per_round` calls
// a round).
bool report(const char* what, long calls, int per_round, bool (*round)(uint16_t, long)) {
    platform::Registers r;
    r.ax = 0x4300;
    r.bx = 8;
    platform::intr(0x67, r);
    if (r.ah() != 0) {
        std::fprintf(stderr, "ems-map: cannot allocate pages\n");
        return false;
    }
    const uint16_t handle = r.dx;
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(calls));
    for (long i = 0; i < calls; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!round(handle, i)) {
            std::fprintf(stderr, "ems-map: a mapping call failed\n");
            return false;
        }
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                          per_round);
    }
    bench::Timings t = bench::summarise(samples);
    std::printf("  %-44s min %6.2f us, median %6.2f us, mean %6.2f us\n", what, t.min_us,
                t.median_us, t.mean_us);
    r.ax = 0x4500;
    r.dx = handle;
    platform::intr(0x67, r);
    return true;
}

int ems_map(const std::vector<std::string>& args) {
    long calls = bench::count_argument(args, 0, 20000);
    if (calls < 0 || args.size() > 1) {
        std::fprintf(stderr, "usage: kestrovar_bench ems-map [calls]   (calls: 1 or more)\n");
        return 2;
    }
    ems::install(ems::kDefaultPages);
    std::printf("ems-map: %ld rounds each\n", calls);
    bool ok =
        report("the page already shown", calls, 1, [](uint16_t h, long) { return map(h, 0, 0); }) &&
        report("another page each time (copy out and in)", calls, 1,
               [](uint16_t h, long i) { return map(h, static_cast<uint16_t>(i % 2), 0); }) &&
        report("two colour planes on one page, drawn again", calls, 2,
               [](uint16_t h, long) { return map(h, 3, 1) && map(h, 3, 0); }) &&
        report("two images, planes sharing a page each", calls, 4, [](uint16_t h, long) {
            return map(h, 4, 1) && map(h, 4, 0) && map(h, 5, 1) && map(h, 5, 0);
        });
    ems::install(0);
    return ok ? 0 : 1;
}

}  // namespace

KV_BENCHMARK("ems-map", "expanded memory: cost of one mapping call in the page frame", ems_map);
