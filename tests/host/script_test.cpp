/*
 * Tests host::parse_script, which turns script text into a Script of timed events or a ScriptError
 * holding the first refused line and a message. It also tests read_script_file and the recording
 * helpers, whose printed lines must parse back to the same values. parse_ok and error_line unwrap
 * the variant result: the first fails the test on a refusal, the second returns the refused line
 * or 0. Cases cover line counting and absolute (@) and relative (+) times in microseconds. They
 * also cover commands, key names, blanks, size and time limits, and header and checkpoint lines.
 */
#include "host/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/headless_fixture.h"

namespace {

using host::BiosKey;
using host::Button;
using host::ScriptEvent;
using Kind = host::ScriptEvent::Kind;

// On a refusal it reports the line, the message and the whole script, then returns no events, so
// the caller's size assertion fails rather than indexing past the end.
std::vector<ScriptEvent> parse_ok(const std::string& text) {
    auto r = host::parse_script(text);
    if (auto* err = std::get_if<host::ScriptError>(&r)) {
        ADD_FAILURE() << "line " << err->line << ": " << err->message << "\nscript:\n" << text;
        return {};
    }
    return std::get<host::Script>(r).events;
}

// The line number of the refusal, or 0 when the script was accepted.
int error_line(const std::string& text, std::string* message = nullptr) {
    auto r = host::parse_script(text);
    if (auto* err = std::get_if<host::ScriptError>(&r)) {
        if (message) {
            *message = err->message;
        }
        return err->line;
    }
    return 0;
}

// Lines end at newlines: empty ones count for the line numbers, and the last line needs none.
TEST(ScriptTest, LinesAreCountedAcrossEmptyOnesAndTheLastNeedsNoNewline) {
    const struct {
        const char* text;
        size_t events;
        int bad_line;  // 0: accepted
    } cases[] = {
        {"", 0, 0},
        {"\n\n\n", 0, 0},
        {"key a", 1, 0},
        {"key a\nkey b", 2, 0},
        {"\n\nbogus", 0, 3},
        {"key a\n\n\nbogus\n", 0, 4},
        {"key a\r\n\r\nbogus", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // error_line runs first, so a refusal shows as a wrong line number, not as a failure
        // inside parse_ok.
        EXPECT_EQ(error_line(c.text), c.bad_line);
        if (c.bad_line == 0) {
            EXPECT_EQ(parse_ok(c.text).size(), c.events);
        }
    }
}

TEST(ScriptTest, TimesAreAbsoluteRelativeOrThePreviousLines) {
    auto ev = parse_ok(
        "@1.5 key a\n"
        "key b\n"
        "+0.25 key c\n"
        "@2 key d\n"
        "+.5 key e\n"
        "@3\tkey f\n");
    ASSERT_EQ(ev.size(), 6u);
    // @ sets an absolute time, + adds to the previous line's time, and a line with no prefix
    // reuses it: 1.5, 1.5, 1.5+0.25=1.75, 2, 2+.5=2.5, 3, and a tab may follow the time.
    const int64_t want[] = {1'500'000, 1'500'000, 1'750'000, 2'000'000, 2'500'000, 3'000'000};
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].time_us, want[i]) << "event " << i;
        EXPECT_EQ(ev[i].kind, Kind::Key);
        // Keys a to f in order, one per line, so event i has key 'a'+i and line i+1.
        EXPECT_EQ(ev[i].key.ascii, 'a' + i);
        EXPECT_EQ(ev[i].line, static_cast<int>(i) + 1);
    }
}

TEST(ScriptTest, LinesWithoutATimeStartAtZero) {
    auto ev = parse_ok("key a\n+1 key b\n");
    ASSERT_EQ(ev.size(), 2u);
    // With no earlier time the base is 0, so +1 gives 1000000.
    EXPECT_EQ(ev[0].time_us, 0);
    EXPECT_EQ(ev[1].time_us, 1'000'000);
}

TEST(ScriptTest, TimeMayNotGoBackwards) {
    std::string msg;
    EXPECT_EQ(error_line("@2 key a\n# fine so far\n@1.999 key b\n", &msg), 3);
    EXPECT_NE(msg.find("backwards"), std::string::npos) << msg;
    // The same time again is allowed.
    EXPECT_EQ(error_line("@2 key a\n@2 key b\n+0 key c\n"), 0);
}

