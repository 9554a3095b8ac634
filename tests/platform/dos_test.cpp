/*
 * Tests of the DOS layer run against a headless host and a scratch directory: mapping DOS names
 * onto host files whose case may differ, reading through File and writing through TextFile,
 * wildcard directory search, command-line parameters, a fixed-size keyboard buffer, a clock driven
 * by the host's virtual time, and console output that goes both to standard output and to the text
 * screen. Each fixture's SetUp first runs HeadlessTest::SetUp and then writes a small file tree
 * with write_file. Tests that need scripted input or a starting time call start_host before using
 * the DOS calls.
 */
#include "platform/dos/dos.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/text_screen.h"
#include "platform/exit_chain.h"
#include "support/headless_fixture.h"

namespace {

namespace dos = platform::dos;
using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
using namespace std::string_literals;

// Upper-cases byte by byte, the way a name arrives from the command line, so a test can check that
// resolve matches every component without regard to case.
std::string dos_upper(std::string s) {
    // Each char goes through unsigned char before std::toupper, because passing a negative char
    // value to toupper is undefined.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// ---- Names ------------------------------------------------------------------------------------

class DosResolveTest : public HeadlessTest {
  protected:
    // The directory "Pics" is mixed case, so any spelling of it in a DOS name must be matched
    // against the real entry.
    void SetUp() override {
        HeadlessTest::SetUp();
        write_file("data/Pics/sky.bkg", "sky");
        write_file("data/readme.txt", "");
    }
};

TEST_F(DosResolveTest, MatchesEachComponentWhateverItsSpelling) {
    struct Case {
        const char* dos_name;
        const char* host_path;
    };
    // A drive prefix "C:" is dropped, '\\' and '/' both separate components, doubled separators
    // collapse and a trailing one is dropped. A component found on disk takes its host spelling,
    // while a missing one keeps the spelling it was given. "." and ".." pass through unchanged,
    // yet "DATA\\..\\DATA\\PICS" still gives "data/../data/Pics", because each later component is
    // matched in turn.
    const Case cases[] = {
        {"DATA\\PICS\\SKY.BKG", "data/Pics/sky.bkg"},
        {"data/pics/sky.bkg", "data/Pics/sky.bkg"},
        {"Data\\Pics/Sky.Bkg", "data/Pics/sky.bkg"},  // both separators in one name
        {"C:DATA\\PICS\\SKY.BKG", "data/Pics/sky.bkg"},
        {"c:data\\pics\\sky.bkg", "data/Pics/sky.bkg"},
        {"DATA\\\\PICS//SKY.BKG", "data/Pics/sky.bkg"},  // doubled separators
        {"DATA\\", "data"},
        {"DATA\\README.TXT", "data/readme.txt"},
        {"data/Pics/sky.bkg", "data/Pics/sky.bkg"},
        // Missing components keep their spelling (files about to be created).
        {"DATA\\NEW.BKG", "data/NEW.BKG"},
        {"DATA\\New\\File.Txt", "data/New/File.Txt"},
        {"KESDEMO.BUG", "KESDEMO.BUG"},
        {"DATA\\..\\DATA\\PICS", "data/../data/Pics"},
        {".\\DATA", "./data"},
        {"", ""},
        {"C:", ""},
    };
    // The name is quoted in the failure message so that the empty case stays visible.
    for (const auto& c : cases) {
        EXPECT_EQ(dos::resolve(c.dos_name), c.host_path) << '"' << c.dos_name << '"';
    }
}

// The whole test directory is upper-cased, so every component of an absolute path has to be
// matched, not just the ones under it. A leading separator keeps the result absolute, and a lone
// "\\" gives "/".
TEST_F(DosResolveTest, AbsoluteNamesStayAbsolute) {
    // "/DATA=" paths arrive upper-cased from the command line.
    std::string upper = dos_upper(dir());
    EXPECT_EQ(dos::resolve(upper + "/DATA/PICS"), dir() + "/data/Pics");

    std::string dos_name = "C:" + upper + "\\DATA\\PICS\\SKY.BKG";
    // Turns every host '/' into '\\' so the name is written entirely in DOS style, drive prefix
    // included.
    std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
    EXPECT_EQ(dos::resolve(dos_name), dir() + "/data/Pics/sky.bkg");

    EXPECT_EQ(dos::resolve("\\"), "/");
}

// The two files differ only in case. A name that matches one spelling exactly picks that file, and
// a name that matches neither exactly falls to whichever comes first in name order; the test
// expects "A.TXT" for that.
TEST_F(DosResolveTest, AnExactSpellingWinsOverOtherCases) {
    write_file("mixed/a.txt", "lower");
    write_file("mixed/A.TXT", "upper");
    EXPECT_EQ(dos::resolve("MIXED\\a.txt"), "mixed/a.txt");
    EXPECT_EQ(dos::resolve("MIXED\\A.TXT"), "mixed/A.TXT");
    // No exact match: the first in name order, every time.
    EXPECT_EQ(dos::resolve("MIXED\\A.txt"), "mixed/A.TXT");
}

// ---- Files ------------------------------------------------------------------------------------

class DosFileTest : public HeadlessTest {
  protected:
    // The "s" suffix makes a std::string that keeps the embedded NUL; from a plain literal the
    // content would stop before its first byte. The five bytes also include ^Z, CR LF and 0xFF.
    void SetUp() override {
        HeadlessTest::SetUp();
        write_file("data/Hello.dat", "HELLO WORLD");
        write_file("data/binary.pim", "\x00\x1a\r\n\xff"s);
    }
};

// Opening fails on a missing name, an empty name and a directory, and it leaves the File closed. A
// successful open reports the size of "HELLO WORLD", which is 11, with the position at 0.
TEST_F(DosFileTest, OpenFindsFilesOnly) {
    dos::File f;
    EXPECT_FALSE(f.open("missing.dat"));
    EXPECT_FALSE(f.is_open());
    EXPECT_FALSE(f.open(""));
    EXPECT_FALSE(f.open("DATA"));  // a directory
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(f.open("C:DATA\\HELLO.DAT"));
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(f.size(), 11u);
    EXPECT_EQ(f.position(), 0u);
}

TEST_F(DosFileTest, ReadsSeeksAndStopsShortAtTheEnd) {
    dos::File f;
    ASSERT_TRUE(f.open("DATA\\HELLO.DAT"));
    char buf[32] = {};

    EXPECT_EQ(f.read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "HELLO");
    EXPECT_EQ(f.position(), 5u);

    EXPECT_TRUE(f.seek(6));
    // Filling the buffer with '#' first shows that the short read wrote only 5 bytes, since the
    // sixth byte is still '#'.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(f.read(buf, sizeof buf), 5u) << "a short read at the end of the file";
    EXPECT_EQ(std::string(buf, 6), "WORLD#");
    EXPECT_EQ(f.read(buf, 1), 0u);

    EXPECT_TRUE(f.seek(0));
    EXPECT_EQ(f.read(buf, 11), 11u);
    EXPECT_EQ(std::string(buf, 11), "HELLO WORLD");
}

// Seeking to the file's size (11) is allowed and then reads nothing. Seeking past the size fails
// and leaves the position where it was.
TEST_F(DosFileTest, SeekToTheEndIsAllowedBeyondItFails) {
    dos::File f;
    ASSERT_TRUE(f.open("data/hello.dat"));
    ASSERT_TRUE(f.seek(3));

    EXPECT_FALSE(f.seek(12));
    EXPECT_EQ(f.position(), 3u) << "a failed seek leaves the position alone";
    // The largest 32-bit offset is refused as well.
    EXPECT_FALSE(f.seek(0xFFFFFFFFu));

    EXPECT_TRUE(f.seek(11));
    char c = 0;
    EXPECT_EQ(f.read(&c, 1), 0u);
}

// Every byte, including ^Z and CR LF, comes back exactly as stored, so no text translation happens
// on read.
TEST_F(DosFileTest, BytesComeBackUnchanged) {
    dos::File f;
    ASSERT_TRUE(f.open("DATA\\BINARY.PIM"));
    unsigned char buf[8] = {};
    // Asking for 8 bytes from the 5-byte file returns 5.
    ASSERT_EQ(f.read(buf, sizeof buf), 5u);
    const unsigned char expected[] = {0x00, 0x1a, '\r', '\n', 0xff};
    EXPECT_EQ(std::memcmp(buf, expected, 5), 0);
}

// A File that was never opened acts as a closed one: reads give 0, seek fails and size is 0.
TEST_F(DosFileTest, AClosedFileReadsNothing) {
    dos::File f;
    char c = 0;
    EXPECT_EQ(f.read(&c, 1), 0u);
    EXPECT_FALSE(f.seek(0));
    EXPECT_EQ(f.size(), 0u);

    ASSERT_TRUE(f.open("DATA\\HELLO.DAT"));
    f.close();
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.read(&c, 1), 0u);
    f.close();  // twice is harmless
}

// The moved-from File reports not open, and the new one carries on from position 6, so it reads
// "WORLD".
TEST_F(DosFileTest, AMovedFileKeepsItsPosition) {
    dos::File f;
    ASSERT_TRUE(f.open("DATA\\HELLO.DAT"));
    ASSERT_TRUE(f.seek(6));
    dos::File g(std::move(f));
    EXPECT_FALSE(f.is_open());
    ASSERT_TRUE(g.is_open());
    char buf[5];
    EXPECT_EQ(g.read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "WORLD");

    dos::File h;
    ASSERT_TRUE(h.open("DATA\\BINARY.PIM"));
    // Move assignment drops h's own file (binary.pim, 5 bytes) and takes over hello.dat, which is
    // 11 bytes.
    h = std::move(g);
    EXPECT_EQ(h.size(), 11u);
}

// A second open replaces the first file. A failed open leaves nothing open, not even the earlier
// file.
TEST_F(DosFileTest, ReopeningSwitchesToTheNewFile) {
    dos::File f;
    ASSERT_TRUE(f.open("DATA\\HELLO.DAT"));
    ASSERT_TRUE(f.open("DATA\\BINARY.PIM"));
    EXPECT_EQ(f.size(), 5u);
    EXPECT_FALSE(f.open("missing.dat"));
    EXPECT_FALSE(f.is_open()) << "a failed open leaves no file open";
}

// write adds no line end and write_line appends "\n", even for an empty line. Writing before
// create fails, while close on a TextFile that was never opened returns true.
TEST_F(DosFileTest, TextFileCreatesAndWrites) {
    dos::TextFile t;
    EXPECT_FALSE(t.write("x")) << "nothing is open yet";
    EXPECT_TRUE(t.close());

    ASSERT_TRUE(t.create("DATA\\NEW.TXT"));
    EXPECT_TRUE(t.write("ECHO:  "));
    EXPECT_TRUE(t.write_line("Initializing."));
    EXPECT_TRUE(t.write_line(""));
    EXPECT_TRUE(t.close());
    EXPECT_FALSE(t.is_open());
    EXPECT_EQ(read_file("data/NEW.TXT"), "ECHO:  Initializing.\n\n");
}

// Because create resolves the name, "KESDEMO.BUG" finds the existing lower-case file and truncates
// it instead of creating a second one. The longer old text must be completely gone.
TEST_F(DosFileTest, TextFileCreateReplacesAnExistingFileOfAnyCase) {
    write_file("kesdemo.bug", "an older and much longer log from a previous run\n");
    dos::TextFile t;
    ASSERT_TRUE(t.create("KESDEMO.BUG"));
    ASSERT_TRUE(t.write_line("new"));
    ASSERT_TRUE(t.close());
    EXPECT_EQ(read_file("kesdemo.bug"), "new\n");
    EXPECT_FALSE(file_present("KESDEMO.BUG")) << "no second file beside the old one";
}

// Creating fails over a directory, inside a directory that does not exist, or with an empty name,
// and each failure leaves nothing open.
TEST_F(DosFileTest, TextFileCannotBeCreatedOverADirectoryOrInAMissingOne) {
    dos::TextFile t;
    EXPECT_FALSE(t.create("DATA"));
    EXPECT_FALSE(t.is_open());
    EXPECT_FALSE(t.create("NODIR\\LOG.TXT"));
    EXPECT_FALSE(t.is_open());
    EXPECT_FALSE(t.create(""));
}

// ---- Directory search -------------------------------------------------------------------------

class DosFindTest : public HeadlessTest {
  protected:
    // The names are picked to test matching: extensions in mixed case, a dot-leading hidden name,
    // names with no extension, names of different lengths under X?, a directory "Sub.bkg" that
    // matches *.BKG, and a file at the top level.
    void SetUp() override {
        HeadlessTest::SetUp();
        write_file("data/Zeta.bkg", "zzz");
        write_file("data/alpha.BKG", "a");
        write_file("data/Beta.bkg", "bb");
        write_file("data/notes.txt", "");
        write_file("data/x1.ast", "");
        write_file("data/x22.ast", "");
        write_file("data/NOEXT", "");
        write_file("data/.hidden.bkg", "");
        write_file("data/Sub.bkg/inner.bkg", "");
        write_file("top.txt", "");
    }

