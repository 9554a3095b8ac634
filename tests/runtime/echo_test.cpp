/*
 * Exercises the ECHO logging runtime under a headless host, using only its public calls. While the
 * destination is memory, lines, integers and reals go into a history ring. Opening a file session
 * replays that ring into the file ahead of kFileOpened, and closing the session appends
 * kFileClosed. The destination tests switch between memory, file, screen and both, and compare
 * what reaches standard output with what reaches the file. The fatal-error tests run fatal_error
 * inside end_code and check exit code 1, the console report, the report file, the hook and which
 * exit routines run. A recording host times the buzz.
 */
#include "runtime/echo.h"

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/speaker.h"
#include "platform/vga/vga.h"
#include "runtime/timer.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;

// Written at the start of every file session, so replayed history always comes before it in the
// expected file text.
constexpr const char* kFileOpened = "ECHO:  Initializing.\n";
// Written when a file session closes. Its leading newline ends an unfinished line ("unfinished"
// plus this). After a complete line it leaves one blank line.
constexpr const char* kFileClosed = "\nAnd that's all ECHO echoed.\n";

// Splits text on newlines with getline, so a trailing newline adds no empty element. For example,
// "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Restarts the search one character past each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Strips only leading spaces and returns "" for an empty or all-space string. It lets the address
// lines be compared although the file and the console indent them differently.
std::string without_leading_blanks(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}

// Re-initialises ECHO after the headless base set-up, so each test starts from ECHO's initial
// destination and file name.
class EchoTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
    }
};

// ---- History ring ---------------------------------------------------------------------------

TEST_F(EchoTest, LongTextComesBackUnbroken) {
    const std::string text45 = "EMM_HEAP.GET_MEM:  Could not fill an EMM_ONLY";
    // The length is asserted so the test really logs a 45-character text as a single item and
    // expects it back on one line.
    ASSERT_EQ(text45.size(), 45u);
    echo::write_text(text45);
    echo::end_line();
    EXPECT_FALSE(file_present("ECHO.ECH"));  // memory logging never touches the disk

    // Switching to file and straight back to memory is how these tests dump the ring. Opening
    // replays it ahead of kFileOpened, and closing appends kFileClosed.
    echo::set_echo(echo::echo_file);
    echo::set_echo(echo::echo_memory);
    EXPECT_EQ(read_file("ECHO.ECH"), text45 + "\n" + kFileOpened + kFileClosed);
}

TEST_F(EchoTest, RingKeepsTheLastNinetyNineItems) {
    // 130 items go into a ring that keeps 99, so items 32 to 130 survive (130 - 99 + 1 = 32).
    for (int i = 1; i <= 130; ++i) {
        echo::write_line("item " + std::to_string(i));
    }
    echo::set_echo(echo::echo_file);
    echo::set_echo(echo::echo_memory);

    // The 32nd item starts a line because the 31st ended one.
    std::string expected;
    for (int i = 32; i <= 130; ++i) {
        expected += "\nitem " + std::to_string(i);
    }
    // The break after item 130 is the last thing replayed, so the replay ends with a newline just
    // before kFileOpened.
    expected += "\n";
    EXPECT_EQ(read_file("ECHO.ECH"), expected + kFileOpened + kFileClosed);
}

// Table of break rules in the ring. Repeated breaks collapse into one, a break right after
// write_line adds nothing, and an empty write_line still stands as its own line.
TEST_F(EchoTest, LineBreaksInMemory) {
    struct Case {
        const char* what;
        std::function<void()> log;
        std::string replayed;
    };
    const Case cases[] = {
        {"repeated end_line calls make one break",
         [] {
             echo::write_text("A");
             echo::end_line();
             echo::end_line();
             echo::end_line();
             echo::write_text("B");
             echo::end_line();
         },
         "A\nB\n"},
        {"end_line after write_line adds nothing",
         [] {
             echo::write_line("A");
             echo::end_line();
             echo::write_line("B");
         },
         "A\nB\n"},
        {"an empty write_line is an item of its own",
         [] {
             echo::write_text("A");
             echo::write_line("");
             echo::write_line("");
             echo::write_text("B");
             echo::end_line();
         },
         "A\n\nB\n"},
        {"a break at the very start",
         [] {
             echo::end_line();
             echo::write_line("A");
         },
         "\nA\n"},
    };
    for (const Case& c : cases) {
        // Re-initialising for each case empties the history, so one case's items do not show up in
        // the next case's replay.
        echo::init();
        c.log();
        echo::set_echo(echo::echo_file);
        echo::set_echo(echo::echo_memory);
        EXPECT_EQ(read_file("ECHO.ECH"), c.replayed + kFileOpened + kFileClosed) << c.what;
    }
}

