// CURSOR: the shape of the hardware text cursor on text-mode screens.
#pragma once

#include <cstdint>

namespace cursor {

inline constexpr uint8_t kUnderline = 0;
inline constexpr uint8_t kHalfBlock = 1;
inline constexpr uint8_t kFullBlock = 2;

void init();
// Sets the cursor's start and end scan lines through the video BIOS (interrupt 10h,
// function 1). Cell kind 1 is an 8-line character cell; any other is a 14-line cell.
void set_cursor_type(uint8_t type, int16_t cell_kind);

// The scan lines last given to the video BIOS (start, end); 0, 0 before any.
uint8_t start_line();
uint8_t end_line();

}  // namespace cursor
