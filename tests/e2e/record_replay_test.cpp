// Recording a game with --record and playing it back with --replay.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

// A game with every kind of input: quick and held clicks of all three buttons, Space, B, the
// menu bar opened and closed again, and Q.
const std::string kGame =
    "@5 click left 300 200\n"
    "@8 move 100 300\n"
    "@8.5 click left\n"
    "@9 click right 500 250\n"
    "@9.2 down middle\n"
    "@9.9 up middle\n"
    "@10 key SPACE\n"
    "@11 key b\n"
    "@12 move 320 200\n"
    "@12.3 click left\n"
    "@15 click left 200 380\n"  // its blast catches a bomb
    "@20 key F1\n"
    "@21 key ESC\n"
    "@40 click right 200 100\n"
    "@60 key SPACE\n"
    "@89 dump last.dump\n"
    "@90 key Q\n";

// `line` put into the recording `text` before its first line timed later than `seconds`.
std::string insert_at(const std::string& text, double seconds, const std::string& line) {
    std::istringstream in(text);
    std::string out;
    bool done = false;
    for (std::string l; std::getline(in, l);) {
        if (!done && l.size() > 1 && l[0] == '@' && std::stod(l.substr(1)) > seconds) {
            out += line + "\n";
            done = true;
        }
        out += l + "\n";
    }
    return out;
}

struct Recorded {
    e2e::Run run;
    std::string recording;
};

Recorded record_game() {
    e2e::Run r = e2e::run_script(kGame, {"--record", "game.kvs", "--seed", "7", "/DEBUG"});
    std::string rec = r.file("game.kvs");
    return {std::move(r), rec};
}

TEST(RecordReplayE2E, AHeadlessGameReplaysToTheSameScoreLogAndScreen) {
    Recorded g = record_game();
    ASSERT_EQ(g.run.exit_code, 0) << g.run.err;
    const std::string& rec = g.recording;
    // The header says how the program started; the input and the checkpoints follow.
    EXPECT_EQ(rec.rfind("# Kestrovar recording", 0), 0u) << rec;
    for (const char* line :
         {"\nseed 7\n", "\nstart 1994-03-01 12:00:00.000000\n", "\nmemory 450000 128\n",
          "\nswitch /DEBUG\n", "\n@5.000000 move 300 200\ndown left\n@5.050000 up left\n",
          "@9.200000 down middle\n", "@10.000000 key SPACE\n", "@11.000000 key b\n",
          "@20.000000 key F1\n", "@90.000000 key Q\n"}) {
        EXPECT_NE(rec.find(line), std::string::npos) << line << "\n" << rec;
    }
    EXPECT_TRUE(std::regex_search(rec, std::regex("\n@[0-9.]+ wave 1 score [0-9]+ shot [0-9]+\n")))
        << rec;
    EXPECT_TRUE(std::regex_search(
        rec,
        std::regex("\n@[0-9.]+ end wave [0-9]+ score [0-9]+ shot [0-9]+ screen [0-9a-f]{8}\n$")))
        << rec;

    // The dump is no input: the replay is given it again, at the same time.
    e2e::Run replay = e2e::run({"--headless", "--replay", "game.kvs"},
                               {{"game.kvs", insert_at(rec, 89, "@89 dump last.dump")}});
    EXPECT_EQ(replay.exit_code, 0) << replay.out << replay.err;
    EXPECT_EQ(replay.err, "");
    EXPECT_EQ(replay.out, g.run.out);
    EXPECT_NE(g.run.out.find("Your final Kestrovar score was"), std::string::npos);
    EXPECT_EQ(replay.file("KESDEMO.BUG"), g.run.file("KESDEMO.BUG"));
    EXPECT_EQ(replay.file("last.dump").size(), 640u * 480u);
    EXPECT_TRUE(replay.file("last.dump") == g.run.file("last.dump"));
}

TEST(RecordReplayE2E, AMovedClickIsCaughtAtTheFirstCheckpointThatDiffers) {
    Recorded g = record_game();
    // The click at 15 s goes elsewhere: its missile bursts where there is no bomb to catch.
    const std::string moved = "@15.000000 move 200 380\n";
    const size_t at = g.recording.find(moved);
    ASSERT_NE(at, std::string::npos) << g.recording;
    std::string edited = g.recording;
    edited.replace(at, moved.size(), "@15.000000 move 420 380\n");
    e2e::Run replay = e2e::run({"--headless", "--replay", "game.kvs"}, {{"game.kvs", edited}});
    EXPECT_EQ(replay.exit_code, 3) << replay.out << replay.err;
    // The first wave ends with a bomb fewer shot down, and says so in those words.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        replay.out, m,
        std::regex("(^|\n)replay diverged at wave 1 \\(recorded score ([0-9]+) shot ([0-9]+), "
                   "replayed score ([0-9]+) shot ([0-9]+)\\)\n")))
        << replay.out;
    EXPECT_EQ(std::stoi(m[3]), std::stoi(m[5]) + 1) << m[0];
    EXPECT_GT(std::stoi(m[2]), std::stoi(m[4])) << m[0];

    // The unedited recording still replays.
    e2e::Run same = e2e::run({"--headless", "--replay", "game.kvs"}, {{"game.kvs", g.recording}});
    EXPECT_EQ(same.exit_code, 0) << same.out;
}

TEST(RecordReplayE2E, BadRecordingsAreRefusedWithAClearMessage) {
    Recorded g = record_game();
    const std::string& rec = g.recording;
    const size_t end_line = rec.rfind("\n@", rec.size() - 2) + 1;
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {rec.substr(0, rec.find("down middle") + 2), "game.kvs line "},  // cut inside a line
        {rec.substr(0, end_line), "the recording is incomplete"},
        {"@1 key a\n", "it is not a recording (no seed line)"},
        {"seed 1\n@1 key a\n", "it is not a recording (no start line)"},
        {"seed 1\nstart 1994-03-01 12:00:60\n", "game.kvs line 2: start takes a date"},
        {"seed 1\nstart 1994-03-01 12:00:00\n@2 end wave 1 score 0 shot 0 screen 00000000\n"
         "@3 wave 1 score 0 shot 0\n@4 end wave 2 score 0 shot 0 screen 00000000\n",
         "the game's end is not the last checkpoint"},
        {std::string("seed 1\n\x01\n"), "game.kvs line 2: control character"},
    };
    for (const auto& c : cases) {
        e2e::Run r = e2e::run({"--headless", "--replay", "game.kvs"}, {{"game.kvs", c.text}});
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
    e2e::Run missing = e2e::run({"--headless", "--replay", "none.kvs"});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("cannot read script none.kvs"), std::string::npos) << missing.err;
    e2e::Run unwritable = e2e::run({"--headless", "--record", "no/such/dir/game.kvs"});
    EXPECT_EQ(unwritable.exit_code, 2);
    EXPECT_NE(unwritable.err.find("cannot write recording no/such/dir/game.kvs"), std::string::npos)
        << unwritable.err;
}

}  // namespace
