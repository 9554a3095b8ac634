/*
 * Checks the image module: init logs one line, and image_width reads a bitmap's width from its
 * header. Some bitmaps come from getimage on the headless graphics library; hand-built four-byte
 * headers pin down the arithmetic.
 */
#include "graphics/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graph/graph.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::StdoutCapture;
namespace graph = platform::graph;

class ImageTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);
    }
};

TEST_F(ImageTest, InitLogs) {
    StdoutCapture out;
    image::init();
    EXPECT_EQ(out.take(), "IMAGE:  Initializing.\n");
}

TEST_F(ImageTest, WidthOfAGraphicsLibraryBitmap) {
    int driver = graph::kDetect, mode = 0;
    graph::initgraph(driver, mode, "");
    // The emblem's size: 50 x 44.
    std::vector<uint8_t> bitmap(graph::imagesize(0, 0, 49, 43));
    graph::getimage(0, 0, 49, 43, bitmap.data());
    EXPECT_EQ(image::image_width(bitmap.data()), 50);
    // A single column from row 3 to row 100 gives width 1 even though its height is 98.
    graph::getimage(3, 3, 3, 100, bitmap.data());
    EXPECT_EQ(image::image_width(bitmap.data()), 1);

    // The first word, little-endian, plus one; the height does not count.
    const uint8_t words[][4] = {{0x00, 0x01, 0x05, 0x00}, {0xFF, 0xFF, 0, 0}, {0x7F, 0x02, 9, 9}};
    // Bytes 0x00, 0x01 read little-endian give 256, and adding one gives 257. The {0x7F, 0x02}
    // header gives 639 + 1 = 640.
    EXPECT_EQ(image::image_width(words[0]), 257);
    EXPECT_EQ(image::image_width(words[1]), 65536);
    EXPECT_EQ(image::image_width(words[2]), 640);
    // A null bitmap answers 0 rather than being read.
    EXPECT_EQ(image::image_width(nullptr), 0);
}

}  // namespace
