// Program entry in the browser: the page starts it with the game's switches (and host options
// such as --seed); the data trailer is in the in-memory file that stands for the executable.
// With --headless (and a --script the page wrote into the in-memory file system) the program
// runs on the virtual clock as natively, the page showing it.
#include <cstdio>
#include <memory>

#include "game/kv.h"
#include "host/options.h"
#include "host/script.h"
#include "host/web/web_host.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "platform/vga/vga.h"

namespace {

// The page writes the data trailer here before it starts the program.
constexpr const char* kExecutable = "/KESTROVAR.EXE";

int fail(const std::string& message) {
    std::fprintf(stderr, "kestrovar: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = host::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* err = std::get_if<host::OptionsError>(&parsed)) {
        return fail(err->message);
    }
    host::Options options = std::get<host::Options>(parsed);
    if (!options.script_file.empty() && !options.headless) {
        return fail("in the browser a script runs on the virtual clock: add --headless");
    }
    std::vector<host::ScriptEvent> events;
    if (!options.script_file.empty()) {
        if (std::string err = host::load_script(options.script_file, events); !err.empty()) {
            return fail(err);
        }
    }

    platform::arena::reset(options.conventional);
    platform::vga::reset();
    platform::mouse_driver::install(true);
    platform::ems::install(options.ems_pages);
    platform::dos::set_command_line(kExecutable, options.game_args);
    if (options.seed) {
        platform::set_fixed_seed(*options.seed);
    }

    std::unique_ptr<host::HeadlessHost> virtual_clock;
    if (options.headless) {
        host::HeadlessHost::Options ho;
        ho.start_seconds = options.clock_seconds;
        ho.until_us = options.until_us;
        ho.events = std::move(events);
        virtual_clock = std::make_unique<host::HeadlessHost>(std::move(ho));
    }
    auto h = std::make_unique<host::WebHost>(std::move(virtual_clock));
    host::install(h.get());
    kv::main_program();  // ends the program itself
}
