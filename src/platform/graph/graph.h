// A BGI-style graphics library drawing into the VGA planes through the adapter's registers.
//
// Every drawing operation honours the sequencer map mask (planes whose bit is clear are never
// written) and sets the bit mask itself; between operations the card is left in write mode 0,
// function replace, no rotation, set/reset disabled, bit mask FFh. Coordinates of drawing
// operations are relative to the current viewport and clipped to it when clipping is on.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::graph {

// Drivers, modes and results.
inline constexpr int kDetect = 0;
inline constexpr int kVga = 9;
inline constexpr int kVgaHi = 2;  // 640 x 480, 16 colours
inline constexpr int kGrOk = 0;
inline constexpr int kGrNotDetected = -2;
inline constexpr int kGrError = -11;

// Write modes (setwritemode) and put operations (putimage).
inline constexpr int kCopyPut = 0;
inline constexpr int kXorPut = 1;
inline constexpr int kOrPut = 2;
inline constexpr int kAndPut = 3;
inline constexpr int kNotPut = 4;

inline constexpr int kSolidLine = 0;
inline constexpr int kNormWidth = 1;
inline constexpr int kThickWidth = 3;
inline constexpr int kEmptyFill = 0;
inline constexpr int kSolidFill = 1;

inline constexpr int kDefaultFont = 0;  // 8 x 8 bitmap font
inline constexpr int kTriplexFont = 1;  // stroked font
inline constexpr int kHorizDir = 0;
inline constexpr int kLeftText = 0, kCenterText = 1, kRightText = 2;
inline constexpr int kBottomText = 0, kTopText = 2;  // vertical: bottom, centre (1), top

struct Point {
    int16_t x, y;
};

struct ViewPort {
    int x1, y1, x2, y2;
    bool clip;
};

// ---- Start and end --------------------------------------------------------------------------

// The built-in EGA/VGA driver and stroked font; a negative answer is an error.
int registerbgidriver();
int registerbgifont(int font);
void detectgraph(int& driver, int& mode);
// Enters 640 x 480 x 16 (driver kDetect detects first); result through graphresult().
void initgraph(int& driver, int& mode, std::string_view path);
int graphresult();  // the last result; reading it resets it to kGrOk
void closegraph();  // back to the text mode that was in effect before initgraph
bool graphics_active();
int getmaxx();
int getmaxy();

// ---- Settings -------------------------------------------------------------------------------

void setcolor(int color);
int getcolor();
// Only recorded, as the colour cleardevice and clearviewport fill with; palette register 0 is
// left alone.
void setbkcolor(int color);
int getbkcolor();
// kEmptyFill fills with the background colour; every other pattern fills solid.
void setfillstyle(int pattern, int color);
void setwritemode(int mode);  // kCopyPut or kXorPut: lines and rectangles
int getwritemode();
// Lines are drawn solid whatever the style; a thickness other than 1 or 3 is an error.
void setlinestyle(int style, uint16_t pattern, int thickness);
// Screen coordinates; a rectangle not on the screen or upside down is an error.
void setviewport(int x1, int y1, int x2, int y2, bool clip);
ViewPort getviewsettings();
void setactivepage(int page);
void setvisualpage(int page);

// ---- Drawing --------------------------------------------------------------------------------

// The same pixels whichever end comes first; thickness 1 or 3; in the write mode.
void line(int x1, int y1, int x2, int y2);
void rectangle(int x1, int y1, int x2, int y2);
// Filled with the fill colour, in copy mode, without outline.
void bar(int x1, int y1, int x2, int y2);
// Interior in the fill colour, outline in the drawing colour.
void fillpoly(int count, const Point* points);
// putpixel draws in copy mode; getpixel gives 0 where drawing could not go.
void putpixel(int x, int y, int color);
int getpixel(int x, int y);
void cleardevice();    // whole screen to the background colour, viewport reset
void clearviewport();  // the viewport to the background colour

// ---- Images ---------------------------------------------------------------------------------
// An image starts with two 16-bit words, width - 1 and height - 1, then its pixels: for each
// row the bytes of planes 0, 1, 2 and 3, (width + 7) / 8 each, leftmost pixel in bit 7.
// getimage reads the screen (pixels off it read 0); putimage clips like drawing.

uint32_t imagesize(int x1, int y1, int x2, int y2);  // 0 when a side exceeds 65536
void getimage(int x1, int y1, int x2, int y2, void* image);
void putimage(int x, int y, const void* image, int op);

// ---- Text -----------------------------------------------------------------------------------

// Text is drawn and measured as a box textwidth x textheight. (x, y) is the box's left, centre
// or right column and its top, centre or bottom row, as justified; every pixel of the text
// lies inside the box. The bitmap font draws in copy mode whatever the write mode; the
// stroked font draws in the write mode.

struct TextSettings {
    int font, direction, size, horizontal, vertical;
};

// Sizes 1-10 (larger sizes count as 10, smaller as 1); the bitmap font's size 1 is 8 pixels a
// character. Only horizontal text exists; an unknown font leaves the style unchanged.
void settextstyle(int font, int direction, int size);
void settextjustify(int horizontal, int vertical);  // unknown values are ignored
TextSettings gettextsettings();
// Default font, horizontal, size 1, left and top justification (as at initgraph).
void reset_text_settings();
int textwidth(std::string_view text);
int textheight(std::string_view text);  // the font's height; the same for every text
// Drawn in the drawing colour at (x, y) as justified, relative to the viewport.
void outtextxy(int x, int y, std::string_view text);

// ---- Colours --------------------------------------------------------------------------------

// Attribute palette register `index` := color (0-63).
void setpalette(int index, int color);
// DAC register `color` := levels 0-63.
void setrgbpalette(int color, int red, int green, int blue);

}  // namespace platform::graph