    // Every name a search gives, after checking that it ends with kNoMoreFiles.
    std::vector<std::string> find_all(const std::string& pattern, uint8_t attr) {
        // The limit of 100 names stops a search that never ends from hanging the test. The EXPECT
        // that follows catches a search that stops on any code other than kNoMoreFiles.
        std::vector<std::string> names;
        dos::SearchRec rec;
        int rc = dos::find_first(pattern, attr, rec);
        while (rc == dos::kNoError && names.size() < 100) {
            names.push_back(rec.name);
            rc = dos::find_next(rec);
        }
        EXPECT_EQ(rc, dos::kNoMoreFiles) << pattern;
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(DosFindTest, WildcardsMatchDosStyleInNameOrder) {
    struct Case {
        const char* pattern;
        uint8_t attr;
        Names found;
    };
    // Results come in name order regardless of case, for example "alpha.BKG", "Beta.bkg", "NOEXT",
    // "notes.txt", "Zeta.bkg". '?' matches exactly one character, so "X?.AST" finds x1.ast but not
    // x22.ast. With attribute 0 only plain files are found: "DATA\\S*" finds nothing because
    // Sub.bkg is a directory. kDirectory adds directories and kHidden adds the dot name.
    const Case cases[] = {
        {"DATA\\*.BKG", 0, {"alpha.BKG", "Beta.bkg", "Zeta.bkg"}},
        {"data/*.bkg", dos::kArchive, {"alpha.BKG", "Beta.bkg", "Zeta.bkg"}},
        {"C:DATA\\*.BKG", 0, {"alpha.BKG", "Beta.bkg", "Zeta.bkg"}},
        {"DATA\\B*.*", 0, {"Beta.bkg"}},
        // A name without an extension matches an extension of `*`.
        {"DATA\\N*.*", 0, {"NOEXT", "notes.txt"}},
        {"DATA\\NOEXT.*", 0, {"NOEXT"}},
        {"DATA\\X?.AST", 0, {"x1.ast"}},
        {"DATA\\X*.AST", 0, {"x1.ast", "x22.ast"}},
        {"DATA\\?ETA.BKG", 0, {"Beta.bkg", "Zeta.bkg"}},
        {"DATA\\NOTES.TXT", 0, {"notes.txt"}},
        {"DATA\\*.*",
         0,
         {"alpha.BKG", "Beta.bkg", "NOEXT", "notes.txt", "x1.ast", "x22.ast", "Zeta.bkg"}},
        {"DATA\\*.XYZ", dos::kAnyFile, {}},
        {"*.TXT", 0, {"top.txt"}},
        // Directories only when asked for.
        {"DATA\\*.BKG", dos::kDirectory, {"alpha.BKG", "Beta.bkg", "Sub.bkg", "Zeta.bkg"}},
        {"DATA\\S*", 0, {}},
        // Hidden entries only when asked for.
        {"DATA\\*.BKG", dos::kHidden, {".hidden.bkg", "alpha.BKG", "Beta.bkg", "Zeta.bkg"}},
        {"DATA\\SUB.BKG\\*.BKG", 0, {"inner.bkg"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_all(c.pattern, c.attr), c.found)
            << c.pattern << " attr " << static_cast<int>(c.attr);
    }
}

TEST_F(DosFindTest, EntriesCarryTheirAttributeAndSize) {
    dos::SearchRec rec;
    // Searching with kDirectory still returns plain files, and Zeta.bkg's size is 3, the length of
    // "zzz".
    ASSERT_EQ(dos::find_first("DATA\\Z*", dos::kDirectory, rec), dos::kNoError);
    EXPECT_EQ(rec.name, "Zeta.bkg");
    EXPECT_EQ(rec.size, 3u);
    EXPECT_EQ(rec.attr & dos::kDirectory, 0);

    ASSERT_EQ(dos::find_first("DATA\\SUB.*", dos::kDirectory, rec), dos::kNoError);
    EXPECT_EQ(rec.name, "Sub.bkg");
    EXPECT_NE(rec.attr & dos::kDirectory, 0);
}

// Both a missing directory and a path that runs through a file give kPathNotFound. After such a
// failure, find_next has nothing to return.
TEST_F(DosFindTest, MissingDirectoryIsPathNotFound) {
    dos::SearchRec rec;
    EXPECT_EQ(dos::find_first("NODIR\\*.BKG", dos::kAnyFile, rec), dos::kPathNotFound);
    EXPECT_EQ(dos::find_first("DATA\\NOTES.TXT\\*.*", dos::kAnyFile, rec), dos::kPathNotFound);
    EXPECT_EQ(dos::find_next(rec), dos::kNoMoreFiles) << "a failed search has nothing to give";
}

// Once the end is reached it stays there, and rec keeps the last name it was given.
TEST_F(DosFindTest, TheEndStaysTheEnd) {
    dos::SearchRec rec;
    ASSERT_EQ(dos::find_first("DATA\\X1.AST", 0, rec), dos::kNoError);
    EXPECT_EQ(dos::find_next(rec), dos::kNoMoreFiles);
    EXPECT_EQ(dos::find_next(rec), dos::kNoMoreFiles);
    EXPECT_EQ(rec.name, "x1.ast");
}

// Calling find_first again on the same record drops the unfinished earlier search completely.
TEST_F(DosFindTest, ANewSearchStartsAfresh) {
    dos::SearchRec rec;
    ASSERT_EQ(dos::find_first("DATA\\*.BKG", 0, rec), dos::kNoError);
    ASSERT_EQ(dos::find_next(rec), dos::kNoError);  // half-way through the first search
    ASSERT_EQ(dos::find_first("DATA\\*.AST", 0, rec), dos::kNoError);
    EXPECT_EQ(rec.name, "x1.ast");
    ASSERT_EQ(dos::find_next(rec), dos::kNoError);
    EXPECT_EQ(rec.name, "x22.ast");
    EXPECT_EQ(dos::find_next(rec), dos::kNoMoreFiles);
}

// ---- Command line -----------------------------------------------------------------------------

class DosCommandLineTest : public HeadlessTest {};

// Parameter 0 is the executable path and is not counted. Parameters 1 to param_count are the
// arguments, and any other index, negative ones included, gives "".
TEST_F(DosCommandLineTest, ParametersAreNumberedFromOne) {
    dos::set_command_line("/opt/kv/KESVAR.EXE", {"/DEBUG", "/data=pics", "?"});
    EXPECT_EQ(dos::param_count(), 3);
    EXPECT_EQ(dos::param_str(0), "/opt/kv/KESVAR.EXE");
    EXPECT_EQ(dos::exe_path(), "/opt/kv/KESVAR.EXE");
    EXPECT_EQ(dos::param_str(1), "/DEBUG");
    EXPECT_EQ(dos::param_str(2), "/data=pics");
    EXPECT_EQ(dos::param_str(3), "?");
    EXPECT_EQ(dos::param_str(4), "");
    EXPECT_EQ(dos::param_str(1000), "");
    EXPECT_EQ(dos::param_str(-1), "");
}

TEST_F(DosCommandLineTest, NoArguments) {
    dos::set_command_line("/opt/kv/KESVAR.EXE", {});
    EXPECT_EQ(dos::param_count(), 0);
    EXPECT_EQ(dos::param_str(0), "/opt/kv/KESVAR.EXE");
    EXPECT_EQ(dos::param_str(1), "");
}

// ---- Keyboard ---------------------------------------------------------------------------------

class DosKeyboardTest : public HeadlessTest {};

// Fifteen keys fill the buffer and a sixteenth is dropped. Reading one frees a slot, so the buffer
// then yields b through o followed by z.
TEST_F(DosKeyboardTest, BufferHoldsFifteenKeysInOrder) {
    EXPECT_FALSE(dos::key_pressed());
    for (int i = 0; i < dos::kKeyboardCapacity; ++i) {
        EXPECT_FALSE(dos::keyboard_full());
        EXPECT_TRUE(dos::push_key(static_cast<uint8_t>('a' + i), 0)) << i;
    }
    EXPECT_EQ(dos::kKeyboardCapacity, 15);
    EXPECT_TRUE(dos::keyboard_full());
    EXPECT_FALSE(dos::push_key('!', 0)) << "a full buffer drops the key";

    EXPECT_EQ(dos::read_key(), 'a');
    EXPECT_FALSE(dos::keyboard_full());
    EXPECT_TRUE(dos::push_key('z', 0));

    std::string rest;
    while (dos::key_pressed()) {
        rest += dos::read_key();
        ASSERT_LE(rest.size(), 20u);
    }
    EXPECT_EQ(rest, "bcdefghijklmnoz");
}

// An extended key (ASCII 0) takes two reads, first 0 and then its scan code. An ordinary key gives
// only its ASCII code, and its scan code of 16 is never returned.
TEST_F(DosKeyboardTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
    ASSERT_TRUE(dos::push_key(0, 59));  // F1
    ASSERT_TRUE(dos::push_key('q', 16));
    EXPECT_TRUE(dos::key_pressed());
    EXPECT_EQ(dos::read_key(), 0);
    EXPECT_TRUE(dos::key_pressed()) << "the scan code is still waiting";
    EXPECT_EQ(dos::read_key(), 59);
    EXPECT_EQ(dos::read_key(), 'q') << "an ordinary key reads as its ASCII code alone";
    EXPECT_FALSE(dos::key_pressed());
}

// Clearing also drops the scan code still pending from the half-read Up key.
TEST_F(DosKeyboardTest, ClearKeyboardDropsWaitingKeysAndAHalfReadOne) {
    ASSERT_TRUE(dos::push_key(0, 72));  // Up
    ASSERT_TRUE(dos::push_key('x', 45));
    ASSERT_EQ(dos::read_key(), 0);
    dos::clear_keyboard();
    EXPECT_FALSE(dos::key_pressed());
    EXPECT_FALSE(dos::keyboard_full());
}

// The key is scripted for 250 ms, so it is not there at first. read_key has to wait, moving the
// host's virtual clock up to the event, and the window allows a 10 ms overshoot.
TEST_F(DosKeyboardTest, ReadKeyWaitsForTheScriptsKey) {
    host::ScriptEvent key;
    key.kind = host::ScriptEvent::Kind::Key;
    key.time_us = 250'000;
    key.key = {0, 81};  // PgDn
    start_host({key});

    EXPECT_FALSE(dos::key_pressed());
    EXPECT_EQ(dos::read_key(), 0);
    EXPECT_GE(host().elapsed_us(), 250'000);
    EXPECT_LT(host().elapsed_us(), 260'000);
    EXPECT_EQ(static_cast<uint8_t>(dos::read_key()), 81);
}

// A host whose text-mode keyboard input has ended.
class ExhaustedHost : public host::HeadlessHost {
  public:
    // Constructed with default options, this host reports its keyboard input as ended at all
    // times.
    ExhaustedHost() : HeadlessHost(Options{}) {}
    bool keyboard_exhausted() override { return true; }
};

TEST_F(DosKeyboardTest, EndedTextInputAlwaysHasEnterWaiting) {
    ExhaustedHost exhausted;
    // The local host replaces the fixture's host only for this test. The final install puts the
    // fixture's host back before `exhausted` goes out of scope.
    host::install(&exhausted);

    // In text mode, ended input means a '\r' is always waiting.
    dos::set_text_mode(true);
    EXPECT_TRUE(dos::key_pressed());
    EXPECT_EQ(dos::read_key(), '\r');
    EXPECT_EQ(dos::read_key(), '\r');

    // Keys already in the buffer still come first.
    ASSERT_TRUE(dos::push_key('y', 21));
    EXPECT_EQ(dos::read_key(), 'y');

    // In the graphics mode the ended text input does not count.
    dos::set_text_mode(false);
    EXPECT_FALSE(dos::key_pressed());
    dos::set_text_mode(true);

    host::install(&host());
}

// ---- Clock ------------------------------------------------------------------------------------

TEST(DosDayNumberTest, CountsDaysFromNineteenSeventy) {
    // Days are counted from 1970-01-01 and are negative before it. For example, 1972-02-29 is 365
    // + 365 + 31 + 28 = 789. Both 1900 (no leap day) and 2000 (leap day) have 28 or 29 February
    // directly followed by 1 March.
    struct Case {
        int y, m, d;
        int32_t days;
    };
    const Case cases[] = {
        {1970, 1, 1, 0},       {1970, 1, 2, 1},      {1969, 12, 31, -1},   {1972, 2, 29, 789},
        {1972, 3, 1, 790},     {1994, 3, 1, 8825},   {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
        {1900, 2, 28, -25509}, {1900, 3, 1, -25508}, {2100, 3, 1, 47541},  {1600, 1, 1, -135140},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos::day_number(c.y, c.m, c.d), c.days) << c.y << '-' << c.m << '-' << c.d;
    }
    // Year ends and month ends follow on by one day.
    EXPECT_EQ(dos::day_number(1994, 1, 1) - dos::day_number(1993, 12, 31), 1);
    EXPECT_EQ(dos::day_number(1994, 5, 1) - dos::day_number(1994, 4, 30), 1);
}

class DosClockTest : public HeadlessTest {};

TEST_F(DosClockTest, TimeAndDateFollowTheHeadlessClock) {
    // The second argument starts the clock at 86399 seconds after midnight.
    start_host({}, 23 * 3600 + 59 * 60 + 59);  // a second before midnight

    dos::Time t = dos::get_time();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 0);
    dos::Date d = dos::get_date();
    EXPECT_EQ(d.year, host::kVirtualYear);
    EXPECT_EQ(d.month, host::kVirtualMonth);
    EXPECT_EQ(d.day, host::kVirtualDay);
    EXPECT_EQ(d.day_of_week, 2);  // 1 March 1994 was a Tuesday

    // 250 000 µs equals 25 hundredths, and the second stays at 59.
    host().advance(250'000);
    t = dos::get_time();
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 25);

    // The remaining 750 000 µs cross midnight, so the date moves to 2 March and the day of the
    // week from 2 to 3.
    host().advance(750'000);  // past midnight
    t = dos::get_time();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    d = dos::get_date();
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 2);
    EXPECT_EQ(d.day_of_week, 3);
}

// Each get_time has to let virtual time move forward. Otherwise the second would never change and
// the loop would stop at its million-read guard.
TEST_F(DosClockTest, ReadingTheClockInALoopLetsTimePass) {
    dos::Time start = dos::get_time();
    int reads = 0;
    while (dos::get_time().second == start.second) {
        ASSERT_LT(++reads, 1'000'000) << "the clock stands still";
    }
    EXPECT_GE(host().elapsed_us(), 1'000'000);
}

// ---- Console ----------------------------------------------------------------------------------

class DosConsoleTest : public HeadlessTest {};

// clear_screen writes nothing when standard output is redirected. The embedded NUL in "a\0b"s is
// passed through unchanged.
TEST_F(DosConsoleTest, WritesGoToStandardOutput) {
    StdoutCapture out;
    dos::write("Your score ");
    dos::write_line("was 1500.");
    dos::write_line();
    // Redirected output is not a terminal: clearing it writes nothing.
    dos::clear_screen();
    dos::write("a\0b"s);
    EXPECT_EQ(out.take(), "Your score was 1500.\n\na\0b"s);
}

// Every write also lands on the text screen, and clear_screen blanks it, even though standard
// output never sees the clear.
TEST_F(DosConsoleTest, WritesAndClearingLandOnTheTextScreenToo) {
    StdoutCapture out;
    dos::TextScreen& screen = dos::text_screen();
    dos::write("stale");
    dos::clear_screen();
    EXPECT_EQ(screen.row_text(0), "");
    dos::write("Your score ");
    dos::write_line("was 1500.");
    dos::write_line("Press any key to continue...");
    EXPECT_EQ(screen.row_text(0), "Your score was 1500.");
    EXPECT_EQ(screen.row_text(1), "Press any key to continue...");
    EXPECT_EQ(screen.cursor_row(), 2);
    EXPECT_EQ(screen.cursor_column(), 0);
    EXPECT_EQ(out.take(), "staleYour score was 1500.\nPress any key to continue...\n");

    // The graphics mode and back: the text mode is set again, blank, the cursor home.
    dos::set_text_mode(false);
    // Switching to graphics mode keeps the text screen's contents. Switching back clears it and
    // homes the cursor, while setting text mode when already in it changes nothing.
    EXPECT_EQ(screen.row_text(0), "Your score was 1500.") << "the graphics mode leaves it be";
    dos::set_text_mode(true);
    EXPECT_TRUE(screen.blank());
    EXPECT_EQ(screen.cursor_row(), 0);
    dos::set_text_mode(true);
    dos::write("x");
    dos::set_text_mode(true);
    EXPECT_EQ(screen.row_text(0), "x") << "staying in the text mode clears nothing";
}

}  // namespace
