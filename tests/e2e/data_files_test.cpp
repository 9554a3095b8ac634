// Picture files of the player's own in the data directory, as pimtool writes them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "pimtool/pim.h"

namespace {

// An image list of `count` small images (mask and display planes 0 and 1, a filled block after
// the blank lead byte), as the file pimtool would pack.
std::string image_file(pimtool::FileType type, int count) {
    pimtool::ImageList list;
    list.type = type;
    for (int i = 0; i < count; ++i) {
        pimtool::Image im = pimtool::make_image(32, 4, 12, {0, 1, 2});
        for (int y = 2; y < 10; ++y) {
            for (int x = 10; x < 28; ++x) {
                im.set_bit(0, x, y);
                im.set_bit(1 + (x + y) % 2, x, y);
            }
        }
        list.images.push_back(im);
    }
    const std::vector<uint8_t> bytes = pimtool::write_list(list);
    return {bytes.begin(), bytes.end()};
}

TEST(DataFilesE2E, OwnTargetAndVehicleFilesJoinTheBuiltInSets) {
    e2e::Run r =
        e2e::run({"--headless", "--script", "quit.kvs", "--seed", "2", "/DATA=.", "/DEBUG"},
                 {{"quit.kvs", "@5 click left\n@40 key Q\n"},
                  {"TOWNS.AST", image_file(pimtool::FileType::kGroundTargets, 2)},
                  {"JETS.LTR", image_file(pimtool::FileType::kLeftToRight, 3)},
                  {"COPTERS.RTL", image_file(pimtool::FileType::kRightToLeft, 1)},
                  // A file of the wrong type is refused and the game goes on.
                  {"WRONG.RTL", image_file(pimtool::FileType::kLeftToRight, 1)}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string log = r.file("KESDEMO.BUG");
    for (const char* line : {
             "KV_SITES.LOAD_ASSETS:  Loaded .\\TOWNS.AST okay.\n",
             "KV_SITES.LOAD_ASSETS:  Number of assets = 2\n",
             "BOMBER.LOAD_L_TO_R:  Loaded .\\JETS.LTR okay.\n",
             "BOMBER.LOAD_L_TO_R:  Number of L_TO_R BOMBERs = 3\n",
             "BOMBER.LOAD_R_TO_L:  Loaded .\\COPTERS.RTL okay.\n",
             "BOMBER.LOAD_R_TO_L:  Could not load .\\WRONG.RTL\n",
             "BOMBER.LOAD_R_TO_L:  Number of R_TO_L BOMBERs = 1\n",
             "HEAP:  Unaccounted for         0 bytes.\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// A background of three stripes of colour planes 0 and 1, as pimtool packs one.
std::string background_file() {
    pimtool::ImageList list;
    list.type = pimtool::FileType::kBackground;
    for (int s = 0; s < 3; ++s) {
        pimtool::Image stripe = pimtool::make_image(640, 80, 160, {1, 2});
        for (int y = 0; y < 160; y += 2) {
            stripe.set_bit(1 + s % 2, 100 + y, y);
        }
        list.images.push_back(stripe);
    }
    const std::vector<uint8_t> bytes = pimtool::write_list(list);
    return {bytes.begin(), bytes.end()};
}

// Folders of 30 characters, then one of the rest, to a relative path of `length` characters.
std::string deep_path(const std::string& top, size_t length) {
    std::string path = top;
    while (path.size() + 32 < length) {
        path += "/abcdefghijklmnopqrstuvwxyzabc";
    }
    return path + "/" + std::string(length - path.size() - 1, 'k');
}

// The executable in a folder deep enough for its path to pass 254 characters, and a data
// directory of 250: both once cut at 255 characters on the way to a file name.
TEST(DataFilesE2E, LongPathsToTheProgramAndItsDataWork) {
    const std::string exe = deep_path("game", 300);
    const std::string data = deep_path("pics", 250);
    e2e::Run r = e2e::run_at(
        exe, {"--headless", "--script", "quit.kvs", "--seed", "2", "/DATA=" + data, "/DEBUG"},
        {{"quit.kvs", "@5 click left\n@40 key Q\n"},
         {data + "/ONE.BKG", background_file()},
         {data + "/TOWNS.AST", image_file(pimtool::FileType::kGroundTargets, 2)}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string log = r.file("KESDEMO.BUG");
    std::string upper_data = data;
    for (char& c : upper_data) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The game names its own file so that the image reader adds no extension: a path with no
    // "." anywhere gets one more "./" before the base name.
    std::string own_name = r.dir + "/" + exe;
    if (own_name.find('.') == std::string::npos) {
        own_name.insert(own_name.rfind('/') + 1, "./");
    }
    EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
    for (const std::string& line : {
             "KV_OPEN.ATTEMPT_LOAD:  Loaded " + own_name + " okay.\n",
             "KV_OPEN.ATTEMPT_LOAD:  Loaded " + upper_data + "\\ONE.BKG okay.\n",
             std::string("KV_OPEN.LOAD_BKGS:  Number of bkgs = 2\n"),
             "KV_SITES.LOAD_ASSETS:  Loaded " + upper_data + "\\TOWNS.AST okay.\n",
             std::string("HEAP:  Unaccounted for         0 bytes.\n"),
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

}  // namespace
