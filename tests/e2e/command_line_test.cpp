// The host's own command line and the script check, through the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

// A malformed script and the 1-based line its error must name.
struct BadScript {
    const char* text;
    int line;
};

TEST(CommandLineE2E, MalformedScriptIsRefusedBeforeAnythingRuns) {
    const BadScript cases[] = {
        {"move 640 10\n", 1},
        {"# comment\n\nmove 10 10\nclick sideways\n", 4},
        {"@2 key a\n@1 key b\n", 2},
        {"key a\nkey NOSUCHKEY\n", 2},
        {"@soon key a\n", 1},
        {"key a\n+1\n", 2},
        {"type hello\nscreenshot\n", 2},
        {"close\nwarp 9\n", 2},
        {"key a\r\nmove 1 2 3\r\n", 2},
        {"\v\n", 1},
        {"key a\n\f\n", 2},
        {"close\n \v\t\n", 2},
        {"+9999999 key a\n+9999999 key a\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // /DEBUG and the help would both leave traces if the program had started.
        for (const char* game_arg : {"/DEBUG", "/HELP"}) {
            e2e::Run r = e2e::run_script(c.text, {game_arg});
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("line " + std::to_string(c.line) + ":"), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(e2e::kScriptName), std::string::npos) << r.err;
            // The run directory holding only the script shows nothing was written before the
            // refusal.
            EXPECT_EQ(r.files(), std::vector<std::string>{e2e::kScriptName});
        }
    }
}

// Only a regular file of a sensible size is read as a script: a directory once ran as an
// empty script and /dev/zero was read until memory ran out.
TEST(CommandLineE2E, AScriptThatIsNoReadableFileOfSensibleSizeIsRefused) {
    struct Case {
        std::string script;
        // A fragment the error message must contain.
        std::string says;
    };
    const Case cases[] = {
        {"nowhere.kvs", "nowhere.kvs"},
        {".", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"big.kvs", "larger than"},
    };
    // 5 << 20 gives 5,242,880 newlines. The file is staged in every run, but only the big.kvs case
    // reads it.
    const std::string big(5u << 20, '\n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        e2e::Run r = e2e::run({"--headless", "--script", c.script, "/DEBUG"}, {{"big.kvs", big}});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // big.kvs is staged every time, so it is the one file expected afterwards.
        EXPECT_EQ(r.files(), std::vector<std::string>{"big.kvs"});
    }
}

TEST(CommandLineE2E, BadHostOptionsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--headless", "--until"},
        {"--headless", "--until=abc"},
        {"--headless", "--clock", "25:00:00"},
        {"--headless", "--conventional", "999999"},
        {"--headless", "--ems-pages", "3000"},
        {"--headless", "--seed", "-5"},
        {"--headless=yes"},
        {"--scale", "0"},
    };
    for (const auto& args : cases) {
        std::string trace;
        for (const auto& a : args) {
            trace += a + " ";
        }
        SCOPED_TRACE(trace);
        std::vector<std::string> with_debug = args;
        // /DEBUG is added so that, had the game started, its log would show among the files.
        with_debug.push_back("/DEBUG");
        e2e::Run r = e2e::run(with_debug);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        // Nothing at all is written, not even the debug log.
        EXPECT_TRUE(r.files().empty());
    }
}

TEST(CommandLineE2E, HelpAndVersion) {
    e2e::Run help = e2e::run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // rfind from position 0 can only match at the start, so this checks that the output begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: kestrovar", 0), 0u) << help.out;
    for (const char* option : {"--headless", "--script", "--until", "--seed", "--clock",
                               "--conventional", "--ems-pages", "--scale", "--fullscreen"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.err, "");

    e2e::Run version = e2e::run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_NE(version.out.find("1.3D"), std::string::npos) << version.out;
    EXPECT_EQ(version.err, "");

    // They win over everything else on the line and start nothing.
    e2e::Run both = e2e::run({"/DEBUG", "--headless", "--help"});
    EXPECT_EQ(both.exit_code, 0);
    EXPECT_EQ(both.out, help.out);
    // Despite /DEBUG, no log file appears.
    EXPECT_TRUE(both.files().empty());
}

}  // namespace
