// A fresh emulated PC on the headless host for each test, in a scratch directory of its
// own. The program's end throws platform::ProgramEnd instead of ending the test process.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/exit_chain.h"

namespace kvtest {

class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Restarts the host with these script events and this starting time of day.
    void start_host(std::vector<host::ScriptEvent> events = {},
                    int start_seconds = host::HeadlessHost::kDefaultStartSeconds);
    host::HeadlessHost& host() { return *host_; }

    // Directory the test runs in (the current directory during the test).
    const std::string& dir() const { return dir_; }
    // Whole content of a file in the test directory; "" when it is missing.
    std::string read_file(const std::string& name) const;
    bool file_present(const std::string& name) const;
    void write_file(const std::string& name, const std::string& content) const;

  private:
    std::unique_ptr<host::HeadlessHost> host_;
    std::string dir_;
    std::string old_dir_;
};

// Runs `f` and answers the exit code the program ended with, or -1 when it did not end.
template <class F>
int end_code(F f) {
    try {
        f();
    } catch (const platform::ProgramEnd& e) {
        return e.code;
    }
    return -1;
}

// Captures what the program writes on standard output.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    std::string take();

  private:
    bool active_ = true;
};

// What `f` writes on standard output (with ECHO sent to the screen: what it logs).
template <class F>
std::string output_of(F f) {
    StdoutCapture out;
    f();
    return out.take();
}

}  // namespace kvtest
