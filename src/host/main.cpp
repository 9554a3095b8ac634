// Program entry: takes the host options off the command line, sets up the emulated PC and
// its host, and hands over to the game's main program.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/kv.h"
#include "host/headless/headless_host.h"
#include "host/options.h"
#include "host/script.h"
#include "host/sdl/desktop_host.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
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
    if (!options.script_file.empty()) {
        if (std::string err = host::load_script(options.script_file, events); !err.empty()) {
            return fail(err);
        }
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

    std::unique_ptr<host::Host> h;
    if (options.headless) {
        host::HeadlessHost::Options ho;
        ho.start_seconds = options.clock_seconds;
        ho.until_us = options.until_us;
        ho.events = std::move(events);
        h = std::make_unique<host::HeadlessHost>(std::move(ho));
    } else {
        host::DesktopHost::Settings settings;
        settings.scale = options.scale;
        settings.fullscreen = options.fullscreen;
        settings.text_window = host::text_window_wanted(isatty(STDOUT_FILENO) != 0);
        h = std::make_unique<host::DesktopHost>(std::move(events), settings);
    }
    host::install(h.get());
    kv::main_program();  // ends the program itself
}
