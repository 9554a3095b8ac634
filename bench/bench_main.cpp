// The benchmark dispatcher: `kestrovar_bench <name> [arguments]` runs one subcommand;
// without a name (or with --help) it lists them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

namespace {

// One registry value: the summary that list prints and the function that main calls with the
// arguments after the name.
struct Entry {
    const char* summary;
    Function function;
};

// Filled by the benchmark files' static initialisers, hence a function-local registry.
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

void list(std::FILE* out) {
    std::fprintf(out, "usage: kestrovar_bench <benchmark> [arguments]\nbenchmarks:\n");
    // std::map keeps the names sorted, so the listing comes out in alphabetical order whatever
    // order the files registered in.
    for (const auto& [name, entry] : registry()) {
        std::fprintf(out, "  %-12s %s\n", name.c_str(), entry.summary);
    }
}

}  // namespace

bool add(const char* name, const char* summary, Function function) {
    // A second registration under the same name replaces the first, so names must be unique across
    // the benchmark files.
    registry()[name] = Entry{summary, function};
    return true;
}

Timings summarise(std::vector<double> samples_us) {
    Timings t;
    // No samples gives all four figures as zero.
    if (samples_us.empty()) {
        return t;
    }
    std::sort(samples_us.begin(), samples_us.end());
    size_t n = samples_us.size();
    t.min_us = samples_us.front();
    t.max_us = samples_us.back();
    // An odd count takes the middle sample; an even count averages the two middle ones, e.g. {1,
    // 3, 4, 9} gives (3 + 4) / 2 = 3.5.
    t.median_us = n % 2 ? samples_us[n / 2] : (samples_us[n / 2 - 1] + samples_us[n / 2]) / 2;
    double sum = 0;
    for (double s : samples_us) {
        sum += s;
    }
    t.mean_us = sum / static_cast<double>(n);
    return t;
}

long count_argument(const std::vector<std::string>& args, size_t index, long fallback) {
    if (index >= args.size()) {
        return fallback;
    }
    const std::string& s = args[index];
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Rejects an empty string, trailing characters ("12x"), zero, negatives and anything over a
    // billion; strtol's overflow value LONG_MAX falls to the upper bound too.
    if (s.empty() || *end != '\0' || v <= 0 || v > 1'000'000'000) {
        return -1;
    }
    return v;
}

}  // namespace bench

int main(int argc, char** argv) {
    // No name prints the list to stderr and fails with 2; an explicit help request prints it to
    // stdout and succeeds.
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        bench::list(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    auto it = bench::registry().find(argv[1]);
    if (it == bench::registry().end()) {
        std::fprintf(stderr, "kestrovar_bench: no benchmark named '%s'\n", argv[1]);
        bench::list(stderr);
        return 2;
    }
    // The subcommand sees only what follows its name, so its args[0] is argv[2].
    return it->second.function(std::vector<std::string>(argv + 2, argv + argc));
}