TEST_F(EchoTest, NumbersAreKeptAsNumbersAndWrittenTheSameWay) {
    auto log = [] {
        echo::write_text("KV_SITES.LAUNCH_MISSILE:  Illegal opt = ");
        // Integers are written with no padding or separator, so -42, 0 and INT32_MIN run together
        // as "-420-2147483648".
        echo::write_int(-42);
        echo::write_int(0);
        echo::write_int(INT32_MIN);
        echo::end_line();
        echo::write_real(3.25);
        echo::write_text("|");
        echo::write_real(-0.5);
        echo::write_text("|");
        echo::write_real(1234567.125);
        echo::end_line();
    };
    // Reals print with fifteen digits after the point, both when replayed from the ring and when
    // written straight to the file.
    const std::string expected =
        "KV_SITES.LAUNCH_MISSILE:  Illegal opt = -420-2147483648\n"
        "3.250000000000000|-0.500000000000000|1234567.125000000000000\n";

    // Stored in the ring and replayed.
    log();
    echo::set_echo(echo::echo_file);
    // Written straight to the file.
    log();
    echo::set_echo(echo::echo_memory);
    // The replayed copy sits before kFileOpened and the direct copy after it; the two must match
    // character for character.
    EXPECT_EQ(read_file("ECHO.ECH"), expected + kFileOpened + expected + kFileClosed);
}

TEST_F(EchoTest, RealsAreRightAlignedInFifteenCharacters) {
    echo::set_echo(echo::echo_screen);
    StdoutCapture out;
    echo::write_real(0.0);
    echo::end_line();
    echo::write_real(-123.0);
    echo::end_line();
    // Fifteen is a minimum width. "0.000000000000000" is already 17 characters, so no leading
    // blanks appear for these values.
    EXPECT_EQ(out.take(), "0.000000000000000\n-123.000000000000000\n");
}

// The ring survives a replay. The second file session therefore replays both memory-time lines,
// and "first session only", written straight to the first file, is gone because the file is
// recreated.
TEST_F(EchoTest, ReplayDoesNotEmptyTheRingAndTheFileIsCreatedAfresh) {
    echo::write_line("remembered");
    echo::set_echo(echo::echo_file);
    echo::write_line("first session only");
    echo::set_echo(echo::echo_memory);
    echo::write_line("between");
    echo::set_echo(echo::echo_file);
    echo::set_echo(echo::echo_memory);

    // The second session replaced the first one's file and replayed the whole ring again.
    EXPECT_EQ(read_file("ECHO.ECH"),
              std::string("remembered\nbetween\n") + kFileOpened + kFileClosed);
}

// With only 100 bytes in the arena, init cannot get a ring. Memory-time text, integers and reals
// then vanish without error, while file writing still works.
TEST_F(EchoTest, WithoutARingMemoryLoggingIsSilentlyLost) {
    // A heap too small for the ring.
    platform::arena::reset(100);
    ASSERT_EQ(platform::arena::mem_avail(), 100u);
    echo::init();
    echo::write_line("lost");
    echo::write_int(7);
    echo::write_real(1.0);
    echo::end_line();
    echo::set_echo(echo::echo_file);
    echo::write_line("kept");
    echo::set_echo(echo::echo_memory);
    EXPECT_EQ(read_file("ECHO.ECH"), std::string(kFileOpened) + "kept\n" + kFileClosed);
}

