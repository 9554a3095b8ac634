// autoplay: how well the --autoplay bot plays. Plays headless games of a number of virtual
// minutes for seeds 1..N (each in a child process, as the program would run) and prints per
// seed the final score, the highest skill level reached, the waves survived and the games
// lost, then the mean score and how many seeds reached level 2. The bot itself sees only the
// screen; this harness alone looks at the player's record, to count.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "game/kv.h"
#include "game/player.h"
#include "host/autoplay.h"
#include "host/headless/headless_host.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "platform/vga/vga.h"

namespace {

struct Figures {
    long score = 0;
    int level = 1;
    int waves = 0;
    int lost = 0;  // games over
};

// The headless host with a look at the current player every world update.
class CountingHost : public host::HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    void pump(host::Poll what) override {
        HeadlessHost::pump(what);
        if (elapsed_us() < next_us_ || !player::roster) {
            return;
        }
        next_us_ = elapsed_us() + 50'000;
        const player::PlayerRec& p = *player::roster;
        figures.score = p.score;
        figures.level = std::max<int>(figures.level, p.level);
        if (p.score < last_score_) {
            ++figures.lost;  // a new game began
        } else if (p.bombs_dropped < last_dropped_) {
            ++figures.waves;  // a new wave began: the last one was survived
        }
        last_score_ = p.score;
        last_dropped_ = p.bombs_dropped;
    }
    Figures figures;

  private:
    int64_t next_us_ = 0;
    long last_score_ = 0;
    int last_dropped_ = 0;
};

CountingHost* g_host = nullptr;
int g_out = -1;

void report() {
    if (g_host && g_out >= 0) {
        const Figures& f = g_host->figures;
        char line[128];
        int n =
            std::snprintf(line, sizeof line, "%ld %d %d %d\n", f.score, f.level, f.waves, f.lost);
        [[maybe_unused]] ssize_t w = write(g_out, line, static_cast<size_t>(n));
    }
}

std::string game_executable() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    return self.substr(0, self.rfind('/') + 1) + "kestrovar";
}

// Plays one game in a child process; its figures come back through a pipe.
bool play(uint32_t seed, int minutes, Figures& out) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_out = fds[1];
        // The game's console output is not wanted here.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(3);
        }
        platform::arena::reset(450000);
        platform::vga::reset();
        platform::mouse_driver::install(true);
        platform::ems::install(128);
        // The pictures come from the game's own executable, as they do when it runs.
        platform::dos::set_command_line(game_executable(), {});
        platform::set_fixed_seed(seed);
        host::HeadlessHost::Options options;
        options.until_us = int64_t{minutes} * 60 * 1'000'000;
        options.autoplay = host::Autoplay::settings_for(seed, {});
        static CountingHost h(std::move(options));
        g_host = &h;
        std::atexit(report);
        host::install(&h);
        kv::main_program();
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::sscanf(text.c_str(), "%ld %d %d %d", &out.score, &out.level, &out.waves,
                       &out.lost) == 4 &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int run(const std::vector<std::string>& args) {
    const long seeds = bench::count_argument(args, 0, 20);
    const long minutes = bench::count_argument(args, 1, 30);
    if (seeds < 0 || minutes < 0 || minutes > 24 * 60) {
        std::fprintf(stderr, "usage: kestrovar_bench autoplay [SEEDS [MINUTES]]\n");
        return 2;
    }
    std::printf("%ld seeds, %ld virtual minutes each\n", seeds, minutes);
    std::printf("%6s %10s %6s %6s %6s %8s\n", "seed", "score", "level", "waves", "lost", "real s");
    double total = 0;
    int level2 = 0;
    for (long s = 1; s <= seeds; ++s) {
        Figures f;
        const auto start = std::chrono::steady_clock::now();
        if (!play(static_cast<uint32_t>(s), static_cast<int>(minutes), f)) {
            std::fprintf(stderr, "seed %ld: the game did not end cleanly\n", s);
            return 1;
        }
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%6ld %10ld %6d %6d %6d %8.2f\n", s, f.score, f.level, f.waves, f.lost, secs);
        total += static_cast<double>(f.score);
        level2 += f.level >= 2 ? 1 : 0;
    }
    std::printf("mean score %.0f; level 2 or more in %d of %ld seeds\n",
                total / static_cast<double>(seeds), level2, seeds);
    return 0;
}

KV_BENCHMARK("autoplay", "the bot's play: score, level and waves per seed", run);

}  // namespace
