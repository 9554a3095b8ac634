// Every allocation request of a scripted game made to fail in turn (--fail-alloc N): each run
// must end as the game's own rules say, with exit code 0, or with exit code 1 and one of its
// fatal messages on the console; never with a crash, a sanitizer report, a run-time error, an
// internal program error or a hang.
//
// The sanitizer build runs every N; the normal build a spread of them. KV_FAIL_ALLOC_EVERY=K in
// the environment runs every K-th N instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

using e2e::at;
using e2e::choose;

// Start-up, launches from every base, a panic salvo and a vehicle in the first wave, the menu
// with the instructions page and an added player, a little more play, and Q.
std::string game_script() {
    std::string s = at(5, "click left 300 200");
    s += at(9, "click left 200 150") + at(9.5, "click middle 320 120") +
         at(10, "click right 440 150") + at(11, "key SPACE") + at(12, "key b");
    s += at(14, "key F1") + choose(14.5, 9) + at(16, "key ESC");       // the instructions page
    s += choose(18, 13) + at(19, "type ANN") + at(19.3, "key ENTER");  // a second player
    s += at(21, "key ESC");
    for (double t = 23; t < 26; t += 1.5) {
        s += at(t, "click left 320 100");
    }
    s += at(26, "key Q");
    return s;
}

const std::vector<std::string> kArgs = {"--seed", "7", "--until", "120", "/DEBUG"};

struct Outcome {
    std::string kind;   // "exit 0", or "exit 1: " and the fatal message; a fault otherwise
    std::string fault;  // empty when the run ended as the game's rules allow
};

std::string report_line(const e2e::Run& r) {
    const size_t at = r.err.rfind("kestrovar: ");
    return at == std::string::npos ? "" : r.err.substr(at);
}

// The line the console shows after the bell of a fatal error; "" when there is none.
std::string fatal_message(const std::string& out) {
    const size_t bell = out.rfind('\a');
    if (bell == std::string::npos) {
        return "";
    }
    return out.substr(bell + 1, out.find('\n', bell) - bell - 1);
}

Outcome judge(const e2e::Run& r) {
    Outcome o;
    for (const char* bad : {"Sanitizer", "runtime error", "Runtime error"}) {
        if (r.err.find(bad) != std::string::npos) {
            o.fault = std::string("standard error reports '") + bad + "':\n" + r.err;
            return o;
        }
    }
    if (report_line(r).find("answered nil") == std::string::npos &&
        report_line(r).find("was not made") == std::string::npos) {
        o.fault = "no count of allocation requests:\n" + r.err;
    }
    const std::string log = r.file("KESDEMO.BUG");
    if (r.exit_code == 0) {
        o.kind = "exit 0";
        if (r.out.find("Your final Kestrovar score was ") == std::string::npos &&
            r.out.find("Kestrovar High Scores") == std::string::npos) {
            o.fault = "exit 0 without the final score:\n" + r.out;
        } else if (log.find("HEAP:  Unaccounted for         0 bytes.") == std::string::npos) {
            o.fault =
                "memory not given back:\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        }
    } else if (r.exit_code == 1) {
        const std::string message = fatal_message(r.out);
        o.kind = "exit 1: " + message;
        if (message.empty() || message.find("Internal program error") != std::string::npos ||
            r.out.find("Congratulations!") != std::string::npos) {
            o.fault = "exit 1 without a fatal message of the game's own:\n" + r.out + log;
        }
    } else {
        o.fault = "exit code " + std::to_string(r.exit_code) + "\n" + r.err;
    }
    return o;
}

// The number of allocation requests the game makes when none fails.
uint64_t request_count() {
    static const uint64_t count = [] {
        std::vector<std::string> args = {"--fail-alloc", "999999999999"};
        args.insert(args.end(), kArgs.begin(), kArgs.end());
        e2e::Run r = e2e::run_script(game_script(), args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string line = report_line(r);
        EXPECT_NE(line.find("was not made"), std::string::npos) << r.err;
        return line.empty() ? uint64_t{0} : std::stoull(line.substr(11));
    }();
    return count;
}

#ifdef KV_SANITIZED
constexpr int kDefaultEvery = 1;
#else
constexpr int kDefaultEvery = 23;
#endif
constexpr int kShards = 8;

class FailAllocSweep : public ::testing::TestWithParam<int> {};

TEST_P(FailAllocSweep, EveryFailedRequestEndsTheGameByItsRules) {
    const uint64_t total = request_count();
    ASSERT_GT(total, 100u);
    const char* every_env = std::getenv("KV_FAIL_ALLOC_EVERY");
    const int every = every_env ? std::max(1, std::atoi(every_env)) : kDefaultEvery;
    std::map<std::string, int> kinds;
    int runs = 0;
    // Request 1 and the last are always in; the shards share out the rest.
    for (uint64_t n = 1 + static_cast<uint64_t>(GetParam()); n <= total; n += kShards) {
        if (n != 1 && n != total && n % every != 0) {
            continue;
        }
        std::vector<std::string> args = {"--fail-alloc", std::to_string(n)};
        args.insert(args.end(), kArgs.begin(), kArgs.end());
        e2e::Run r = e2e::run_script(game_script(), args);
        const Outcome o = judge(r);
        EXPECT_EQ(o.fault, "") << "--fail-alloc " << n;
        EXPECT_NE(report_line(r).find("answered nil"), std::string::npos)
            << "--fail-alloc " << n << ": " << r.err;
        ++kinds[o.kind];
        ++runs;
    }
    std::string summary;
    for (const auto& [kind, count] : kinds) {
        summary += "  " + std::to_string(count) + " x " + kind + "\n";
    }
    std::printf("shard %d of %d, %d runs of %llu requests:\n%s", GetParam(), kShards, runs,
                static_cast<unsigned long long>(total), summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, FailAllocSweep, ::testing::Range(0, kShards));

}  // namespace