// ---- Destinations -------------------------------------------------------------------------

TEST_F(EchoTest, StartsInMemoryUnderTheDefaultName) {
    EXPECT_EQ(echo::destination(), echo::echo_memory);
    // Checks the default name before renaming, because the file created later must carry only the
    // new name.
    EXPECT_EQ(echo::file_name(), "ECHO.ECH");
    echo::set_file_name("KESDEMO.BUG");
    EXPECT_EQ(echo::file_name(), "KESDEMO.BUG");
    echo::set_echo(echo::echo_file);
    echo::set_echo(echo::echo_memory);
    EXPECT_TRUE(file_present("KESDEMO.BUG"));
    EXPECT_FALSE(file_present("ECHO.ECH"));
}

// A second switch to file while already writing to the file neither reopens nor replays, so
// kFileOpened appears once.
TEST_F(EchoTest, FileTwiceOpensOnce) {
    echo::write_line("before");
    echo::set_echo(echo::echo_file);
    echo::write_line("during");
    echo::set_echo(echo::echo_file);
    echo::write_line("after");
    echo::set_echo(echo::echo_memory);
    EXPECT_EQ(read_file("ECHO.ECH"),
              std::string("before\n") + kFileOpened + "during\nafter\n" + kFileClosed);
}

// Moving between file and both keeps the same file open with no replay. Only text logged while in
// both also reaches standard output.
TEST_F(EchoTest, FileToBothAndBackKeepsTheFileWithoutReplay) {
    echo::write_line("old");
    echo::set_echo(echo::echo_file);
    echo::write_line("one");
    StdoutCapture out;
    echo::set_echo(echo::echo_both);
    EXPECT_EQ(echo::destination(), echo::echo_both);
    echo::write_text("two = ");
    echo::write_int(2);
    echo::end_line();
    echo::set_echo(echo::echo_file);
    echo::write_line("three");
    EXPECT_EQ(out.take(), "two = 2\n");
    echo::set_echo(echo::echo_memory);
    EXPECT_EQ(read_file("ECHO.ECH"),
              std::string("old\n") + kFileOpened + "one\ntwo = 2\nthree\n" + kFileClosed);
}

// From memory, switching to both opens the file and replays into it and onto the console,
// kFileOpened included. The following switch to screen closes the file, so kFileClosed reaches the
// file only.
TEST_F(EchoTest, MemoryToBothReplaysIntoFileAndConsole) {
    echo::write_line("history");
    StdoutCapture out;
    echo::set_echo(echo::echo_both);
    echo::write_line("now");
    echo::set_echo(echo::echo_screen);
    EXPECT_EQ(out.take(), std::string("history\n") + kFileOpened + "now\n");
    EXPECT_EQ(read_file("ECHO.ECH"),
              std::string("history\n") + kFileOpened + "now\n" + kFileClosed);
}

// Screen mode neither creates a file nor prints the ring; switching back to memory prints nothing
// further.
TEST_F(EchoTest, ScreenGoesToStandardOutputWithoutReplay) {
    echo::write_line("only in memory");
    StdoutCapture out;
    echo::set_echo(echo::echo_screen);
    echo::write_text("PLAYER.LAUNCH_BOMBS:  Illegal opt = ");
    echo::write_int(7);
    echo::end_line();
    echo::write_line("next");
    echo::set_echo(echo::echo_memory);
    echo::write_line("back in memory");
    EXPECT_EQ(out.take(), "PLAYER.LAUNCH_BOMBS:  Illegal opt = 7\nnext\n");
    EXPECT_FALSE(file_present("ECHO.ECH"));
}