TEST(ScriptTest, CommentsBlankLinesAndLineEndings) {
    auto ev = parse_ok(
        "# a script\n"
        "\n"
        "   \t\n"
        "@1 move 10 20   # to the corner\r\n"
        "  # indented comment\r\n"
        "up right\r\n");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, Kind::Move);
    EXPECT_EQ(ev[0].x, 10);
    EXPECT_EQ(ev[0].y, 20);
    EXPECT_EQ(ev[0].line, 4);
    EXPECT_EQ(ev[1].kind, Kind::Up);
    EXPECT_EQ(ev[1].button, Button::Right);
    EXPECT_EQ(ev[1].time_us, 1'000'000);
    EXPECT_EQ(ev[1].line, 6);
}

TEST(ScriptTest, AHashInsideAWordIsText) {
    auto ev = parse_ok("type a#b\n");
    // The three keys are a, # and b, because # starts a comment only at the start of a word.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[1].key.ascii, '#');
    // "left#x" is one word, not a button followed by a comment.
    EXPECT_EQ(error_line("# a script\ndown left#x\n"), 2);
}

TEST(ScriptTest, EmptyScriptHasNoEvents) {
    EXPECT_TRUE(parse_ok("").empty());
    EXPECT_TRUE(parse_ok("# nothing\n\n").empty());
}

TEST(ScriptTest, ClickMovesPressesAndReleasesAfterFiveHundredths) {
    auto ev = parse_ok("@1 click middle 639 479\n");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].kind, Kind::Move);
    EXPECT_EQ(ev[0].x, 639);
    EXPECT_EQ(ev[0].y, 479);
    EXPECT_EQ(ev[0].time_us, 1'000'000);
    EXPECT_EQ(ev[1].kind, Kind::Down);
    EXPECT_EQ(ev[1].button, Button::Middle);
    EXPECT_EQ(ev[1].time_us, 1'000'000);
    EXPECT_EQ(ev[2].kind, Kind::Up);
    EXPECT_EQ(ev[2].button, Button::Middle);
    // The release follows the press by 0.05 s: 1000000 + 50000 = 1050000.
    EXPECT_EQ(ev[2].time_us, 1'050'000);

    // Without a position the click happens where the pointer is.
    ev = parse_ok("click LEFT\n");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, Kind::Down);
    EXPECT_EQ(ev[0].button, Button::Left);
    EXPECT_EQ(ev[1].kind, Kind::Up);
    // With no position only the press and release remain, and the uppercase LEFT shows button
    // names ignore case.
    EXPECT_EQ(ev[1].time_us, 50'000);
}

TEST(ScriptTest, EventsComeInTimeOrderWhenAClickReleaseOverlapsTheNextLine) {
    // The events are put in time order rather than line order, so a click's delayed release can
    // fall after a later line's key.
    auto ev = parse_ok("@1 click right\n+0.01 key x\n+0.1 key y\n");
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].kind, Kind::Down);
    EXPECT_EQ(ev[1].kind, Kind::Key);  // x at 1.01 s comes before the release at 1.05 s
    EXPECT_EQ(ev[1].key.ascii, 'x');
    EXPECT_EQ(ev[2].kind, Kind::Up);
    EXPECT_EQ(ev[3].key.ascii, 'y');
    EXPECT_EQ(ev[3].time_us, 1'110'000);  // relative to x's line, not to the release
}

TEST(ScriptTest, TypeGivesOneKeyPerCharacter) {
    auto ev = parse_ok("@2 type Hi there!\n");
    const std::string text = "Hi there!";
    ASSERT_EQ(ev.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(ev[i].kind, Kind::Key);
        // Every character of a type line shares that line's time, 2 s.
        EXPECT_EQ(ev[i].time_us, 2'000'000);
        EXPECT_EQ(ev[i].key.ascii, static_cast<uint8_t>(text[i])) << i;
    }
    EXPECT_EQ(ev[2].key.scan, 57);  // the blank is the space bar
}

struct KeyCase {
    const char* name;
    BiosKey key;
};

