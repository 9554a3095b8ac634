// Picture files of the player's own in the data directory, as pimtool writes them.
#include <gtest/gtest.h>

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

}  // namespace
