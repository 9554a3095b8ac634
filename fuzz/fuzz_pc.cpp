/*
 * Gives the fuzz harnesses a per-process scratch directory and a freshly reset emulated PC.
 * start() resets the platform's modules, records the arena's free bytes and installs a new
 * headless host. finish() runs the exit chain, closes graphics and drops the host.
 * memory_balanced() compares the arena against the figure start() recorded, so it belongs after
 * finish() and before the next start(). The scratch directory is made on the first path() call and
 * removed when the process exits.
 */
#include "fuzz/fuzz_pc.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/headless/headless_host.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/arena.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"

namespace fuzz_pc {

namespace {

// The directory's name is kept in plain storage, which outlives every destructor run at exit.
char g_dir[4096];

void remove_dir() {
    // The error_code overload keeps a failed removal from throwing while the process is exiting.
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

const std::string& dir() {
    // Built once per process; the process id in the name keeps concurrently running fuzzers in
    // separate directories.
    static const std::string d = [] {
        const std::string made =
            (std::filesystem::temp_directory_path() / ("kv-fuzz-" + std::to_string(getpid())))
                .string();
        std::snprintf(g_dir, sizeof g_dir, "%s", made.c_str());
        std::filesystem::create_directories(made);
        // Registered only after the directory exists, once, because this initializer runs a single
        // time.
        std::atexit(remove_dir);
        return made;
    }();
    return d;
}

std::unique_ptr<host::HeadlessHost> g_host;
uint32_t g_free_at_start = 0;

}  // namespace

std::string path(const std::string& name) {
    return dir() + "/" + name;
}

std::string write(const std::string& name, const uint8_t* data, size_t size) {
    const std::string p = path(name);
    // If the file cannot be opened, nothing is written but the path is still returned.
    if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
        // An empty input still creates an empty file, and fwrite never sees a possibly null
        // pointer.
        if (size > 0) {
            std::fwrite(data, 1, size, f);
        }
        std::fclose(f);
    }
    return p;
}

bool exists(const std::string& name) {
    return std::filesystem::exists(path(name));
}

void remove(const std::string& name) {
    std::remove(path(name).c_str());
}

void start(int ems_pages, const std::string& exe_path, int64_t until_us) {
    // The program's end throws platform::ProgramEnd instead of leaving the process, so harnesses
    // can catch it and carry on.
    platform::set_end_throws(true);
    platform::exit_chain::clear();
    platform::set_close_handler(nullptr);
    platform::arena::reset(platform::arena::kDefaultFreeBytes);
    // Recorded after the reset and before any module allocates: the baseline for
    // memory_balanced().
    g_free_at_start = platform::arena::mem_avail();
    platform::vga::reset();
    platform::mouse_driver::install(true);
    platform::ems::install(ems_pages);
    platform::dos::set_command_line(exe_path, {});
    platform::dos::clear_keyboard();
    platform::dos::set_text_mode(true);
    // The installed host is cleared before make_unique replaces g_host, so the old host is never
    // installed while it is destroyed.
    host::install(nullptr);
    host::HeadlessHost::Options options;
    options.until_us = until_us;
    g_host = std::make_unique<host::HeadlessHost>(std::move(options));
    host::install(g_host.get());
    echo::init();
    echo::set_file_name(path("ECHO.ECH"));
    echo::set_echo(echo::echo_memory);
}

void finish() {
    platform::exit_chain::run();
    platform::graph::closegraph();
    platform::exit_chain::clear();
    // Uninstalled before the reset for the same reason as in start().
    host::install(nullptr);
    g_host.reset();
}

bool memory_balanced() {
    return platform::arena::mem_avail() == g_free_at_start;
}

void quiet() {
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::fputs("fuzz: cannot silence standard output\n", stderr);
    }
}

}  // namespace fuzz_pc
