// Long games played by the autoplay bot, across seeds, mice, memory sizes and the menu's
// options: every game ends cleanly through the closing time, with the final score, all its
// memory given back and nothing left over, and the same seed and switches give the same log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

using e2e::at;

// The lines that choose an option of the "Blast Shapes" menu, with the bar already open.
std::string blast_shape(double t, int option) {
    const int row_middle = 16 + 15 * (option - 1) + 7;
    return at(t, "move 130 5") + at(t + 0.1, "down left") +
           at(t + 0.2, "move 140 " + std::to_string(row_middle)) + at(t + 0.3, "up left");
}

// Opens the bar at `t`, makes the choices (each a script fragment from its time) and closes
// the bar again.
std::string with_menu(double t, const std::vector<std::string (*)(double)>& choices) {
    std::string s = at(t, "key F1");
    double when = t + 0.5;
    for (auto choice : choices) {
        s += choice(when);
        when += 3.0;  // some options fade the screen out and in
    }
    return s + at(when, "key F1");
}

std::string backgrounds_off(double t) {
    return e2e::choose(t, 3);
}
std::string symbolic_bombers(double t) {
    return e2e::choose(t, 5);
}
std::string debris_off(double t) {
    return e2e::choose(t, 6);
}
std::string unlimited_missiles(double t) {
    return e2e::choose(t, 8);
}
std::string colour_blasts(double t) {
    return blast_shape(t, 1);
}
std::string circle_blasts(double t) {
    return blast_shape(t, 2);
}
std::string square_blasts(double t) {
    return blast_shape(t, 3);
}
std::string random_blasts(double t) {
    return blast_shape(t, 4);
}
// A second player, ANN, joins; her turns start with a click prompt the bot answers.
std::string second_player(double t) {
    return e2e::choose(t, 13) + at(t + 1.0, "type ANN") + at(t + 1.3, "key ENTER");
}

struct Soak {
    const char* name;
    int minutes;
    std::vector<std::string> args;  // seed, host options and the game's switches
    std::string script;             // the player's own input on the way
    int sanitizer_minutes;          // played this long in the sanitizer build (0: not played)
    bool twice;                     // played twice: the logs must agree
};

void PrintTo(const Soak& s, std::ostream* os) {
    *os << s.name;
}

const std::vector<Soak>& soaks() {
    static const std::vector<Soak> list = {
        {"ThreeButtons", 60, {"--seed", "11"}, "", 20, true},
        {"TwoButtons", 60, {"--seed", "12", "/BUTTONS=2"}, "", 20, false},
        {"ThreeButtonsNoEms", 60, {"--seed", "13", "/BUTTONS=3", "/NOEMS"}, "", 0, false},
        {"SmallMemory",
         60,
         {"--seed", "14", "--conventional", "330000", "--ems-pages", "12"},
         "",
         0,
         true},
        {"BackgroundsAndDebrisOff",
         60,
         {"--seed", "15"},
         with_menu(8, {backgrounds_off, debris_off}),
         0,
         false},
        {"SymbolicBombersSquareBlasts",
         60,
         {"--seed", "16", "/BUTTONS=2"},
         with_menu(8, {symbolic_bombers, square_blasts}),
         0,
         false},
        {"UnlimitedMissilesRandomBlasts",
         60,
         {"--seed", "17"},
         with_menu(8, {unlimited_missiles, random_blasts}),
         0,
         false},
        {"ColourBlastsOffThenCircles",
         60,
         {"--seed", "18", "/NOEMS"},
         with_menu(8, {colour_blasts, square_blasts}) + with_menu(1200, {circle_blasts}),
         0,
         false},
        {"SecondPlayer", 60, {"--seed", "19"}, with_menu(8, {second_player}), 20, true},
        {"OptionsToggledDuringPlay",
         60,
         {"--seed", "20", "/BUTTONS=2", "--ems-pages", "24"},
         with_menu(900, {backgrounds_off, symbolic_bombers}) +
             with_menu(1800, {backgrounds_off, debris_off, random_blasts}),
         0,
         false},
    };
    return list;
}

class SoakE2E : public testing::TestWithParam<Soak> {};

#ifdef KV_SANITIZED
// The sanitizer build plays an hour in all, in three games of 20 minutes (each run must end
// within the minute the runner allows), once each: repeating is the normal build's business.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

e2e::Run play(const Soak& s) {
    const int minutes = kSanitized ? s.sanitizer_minutes : s.minutes;
    std::vector<std::string> args = {"--autoplay", "--until", std::to_string(minutes * 60),
                                     "/DEBUG"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    // The script's own lines come first in the run; an empty script is a comment.
    return e2e::run_script(s.script.empty() ? "# the bot alone\n" : s.script, args);
}

TEST_P(SoakE2E, LongGameEndsCleanly) {
    const Soak& s = GetParam();
    if (kSanitized && s.sanitizer_minutes == 0) {
        GTEST_SKIP() << "played in the normal build only";
    }
    e2e::Run r = play(s);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    const bool table = s.script.find("ANN") != std::string::npos;
    if (table) {
        EXPECT_NE(r.out.find("Kestrovar High Scores"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("ANN  "), std::string::npos) << r.out;
    } else {
        EXPECT_NE(r.out.find("Your final Kestrovar score was "), std::string::npos) << r.out;
    }
    const std::string log = r.file("KESDEMO.BUG");
    EXPECT_NE(log.find("KV:  Shutting down."), std::string::npos) << log;
    EXPECT_NE(log.find("HEAP:  Unaccounted for         0 bytes."), std::string::npos) << log;
    EXPECT_NE(log.find("REGION:  Number of regs allocated = 22\n"), std::string::npos) << log;
    EXPECT_NE(log.find("And that's all ECHO echoed."), std::string::npos) << log;
    // Nothing left over, nothing refused, nothing broken on the way.
    for (const char* bad : {"Extra viewport rec found.", "Could not", "Cannot", "Internal program",
                            "Illegal", "error"}) {
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
    }
    if (!table) {
        // The bot scored: it shot bombs down (50 points each) and kept sites standing.
        const size_t at_score = r.out.find("score was ");
        ASSERT_NE(at_score, std::string::npos);
        EXPECT_GT(std::stol(r.out.substr(at_score + 10)), 0) << r.out;
    }
    if (s.twice && !kSanitized) {
        e2e::Run again = play(s);
        EXPECT_EQ(again.exit_code, 0);
        EXPECT_EQ(again.out, r.out);
        EXPECT_EQ(again.file("KESDEMO.BUG"), log);
    }
}

INSTANTIATE_TEST_SUITE_P(Autoplay, SoakE2E, testing::ValuesIn(soaks()),
                         [](const testing::TestParamInfo<Soak>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
