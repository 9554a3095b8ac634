/*
 * Tests STR_UTIL: the log line and typing-delay reset of its start-up, the letter-only
 * upper-casing and trailing-blank trimming of strings, the blank padding from spaces, and the
 * console writers type_text and type_int. The timing tests read the headless host's clock before
 * and after a call, so they measure the emulated wait the typing delay adds after each character.
 */
#include "runtime/str_util.h"

#include <string>

#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
using namespace std::string_literals;

class StrUtilTest : public HeadlessTest {};

// The delay is set to 50 first, so reading 0 afterwards shows that init clears it.
TEST_F(StrUtilTest, InitLogsAndClearsTheTypingDelay) {
    echo::init();
    echo::set_echo(echo::echo_screen);
    str_util::set_typing_delay(50);

    StdoutCapture out;
    str_util::init();
    EXPECT_EQ(out.take(), "STR_UTIL:  Initializing.\n");
    EXPECT_EQ(str_util::typing_delay(), 0);
}

struct TextCase {
    std::string in;
    std::string out;
};

TEST_F(StrUtilTest, UpperTurnsOnlyTheLettersAToZ) {
    // The s suffix on the last case keeps the zero byte inside the string, so upper must go over
    // the whole length rather than stop at the null.
    const TextCase cases[] = {
        {"", ""},
        {"/debug", "/DEBUG"},
        {"/Data=c:\\My Pics", "/DATA=C:\\MY PICS"},
        {"ALREADY UPPER 123", "ALREADY UPPER 123"},
        // The neighbours of the letter ranges stay: @ [ ` {
        {"@az[`AZ{", "@AZ[`AZ{"},
        // Bytes above 127 are not letters here.
        {"\xe4\xe9\xfc", "\xe4\xe9\xfc"},
        {"a\0b"s, "A\0B"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str_util::upper(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST_F(StrUtilTest, TrimDropsOnlyTrailingBlanks) {
    // Leading blanks stay: "  A  " keeps its two front blanks and loses only the two after the A.
    const TextCase cases[] = {
        {"", ""},
        {" ", ""},
        {"      ", ""},
        {"  A  ", "  A"},
        {"A", "A"},
        {"A B C ", "A B C"},
        {"Page 1", "Page 1"},
        // Only blanks count: a tab or an end of line stays.
        {"A\t", "A\t"},
        {"A \t  ", "A \t"},
        {"A\r ", "A\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str_util::trim(c.in), c.out) << '"' << c.in << '"';
    }
}

// Any count of zero or less gives an empty string, down to -32768.
TEST_F(StrUtilTest, SpacesGivesThatManyBlanks) {
    EXPECT_EQ(str_util::spaces(0), "");
    EXPECT_EQ(str_util::spaces(-1), "");
    EXPECT_EQ(str_util::spaces(-32768), "");
    EXPECT_EQ(str_util::spaces(1), " ");
    EXPECT_EQ(str_util::spaces(5), "     ");
    EXPECT_EQ(str_util::spaces(255), std::string(255, ' '));
}

TEST_F(StrUtilTest, TypeIntRightAlignsToTheWidth) {
    struct Case {
        int32_t value;
        int16_t width;
        std::string typed;
    };
    // The width is a minimum: 123 in width 8 gets five blanks before its three digits, while a
    // value longer than the width, or a zero or negative width, gives the digits alone.
    const Case cases[] = {
        {123, 8, "     123"},
        {-50, 1, "-50"},
        {-50, 4, " -50"},
        {123, 3, "123"},
        {0, 0, "0"},
        {0, 3, "  0"},
        {7, -5, "7"},
        // The most negative width must not wrap round into a huge one.
        {5, -32768, "5"},
        {-1, -32767, "-1"},
        {2147483647, 12, "  2147483647"},
        {-2147483647 - 1, 0, "-2147483648"},
    };
    // A new capture for each case keeps one case's output out of the next one's.
    for (const auto& c : cases) {
        StdoutCapture out;
        str_util::type_int(c.value, c.width);
        EXPECT_EQ(out.take(), c.typed) << c.value << " width " << c.width;
    }
}

TEST_F(StrUtilTest, TypeTextWritesEveryCharacterToTheConsole) {
    StdoutCapture out;
    str_util::type_text("Score:  1,000\n");
    str_util::type_text("");
    str_util::type_text("X");
    EXPECT_EQ(out.take(), "Score:  1,000\nX");
}

TEST_F(StrUtilTest, TypeTextWaitsTheTypingDelayAfterEachCharacter) {
    str_util::set_typing_delay(50);
    // With 50 ms a character, "Game over" (9 characters) must take between 360,000 and 459,000
    // microseconds; the upper bound allows 1 ms of slack per character.
    for (const char* text : {"A", "ABCD", "Game over"}) {
        const int64_t n = static_cast<int64_t>(std::string(text).size());
        StdoutCapture out;
        int64_t before = host().elapsed_us();
        str_util::type_text(text);
        int64_t took = host().elapsed_us() - before;
        EXPECT_EQ(out.take(), text);
        // Each wait runs to the fifth hundredth tick after it starts: 40 to 50 ms.
        EXPECT_GE(took, n * 40'000) << text;
        EXPECT_LE(took, n * 51'000) << text;
    }
}

// With no delay, nine characters must finish under 10 ms, less than a single 50 ms wait.
TEST_F(StrUtilTest, NoTypingDelayTypesAtOnce) {
    str_util::set_typing_delay(0);
    StdoutCapture out;
    int64_t before = host().elapsed_us();
    str_util::type_text("Game over");
    EXPECT_LT(host().elapsed_us() - before, 10'000);
    EXPECT_EQ(out.take(), "Game over");
}

// The five padding blanks are typed like digits, so eight characters wait: between 320,000 and
// 408,000 microseconds.
TEST_F(StrUtilTest, TypeIntTypesItsBlanksTooWithTheDelay) {
    str_util::set_typing_delay(50);
    StdoutCapture out;
    int64_t before = host().elapsed_us();
    str_util::type_int(123, 8);
    int64_t took = host().elapsed_us() - before;
    EXPECT_EQ(out.take(), "     123");
    EXPECT_GE(took, 8 * 40'000);
    EXPECT_LE(took, 8 * 51'000);
}

}  // namespace