// Screen mode does not stop a later switch to file from replaying what was logged in memory
// beforehand.
TEST_F(EchoTest, ScreenToFileAndFileToScreen) {
    echo::write_line("history");
    echo::set_echo(echo::echo_screen);
    StdoutCapture out;
    echo::set_echo(echo::echo_file);  // opens and replays
    echo::write_line("to file");
    echo::set_echo(echo::echo_screen);  // closes
    EXPECT_EQ(echo::destination(), echo::echo_screen);
    echo::write_line("to screen");
    EXPECT_EQ(out.take(), "to screen\n");
    EXPECT_EQ(read_file("ECHO.ECH"),
              std::string("history\n") + kFileOpened + "to file\n" + kFileClosed);
}

// ECHO's exit routine closes an open file and falls back: file becomes memory, both becomes
// screen. In the both case the console shows the opening line printed when both was set and the
// shutdown line.
TEST_F(EchoTest, ExitRoutineClosesTheFileAndFallsBack) {
    struct Case {
        echo::Destination from;
        echo::Destination after;
        const char* console;
    };
    const Case cases[] = {
        {echo::echo_file, echo::echo_memory, ""},
        {echo::echo_both, echo::echo_screen, "ECHO:  Initializing.\nECHO:  Shutting down.\n"},
    };
    for (const Case& c : cases) {
        // Clearing the chain and calling init again leaves exactly one fresh ECHO exit routine for
        // run to call in each case.
        platform::exit_chain::clear();
        echo::init();
        StdoutCapture out;
        echo::set_echo(c.from);
        platform::exit_chain::run();
        EXPECT_EQ(echo::destination(), c.after) << int(c.from);
        // The closing lines go to the file only.
        EXPECT_EQ(out.take(), c.console) << int(c.from);
        EXPECT_EQ(read_file("ECHO.ECH"),
                  std::string(kFileOpened) + "ECHO:  Shutting down.\n" + kFileClosed)
            << int(c.from);
    }
}

TEST_F(EchoTest, ClosingMidLineEndsThatLine) {
    echo::set_echo(echo::echo_file);
    echo::write_text("unfinished");
    echo::set_echo(echo::echo_memory);
    EXPECT_EQ(read_file("ECHO.ECH"), std::string(kFileOpened) + "unfinished" + kFileClosed);
}

// Without a switch to file, the exit routine writes no file and releases the ring. Text logged
// afterwards in memory is not replayed, so the later dump holds only the two frame lines.
TEST_F(EchoTest, ANormalRunWithoutDebugWritesNoFile) {
    echo::write_line("KV:  Initializing.");
    platform::exit_chain::run();
    EXPECT_EQ(echo::destination(), echo::echo_memory);
    EXPECT_FALSE(file_present("ECHO.ECH"));
    // The ring is gone: nothing logged before the end is replayed any more.
    echo::write_line("after the end");
    echo::set_echo(echo::echo_file);
    echo::set_echo(echo::echo_memory);
    EXPECT_EQ(read_file("ECHO.ECH"), std::string(kFileOpened) + kFileClosed);
}

// ---- Fatal errors -------------------------------------------------------------------------

int g_hook_runs = 0;
// Set to true in SetUp, so a false value afterwards proves the hook ran and found no report file
// yet.
bool g_file_existed_in_hook = false;
// Fatal hook that counts its runs and notes whether the report file already exists.
void counting_hook() {
    ++g_hook_runs;
    g_file_existed_in_hook = platform::dos::file_exists("KESDEMO.BUG");
}
int g_other_hook_runs = 0;
void other_hook() {
    ++g_other_hook_runs;
}

std::vector<std::string> g_exit_log;
// Exit routines linked just before and just after echo::init. g_exit_log records which of them ran
// and in what order.
void routine_before_echo() {
    g_exit_log.push_back("before");
}
void routine_after_echo() {
    g_exit_log.push_back("after");
}

// Fixture that links timer's routine and routine_before_echo ahead of ECHO and routine_after_echo
// behind it, so tests can see which part of the exit chain a fatal stop runs.
class FatalTest : public EchoTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        g_hook_runs = 0;
        g_other_hook_runs = 0;
        g_file_existed_in_hook = true;
        g_exit_log.clear();
        timer::init();
        platform::exit_chain::link(routine_before_echo);
        echo::init();
        platform::exit_chain::link(routine_after_echo);
    }
    // As the main program does once ECHO is up.
    void set_up_like_the_game() {
        echo::set_file_name("KESDEMO.BUG");
        echo::set_banner("KESTROVAR", "1.3", "Demo");
    }
};

