// Start-up and shut-down of the real program: the /DEBUG log and the memory check.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "graphics/kv_open.h"
#include "support/executable.h"

namespace {

// Each text gets its own trailing newline, so the result always ends in "\n" and an empty text
// becomes a blank line: {"a", ""} gives "a\n\n".
std::string lines(std::initializer_list<std::string> texts) {
    std::string s;
    for (const auto& t : texts) {
        s += t;
        s += "\n";
    }
    return s;
}

// The name under which the game reads its own data trailer: the executable's path, as the
// game's own rule gives it to the image readers.
std::string trailer_file_name() {
    // The expected log line must name the trailer exactly as the game does, so the name goes
    // through kv_open::reader_file_name. Any other spelling of the same path would fail the
    // whole-log comparison.
    return kv_open::reader_file_name(kvtest::executable());
}

// The whole log of a run that starts and is ended at once, with `free` bytes of free
// conventional memory, with or without expanded memory (/NOEMS).
std::string clean_run_log(long free, bool ems = true) {
    // The free-memory count appears three times in the expected log: at heap start, at shut-down
    // and as the minimum heap size. A clean run must therefore end with exactly the bytes it
    // started with.
    const std::string n = std::to_string(free);
    const std::string ems_found = ems ? "EMM_HEAP:  EMM Manager was found okay."
                                      : "EMM_HEAP:  Command line switch says NOT to use EMM.";
    // With /NOEMS the expanded-memory heap reports 0 pages; otherwise it reports 128.
    const std::string pages = ems ? "128" : "0";
    return lines({
        // The modules' lines, replayed from the history when the file opens.
        "STR_UTIL:  Initializing.",
        "QUALIFY:  Initializing.",
        "HEAP:  Initializing with " + n + " bytes available.",
        "EMM:  Initializing.",
        "EMM_HEAP:  Initializing.",
        ems_found,
        "EMM_HEAP:  PAGE_CNT = " + pages,
        "IMAGE:  Initializing.",
        "MOUSE:  Initializing.",
        "LIST:  Initializing.",
        "DLINK:  Initializing.",
        "READDATA:  Initializing.",
        "PLANE:  Initializing.",
        "PIMAGE:  Initializing.",
        "GRAF:  Initializing.",
        "CIRC_BUF:  Initializing.",
        "MOUSEBUF:  Initializing.",
        "CROSS:  Initializing.",
        "REGION:  Initializing with 55 regions defined.",
        "POPUP:  Initializing.",
        "VIEWPORT:  Initializing.",
        "MESS:  Initializing.",
        "COLORS:  Initializing.",
        "DIGITAL:  Initializing.",
        "DEBRIS:  Initializing.",
        "KV_OPEN:  Initializing.",
        "SOUND:  Initializing.",
        "BBOX:  Initializing.",
        "BOMBER:  Initializing.",
        "KV_DISP:  Initializing.",
        "KV_SITES:  Initializing.",
        "MIRV:  Initializing.",
        "PLAYER:  Initializing.",
        "CURSOR:  Initializing.",
        "KV_MENU:  Initializing.",
        "CIRCLE:  Initializing.",
        "BURST:  Initializing.",
        "KV_HELP:  Initializing.",
        "ECHO:  Initializing.",
        "",
        "KV:  Initializing.",
        "",
        "GRAF.INIT_GRAF:  GRAPH_DRIVER = 9   GRAPH_MODE = 2",
        "GRAF.INIT_GRAF:  X MAX = 639   Y MAX = 479",
        "MOUSE.INIT_MOUSE:  Number of buttons detected = 3",
        // The default battlefield picture comes from the program's own data trailer.
        "KV_OPEN.ATTEMPT_LOAD:  Loaded " + trailer_file_name() + " okay.",
        "KV_OPEN.LOAD_BKGS:  No *.BKG files found.",
        "KV_SITES.LOAD_ASSETS:  No *.AST files found.",
        "BOMBER.LOAD_L_TO_R:  No *.LTR files found.",
        "BOMBER.LOAD_R_TO_L:  No *.RTL files found.",
        "",
        // The exit chain, newest first.
        "KV:  Shutting down.",
        "BURST:  Shutting down.",
        "KV_MENU:  Shutting down.",
        "PLAYER:  Shutting down.",
        "MIRV:  Shutting down.",
        "KV_SITES:  Shutting down.",
        "KV_DISP:  Shutting down.",
        "BOMBER:  Shutting down.",
        "BBOX:  Shutting down.",
        "SOUND:  Shutting down.",
        "KV_OPEN:  Shutting down.",
        "DEBRIS:  Shutting down.",
        "DIGITAL:  Shutting down.",
        "MESS:  Shutting down.",
        "VIEWPORT:  Shutting down.",
        "POPUP:  Shutting down.",
        "REGION:  Shutting down.",
        // The menu bar's regions: the backdrop, three headers and 17 options, and region 0.
        "REGION:  Number of regs allocated = 22",
        "MOUSEBUF:  Shutting down.",
        "GRAF:  Shutting down.",
        "PIMAGE:  Shutting down.",
        "READDATA:  Shutting down.",
        "LIST:  Shutting down.",
        "MOUSE:  Shutting down.",
        "EMM_HEAP:  Shutting down.",
        "EMM_HEAP.RETURN_ALL_EMM:  All EMM being returned",
        "HEAP:        Started with " + n + " bytes.",
        "HEAP:  Shutting down with " + n + " bytes available.",
        "HEAP:                -------------",
        "HEAP:  Unaccounted for         0 bytes.",
        "HEAP:  Minimum heap size was = " + n,
        "ECHO:  Shutting down.",
        "",
        "And that's all ECHO echoed.",
    });
}

TEST(StartupE2E, DebugLogsEveryModuleInOrder) {
    // The switch is matched in any letter case, and it still works beside other switches and a
    // stray word "x". Every case must give the same log byte for byte, except the EMM lines when
    // /NOEMS is present.
    const std::vector<std::vector<std::string>> cases = {
        {"/DEBUG"},           {"/debug"}, {"/DeBuG"}, {"/NOEMS", "/debug", "x"},
        {"/DEBUG", "/debug"},  // twice has no further effect
    };
    for (const auto& args : cases) {
        std::string trace;
        for (const auto& a : args) {
            trace += a + " ";
        }
        SCOPED_TRACE(trace);
        e2e::Run r = e2e::run_script(e2e::kQuitScript, args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        // Only the log and the script may be left behind, and files() must list them in this
        // order.
        EXPECT_EQ(r.files(), (std::vector<std::string>{"KESDEMO.BUG", e2e::kScriptName}));
        const bool noems = std::find(args.begin(), args.end(), "/NOEMS") != args.end();
        // No --conventional is passed, so the run is expected to start with 450000 free bytes.
        EXPECT_EQ(r.file("KESDEMO.BUG"), clean_run_log(450000, !noems));
    }
}

TEST(StartupE2E, DebugLogShowsTheConventionalMemoryGiven) {
    // This gives 276480 free bytes, the amount the check requires, so the game starts with just
    // enough. The script clicks at 5 s and quits at 8 s.
    e2e::Run r =
        e2e::run_script("@5 click left\n@8 key q\n", {"--conventional", "276480", "/DEBUG"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.file("KESDEMO.BUG"), clean_run_log(276480));
}

TEST(StartupE2E, WithoutDebugNoFileIsWritten) {
    // Neither "/DEBUGX" nor "DEBUG" without the slash turns the log on. The run ends three ways:
    // by quitting, by closing the window at 1 s, and with an empty script.
    for (const char* script : {e2e::kQuitScript, "@1 close\n", ""}) {
        e2e::Run r = e2e::run_script(script, {"/DEBUGX", "DEBUG", "/NOEMS"});
        EXPECT_EQ(r.exit_code, 0) << script;
        EXPECT_EQ(r.files(), std::vector<std::string>{e2e::kScriptName}) << script;
    }
}

TEST(StartupE2E, MemoryCheckAsksForTheMissingKilobytes) {
    struct Case {
        long free;
        int more_k;
    };
    // The request is the whole kilobytes missing plus one. A shortfall of 1 byte asks for 1K, 1023
    // bytes (276480 - 275457) asks for 1K, 1024 bytes asks for 2K, and 76480 bytes gives 74 + 1 =
    // 75K.
    const Case cases[] = {
        {276479, 1}, {275457, 1}, {275456, 2}, {200000, 75}, {1000, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        e2e::Run r = e2e::run_script(e2e::kQuitScript, {"--conventional", std::to_string(c.free)});
        // A failed check exits with 1. Its message opens with a bell and ends with three newlines.
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "\aNot enough conventional memory.  Require another " +
                             std::to_string(c.more_k) + "K bytes.\n\n\n");
        // Not an internal error: no error file.
        EXPECT_EQ(r.files(), std::vector<std::string>{e2e::kScriptName});
    }
}

TEST(StartupE2E, WithNoMemoryAtAllThePlayerRosterCannotStart) {
    // The roster's first player is made before the start-up's own memory check.
    e2e::Run r = e2e::run_script(e2e::kQuitScript, {"--conventional", "0"});
    // With 0 bytes, the roster's first allocation fails before the check runs. The message names
    // PLAYER instead of counting kilobytes, and the exit code is still 1.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\aMemory allocation error:  PLAYER.\n\n\n");
    EXPECT_EQ(r.files(), std::vector<std::string>{e2e::kScriptName});
}

TEST(StartupE2E, ExactlyTheRequiredMemoryIsEnough) {
    // This is the boundary: 276480 bytes passes, while 276479 fails in the test below.
    e2e::Run r = e2e::run_script(e2e::kQuitScript, {"--conventional", "276480"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("Not enough"), std::string::npos) << r.out;
}

TEST(StartupE2E, FailedMemoryCheckIsLoggedAndSkipsTheModulesExitRoutines) {
    // The run is one byte short of the requirement, with the log on.
    e2e::Run r = e2e::run_script(e2e::kQuitScript, {"/DEBUG", "--conventional", "276479"});
    EXPECT_EQ(r.exit_code, 1);
    std::string log = r.file("KESDEMO.BUG");
    // Only the end of the log is compared. Everything before "ECHO:  Initializing." matches the
    // start of clean_run_log.
    const std::string tail = lines({
        "ECHO:  Initializing.",
        "",
        "KV:  Initializing.",
        "",
        "KV.INIT_KV:  Not enough conventional memory.  Requires = 276480",
        // The expanded-memory heap's fatal hook gives the pages back first.
        "EMM_HEAP.RETURN_ALL_EMM:  All EMM being returned",
        "",
        "Not enough conventional memory.  Require another 1K bytes.",
        "",
        "",
        "And that's all ECHO echoed.",
    });
    // This check must pass before the substr below. If the log were shorter than the tail, the
    // start position would wrap around and substr would throw.
    ASSERT_GE(log.size(), tail.size()) << log;
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    // The exit routines are skipped after a failed check, so no module writes a "Shutting down"
    // line.
    EXPECT_EQ(log.find("Shutting down"), std::string::npos) << log;
}

}  // namespace