TEST(ScriptTest, EveryKeyName) {
    // Function and cursor keys give ASCII 0 and a scan code, names ignore case, and any other
    // single character gives its own ASCII with scan code 0.
    const KeyCase cases[] = {
        {"ESC", {27, 1}},  {"ENTER", {13, 28}}, {"BACKSPACE", {8, 14}}, {"SPACE", {32, 57}},
        {"TAB", {9, 15}},  {"F1", {0, 59}},     {"F2", {0, 60}},        {"F3", {0, 61}},
        {"F4", {0, 62}},   {"F5", {0, 63}},     {"F6", {0, 64}},        {"F7", {0, 65}},
        {"F8", {0, 66}},   {"F9", {0, 67}},     {"F10", {0, 68}},       {"PGUP", {0, 73}},
        {"PGDN", {0, 81}}, {"HOME", {0, 71}},   {"END", {0, 79}},       {"UP", {0, 72}},
        {"DOWN", {0, 80}}, {"LEFT", {0, 75}},   {"RIGHT", {0, 77}},     {"esc", {27, 1}},
        {"Pgdn", {0, 81}}, {"f10", {0, 68}},    {"Q", {'Q', 0}},        {"q", {'q', 0}},
        {"7", {'7', 0}},   {"~", {'~', 0}},     {"/", {'/', 0}},
    };
    for (const auto& c : cases) {
        auto ev = parse_ok(std::string("key ") + c.name + "\n");
        ASSERT_EQ(ev.size(), 1u) << c.name;
        EXPECT_EQ(ev[0].kind, Kind::Key) << c.name;
        EXPECT_EQ(ev[0].key.ascii, c.key.ascii) << c.name;
        EXPECT_EQ(ev[0].key.scan, c.key.scan) << c.name;
    }
}

TEST(ScriptTest, ScreenCommandsAndClose) {
    auto ev = parse_ok("@1 screenshot shot.png\ndump frame.raw\n@4 close\n");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].kind, Kind::Screenshot);
    EXPECT_EQ(ev[0].file, "shot.png");
    EXPECT_EQ(ev[1].kind, Kind::Dump);
    EXPECT_EQ(ev[1].file, "frame.raw");
    // The dump line has no time, so it keeps the 1 s of the screenshot line.
    EXPECT_EQ(ev[1].time_us, 1'000'000);
    EXPECT_EQ(ev[2].kind, Kind::Close);
    EXPECT_EQ(ev[2].time_us, 4'000'000);
}

struct BadCase {
    const char* bad_line;
    const char* why;
};

// Each bad line is put third, after a comment and a good line, so the number must be 3.
TEST(ScriptTest, MalformedLinesAreRefusedWithTheirLineNumber) {
    // Coordinates must be plain unsigned decimals within 0..639 and 0..479, each command takes
    // exactly its own arguments, and times are unsigned decimals with at most one point and no
    // unit, hex, exponent or nan.
    const BadCase cases[] = {
        {"move 640 0", "x past the screen"},
        {"move 0 480", "y past the screen"},
        {"move -1 5", "negative x"},
        {"move 5 +5", "signed y"},
        {"move ten 5", "not a number"},
        {"move 5", "one coordinate"},
        {"move 1 2 3", "three coordinates"},
        {"move 99999999999 1", "huge x"},
        {"click left 700 0", "click outside the screen"},
        {"click left 10", "click with one coordinate"},
        {"click", "click without a button"},
        {"click centre", "unknown button"},
        {"down", "down without a button"},
        {"down left right", "two buttons"},
        {"up wheel", "unknown button"},
        {"key", "key without a name"},
        {"key F11", "no such function key"},
        {"key ESCAPE", "no such name"},
        {"key a b", "two keys"},
        {"key \x01", "control character"},
        {"type", "type without text"},
        {"type tab\there", "a tab is not printable text"},
        {"screenshot", "screenshot without a file"},
        {"dump a b", "dump with two files"},
        {"close now", "close with an argument"},
        {"press left", "unknown command"},
        {"@1", "time without a command"},
        {"@1 \v\f", "time followed by white space alone"},
        {"@ key a", "time without a number"},
        {"@x key a", "time that is not a number"},
        {"@-1 key a", "negative time"},
        {"+-0.5 key a", "negative step"},
        {"@1.2.3 key a", "two decimal points"},
        {"@1s key a", "unit after the number"},
        {"@0x10 key a", "hexadecimal time"},
        {"@1e1 key a", "exponent in a time"},
        {"@0.5 key a", "earlier than the line before"},
        {"@nan key a", "not a number"},
        {"@99999999 key a", "beyond any run"},
    };
    for (const auto& c : cases) {
        std::string script = std::string("# start\n@1 key a\n") + c.bad_line + "\nkey b\n";
        std::string msg;
        EXPECT_EQ(error_line(script, &msg), 3) << c.why << ": " << c.bad_line;
        EXPECT_FALSE(msg.empty()) << c.why;
    }
}

