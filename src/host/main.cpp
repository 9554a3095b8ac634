// Program entry: takes the host options off the command line, sets up the emulated PC and
// its host, and hands over to the game's main program.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "game/kv.h"
#include "host/autoplay.h"
#include "host/headless/headless_host.h"
#include "host/options.h"
#include "host/recording.h"
#include "host/script.h"
#include "host/sdl/desktop_host.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/input_tap.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "platform/vga/vga.h"

namespace {

std::string executable_path(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv0);
}

// --fail-alloc: at the end, how many allocation requests the run made and whether the one
// made to fail was among them.
uint64_t g_fail_alloc = 0;

void report_allocation_requests() {
    std::fprintf(stderr, "kestrovar: %llu allocation requests; request %llu %s\n",
                 static_cast<unsigned long long>(platform::arena::requests()),
                 static_cast<unsigned long long>(g_fail_alloc),
                 platform::arena::request_failed() ? "answered nil" : "was not made");
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kestrovar: %s\n", message.c_str());
    return 2;
}

// --record and --replay: the one listener to what reaches the program.
std::unique_ptr<host::Recorder> g_recorder;
std::unique_ptr<host::ReplayChecker> g_replay;

void finish_recording() {
    if (g_recorder) {
        platform::input_tap::listen(nullptr);
        g_recorder->finish();
    }
}

// Reads the recording of --replay and starts the program as it says: seed, date and time,
// memory, switches. Returns "" or what is wrong.
std::string load_replay(host::Options& options, std::vector<host::ScriptEvent>& events,
                        std::optional<host::LocalTime>& start) {
    std::string text;
    const std::string& path = options.replay_file;
    if (std::string err = host::read_script_file(path, text, host::kMaxRecordingBytes);
        !err.empty()) {
        return err;
    }
    auto parsed = host::parse_script(text);
    if (auto* err = std::get_if<host::ScriptError>(&parsed)) {
        return path + " line " + std::to_string(err->line) + ": " + err->message;
    }
    host::Script& script = std::get<host::Script>(parsed);
    if (std::string problem = host::recording_problem(script); !problem.empty()) {
        return "cannot replay " + path + ": " + problem;
    }
    const host::ScriptHeader& h = script.header;
    options.seed = h.seed;
    start = h.start;
    options.conventional = h.conventional.value_or(options.conventional);
    options.ems_pages = h.ems_pages.value_or(options.ems_pages);
    options.game_args = h.switches.value_or(std::vector<std::string>{});
    // Time enough to reach the recording's end, whatever --until says.
    options.until_us = std::max(options.until_us, script.checkpoints.back().time_us + 60'000'000);
    events = std::move(script.events);
    g_replay = std::make_unique<host::ReplayChecker>(std::move(script.checkpoints));
    platform::input_tap::listen(g_replay.get());
    return {};
}

// Opens the file of --record; the program's seed is fixed from its start when no --seed
// gave one, so that the recording can say it.
std::string start_recording(host::Options& options, const host::LocalTime& start) {
    if (!options.seed) {
        options.seed =
            static_cast<uint32_t>(((start.hour * 60 + start.minute) * 60 + start.second) * 100 +
                                  start.microsecond / 10'000);
    }
    host::ScriptHeader h;
    h.seed = options.seed;
    h.start = start;
    h.conventional = options.conventional;
    h.ems_pages = options.ems_pages;
    h.switches = options.game_args;
    std::string err;
    g_recorder = host::Recorder::create(options.record_file, h, err);
    if (!g_recorder) {
        return err;
    }
    platform::input_tap::listen(g_recorder.get());
    std::atexit(finish_recording);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = host::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* err = std::get_if<host::OptionsError>(&parsed)) {
        return fail(err->message + " (try --help)");
    }
    host::Options options = std::get<host::Options>(parsed);
    if (options.help) {
        std::fputs(host::options_help().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kestrovar %s (game version 1.3D)\n", KV_VERSION);
        return 0;
    }

    std::vector<host::ScriptEvent> events;
    std::optional<host::LocalTime> start;  // a replay's, or a recording's
    if (!options.replay_file.empty()) {
        if (std::string err = load_replay(options, events, start); !err.empty()) {
            return fail(err);
        }
    }
    if (!options.script_file.empty()) {
        if (std::string err = host::load_script(options.script_file, events); !err.empty()) {
            return fail(err);
        }
    }

    host::DesktopClocks clocks = host::DesktopClocks::system();
    if (!options.record_file.empty() && !start) {
        start = options.headless ? host::HeadlessHost::virtual_start(options.clock_seconds)
                                 : clocks.wall();
        if (std::string err = start_recording(options, *start); !err.empty()) {
            return fail(err);
        }
    }
    if (start && !options.headless) {
        clocks.wall = [t = *start] { return t; };
    }

    platform::arena::reset(options.conventional);
    if (options.fail_alloc != 0) {
        g_fail_alloc = options.fail_alloc;
        platform::arena::fail_request(options.fail_alloc);
        std::atexit(report_allocation_requests);
    }
    // The emulated hardware: a VGA card, a three-button mouse and expanded memory.
    platform::vga::reset();
    platform::mouse_driver::install(true);
    platform::ems::install(options.ems_pages);
    platform::dos::set_command_line(executable_path(argv[0]), options.game_args);
    if (options.seed) {
        platform::set_fixed_seed(*options.seed);
    }

    // The bot's own random numbers come from the run's seed (or the clock, as the game's do).
    std::optional<host::Autoplay::Settings> bot;
    if (options.autoplay) {
        const uint32_t seed =
            options.seed ? *options.seed : static_cast<uint32_t>(std::time(nullptr));
        bot = host::Autoplay::settings_for(seed, options.game_args);
    }

    std::unique_ptr<host::Host> h;
    if (options.headless) {
        host::HeadlessHost::Options ho;
        ho.start_seconds = options.clock_seconds;
        ho.until_us = options.until_us;
        ho.events = std::move(events);
        ho.autoplay = bot;
        ho.start = start;
        h = std::make_unique<host::HeadlessHost>(std::move(ho));
    } else {
        host::DesktopHost::Settings settings;
        settings.scale = options.scale;
        settings.fullscreen = options.fullscreen;
        settings.autoplay = bot;
        settings.text_window = host::text_window_wanted(isatty(STDOUT_FILENO) != 0);
        settings.lockstep = !options.record_file.empty() || !options.replay_file.empty();
        h = std::make_unique<host::DesktopHost>(std::move(events), settings, std::move(clocks));
    }
    host::install(h.get());
    kv::main_program();  // ends the program itself
}
