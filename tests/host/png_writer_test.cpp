/*
 * Tests host::write_png by writing arrays of packed 0xRRGGBB pixels, reading them back from dir()
 * with kvtest::read_picture, and comparing the size and every pixel. Success is an empty returned
 * string. Each failure returns a non-empty message, and for file errors that message is the
 * system's error text.
 */
#include "host/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/headless_fixture.h"
#include "support/png_file.h"

namespace {

class PngWriterTest : public kvtest::HeadlessTest {};

TEST_F(PngWriterTest, WritesEveryPixelInRowOrder) {
    const int w = 7, h = 3;
    std::vector<uint32_t> rgb(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Multiplying the index spreads values over all three channels, and the mask keeps each
        // pixel to 24 bits.
        rgb[i] = static_cast<uint32_t>(i * 0x0A0B0C) & 0xFFFFFF;
    }
    // Pure red, green and blue at the first pixel, the end of the first row and the last pixel
    // would expose a channel swap or a row-order error.
    rgb[0] = 0xFF0000;
    rgb[w - 1] = 0x00FF00;
    rgb[w * h - 1] = 0x0000FF;
    ASSERT_EQ(host::write_png("pic.png", rgb.data(), w, h), "");
    kvtest::Picture p = kvtest::read_picture(dir() + "/pic.png");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
    EXPECT_EQ(p.rgb, rgb);
}

TEST_F(PngWriterTest, ReplacesAnOlderFile) {
    // The old 100000-byte file is far longer than a 1x1 PNG, so leftover bytes would spoil the
    // read unless the file is replaced whole.
    write_file("pic.png", std::string(100000, 'x'));
    uint32_t px = 0xFFFFFF;
    ASSERT_EQ(host::write_png("pic.png", &px, 1, 1), "");
    kvtest::Picture p = kvtest::read_picture(dir() + "/pic.png");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.rgb, std::vector<uint32_t>{0xFFFFFF});
}

TEST_F(PngWriterTest, SaysWhyAFileCannotBeWritten) {
    uint32_t px = 0;
    EXPECT_EQ(host::write_png("missing/pic.png", &px, 1, 1), "No such file or directory");
    EXPECT_FALSE(file_present("missing"));
    std::filesystem::create_directory(dir() + "/sub");
    EXPECT_EQ(host::write_png("sub", &px, 1, 1), "Is a directory");
    // A zero width is refused with some message, and its wording is not pinned.
    EXPECT_NE(host::write_png("pic.png", &px, 0, 5), "");
}

TEST_F(PngWriterTest, ReportsADiskThatIsFull) {
    // /dev/full accepts the open but fails every write for lack of space, so the error must
    // surface from the writer.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::vector<uint32_t> rgb(640 * 480, 0x808080);
    EXPECT_NE(host::write_png("/dev/full", rgb.data(), 640, 480), "");
}

}  // namespace
