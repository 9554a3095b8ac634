/*
 * Tests parse_options, which turns the command line into host Options or an OptionsError whose
 * message names the option at fault, and the help text that lists the host options. Host options
 * begin with two dashes and take a value either joined with = or as the next word. Every other
 * word is kept, in order, as a game argument. --replay is also checked against the options it
 * refuses to combine with.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/arena.h"

namespace {

using Args = std::vector<std::string>;

// Returns the parsed options, or a default Options after recording the error message as a failure,
// so a refused case still fails its later checks instead of stopping.
host::Options parse_ok(const Args& args) {
    auto r = host::parse_options(args);
    if (auto* err = std::get_if<host::OptionsError>(&r)) {
        ADD_FAILURE() << err->message;
        return {};
    }
    return std::get<host::Options>(r);
}

// The message of the refusal, or "" when the arguments were accepted.
std::string refusal(const Args& args) {
    auto r = host::parse_options(args);
    if (auto* err = std::get_if<host::OptionsError>(&r)) {
        return err->message;
    }
    return "";
}

TEST(OptionsTest, Defaults) {
    // With no arguments: windowed, an hour of run time, no seed, a clock at noon, 450000 bytes of
    // conventional memory and 128 EMS pages.
    host::Options o = parse_ok({});
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.autoplay);
    EXPECT_TRUE(o.script_file.empty());
    EXPECT_EQ(o.until_us, 3600LL * 1'000'000);
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_EQ(o.clock_seconds, 12 * 3600);
    EXPECT_EQ(o.conventional, 450000u);
    EXPECT_EQ(o.ems_pages, 128);
    EXPECT_EQ(o.fail_alloc, 0u);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.version);
    EXPECT_TRUE(o.game_args.empty());
}

TEST(OptionsTest, ValuesWithEqualsOrSeparate) {
    for (bool joined : {false, true}) {
        // Gives the same option either as one word, name=value, or as two words, so both spellings
        // are checked against one set of results.
        auto opt = [&](const std::string& name, const std::string& value) -> Args {
            if (joined)
                return {name + "=" + value};
            return {name, value};
        };
        Args args = {"--headless"};
        for (const Args& a :
             {opt("--script", "in.kvs"), opt("--until", "2.5"), opt("--seed", "4294967295"),
              opt("--clock", "23:59:58"), opt("--conventional", "276480"), opt("--ems-pages", "0"),
              opt("--scale", "3"), opt("--fail-alloc", "12")}) {
            args.insert(args.end(), a.begin(), a.end());
        }
        // A flag without a value comes last, after every valued option has taken its word.
        args.push_back("--fullscreen");
        host::Options o = parse_ok(args);
        SCOPED_TRACE(joined ? "--name=VALUE" : "--name VALUE");
        EXPECT_TRUE(o.headless);
        EXPECT_TRUE(o.fullscreen);
        EXPECT_EQ(o.script_file, "in.kvs");
        EXPECT_EQ(o.until_us, 2'500'000);
        ASSERT_TRUE(o.seed.has_value());
        // 4294967295 is the largest 32-bit unsigned value, and it is accepted whole.
        EXPECT_EQ(*o.seed, 4294967295u);
        EXPECT_EQ(o.clock_seconds, (23 * 60 + 59) * 60 + 58);
        EXPECT_EQ(o.conventional, 276480u);
        EXPECT_EQ(o.ems_pages, 0);
        EXPECT_EQ(o.scale, 3);
        EXPECT_EQ(o.fail_alloc, 12u);
        EXPECT_TRUE(o.game_args.empty());
    }
}

TEST(OptionsTest, RangeEnds) {
    // The largest accepted --conventional is the arena's maximum free bytes; one byte more is
    // refused.
    const std::string most_memory = std::to_string(platform::arena::kMaxFreeBytes);
    struct Case {
        Args args;
        bool ok;
    };
    // --until takes plain decimal seconds from 0 to 10000000, down to a microsecond, and refuses
    // signs, exponents, hex and words. --seed must fit 32 unsigned bits. --clock needs HH:MM:SS
    // with two digits each and an hour below 24. --ems-pages goes up to 2048, --scale runs from 1
    // to 16, and --fail-alloc from 1 to 999999999999.
    const Case cases[] = {
        {{"--until", "0"}, true},
        {{"--until", "0.000001"}, true},
        {{"--until", ".5"}, true},
        {{"--until", "10000000"}, true},
        {{"--until", "10000001"}, false},
        {{"--until", "-1"}, false},
        {{"--until", "1e3"}, false},
        {{"--until", "0x10"}, false},
        {{"--until", "soon"}, false},
        {{"--until="}, false},
        {{"--seed", "0"}, true},
        {{"--seed", "4294967296"}, false},
        {{"--seed", "-1"}, false},
        {{"--clock", "00:00:00"}, true},
        {{"--clock", "23:59:59"}, true},
        {{"--clock", "24:00:00"}, false},
        {{"--clock", "12:60:00"}, false},
        {{"--clock", "12:00:60"}, false},
        {{"--clock", "1:00:00"}, false},
        {{"--clock", "12-00-00"}, false},
        {{"--clock", "12:00:00:00"}, false},
        {{"--conventional", "0"}, true},
        {{"--conventional", most_memory}, true},
        {{"--conventional", std::to_string(platform::arena::kMaxFreeBytes + 1)}, false},
        {{"--conventional", "450K"}, false},
        {{"--ems-pages", "2048"}, true},
        {{"--ems-pages", "2049"}, false},
        {{"--scale", "1"}, true},
        {{"--scale", "16"}, true},
        {{"--scale", "0"}, false},
        {{"--scale", "17"}, false},
        {{"--script="}, false},
        {{"--fail-alloc", "1"}, true},
        {{"--fail-alloc", "999999999999"}, true},
        {{"--fail-alloc", "0"}, false},
        {{"--fail-alloc", "1000000000000"}, false},
        {{"--fail-alloc", "-3"}, false},
    };
    for (const auto& c : cases) {
        // Writes the case as it would read on a command line, for the failure message.
        std::string why = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        std::string msg = refusal(c.args);
        if (c.ok) {
            EXPECT_EQ(msg, "") << why;
        } else {
            EXPECT_NE(msg, "") << why;
            // The message names the option it is about.
            EXPECT_NE(msg.find(c.args[0].substr(0, c.args[0].find('='))), std::string::npos)
                << why << ": " << msg;
        }
    }
}

TEST(OptionsTest, ClockBoundsConvertToSecondsOfTheDay) {
    // 23:59:59 is 86399, the last second of the day; .5 seconds is 500000 us and 0.000001 is 1 us.
    EXPECT_EQ(parse_ok({"--clock", "00:00:00"}).clock_seconds, 0);
    EXPECT_EQ(parse_ok({"--clock", "23:59:59"}).clock_seconds, 86399);
    EXPECT_EQ(parse_ok({"--until", ".5"}).until_us, 500'000);
    EXPECT_EQ(parse_ok({"--until", "0.000001"}).until_us, 1);
}

TEST(OptionsTest, UnknownOptionsAndMisusedFlags) {
    // Names match exactly and case-sensitively. A prefix such as --head, a bare --, and a flag
    // given a value are refused, and so is a valued option with no word after it, as --seed is
    // after /DEBUG.
    const Args cases[] = {
        {"--bogus"},          {"--HEADLESS"},   {"--"},      {"--head"},   {"--headless=yes"},
        {"--help=1"},         {"--autoplay=1"}, {"--until"}, {"--script"}, {"--clock"},
        {"/DEBUG", "--seed"},
    };
    for (const auto& args : cases) {
        EXPECT_NE(refusal(args), "") << args.back();
    }
    // The message repeats the unknown option as written.
    EXPECT_NE(refusal({"--bogus"}).find("--bogus"), std::string::npos);
}

TEST(OptionsTest, GameArgumentsKeepTheirOrderAroundHostOptions) {
    // Game switches of any form (slash, dash or ?) pass through unchanged and in order, and the
    // repeated /DEBUG appears twice.
    host::Options o = parse_ok({"/DEBUG", "--headless", "?", "--seed", "7", "-x", "/data=C:\\PICS",
                                "--script=s.kvs", "/NOEMS", "/DEBUG"});
    EXPECT_EQ(o.game_args, (Args{"/DEBUG", "?", "-x", "/data=C:\\PICS", "/NOEMS", "/DEBUG"}));
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(*o.seed, 7u);
    EXPECT_EQ(o.script_file, "s.kvs");
}

TEST(OptionsTest, AValueIsTakenEvenWhenItLooksLikeAnArgument) {
    // The word after a valued option is its value, whatever it looks like.
    host::Options o = parse_ok({"--script", "/HELP", "?"});
    EXPECT_EQ(o.script_file, "/HELP");
    EXPECT_EQ(o.game_args, (Args{"?"}));
}

TEST(OptionsTest, HelpAndVersion) {
    EXPECT_TRUE(parse_ok({"--help"}).help);
    EXPECT_TRUE(parse_ok({"--version"}).version);
    EXPECT_TRUE(parse_ok({"--autoplay", "--headless"}).autoplay);
    // The names below must all appear in the help text; --fail-alloc, --record and --replay are
    // not checked for.
    std::string help = host::options_help();
    for (const char* name :
         {"--headless", "--autoplay", "--script", "--until", "--seed", "--clock", "--conventional",
          "--ems-pages", "--scale", "--fullscreen", "--help", "--version"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

}  // namespace

namespace {

TEST(OptionsTest, RecordAndReplay) {
    // --record takes a file name and can stand beside a seed and game switches.
    host::Options o = parse_ok({"--record", "game.kvs", "--seed=3", "/DEBUG"});
    EXPECT_EQ(o.record_file, "game.kvs");
    o = parse_ok({"--headless", "--replay=game.kvs", "--until", "5"});
    EXPECT_EQ(o.replay_file, "game.kvs");
    // A valued option with no following word and one with an empty joined value give different
    // messages.
    EXPECT_EQ(refusal({"--record"}), "--record needs a value");
    EXPECT_EQ(refusal({"--replay="}), "--replay: needs a file name");
    // A replay starts the program as its recording says.
    for (const Args& clash :
         {Args{"--script", "s"}, Args{"--record", "r"}, Args{"--seed", "1"},
          Args{"--clock", "10:00:00"}, Args{"--conventional", "1000"}, Args{"--ems-pages", "0"}}) {
        Args args = {"--replay", "game.kvs"};
        args.insert(args.end(), clash.begin(), clash.end());
        EXPECT_EQ(refusal(args), "--replay cannot be used with " + clash[0]);
    }
    // Game switches are refused beside --replay too.
    EXPECT_EQ(refusal({"--replay", "game.kvs", "/DEBUG"}),
              "--replay takes the game switches from the recording");
}

}  // namespace
