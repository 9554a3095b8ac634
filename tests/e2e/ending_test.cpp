// How a run ends (the script's close, the closing time) and that runs repeat exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

// The log of a run ended by Q, to compare other endings with.
std::string q_log() {
    static const std::string log =
        e2e::run_script(e2e::kQuitScript, {"/DEBUG"}).file("KESDEMO.BUG");
    return log;
}

TEST(EndingE2E, CloseEndsTheGameAsQDoes) {
    ASSERT_NE(q_log().find("KV:  Shutting down."), std::string::npos) << q_log();
    // Both close on the opening screen once the pictures are loaded.
    for (const char* script : {"@6 close\n", "@5.5 key x\n@7.25 close\n@9 key Q\n"}) {
        e2e::Run r = e2e::run_script(script, {"/DEBUG"});
        EXPECT_EQ(r.exit_code, 0) << script;
        EXPECT_EQ(r.err, "") << script;
        EXPECT_EQ(r.file("KESDEMO.BUG"), q_log()) << script;
    }
}

TEST(EndingE2E, ClosingTimeEndsTheGameAsQDoes) {
    for (const char* until : {"6", "9.5", "60"}) {
        e2e::Run r = e2e::run({"--headless", "--until", until, "/DEBUG"});
        EXPECT_EQ(r.exit_code, 0) << until;
        EXPECT_EQ(r.file("KESDEMO.BUG"), q_log()) << until;
    }
}

// A close due at the very first poll, during the modules' start-up (before the game could
// handle it), still ends through the game's own shut-down: final score, whole log, the
// memory accounted for. `--until 0` once ended with no output and no log at all.
TEST(EndingE2E, ClosingAtTheStartEndsThroughTheNormalShutDown) {
    const std::vector<std::string> runs[] = {
        {"--until", "0"}, {"--until", "0.0001"}, {"--until", "0.001"}, {"--script", "close.kvs"}};
    std::string first_log;
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        e2e::Run r = e2e::run({"--headless", args[0], args[1], "/DEBUG"},
                              {{"close.kvs", "close\n@1 key Q\n"}});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Your final Kestrovar score was 0 points."), std::string::npos)
            << r.out;
        const std::string log = r.file("KESDEMO.BUG");
        EXPECT_NE(log.find("KV:  Shutting down."), std::string::npos) << log;
        EXPECT_NE(log.find("HEAP:  Unaccounted for         0 bytes."), std::string::npos) << log;
        if (first_log.empty()) {
            first_log = log;
        }
        EXPECT_EQ(log, first_log);
    }
}

TEST(EndingE2E, CloseAndClosingTimeCutTheHelpShort) {
    // The keys after the close, or after the closing time, never arrive: the help stops on
    // its second page.
    const std::string keys_later = "@3 key b\n@4 key c\n@5 key d\n";
    e2e::Run closed = e2e::run_script("@1 key a\n@2 close\n" + keys_later, {"/HELP"});
    e2e::Run timed = e2e::run_script("@1 key a\n" + keys_later, {"--until", "2", "/HELP"});
    e2e::Run full = e2e::run_script("@1 key a\n" + keys_later, {"/HELP"});
    for (const e2e::Run* r : {&closed, &timed, &full}) {
        EXPECT_EQ(r->exit_code, 0);
    }
    auto prompts = [](const std::string& out) {
        size_t n = 0;
        for (size_t at = out.find("Press any key"); at != std::string::npos;
             at = out.find("Press any key", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(prompts(full.out), 4u);
    EXPECT_EQ(prompts(closed.out), 2u);
    EXPECT_EQ(prompts(timed.out), 2u);
    EXPECT_EQ(closed.out, timed.out);
    EXPECT_EQ(full.out.substr(0, closed.out.size()), closed.out);
}

TEST(EndingE2E, SameScriptAndOptionsGiveTheSameBytes) {
    const std::string script =
        "# a little of everything\n"
        "@0.5 move 100 200\n"
        "+0.1 click left 300 120\n"
        "+0.2 type hello\n"
        "@1.5 key F1\n"
        "@2 key ESC\n"
        "@3 close\n";
    const std::vector<std::vector<std::string>> option_sets = {
        {"/DEBUG"},
        {"--seed", "42", "--clock", "23:59:58", "/DEBUG"},
        {"--conventional", "300000", "--ems-pages", "0", "/DEBUG", "/NOEMS"},
    };
    for (const auto& opts : option_sets) {
        e2e::Run first = e2e::run_script(script, opts);
        e2e::Run second = e2e::run_script(script, opts);
        EXPECT_EQ(first.exit_code, 0);
        EXPECT_EQ(second.exit_code, first.exit_code);
        EXPECT_EQ(second.out, first.out);
        EXPECT_EQ(second.err, first.err);
        ASSERT_TRUE(first.has_file("KESDEMO.BUG"));
        EXPECT_EQ(second.file("KESDEMO.BUG"), first.file("KESDEMO.BUG"));
        EXPECT_EQ(second.files(), first.files());
    }
}

}  // namespace
