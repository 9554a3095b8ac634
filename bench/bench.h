// Benchmarks of the program's hot paths, run as subcommands of one executable:
// `kestrovar_bench <name> [arguments]`. Each benchmark file registers its subcommands with
// KV_BENCHMARK; the dispatcher finds them by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A subcommand: its arguments (after the name); returns the process exit code.
using Function = int (*)(const std::vector<std::string>& args);

// Adds a subcommand; returns true so that it can initialise a namespace-scope constant.
bool add(const char* name, const char* summary, Function function);

// Statistics of a series of timings, in microseconds.
struct Timings {
    double min_us = 0;
    double median_us = 0;
    double mean_us = 0;
    double max_us = 0;
};
Timings summarise(std::vector<double> samples_us);

// A positive count argument (args[index]) or `fallback` when absent; -1 when malformed.
long count_argument(const std::vector<std::string>& args, size_t index, long fallback);

}  // namespace bench

#define KV_BENCH_CONCAT2(a, b) a##b
#define KV_BENCH_CONCAT(a, b) KV_BENCH_CONCAT2(a, b)
// KV_BENCHMARK("name", "one-line summary", function);
#define KV_BENCHMARK(name, summary, function)                                       \
    [[maybe_unused]] static const bool KV_BENCH_CONCAT(kv_bench_added_, __LINE__) = \
        ::bench::add(name, summary, function)