// An internal error (second argument true) while logging to memory. It opens the report file,
// replays the ring, and writes the banner, mailing block and message; the console gets a longer
// report.
TEST_F(FatalTest, InternalErrorWritesTheReportFile) {
    set_up_like_the_game();
    echo::write_line("KV:  Initializing.");
    echo::write_line("PLAYER.GET_SCORE:  Nil players don't have scores.");
    StdoutCapture out;
    int code = kvtest::end_code(
        [] { echo::fatal_error("Internal program error:  PLAYER.GET_SCORE.", true); });
    std::string console = out.take();
    EXPECT_EQ(code, 1);

    std::string file = read_file("KESDEMO.BUG");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n');
    std::vector<std::string> lines = lines_of(file);
    // Fifteen lines: 2 replayed, the opening line, the banner, 4 heading lines, 2 address lines, a
    // blank, the message, 2 blanks and the closing line.
    ASSERT_EQ(lines.size(), 15u) << file;
    const std::vector<std::string> head = {
        "KV:  Initializing.",
        "PLAYER.GET_SCORE:  Nil players don't have scores.",
        "ECHO:  Initializing.",
        "KESTROVAR 1.3 Demo",
        "",
        "Please mail this file to:",
        "",
        "     Quernwood:  BUGS!",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), head);
    // Two lines of the maker's address.
    EXPECT_FALSE(without_leading_blanks(lines[8]).empty());
    EXPECT_FALSE(without_leading_blanks(lines[9]).empty());
    const std::vector<std::string> tail = {
        "", "Internal program error:  PLAYER.GET_SCORE.", "", "", "And that's all ECHO echoed.",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()), tail);
    // Once set_file_name has run, the default name is not written at all.
    EXPECT_FALSE(file_present("ECHO.ECH"));

    // The console report opens with a bell character before the message.
    const std::vector<std::string> report = {
        "\aInternal program error:  PLAYER.GET_SCORE.",
        "",
        "",
        "Congratulations!  You have discovered a very rare bug in this software!",
        "",
        "An error file named KESDEMO.BUG was written to disk.  Quernwood",
        "would appreciate it if you could copy this error file to a 3 1/2 or 5 1/4 inch",
        "floppy disk and mail the disk to the address given below.",
        "",
        "In return, Quernwood will fix the error and send you a new, and",
        "thanks to you, improved copy of this program.",
        "",
        "KESTROVAR 1.3 Demo",
        "",
        "Please mail to:",
        "",
        "        Quernwood:  BUGS!",
    };
    std::vector<std::string> shown = lines_of(console);
    // The console lines are the fixed report followed by the same two address lines as in the
    // file.
    ASSERT_EQ(shown.size(), report.size() + 2) << console;
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + report.size()), report);
    // The same address as in the file.
    EXPECT_EQ(without_leading_blanks(shown[report.size()]), without_leading_blanks(lines[8]));
    EXPECT_EQ(without_leading_blanks(shown[report.size() + 1]), without_leading_blanks(lines[9]));
    EXPECT_EQ(console.back(), '\n');
}

