// How a run ends (the script's close, the closing time) and that runs repeat exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

using e2e::at;
using e2e::choose;

// The opening screen left by a click at 5 s; the first wave's pause ends at about 7 s.
const std::string kPlay = "@5 click left 300 200\n";
constexpr int kMinutesOption = 12;
constexpr int kAddPlayerOption = 13;
constexpr int kNewGameOption = 1;
constexpr int kInstructionsOption = 9;
constexpr int kContinueOption = 10;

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

struct Wait {
    const char* where;
    std::string script;  // ends with the close, or leaves it to --until
    const char* final_line;
};

// Whatever the game waits for when the window closes, it leaves that wait through the wait's
// own clean-up and ends as Q does: every byte of the heap given back, no saved screen or
// viewport left behind, the final score typed.
TEST(EndingE2E, ACloseInEveryWaitEndsTheGameCleanly) {
    const char* score = "Your final Kestrovar score was ";
    const char* table = "Kestrovar High Scores";
    const std::string add_ann = at(8, "key F1") + choose(8.5, kAddPlayerOption) +
                                at(9.5, "type ANN") + at(9.8, "key ENTER");
    const Wait waits[] = {
        {"the modules' start-up", "close\n", score},
        {"the opening screen", "@3 close\n", score},
        {"the pause before the first wave", kPlay + "@6 close\n", score},
        {"play", kPlay + "@9 close\n", score},
        {"the menu bar", kPlay + "@8 key F1\n@8.5 close\n", score},
        {"a drop-down held open over New Game",
         kPlay + "@8 key F1\n@8.5 move 20 5\n@8.6 down left\n@8.7 move 30 23\n@8.8 close\n", score},
        {"the instructions page",
         kPlay + at(8, "key F1") + choose(8.5, kInstructionsOption) + "@10.5 close\n", score},
        {"the copyright page",
         kPlay + "@8 key F1\n@8.5 move 220 5\n@8.6 down left\n@8.7 up left\n@9.5 close\n", score},
        {"the page with a button held",
         kPlay + at(8, "key F1") + choose(8.5, kInstructionsOption) +
             "@10.5 down left\n@10.7 close\n",
         score},
        {"the minutes prompt",
         kPlay + at(8, "key F1") + choose(8.5, kMinutesOption) + "@9.5 type 1\n@10 close\n", score},
        {"the notice of a bad time limit",
         kPlay + at(8, "key F1") + choose(8.5, kMinutesOption) +
             "@9.5 type x\n@9.7 key ENTER\n@10.5 close\n",
         score},
        // The name typed so far is not taken: one player still, so one final score.
        {"the new player's name",
         kPlay + at(8, "key F1") + choose(8.5, kAddPlayerOption) + "@9.5 type ANN\n@10 close\n",
         score},
        {"the question whether to restart all players",
         kPlay + add_ann + choose(10.5, kNewGameOption) + "@11.5 close\n", table},
        {"the end of a wave", kPlay + "@46.5 close\n", score},
        {"the game-over message", kPlay + "@50 close\n", score},
        {"the click that starts the next game", kPlay + "@56 close\n", score},
        {"the final score being typed", kPlay + "@8 key Q\n@11.5 close\n", score},
    };
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.where);
        e2e::Run r = e2e::run_script(w.script, {"/DEBUG"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        const std::string log = r.file("KESDEMO.BUG");
        EXPECT_NE(log.find("KV:  Shutting down."), std::string::npos) << log;
        EXPECT_NE(log.find("HEAP:  Unaccounted for         0 bytes."), std::string::npos) << log;
        EXPECT_EQ(log.find("rec found"), std::string::npos) << log;
        EXPECT_NE(r.out.find(w.final_line), std::string::npos) << r.out;
    }
    // The closing time closes the same way.
    e2e::Run timed =
        e2e::run({"--headless", "--until", "10.5", "--script", "page.kvs", "/DEBUG"},
                 {{"page.kvs", kPlay + at(8, "key F1") + choose(8.5, kInstructionsOption)}});
    EXPECT_EQ(timed.exit_code, 0);
    EXPECT_NE(timed.file("KESDEMO.BUG").find("HEAP:  Unaccounted for         0 bytes."),
              std::string::npos);
}

// Every wait that ends on one key press takes an extended key whole: its scan code is never
// read afterwards as a key of its own (Page Down's 81 reads as Q, F8's 66 as B).
TEST(EndingE2E, AnExtendedKeyAtAWaitIsTakenWhole) {
    const char* keys[] = {"PGDN", "PGUP", "UP", "DOWN", "LEFT", "RIGHT", "F1", "F8", "F10"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const std::string k = std::string("key ") + key;
        struct Case {
            const char* where;
            std::string script;
            double later;
        };
        const Case cases[] = {
            {"the opening screen", at(5.5, k), 14},
            {"play", kPlay + at(8, k), 16},
            // "Continue" then closes the bar, where the key has not (the game runs faster).
            {"the menu bar", kPlay + at(8, "key F1") + at(8.5, k) + choose(9, kContinueOption), 17},
            {"the instructions page",
             kPlay + at(8, "key F1") + choose(8.5, kInstructionsOption) + at(10.5, k) +
                 at(11, "key ESC") + choose(11.5, kContinueOption),
             19},
            {"the click that starts the next game", kPlay + at(56, k), 64},
            // "512" fills the three places, so the key ends the prompt.
            {"a full prompt",
             kPlay + at(8, "key F1") + choose(8.5, kMinutesOption) + at(9.5, "type 12") +
                 at(9.8, k) + choose(10.5, kContinueOption),
             18},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            // Still running well after the shut-down that a Q would have started had ended.
            e2e::Run r = e2e::run_script(c.script + at(c.later, "dump alive.raw") +
                                         at(c.later + 1, "key Q"));
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(r.has_file("alive.raw"));
        }
        // Two keys leave the help on its third page, where the closing time ends it.
        e2e::Run help = e2e::run_script("@1 " + k + "\n@2 " + k + "\n", {"--until", "10", "/HELP"});
        EXPECT_EQ(help.exit_code, 0);
        size_t pages = 0;
        for (size_t at = help.out.find("Press any key"); at != std::string::npos;
             at = help.out.find("Press any key", at + 1)) {
            ++pages;
        }
        EXPECT_EQ(pages, 3u) << help.out;
    }
}

}  // namespace
