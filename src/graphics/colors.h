// COLORS: the game's 16 colours, palette fades, the border colour and the way back to text.
//
// A colour value c is read as two layers: the background layer c mod 4 (planes 0 and 1, where
// pictures are drawn) and the foreground layer c div 4 (planes 2 and 3, where moving things
// are drawn). The game palette gives foreground layers 0, 1 and 2 one solid colour each and
// makes layer 3 transparent, so colours 12-15 show the picture's four grey levels and colour
// 12 is the empty screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace colors {

// The roles of the colour values in the game palette.
// The empty screen: the transparent foreground layer over the picture's black.
inline constexpr uint8_t kEmptyColor = 12;
// Drawn in XOR over the empty screen or a picture, these turn the foreground layer red
// (12 XOR 8 = 4) or cyan (12 XOR 4 = 8), and back again when drawn a second time.
inline constexpr uint8_t kXorRed = 8;
inline constexpr uint8_t kXorCyan = 4;

// DAC levels 0-63.
struct RgbRec {
    int16_t red, green, blue;
    bool operator==(const RgbRec&) const = default;
};
using PaletteRec = std::array<RgbRec, 16>;
static_assert(sizeof(PaletteRec) == 96);

// The game's colours; other modules change entries and then fade to it.
extern PaletteRec game_palette;
// What fade_to() or set_palette() last wrote to the DAC.
extern PaletteRec cur_palette;
// Pause after each fade step, in milliseconds.
extern int32_t fade_delay;

void init();

// The overscan colour. The palette address source bit is left clear, so the display shows
// only the border colour until the palette registers are next written.
void set_border(uint8_t color);
// Black DAC, palette register i = i, the whole screen and the border in colour 12.
void blank_screen();
// 64 steps from cur_palette to the target; the target cross follows the mouse meanwhile.
void fade_to(PaletteRec target);
void set_palette(PaletteRec palette);
// All 16 colours to one colour, fading or at once.
void fade_to_rgb(int16_t red, int16_t green, int16_t blue);
void set_rgb(int16_t red, int16_t green, int16_t blue);
// All 16 colours fade to one colour whose red, green and blue are each a random level 0-63,
// drawn in that order.
void fade_to_random_rgb();
bool is_game_palette();
// Black palette, colour 0 everywhere, the screen cleared, then the text mode the graphics
// library started from.
void restore_text_mode();
// DAC registers first .. first + count - 1 := the count * 3 bytes (red, green, blue for each),
// written in one burst that starts in vertical retrace. A count of 0 or less writes nothing.
void write_dac(int first, int count, const uint8_t* bytes);

// For tests: called after every write_dac() with what it wrote; an empty function removes it.
using DacObserver = std::function<void(int first, int count, const uint8_t* bytes)>;
void set_dac_observer(DacObserver observer);

}  // namespace colors
