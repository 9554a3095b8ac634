// The picture a monitor shows of the console's text screen: 80 x 25 cells of 8 x 16 pixels
// (the built-in 8 x 8 font, each of its lines shown twice), 640 x 400 pixels centred in the
// 640 x 480 frame the window shows, black around them.
#pragma once

#include <cstdint>

#include "platform/dos/text_screen.h"

namespace host::text_picture {

inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;
inline constexpr int kTop = (kFrameHeight - platform::dos::TextScreen::kRows * kCellHeight) / 2;
// The cursor: an underline on these lines of its cell.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;
// The cursor blinks: on for this many 70 Hz frames, then off as long.
inline constexpr int kBlinkFrames = 16;

// A text attribute's colour (0-15) as 0x00RRGGBB.
uint32_t colour(int index);

// Draws text row `row` into `frame` (kFrameWidth x kFrameHeight, 0x00RRGGBB), with the
// cursor's underline when it is on that row and `cursor_on`.
void draw_row(const platform::dos::TextScreen& screen, int row, bool cursor_on, uint32_t* frame);
// Blanks the whole frame and draws every row.
void draw(const platform::dos::TextScreen& screen, bool cursor_on, uint32_t* frame);

}  // namespace host::text_picture
