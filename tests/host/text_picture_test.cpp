#include "host/text_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/graph/font_data.h"

namespace {

namespace tp = host::text_picture;
using platform::dos::TextScreen;

TEST(TextPictureTest, CellsShowTheFontsLinesTwiceInLightGreyOnBlack) {
    TextScreen screen;
    screen.write("\n\n   K?\n");  // 'K' in column 3 of row 2; the cursor on row 3
    std::vector<uint32_t> frame(static_cast<size_t>(tp::kFrameWidth) * tp::kFrameHeight, 1);
    tp::draw(screen, true, frame.data());
    const uint32_t grey = 0xAAAAAA, black = 0;
    for (unsigned char ch : {'K', '?'}) {
        const int col = ch == 'K' ? 3 : 4;
        for (int line = 0; line < tp::kCellHeight; ++line) {
            for (int x = 0; x < tp::kCellWidth; ++x) {
                const bool on = platform::graph::font_data::kBitmap[ch][line / 2] & (0x80 >> x);
                const int fx = col * tp::kCellWidth + x, fy = tp::kTop + 2 * tp::kCellHeight + line;
                ASSERT_EQ(frame[static_cast<size_t>(fy) * tp::kFrameWidth + fx], on ? grey : black)
                    << ch << " at " << x << "," << line;
            }
        }
    }
    // Above and below the text area, and the blank cells: black.
    for (int fy : {0, tp::kTop - 1, tp::kTop + 25 * tp::kCellHeight, tp::kFrameHeight - 1}) {
        EXPECT_EQ(frame[static_cast<size_t>(fy) * tp::kFrameWidth + 20], black) << fy;
    }
    // The cursor: an underline in the cell it stands on, and only there.
    const int cursor_y = tp::kTop + 3 * tp::kCellHeight;
    for (int line = 0; line < tp::kCellHeight; ++line) {
        const bool underline = line >= tp::kCursorFirstLine && line <= tp::kCursorLastLine;
        for (int fx : {0, 7}) {
            EXPECT_EQ(frame[static_cast<size_t>(cursor_y + line) * tp::kFrameWidth + fx],
                      underline ? grey : black)
                << line;
        }
        EXPECT_EQ(frame[static_cast<size_t>(cursor_y + line) * tp::kFrameWidth + 8], black);
    }
    // With the cursor's blink off, its cell is blank.
    tp::draw(screen, false, frame.data());
    EXPECT_EQ(frame[static_cast<size_t>(cursor_y + tp::kCursorFirstLine) * tp::kFrameWidth], black);
}

}  // namespace