// Words are separated by spaces and tabs only: every other kind of blank, alone on a line or
// between words, is refused with its line number (a line of nothing else once crashed).
TEST(ScriptTest, OtherBlanksThanSpacesAndTabsAreRefused) {
    // These are vertical tab, form feed, the codes 0x1c to 0x1f and NUL.
    const std::string blanks[] = {"\v", "\f", "\x1c", "\x1d", "\x1e", "\x1f", std::string(1, '\0')};
    for (const std::string& b : blanks) {
        // Each blank is tried alone, among spaces and tabs, inside a word, before a command, after
        // a time, as an argument and between coordinates.
        const std::string lines[] = {
            b,         " " + b + "\t",    "key" + b + "a", b + "close", "@1" + b + "close",
            "+1 " + b, "move 1" + b + "2"};
        for (const std::string& line : lines) {
            std::string script = "# start\n@1 key a\n" + line + "\nkey b\n";
            std::string msg;
            EXPECT_EQ(error_line(script, &msg), 3) << "blank 0x" << std::hex << int(b[0]);
            EXPECT_NE(msg.find("control character"), std::string::npos) << msg;
        }
    }
    // A carriage return is refused too, except as the end of a CR LF line ending.
    for (const std::string line : {"key\ra", "\rclose", " \r\t", "@1\rclose"}) {
        EXPECT_EQ(error_line("key a\n" + line + "\n"), 2) << line;
    }
    // CR LF endings after empty, whitespace-only and command lines are all accepted.
    EXPECT_EQ(error_line("key a\r\n\r\n \t\r\nclose\r\n"), 0);
}

// Relative times add up; past the longest run they are refused before the sum could
// overflow (a million steps of the largest size once wrapped round).
TEST(ScriptTest, TimesBeyondTheLongestRunAreRefused) {
    std::string msg;
    EXPECT_EQ(error_line("@9999999 key a\n+1.5 key b\n", &msg), 2);
    EXPECT_NE(msg.find("beyond"), std::string::npos) << msg;
    EXPECT_EQ(error_line("@9999999 key a\n+0.9 key b\n+0.1 close\n"), 0);

    std::string many;
    for (int i = 0; i < 1'000'000; ++i) {
        many += "+9999999 key a\n";
    }
    EXPECT_EQ(error_line(many, &msg), 2);
    EXPECT_NE(msg.find("beyond"), std::string::npos) << msg;
}

TEST(ScriptTest, TheFirstMalformedLineIsTheOneReported) {
    EXPECT_EQ(error_line("key a\nmove 1000 1\nkey nonsense\n"), 2);
}

// A script file is read whole up to the size limit; a named pipe is refused, not waited on.
class ScriptFileTest : public kvtest::HeadlessTest {};

TEST_F(ScriptFileTest, OnlyRegularFilesUpToTheLimitAreRead) {
    write_file("ok.kvs", "@1 key a\n");
    // A file of exactly kMaxScriptBytes is read, and one byte more is refused with a message that
    // calls the limit 4 MiB.
    write_file("limit.kvs", std::string(host::kMaxScriptBytes, '\n'));
    write_file("over.kvs", std::string(host::kMaxScriptBytes + 1, '\n'));
    // Reading a named pipe would block until a writer appeared, so the pipe must be refused by its
    // file type before any read.
    ASSERT_EQ(mkfifo("pipe.kvs", 0600), 0);
    struct Case {
        const char* path;
        const char* error;  // part of the message, "" when the file is read
        size_t size;
    };
    const Case cases[] = {
        {"ok.kvs", "", 9},
        {"limit.kvs", "", host::kMaxScriptBytes},
        {"over.kvs", "larger than 4 MiB", 0},
        {"pipe.kvs", "not a regular file", 0},
        {".", "not a regular file", 0},
        {"missing.kvs", "cannot read script missing.kvs", 0},
    };
    for (const Case& c : cases) {
        // text starts non-empty, so the size check shows that a refusal leaves it empty and a read
        // replaces it whole.
        std::string text = "left over";
        std::string err = host::read_script_file(c.path, text);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.path << ": " << err;
        // find("") always matches, so this line is what tells success from failure: the error must
        // be empty exactly when no fragment is expected.
        EXPECT_EQ(err.empty(), *c.error == '\0') << c.path << ": " << err;
        EXPECT_EQ(text.size(), c.size) << c.path;
    }
}

}  // namespace

