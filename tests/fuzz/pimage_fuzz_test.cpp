// Replays inputs through the image reader's fuzz harness: well-formed files as a control, then
// broken ones, each of which must read as nothing and give every byte of memory back.
#include "fuzz/pimage_fuzz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pimage.h"
#include "support/headless_fixture.h"
#include "support/pim_writer.h"

namespace {

using kvtest::PimImage;

class PimageFuzzTest : public kvtest::HeadlessTest {
  protected:
    static pimage_fuzz::Outcome run(const std::string& input) {
        return pimage_fuzz::run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
};

std::vector<PimImage> two_vehicles() {
    std::vector<PimImage> v(2);
    v[0] = PimImage{40, 5, 12, {}};
    v[0].with_plane(0).with_plane(1).with_plane(2);
    v[1] = PimImage{64, 8, 30, {}};
    v[1].with_plane(0, 3).with_plane(1, 5).with_plane(2, 7);
    return v;
}

TEST_F(PimageFuzzTest, WellFormedFilesAreReadUnderTheirOwnType) {
    auto outcome = run(kvtest::pim_file(pimage::kLtrType, two_vehicles()));
    EXPECT_EQ(std::vector<int>(outcome.images, outcome.images + pimage_fuzz::kFileTypes),
              (std::vector<int>{0, 0, 2, 0, 0}));
    EXPECT_FALSE(outcome.background_read);
    EXPECT_TRUE(outcome.memory_balanced);

    outcome = run(kvtest::pim_file(pimage::kBkgType, kvtest::background_stripes()));
    EXPECT_EQ(outcome.images[1], 3);
    EXPECT_TRUE(outcome.background_read);
    EXPECT_TRUE(outcome.memory_balanced);
    EXPECT_EQ(LLVMFuzzerTestOneInput(nullptr, 0), 0);
}

TEST_F(PimageFuzzTest, MalformedInputsReadAsNothing) {
    const std::string good = kvtest::pim_file(pimage::kAstType, two_vehicles());
    std::vector<std::string> broken = {
        "",
        "\x82",
        good.substr(0, 13),
        good.substr(0, good.size() - 1),
        good.substr(0, 14 + 34 + 60 + 61),
        kvtest::pim_header(pimage::kAstType, 32767),
        kvtest::pim_header(pimage::kBkgType, -5),
        std::string(300, '\xFF'),
        kvtest::pim_header(pimage::kBkgType, 3) + kvtest::pim_record(two_vehicles()[0]),
    };
    // Negative, oversized and inconsistent records, with plenty of bytes after them.
    for (PimImage shape :
         {PimImage{8, 1, -1, {}}, PimImage{-8, -1, -1, {}}, PimImage{2048, 256, 256, {}},
          PimImage{800, 80, 820, {}}, PimImage{640, 80, 32767, {}}, PimImage{72, 8, 1, {}}}) {
        shape.planes[0] = shape.planes[3] = {9, 9, 9};
        broken.push_back(kvtest::pim_header(pimage::kAstType, 2) + kvtest::pim_record(shape) +
                         std::string(70000, '\x01'));
        broken.push_back(kvtest::pim_header(pimage::kBkgType, 3) + kvtest::pim_record(shape) +
                         std::string(70000, '\x01'));
    }
    for (size_t k = 0; k < broken.size(); ++k) {
        SCOPED_TRACE(k);
        const auto outcome = run(broken[k]);
        EXPECT_EQ(std::vector<int>(outcome.images, outcome.images + pimage_fuzz::kFileTypes),
                  std::vector<int>(pimage_fuzz::kFileTypes, 0));
        EXPECT_FALSE(outcome.background_read);
        EXPECT_TRUE(outcome.memory_balanced);
    }

    // Every byte of a good file's header and first record flipped in turn: some still read
    // (the links are ignored), none may keep memory.
    for (size_t k = 0; k < 14 + 34; ++k) {
        std::string flipped = good;
        flipped[k] = static_cast<char>(flipped[k] ^ 0x80);
        SCOPED_TRACE(k);
        EXPECT_TRUE(run(flipped).memory_balanced);
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(flipped.data()),
                                         flipped.size()),
                  0);
    }
}

}  // namespace
