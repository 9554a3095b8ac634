/*
 * Gives each test a fresh emulated machine and its own scratch working directory. SetUp makes a
 * temporary directory and moves into it, then resets the program end, exit chain, close handler,
 * heap arena, DOS command line and keyboard, random seed, VGA, mouse driver and expanded memory
 * before starting a host with no events. TearDown leaves graphics, clears the exit chain and
 * handler, uninstalls and drops the host, returns to the old directory and deletes the scratch
 * one. StdoutCapture wraps googletest's capture of standard output.
 */
#include "support/headless_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/emm_heap.h"

namespace kvtest {

void HeadlessTest::SetUp() {
    char cwd[4096];
    // When getcwd fails, "." is kept as the directory to return to.
    old_dir_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the name of the directory made.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);

    platform::set_end_throws(true);
    platform::exit_chain::clear();
    platform::set_close_handler(nullptr);
    platform::arena::reset(platform::arena::kDefaultFreeBytes);
    platform::dos::set_command_line("/opt/kestrovar/KESVAR.EXE", {});
    platform::dos::clear_keyboard();
    platform::dos::set_text_mode(true);
    platform::clear_fixed_seed();
    platform::vga::reset();
    platform::mouse_driver::install(true);
    platform::ems::install(platform::ems::kDefaultPages);
    // The expanded-memory heap's pages and records belonged to the memory just reset.
    emm_heap::reset();
    start_host();
}

void HeadlessTest::TearDown() {
    platform::graph::closegraph();
    platform::exit_chain::clear();
    platform::set_close_handler(nullptr);
    // The host is uninstalled before host_ frees it, so the platform is not left pointing at a
    // destroyed host.
    host::install(nullptr);
    host_.reset();
    if (chdir(old_dir_.c_str()) != 0) {
        ADD_FAILURE() << "cannot return to " << old_dir_;
    }
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing during TearDown.
    std::filesystem::remove_all(dir_, ec);
}

void HeadlessTest::start_host(std::vector<host::ScriptEvent> events, int start_seconds) {
    host::HeadlessHost::Options o;
    o.start_seconds = start_seconds;
    o.events = std::move(events);
    // Assigning host_ destroys any previous host; install then points the platform at the new one.
    host_ = std::make_unique<host::HeadlessHost>(std::move(o));
    host::install(host_.get());
}

std::string HeadlessTest::read_file(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HeadlessTest::file_present(const std::string& name) const {
    return std::filesystem::exists(dir_ + "/" + name);
}

void HeadlessTest::write_file(const std::string& name, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(dir_) / name;
    // Parent folders are made first, so names with subfolders can be written.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

StdoutCapture::StdoutCapture() {
    // Flushing first keeps output buffered before the capture out of it.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture() {
    // A capture never taken is ended here, so googletest's capture does not stay on after the
    // object is gone.
    if (active_) {
        take();
    }
}

std::string StdoutCapture::take() {
    std::fflush(stdout);
    active_ = false;
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace kvtest
