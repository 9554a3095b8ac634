// MESS: one-line message boxes and text prompts drawn over the graphics screen and taken away
// again without a trace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mess {

// Box outline, text (and text cursor) and box fill colours.
extern int16_t mess_frame_color;
extern int16_t mess_text_color;
extern int16_t mess_fill_color;

// Logs the start, links the exit routine and sets the colours to 15, 15, 0.
void init();

// Takes away the caller's previous message (when `save` is set), shows `text` in a box at
// (x, y) and hands back the picture from under it in `save` and `size`.
void disp_mess(std::string_view text, int16_t x, int16_t y, void*& save, uint32_t& size);
// Puts the saved picture back at (x, y) and frees it; save becomes null and size 0.
void erase_mess(void*& save, uint32_t& size, int16_t x, int16_t y);
// Shows `prompt` with `answer` as the default, lets the player edit it (up to `max_length`
// characters) and returns with the box gone. Enter or a mouse button ends the input; closing
// the window ends it too and leaves `answer` as it was given.
void get_text(std::string_view prompt, int16_t x, int16_t y, uint8_t max_length,
              std::string& answer);

}  // namespace mess