// Already in file mode, the internal error writes into the open file. There is no second opening
// line and no second replay, and the banner follows the last logged line directly.
TEST_F(FatalTest, InternalErrorWhileLoggingToTheFileAddsToIt) {
    set_up_like_the_game();
    echo::set_echo(echo::echo_file);
    echo::write_line("MIRV:  Initializing.");
    StdoutCapture out;
    EXPECT_EQ(kvtest::end_code(
                  [] { echo::fatal_error("Internal program error:  MIRV.ADD_MIRV.", true); }),
              1);
    std::string file = read_file("KESDEMO.BUG");
    EXPECT_EQ(count_of(file, "ECHO:  Initializing."), 1);  // not opened a second time
    EXPECT_EQ(file.rfind("ECHO:  Initializing.\nMIRV:  Initializing.\nKESTROVAR 1.3 Demo\n", 0), 0u)
        << file;
    EXPECT_NE(file.find("\n\nInternal program error:  MIRV.ADD_MIRV.\n\n"), std::string::npos);
    EXPECT_EQ(count_of(file, "And that's all ECHO echoed."), 1);
    EXPECT_TRUE(file.ends_with(kFileClosed));
    EXPECT_NE(out.take().find("An error file named KESDEMO.BUG was written"), std::string::npos);
}

// A non-internal error while in memory prints a bell, the message and two empty lines, and writes
// no file at all.
TEST_F(FatalTest, OtherErrorWhileLoggingToMemoryWritesNoFile) {
    set_up_like_the_game();
    echo::write_line("MOUSE.INIT:  No mouse driver.");
    StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([] { echo::fatal_error("Your mouse is not responding.", false); }),
              1);
    EXPECT_EQ(out.take(), "\aYour mouse is not responding.\n\n\n");
    EXPECT_FALSE(file_present("KESDEMO.BUG"));
    EXPECT_FALSE(file_present("ECHO.ECH"));

    // The text went to the history ring (the breaks around it fall together there), and so
    // did the timer's exit routine, linked before ECHO.
    echo::set_echo(echo::echo_file);
    echo::set_echo(echo::echo_memory);
    // In the replay the fatal text is one plain line. The file-mode case below shows it with blank
    // lines around it instead.
    EXPECT_EQ(read_file("KESDEMO.BUG"),
              std::string("MOUSE.INIT:  No mouse driver.\nYour mouse is not responding.\n"
                          "TIMER:  Shutting down.\n") +
                  kFileOpened + kFileClosed);
}

// A fatal error raised while graphics are active first returns the display to text mode, so the
// report is readable.
TEST_F(FatalTest, TheReportIsShownOnTheTextScreen) {
    platform::vga::reset();
    int driver = platform::graph::kDetect, mode = 0;
    platform::graph::initgraph(driver, mode, "");
    ASSERT_TRUE(platform::graph::graphics_active());
    StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([] { echo::fatal_error("Your mouse is not responding.", false); }),
              1);
    EXPECT_FALSE(platform::graph::graphics_active());
    EXPECT_TRUE(platform::dos::text_mode());
    EXPECT_EQ(out.take(), "\aYour mouse is not responding.\n\n\n");
}

// A non-internal error in file mode frames the message with blank lines in the file, closes it,
// and leaves the destination at memory.
TEST_F(FatalTest, OtherErrorUnderDebugEndsTheLogFile) {
    set_up_like_the_game();
    echo::set_echo(echo::echo_file);
    StdoutCapture out;
    EXPECT_EQ(
        kvtest::end_code([] { echo::fatal_error("Memory allocation error:  PLAYER.", false); }), 1);
    EXPECT_EQ(out.take(), "\aMemory allocation error:  PLAYER.\n\n\n");
    EXPECT_EQ(read_file("KESDEMO.BUG"),
              std::string(kFileOpened) + "\nMemory allocation error:  PLAYER.\n\n" + kFileClosed);
    EXPECT_EQ(echo::destination(), echo::echo_memory);
}

// Before set_file_name, the report goes to the default name, and the console names that file.
TEST_F(FatalTest, ErrorBeforeTheNameIsSetWritesTheDefaultFile) {
    StdoutCapture out;
    EXPECT_EQ(kvtest::end_code(
                  [] { echo::fatal_error("Internal program error:  STR_UTIL.LEFT.", true); }),
              1);
    std::string console = out.take();
    std::string file = read_file("ECHO.ECH");
    EXPECT_EQ(file.rfind("ECHO:  Initializing.\n", 0), 0u) << file;
    EXPECT_NE(file.find("Internal program error:  STR_UTIL.LEFT."), std::string::npos);
    EXPECT_NE(console.find("An error file named ECHO.ECH was written to disk."), std::string::npos);
}

