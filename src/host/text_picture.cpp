/*
 * Renders the emulated text screen into a 640 x 480 frame of 0x00RRGGBB pixels, each cell becoming
 * 8 x 16 pixels coloured from its attribute. draw() clears the frame to black and calls draw_row()
 * for each row; draw_row() can also be called alone to redraw one row.
 */
#include "host/text_picture.h"

#include <algorithm>

#include "platform/graph/font_data.h"

namespace host::text_picture {

namespace {
using platform::dos::TextScreen;
}

uint32_t colour(int index) {
    // The colour text mode's sixteen colours, brown included.
    static constexpr uint32_t kColours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    // Masking with 15 keeps any int inside the table.
    return kColours[index & 15];
}

void draw_row(const TextScreen& screen, int row, bool cursor_on, uint32_t* frame) {
    namespace font = platform::graph::font_data;
    const bool cursor_here = cursor_on && screen.cursor_row() == row;
    for (int col = 0; col < TextScreen::kColumns; ++col) {
        const TextScreen::Cell& c = screen.cell(col, row);
        const uint32_t fg = colour(c.attr & 15);
        // Only three bits make the background: attribute 0x9E gives foreground 14 and background
        // 1, and bit 7 does not brighten it.
        const uint32_t bg = colour((c.attr >> 4) & 7);
        const bool cursor_cell = cursor_here && screen.cursor_column() == col;
        for (int line = 0; line < kCellHeight; ++line) {
            uint8_t bits = font::kBitmap[c.ch][line / 2];
            // The cursor's lines are filled, so they show in the cell's foreground colour.
            if (cursor_cell && line >= kCursorFirstLine && line <= kCursorLastLine) {
                bits = 0xFF;
            }
            uint32_t* out = frame +
                            static_cast<size_t>(kTop + row * kCellHeight + line) * kFrameWidth +
                            col * kCellWidth;
            for (int x = 0; x < kCellWidth; ++x) {
                // Bit 7 is the leftmost pixel of the cell.
                out[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
}

void draw(const TextScreen& screen, bool cursor_on, uint32_t* frame) {
    std::fill_n(frame, static_cast<size_t>(kFrameWidth) * kFrameHeight, colour(0));
    for (int row = 0; row < TextScreen::kRows; ++row) {
        draw_row(screen, row, cursor_on, frame);
    }
}

}  // namespace host::text_picture
