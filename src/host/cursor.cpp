/*
 * Draws the mouse driver's arrow over the VGA picture. The arrow's shape is a fixed grid of
 * outline, fill and transparent cells, read one pixel at a time and copied with clipping into a
 * picture buffer. compose_screen first fills the buffer from video memory and only then draws the
 * arrow, so the arrow lies on top.
 */
#include "host/cursor.h"

#include <cstddef>

#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"

namespace host::cursor {

namespace {

// `X` outline, `.` fill, blank transparent; the tip is the top-left pixel.
constexpr const char* kShape[kHeight] = {
    "X          ",  //
    "XX         ",  //
    "X.X        ",  //
    "X..X       ",  //
    "X...X      ",  //
    "X....X     ",  //
    "X.....X    ",  //
    "X......X   ",  //
    "X.......X  ",  //
    "X........X ",  //
    "X.....XXXXX",  //
    "X..X..X    ",  //
    "X.X X..X   ",  //
    "XX  X..X   ",  //
    "X    X..X  ",  //
    "     X..X  ",  //
    "      XX   ",  //
};

}  // namespace

State driver_state() {
    namespace md = platform::mouse_driver;
    State s;
    s.visible = md::cursor_visible();
    // A hidden cursor keeps x and y at 0, so any two hidden states compare equal wherever the
    // driver's position is.
    if (s.visible) {
        s.x = md::cursor_x();
        s.y = md::cursor_y();
    }
    return s;
}

bool shape_pixel(int col, int row, uint32_t& rgb) {
    // Checked before indexing, since each row string holds exactly kWidth cells.
    if (col < 0 || col >= kWidth || row < 0 || row >= kHeight) {
        return false;
    }
    switch (kShape[row][col]) {
        case 'X':
            rgb = kOutline;
            return true;
        case '.':
            rgb = kFill;
            return true;
        default:
            return false;
    }
}

void draw(uint32_t* rgb, int width, int height, int x, int y) {
    for (int row = 0; row < kHeight; ++row) {
        int py = y + row;
        // Rows outside the picture are skipped whole; columns are clipped one pixel at a time
        // below.
        if (py < 0 || py >= height) {
            continue;
        }
        for (int col = 0; col < kWidth; ++col) {
            int px = x + col;
            uint32_t c;
            if (px >= 0 && px < width && shape_pixel(col, row, c)) {
                rgb[static_cast<size_t>(py) * width + px] = c;
            }
        }
    }
}

void compose_screen(uint32_t* rgb) {
    platform::vga::scan_out(rgb);
    State s = driver_state();
    if (s.visible) {
        draw(rgb, platform::vga::kWidth, platform::vga::kHeight, s.x, s.y);
    }
}

}  // namespace host::cursor
