// The command-line help, run through the real program.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

// Every text is followed by a newline, so an empty string adds a blank line: {"a", ""} gives
// "a\n\n".
std::string lines(std::initializer_list<const char*> texts) {
    std::string s;
    for (const char* t : texts) {
        s += t;
        s += "\n";
    }
    return s;
}

// Each of the four pages ends with this prompt and then waits for a key.
const std::string kPrompt = "Press any key to continue...\n";

// The console is not cleared when standard output is not a terminal, so the pages follow
// each other as plain lines.
const std::string kPage1 =
    lines({"Kestrovar Version 1.3D", "", "   /HELP", "", "   Kestrovar hardware requirements:", "",
           "      2 or 3 button mouse.", "      AT compatible (Any of 80286, 80386, 80486).",
           "      VGA graphics card.", "      640K convention memory.",
           "      Expanded memory optional but recommended.", "", ""}) +
    kPrompt;
// The mouse and EMS sections share the second page, with a single prompt after both.
const std::string kPage2 = lines({"", "   Mouse button switches:", "", "         /BUTTONS=2",
                                  "         /BUTTONS=3", "", ""}) +
                           lines({"", "   EMS memory switches:", "",
                                  "         /NOEMS     Using this switch will prevent the",
                                  "                    use of expanded memory even though",
                                  "                    it may be available.", "", ""}) +
                           kPrompt;
const std::string kPage3 =
    lines({"", "   Alternate directory switches:", "", "         /DATA=directory_path", "",
           "              This switch can be used to specify a",
           "              directory where the optional data files",
           "              used by Kestrovar are located (if",
           "              other than the current directory).", "",
           "              Optional data files have the following",
           "              file name extentions:", "", "                 .LTR, .RTL, .AST, and .BKG",
           "", ""}) +
    kPrompt;
const std::string kPage4 = lines({"", "   Additional HELP:", "",
                                  "         Additional help can be found in the Instructions",
                                  "         under the Kestrovar menu option.", "",
                                  "         Press the F1 function key or the ESC key to get",
                                  "         the menu during play.  To continue play, press",
                                  "         either the F1 function key or the ESC key.", "",
                                  "         Press the 'Q' key to QUIT the game.", "", ""}) +
                           kPrompt;
// The whole expected output when all four pages are turned and nothing else is written.
const std::string kAllPages = kPage1 + kPage2 + kPage3 + kPage4;

// One key for each page's prompt; no Q follows, so the program ends on its own once the fourth
// page is turned.
const std::string kFourKeys = "key A\n+1 key ENTER\n+1 key SPACE\n+1 key z\n";

// The cases show that the check ignores case, accepts "?" as well, and ignores any arguments after
// the first.
TEST(HelpE2E, FirstArgumentShowsTheFourPages) {
    const std::vector<std::vector<std::string>> cases = {
        {"/HELP"}, {"?"}, {"/help"}, {"/Help", "/DEBUG"}, {"?", "more", "words"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        e2e::Run r = e2e::run_script(kFourKeys, args);
        EXPECT_EQ(r.exit_code, 0);
        // Exact equality means the pages, and only the pages, reached standard output.
        EXPECT_EQ(r.out, kAllPages);
        EXPECT_EQ(r.err, "");
        // The help ends the program before logging starts: no log file, even with /DEBUG.
        EXPECT_EQ(r.files(), std::vector<std::string>{e2e::kScriptName});
    }
}

TEST(HelpE2E, EachPageWaitsForItsKey) {
    // Two keys, then the program is closed at 30 s while the third page waits.
    e2e::Run r = e2e::run_script("@1 key x\n@2 key y\n", {"--until", "30", "/HELP"});
    EXPECT_EQ(r.exit_code, 0);
    // Only three pages appear: the third prompt is still waiting when --until stops the program,
    // and the exit code is still 0.
    EXPECT_EQ(r.out, kPage1 + kPage2 + kPage3);
}

TEST(HelpE2E, AnExtendedKeyTurnsOnePage) {
    // F1 and PgDn each arrive as two codes; each still turns only one page.
    e2e::Run r = e2e::run_script("@1 key F1\n@2 key PGDN\n", {"--until", "30", "?"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPage1 + kPage2 + kPage3);

    // Four extended keys turn exactly four pages, so the second code of each key is never taken
    // for the next page's key.
    e2e::Run four = e2e::run_script("key F1\nkey F10\nkey UP\nkey PGUP\n", {"/HELP"});
    EXPECT_EQ(four.exit_code, 0);
    EXPECT_EQ(four.out, kAllPages);
}

// Help given later, with extra characters, with another prefix, or as a Unix-style switch is not
// recognised, so the game starts and kQuitScript ends it with Q.
TEST(HelpE2E, OnlyTheFirstArgumentAsksForHelp) {
    const std::vector<std::vector<std::string>> cases = {
        {"/DEBUG", "?"}, {"/DEBUG", "/help"}, {"/HELPME"}, {"/?"}, {"HELP"}, {"??"}, {"-h"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        e2e::Run r = e2e::run_script(e2e::kQuitScript, args);
        EXPECT_EQ(r.exit_code, 0);
        // Neither the prompt nor the version line may appear, so no help page was printed.
        EXPECT_EQ(r.out.find("Press any key to continue..."), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Kestrovar Version"), std::string::npos) << r.out;
    }
    // With /DEBUG first the game started and logged.
    e2e::Run r = e2e::run_script(e2e::kQuitScript, {"/DEBUG", "?"});
    // The log's shutdown line shows the game itself ran rather than the help.
    EXPECT_NE(r.file("KESDEMO.BUG").find("KV:  Shutting down."), std::string::npos);
}

}  // namespace