// Only one hook is kept: counting_hook replaces other_hook. It runs once, before the report is
// written, and is cleared, so a second fatal stop calls no hook.
TEST_F(FatalTest, TheHookRunsOnceAndFirst) {
    set_up_like_the_game();
    echo::set_fatal_hook(other_hook);
    echo::set_fatal_hook(counting_hook);  // replaces the first
    StdoutCapture out;
    EXPECT_EQ(
        kvtest::end_code([] { echo::fatal_error("Internal program error:  EMM_HEAP.", true); }), 1);
    EXPECT_EQ(g_hook_runs, 1);
    EXPECT_EQ(g_other_hook_runs, 0);
    EXPECT_FALSE(g_file_existed_in_hook);  // it ran before the report was written
    EXPECT_TRUE(file_present("KESDEMO.BUG"));
    // A second stop finds no hook left.
    EXPECT_EQ(kvtest::end_code([] { echo::fatal_error("Your mouse is not responding.", false); }),
              1);
    EXPECT_EQ(g_hook_runs, 1);
}

// A fatal stop runs only the exit routines linked before ECHO, and unlinks later ones without
// running them.
TEST_F(FatalTest, OnlyRoutinesLinkedBeforeEchoRun) {
    StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([] { echo::fatal_error("Your mouse is not responding.", false); }),
              1);
    EXPECT_EQ(g_exit_log, std::vector<std::string>{"before"});
    EXPECT_FALSE(platform::exit_chain::is_linked(routine_after_echo));
}

// A normal run calls every routine, newest linked first.
TEST_F(FatalTest, ANormalEndRunsEveryRoutine) {
    // The contrast: the whole chain, newest first.
    platform::exit_chain::run();
    EXPECT_EQ(g_exit_log, (std::vector<std::string>{"after", "before"}));
}

// 300 characters in, 255 shown, followed by the usual three newlines.
TEST_F(FatalTest, TextIsCutAtTwoHundredFiftyFiveCharacters) {
    std::string text(300, 'x');
    StdoutCapture out;
    EXPECT_EQ(kvtest::end_code([&] { echo::fatal_error(text, false); }), 1);
    EXPECT_EQ(out.take(), "\a" + std::string(255, 'x') + "\n\n\n");
}

// ---- Buzz -----------------------------------------------------------------------------------

// A headless host that keeps every speaker change with its time.
class ToneRecorder : public host::HeadlessHost {
  public:
    ToneRecorder() : HeadlessHost(Options{}) {}
    void tone(uint32_t hz) override {
        changes.emplace_back(elapsed_us(), hz);
        HeadlessHost::tone(hz);
    }
    std::vector<std::pair<int64_t, uint32_t>> changes;
};

// buzz must produce exactly four changes, 30 Hz, off, 30 Hz, off. The gaps between changes are
// 250, 100 and 250 ms, each within 10 ms.
TEST_F(EchoTest, BuzzIsTwoShortLowTones) {
    ToneRecorder recorder;
    host::install(&recorder);
    echo::buzz();
    ASSERT_EQ(recorder.changes.size(), 4u);
    const uint32_t tones[] = {30, 0, 30, 0};
    const int64_t lengths_ms[] = {250, 100, 250};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder.changes[i].second, tones[i]) << i;
    }
    for (int i = 0; i < 3; ++i) {
        // Integer division turns the microsecond gap into whole milliseconds.
        int64_t ms = (recorder.changes[i + 1].first - recorder.changes[i].first) / 1000;
        EXPECT_GE(ms, lengths_ms[i] - 10) << i;
        EXPECT_LE(ms, lengths_ms[i] + 10) << i;
    }
    EXPECT_EQ(recorder.current_tone(), 0u);
    EXPECT_EQ(platform::speaker::current_tone(), 0u);
    // Reinstalls the fixture's host, because the recorder is a local that ends with this test.
    host::install(&host());
}

}  // namespace
