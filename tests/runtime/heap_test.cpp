/*
 * Tests HEAP's bookkeeping over the platform arena. heap::init records the memory free at that
 * moment as both start and minimum, and installs head_error_handler as the arena's failure hook.
 * The hook logs each failed request and lowers the minimum when less memory is free. A routine on
 * the exit chain then writes a report, and it sounds a buzz when the closing figure differs from
 * the start. The fixture starts timer, ECHO and HEAP in program order on a 300000-byte arena
 * logging to HEAP.LOG, and shut_down runs the exit chain to fetch that report.
 */
#include "runtime/heap.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"
#include "runtime/timer.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
namespace arena = platform::arena;

// A headless host that keeps every speaker change.
class ToneRecorder : public host::HeadlessHost {
  public:
    ToneRecorder() : HeadlessHost(Options{}) {}
    // Keeps each frequency and still forwards it to the base host, so the recorder changes nothing
    // about how a tone is handled.
    void tone(uint32_t hz) override {
        tones.push_back(hz);
        HeadlessHost::tone(hz);
    }
    std::vector<uint32_t> tones;
};

// The start of the program up to HEAP, logging to a /DEBUG-style file.
class HeapTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The recorder is installed before timer::init, so every later sound goes to it.
        host::install(&recorder_);
        arena::reset(300000);
        timer::init();
        echo::init();
        echo::set_file_name("HEAP.LOG");
        echo::set_echo(echo::echo_file);
        heap::init();
    }
    void TearDown() override {
        // The hook points at heap's handler, and clearing it keeps a later test's failed
        // allocation from reaching that handler.
        arena::set_failure_hook(nullptr);
        HeadlessTest::TearDown();
    }

    // Ends the program normally and answers the log file.
    std::string shut_down() {
        platform::exit_chain::run();
        return read_file("HEAP.LOG");
    }

    // The shut-down report, with these figures.
    static std::string report(int32_t started, int32_t now, int32_t minimum) {
        // The unaccounted figure is started - now, so memory given back beyond the start comes out
        // negative.
        return "HEAP:        Started with " + std::to_string(started) +
               " bytes.\n"
               "HEAP:  Shutting down with " +
               std::to_string(now) +
               " bytes available.\n"
               "HEAP:                -------------\n"
               "HEAP:  Unaccounted for         " +
               std::to_string(started - now) +
               " bytes.\n"
               "HEAP:  Minimum heap size was = " +
               std::to_string(minimum) + "\n";
    }

    ToneRecorder recorder_;
};

TEST_F(HeapTest, StartLineAndStartMemory) {
    // ECHO's ring was allocated before the heap was first measured, so it does not count.
    EXPECT_EQ(heap::start_mem(), 300000);
    EXPECT_EQ(heap::min_heap(), 300000);
    EXPECT_EQ(arena::failure_hook(), heap::head_error_handler);
    std::string log = shut_down();
    EXPECT_EQ(
        log.rfind("ECHO:  Initializing.\nHEAP:  Initializing with 300000 bytes available.\n", 0),
        0u)
        << log;
}

TEST_F(HeapTest, StartMemoryIsWhatIsFreeAtStart) {
    // Memory used before HEAP starts is not part of its figure.
    platform::exit_chain::clear();
    arena::reset(276479);
    ASSERT_EQ(arena::mem_avail(), 276479u);
    void* early = arena::get(1000);
    ASSERT_NE(early, nullptr);
    heap::init();
    // The 1000 bytes taken first fall outside HEAP's figure: 276479 - 1000 = 275479.
    EXPECT_EQ(heap::start_mem(), 276479 - 1000);
    EXPECT_EQ(heap::min_heap(), 276479 - 1000);
}

