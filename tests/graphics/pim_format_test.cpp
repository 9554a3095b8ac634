#include "graphics/pim_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using pim_format::Shape;
using pim_format::StripeFault;

constexpr uint8_t kColour01 = 0b00110;

std::vector<Shape> plain_stripes() {
    return std::vector<Shape>(3, Shape{640, 80, 160, kColour01});
}

struct BackgroundCase {
    const char* name;
    std::function<void(std::vector<Shape>&)> change;
    StripeFault fault;
    int stripe;
};

// Refused is only what leaves the 12,800 bytes of colour planes 0 and 1 of one of the first
// three stripes incomplete; anything beyond them is allowed.
TEST(PimFormat, BackgroundRuleRefusesOnlyMissingPictureBytes) {
    const BackgroundCase cases[] = {
        {"three plain stripes", [](auto&) {}, StripeFault::kNone, -1},
        {"a mask", [](auto& s) { s[1].planes |= 1; }, StripeFault::kNone, -1},
        {"colour planes 2 and 3", [](auto& s) { s[2].planes = 0b11110; }, StripeFault::kNone, -1},
        {"a fourth image, even a broken one",
         [](auto& s) {
             s.push_back(Shape{1, 1, 1, 0});
         },
         StripeFault::kNone, -1},
        {"wider, taller, longer rows",
         [](auto& s) {
             s[0] = Shape{648, 81, 204, kColour01};
         },
         StripeFault::kNone, -1},
        {"no images", [](auto& s) { s.clear(); }, StripeFault::kTooFewStripes, -1},
        {"two stripes", [](auto& s) { s.pop_back(); }, StripeFault::kTooFewStripes, -1},
        {"632 pixels wide", [](auto& s) { s[1].width = 632; }, StripeFault::kTooNarrow, 1},
        {"negative width", [](auto& s) { s[0].width = -640; }, StripeFault::kTooNarrow, 0},
        {"pitch 79", [](auto& s) { s[2].pitch = 79; }, StripeFault::kPitchTooSmall, 2},
        {"159 rows", [](auto& s) { s[2].height = 159; }, StripeFault::kTooShort, 2},
        {"no colour plane 0", [](auto& s) { s[0].planes = 0b11101; },
         StripeFault::kColourPlanesMissing, 0},
        {"no colour plane 1", [](auto& s) { s[1].planes = 0b00011; },
         StripeFault::kColourPlanesMissing, 1},
        {"the first fault counts", [](auto& s) { s[1].height = 1, s[2].width = 1; },
         StripeFault::kTooShort, 1},
    };
    for (const BackgroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shape> shapes = plain_stripes();
        c.change(shapes);
        const pim_format::BackgroundCheck check = pim_format::check_background(shapes);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.stripe, c.stripe);
        EXPECT_EQ(check.ok(), c.fault == StripeFault::kNone);
    }
}

}  // namespace
