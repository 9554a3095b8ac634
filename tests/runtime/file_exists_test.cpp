/*
 * Checks file_exists::file_exists on a small tree written in SetUp. It must answer true only for
 * regular files and match DOS-style names without regard to letter case, with backslashes and an
 * optional drive prefix. It must also log nothing and leave no descriptor open.
 */
#include "runtime/file_exists.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;

class FileExistsTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The names on disk mix cases, so the upper- and lower-case spellings in the cases test
        // case-insensitive lookup.
        write_file("data/Pics/sky.bkg", "picture");
        write_file("KESDEMO.BUG", "");
        // An empty directory, which must answer false like any other directory.
        mkdir("data/empty", 0755);
    }

    // Counts open descriptors by listing /proc/self/fd. The iterator's own descriptor is counted
    // in both the before and after readings, so the difference stays exact.
    static int open_descriptors() {
        int n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator("/proc/self/fd")) {
            ++n;
        }
        return n;
    }
};

TEST_F(FileExistsTest, AnswersForFilesOnly) {
    struct Case {
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {"", false},
        {"data/Pics/sky.bkg", true},
        {"KESDEMO.BUG", true},  // an empty file exists too
        {"missing.bkg", false},
        {"data/Pics/missing.bkg", false},
        {"nodir/sky.bkg", false},
        {"data", false},  // directories are not files
        {"data/Pics", false},
        {"data/empty", false},
        {".", false},
        // DOS spellings: any letter case, backslashes, a drive prefix.
        {"DATA\\PICS\\SKY.BKG", true},
        {"C:DATA\\PICS\\SKY.BKG", true},
        {"c:data/pics/Sky.Bkg", true},
        {"kesdemo.bug", true},
        {"DATA\\PICS", false},
        {"DATA\\PICS\\SKY.BK", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_exists::file_exists(c.name), c.exists) << '"' << c.name << '"';
    }
}

TEST_F(FileExistsTest, FindsAnAbsoluteDosNameWithADriveAndBackslashes) {
    // An absolute path after the drive letter, turned entirely into backslashes and upper case,
    // while the file on disk is data/Pics/sky.bkg.
    std::string name = "C:" + dir() + "/data/pics/SKY.BKG";
    std::replace(name.begin(), name.end(), '/', '\\');
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_TRUE(file_exists::file_exists(name)) << name;
}

TEST_F(FileExistsTest, AFailedOpenIsNotReportedAndNothingStaysOpen) {
    echo::init();
    echo::set_echo(echo::echo_screen);
    StdoutCapture out;
    int before = open_descriptors();
    // Fifty rounds of each kind of answer turn a leak of even one descriptor per call into a clear
    // change in the count.
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(file_exists::file_exists("missing.bkg"));
        EXPECT_FALSE(file_exists::file_exists("data"));
        EXPECT_TRUE(file_exists::file_exists("DATA\\PICS\\SKY.BKG"));
    }
    int after = open_descriptors();
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(after, before);
}

}  // namespace