TEST_F(HeapTest, CleanRunReportsNothingUnaccountedAndDoesNotBuzz) {
    void* a = arena::get(5000);
    void* b = arena::get(77);
    ASSERT_TRUE(a && b);
    arena::free(a, 5000);
    arena::free(b, 77);
    std::string log = shut_down();
    const std::string expected = report(300000, 300000, 300000);
    ASSERT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("HEAP:  Unaccounted for         0 bytes.\n"), std::string::npos);
    // With nothing unaccounted for, the speaker is never touched.
    EXPECT_TRUE(recorder_.tones.empty());
    // The report comes before ECHO's own last words.
    EXPECT_TRUE(log.ends_with(expected + "ECHO:  Shutting down.\n\n"
                                         "And that's all ECHO echoed.\n"))
        << log;
}

TEST_F(HeapTest, LeakIsReportedWithTheBuzz) {
    ASSERT_NE(arena::get(100), nullptr);  // never given back: 104 bytes
    int64_t before = recorder_.elapsed_us();
    std::string log = shut_down();
    // 300000 - 104 = 299896 bytes remain available at the end, leaving 104 unaccounted for.
    EXPECT_NE(log.find(report(300000, 299896, 300000)), std::string::npos) << log;
    // Two bursts at 30 Hz, each followed by silence.
    EXPECT_EQ(recorder_.tones, (std::vector<uint32_t>{30, 0, 30, 0}));
    EXPECT_GE(recorder_.elapsed_us() - before, 580'000);  // the buzz takes its time
}

TEST_F(HeapTest, MemoryGivenBackBeyondTheStartShowsAsANegativeFigure) {
    // A block from before HEAP started, given back during the run.
    platform::exit_chain::clear();
    arena::reset(300000);
    ASSERT_EQ(arena::mem_avail(), 300000u);
    void* early = arena::get(800);
    ASSERT_NE(early, nullptr);
    timer::init();
    echo::init();
    echo::set_echo(echo::echo_file);
    heap::init();
    arena::free(early, 800);
    platform::exit_chain::run();
    // No file name is set in this run, so the log is read from ECHO.ECH.
    std::string log = read_file("ECHO.ECH");
    int32_t start = heap::start_mem();
    // The block was taken before init, so start is what remained after it, and giving the block
    // back ends 800 bytes above start.
    EXPECT_NE(log.find(report(start, start + 800, start)), std::string::npos) << log;
    EXPECT_NE(log.find("HEAP:  Unaccounted for         -800 bytes.\n"), std::string::npos);
    // A negative figure also buzzes, with the same four tone changes as a leak.
    EXPECT_EQ(recorder_.tones.size(), 4u);
}

TEST_F(HeapTest, FailedAllocationIsLoggedAndLowersTheMinimum) {
    void* a = arena::get(100000);
    ASSERT_NE(a, nullptr);
    // With 200000 bytes free, the 250000-byte request fails and the minimum drops to the 200000
    // free at that moment.
    EXPECT_EQ(arena::get(250000), nullptr);
    EXPECT_EQ(heap::min_heap(), 200000);
    // A failure with more memory free than the minimum leaves it.
    arena::free(a, 100000);
    // 300000 bytes are free when this request fails, more than the 200000 minimum, so the minimum
    // stays.
    EXPECT_EQ(arena::get(400001), nullptr);
    EXPECT_EQ(heap::min_heap(), 200000);

    std::string log = shut_down();
    EXPECT_NE(log.find("HEAP.HEAD_ERROR_HANDLER:  Could not allocate bytes = 250000\n"
                       "HEAP.HEAD_ERROR_HANDLER:  Could not allocate bytes = 400001\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(report(300000, 300000, 200000)), std::string::npos) << log;
}

TEST_F(HeapTest, HandlerWithSizeZeroOnlyNotesTheMinimum) {
    void* a = arena::get(1000);
    ASSERT_NE(a, nullptr);
    // Size 0 records the 299000 bytes free now as the minimum but logs no line.
    heap::head_error_handler(0);
    EXPECT_EQ(heap::min_heap(), 299000);
    arena::free(a, 1000);
    std::string log = shut_down();
    EXPECT_EQ(log.find("HEAP.HEAD_ERROR_HANDLER"), std::string::npos) << log;
    EXPECT_NE(log.find("HEAP:  Minimum heap size was = 299000\n"), std::string::npos) << log;
}

}  // namespace