namespace {

// Like parse_ok, but returns the whole Script, so the header and checkpoints can be checked too.
host::Script parse_script_ok(const std::string& text) {
    auto r = host::parse_script(text);
    if (auto* err = std::get_if<host::ScriptError>(&r)) {
        ADD_FAILURE() << "line " << err->line << ": " << err->message << "\nscript:\n" << text;
        return {};
    }
    return std::get<host::Script>(r);
}

TEST(ScriptRecordingTest, HeaderLinesSayHowTheProgramStarts) {
    // Header lines carry no time and fill Script::header instead of adding events, so only "@1 key
    // a" becomes an event.
    host::Script s = parse_script_ok(
        "# a recording\n"
        "seed 4294967295\n"
        "start 2024-02-29 23:59:58.5\n"
        "memory 300000 0\n"
        "switch /DEBUG\n"
        "switch /DATA=my pics\n"
        "@1 key a\n");
    ASSERT_TRUE(s.header.seed);
    // seed takes the whole unsigned 32-bit range, and 4294967295 is its largest value.
    EXPECT_EQ(*s.header.seed, 4294967295u);
    ASSERT_TRUE(s.header.start);
    const host::LocalTime& t = *s.header.start;
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 58);
    // The .5 of the seconds is stored as 500000 microseconds.
    EXPECT_EQ(t.microsecond, 500'000);
    // The weekday is computed from the date and counts from Sunday as 0, so 2024-02-29 gives 4.
    EXPECT_EQ(t.day_of_week, 4);  // a Thursday
    EXPECT_EQ(s.header.conventional, 300000u);
    EXPECT_EQ(s.header.ems_pages, 0);
    ASSERT_TRUE(s.header.switches);
    // A switch keeps all the text after the word, including inner blanks.
    EXPECT_EQ(*s.header.switches, (std::vector<std::string>{"/DEBUG", "/DATA=my pics"}));
    ASSERT_EQ(s.events.size(), 1u);

    // An ordinary script has none of it.
    host::Script plain = parse_script_ok("@1 key a\n");
    EXPECT_FALSE(plain.header.seed || plain.header.start || plain.header.switches ||
                 plain.header.conventional);
    EXPECT_TRUE(plain.checkpoints.empty());
}

TEST(ScriptRecordingTest, CheckpointsAndRawKeysReadBackAsWritten) {
    platform::input_tap::Checkpoint wave;
    wave.wave = 3;
    wave.score = 1250;
    wave.shot_down = 8;
    platform::input_tap::Checkpoint end;
    end.game_end = true;
    end.wave = 4;
    end.score = 2147483647;
    end.screen = 0x0a1b2c3d;
    // time_prefix writes @ and the seconds to six decimals, so 40850100 us becomes @40.850100; a
    // game-end checkpoint adds the word end and the screen as eight hex digits.
    const std::string text = host::time_prefix(40'850'100) + " " + host::checkpoint_line(wave) +
                             "\n" + host::time_prefix(92'000'001) + " " +
                             host::checkpoint_line(end) + "\n";
    EXPECT_EQ(text,
              "@40.850100 wave 3 score 1250 shot 8\n"
              "@92.000001 end wave 4 score 2147483647 shot 0 screen 0a1b2c3d\n");
    host::Script s = parse_script_ok(text);
    ASSERT_EQ(s.checkpoints.size(), 2u);
    EXPECT_EQ(s.checkpoints[0].time_us, 40'850'100);
    EXPECT_FALSE(s.checkpoints[0].at.game_end);
    EXPECT_EQ(s.checkpoints[0].at.wave, 3);
    EXPECT_EQ(s.checkpoints[0].at.score, 1250);
    EXPECT_EQ(s.checkpoints[0].at.shot_down, 8);
    EXPECT_TRUE(s.checkpoints[1].at.game_end);
    EXPECT_EQ(s.checkpoints[1].at.score, 2147483647);
    EXPECT_EQ(s.checkpoints[1].at.screen, 0x0a1b2c3du);
    // Checkpoint lines go into s.checkpoints and add no events.
    EXPECT_TRUE(s.events.empty());

    // Every key the BIOS buffer can hold comes back as itself, named where it has a name.
    for (int ascii = 0; ascii < 256; ascii += 3) {
        for (int scan : {0, 1, 28, 57, 59, 81, 255}) {
            const std::string line = host::key_line(uint8_t(ascii), uint8_t(scan));
            auto ev = parse_ok(line + "\n");
            ASSERT_EQ(ev.size(), 1u) << line;
            EXPECT_EQ(ev[0].key.ascii, ascii) << line;
            EXPECT_EQ(ev[0].key.scan, scan) << line;
        }
    }
    EXPECT_EQ(host::key_line(32, 57), "key SPACE");
    EXPECT_EQ(host::key_line('b', 0), "key b");
    // '#' is written as ascii:scan because a bare # would start a comment, and 'b' with scan 48
    // needs the numeric form because "key b" parses with scan 0.
    EXPECT_EQ(host::key_line('#', 0), "key 35:0");
    EXPECT_EQ(host::key_line('b', 48), "key 98:48");
}

TEST(ScriptRecordingTest, MalformedHeaderAndCheckpointLinesAreRefused) {
    const BadCase cases[] = {
        {"seed", "no number"},
        {"seed 4294967296", "past 32 bits"},
        {"seed -1", "signed"},
        {"seed 1 2", "two numbers"},
        {"@1 seed 5", "a header line with a time"},
        {"start 2024-02-30 12:00:00", "a day the month lacks"},
        {"start 2024-13-01 12:00:00", "month 13"},
        {"start 2024-01-01 24:00:00", "hour 24"},
        {"start 2024-01-01 12:00:00.1234567", "seven decimals"},
        {"start 2024-01-01 12:00:00.", "a point without decimals"},
        {"start 2024-01-01", "no time"},
        {"start 12:00:00 2024-01-01", "the wrong way round"},
        {"memory 450000", "no pages"},
        {"memory 9999999 128", "too much memory"},
        {"memory 450000 2049", "too many pages"},
        {"switch", "no switch"},
        {"wave 1 score 5", "a short checkpoint"},
        {"wave 0 score 5 shot 1", "wave 0"},
        {"wave 1 points 5 shot 1", "a wrong word"},
        {"wave 1 score -5 shot 1", "a negative score"},
        {"end wave 1 score 5 shot 1", "an end without its screen"},
        {"end wave 1 score 5 shot 1 screen 12345", "a short screen"},
        {"end wave 1 score 5 shot 1 screen 1234567g", "not hex"},
        {"key 256:0", "ascii past a byte"},
        {"key 1:", "a missing scan code"},
        {"key :1", "a missing ascii"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(error_line(std::string("# x\nkey a\n") + c.bad_line + "\n", &message), 3)
            << c.why << ": " << c.bad_line;
        EXPECT_FALSE(message.empty()) << c.why;
    }
    for (const char* twice : {"seed 1\nseed 2\n",
                              "start 2024-01-01 00:00:00\n"
                              "start 2024-01-01 00:00:00\n",
                              "memory 1 1\nmemory 1 1\n"}) {
        // A repeated seed, start or memory line is refused at the second copy, whereas two switch
        // lines are accepted.
        EXPECT_EQ(error_line(twice), 2) << twice;
    }
}

TEST(ScriptRecordingTest, WritableSwitches) {
    // The refused cases are an empty switch, a leading blank, a # that begins a word and would
    // start a comment, and a newline that would end the line.
    EXPECT_TRUE(host::writable_switch("/DEBUG"));
    EXPECT_TRUE(host::writable_switch("/DATA=a b#c"));
    EXPECT_FALSE(host::writable_switch(""));
    EXPECT_FALSE(host::writable_switch(" /DEBUG"));
    EXPECT_FALSE(host::writable_switch("/DATA=a #b"));
    EXPECT_FALSE(host::writable_switch("/DATA=a\nb"));
}

}  // namespace
