// The graphics library's text: the 8 x 8 bitmap font and the stroked font, their style,
// justification, metrics and drawing. A text is one drawing operation: its pixels are
// collected in a mask and written together.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/graph/draw.h"
#include "platform/graph/font_data.h"
#include "platform/graph/graph.h"

namespace platform::graph {

namespace {

namespace fd = font_data;

constexpr int kMaxSize = 10;
constexpr int kCell = 8;  // bitmap font cell at size 1
constexpr int kFunctionReplace = 0;

// The stroked font's pixels per font unit: (5 size + 1) / 20, so 0.3 at size 1, 0.55 at
// size 2 and 2.55 at size 10. At size 2 capitals are 12 pixels tall, the text 19 pixels high
// (11 lines 1.5 heights apart take 318 pixels) and a 42-character line of prose under 460
// pixels wide; at size 10 "Kestrovar" is 421 pixels wide, two thirds of the screen.
constexpr int64_t kScaleDenominator = 20;
int64_t scale_numerator(int size) {
    return 5 * size + 1;
}

TextSettings g_text{kDefaultFont, kHorizDir, 1, kLeftText, kTopText};

int clamp_to_int(int64_t v) {
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Font units (never negative) to pixels, halves rounded up.
int64_t to_pixels(int64_t units, int size) {
    return (2 * units * scale_numerator(size) + kScaleDenominator) / (2 * kScaleDenominator);
}

const fd::StrokeGlyph& stroke_glyph(unsigned char c) {
    // Characters the stroked font lacks are drawn as blanks.
    if (c < fd::kFirstStroked || c > fd::kLastStroked) {
        c = ' ';
    }
    return fd::kStrokeGlyphs[c - fd::kFirstStroked];
}

int64_t stroked_units(std::string_view text) {
    int64_t units = 0;
    for (char c : text) {
        units += stroke_glyph(static_cast<unsigned char>(c)).advance;
    }
    return units;
}

bool is_stroked() {
    return g_text.font == kTriplexFont;
}

// Screen columns and rows beyond which a character cannot show.
constexpr int64_t kFarLeft = -1000, kFarRight = detail::kMaxX + 1000;

void add_bitmap_text(detail::Mask& mask, int64_t left, int64_t top, std::string_view text) {
    const int size = g_text.size;
    const int64_t cell = int64_t{kCell} * size;
    for (size_t i = 0; i < text.size(); ++i) {
        const int64_t cell_x = left + static_cast<int64_t>(i) * cell;
        if (cell_x > kFarRight) {
            break;
        }
        if (cell_x + cell < kFarLeft) {
            continue;
        }
        const uint8_t* rows = fd::kBitmap[static_cast<unsigned char>(text[i])];
        for (int r = 0; r < kCell; ++r) {
            const uint8_t bits = rows[r];
            // Runs of set pixels, each size x size pixels per font pixel.
            for (int c = 0; c < kCell;) {
                if (!(bits & (0x80 >> c))) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end + 1 < kCell && (bits & (0x80 >> (end + 1)))) {
                    ++end;
                }
                for (int k = 0; k < size; ++k) {
                    mask.add_span(top + int64_t{r} * size + k, cell_x + int64_t{c} * size,
                                  cell_x + int64_t{end + 1} * size - 1);
                }
                c = end + 1;
            }
        }
    }
}

// The pen that draws the stroked font: a square of this many pixels a side, about one font
// unit, so that the parallel strokes of a large glyph join into solid letters.
int64_t pen_size(int size) {
    return std::max<int64_t>(1, to_pixels(1, size));
}

void add_stroked_text(detail::Mask& mask, int64_t left, int64_t top, std::string_view text) {
    const int size = g_text.size;
    const int64_t pen = pen_size(size);
    int64_t origin = 0;  // font units from the text's left edge
    for (char ch : text) {
        const fd::StrokeGlyph& g = stroke_glyph(static_cast<unsigned char>(ch));
        const int64_t char_left = left + to_pixels(origin, size);
        if (char_left > kFarRight) {
            break;
        }
        // A glyph stays left of the next character's first column (the underline, which
        // spans its whole advance, ends short of it so that underlines join).
        const int64_t char_right = left + to_pixels(origin + g.advance, size) - 1;
        if (char_right >= kFarLeft) {
            bool pen_down = false;
            int64_t px = 0, py = 0;
            for (int i = 0; i < g.count; ++i) {
                const fd::StrokePoint& p = fd::kStrokePoints[g.first + i];
                if (p.x == fd::kPenUp) {
                    pen_down = false;
                    continue;
                }
                // The pen's top left corner.
                const int64_t x =
                    std::min(left + to_pixels(origin + p.x, size), char_right - (pen - 1));
                const int64_t y = top + to_pixels(p.y, size);
                for (int64_t oy = 0; oy < pen; ++oy) {
                    for (int64_t ox = 0; ox < pen; ++ox) {
                        if (pen_down) {
                            detail::add_line(mask, px + ox, py + oy, x + ox, y + oy, kNormWidth);
                        } else {
                            mask.add(x + ox, y + oy);
                        }
                    }
                }
                px = x;
                py = y;
                pen_down = true;
            }
        }
        origin += g.advance;
    }
}

}  // namespace

int registerbgifont(int font) {
    constexpr int kInvalidFontNumber = -14;
    return font == kDefaultFont || font == kTriplexFont ? font : kInvalidFontNumber;
}

void reset_text_settings() {
    g_text = TextSettings{kDefaultFont, kHorizDir, 1, kLeftText, kTopText};
}

void settextstyle(int font, int direction, int size) {
    if (font != kDefaultFont && font != kTriplexFont) {
        return;
    }
    g_text.font = font;
    (void)direction;  // text is always horizontal
    g_text.direction = kHorizDir;
    g_text.size = size < 1 ? 1 : size > kMaxSize ? kMaxSize : size;
}

void settextjustify(int horizontal, int vertical) {
    if (horizontal >= kLeftText && horizontal <= kRightText) {
        g_text.horizontal = horizontal;
    }
    if (vertical >= kBottomText && vertical <= kTopText) {
        g_text.vertical = vertical;
    }
}

TextSettings gettextsettings() {
    return g_text;
}

int textwidth(std::string_view text) {
    if (is_stroked()) {
        return clamp_to_int(to_pixels(stroked_units(text), g_text.size));
    }
    return clamp_to_int(static_cast<int64_t>(text.size()) * kCell * g_text.size);
}

int textheight(std::string_view /*text*/) {
    if (is_stroked()) {
        // Rows 0 to the scaled font height, and the pen's height below the last.
        return static_cast<int>(to_pixels(fd::kStrokeHeight, g_text.size) + pen_size(g_text.size));
    }
    return kCell * g_text.size;
}

void outtextxy(int x, int y, std::string_view text) {
    const int64_t w = textwidth(text), h = textheight(text);
    const ViewPort view = getviewsettings();
    int64_t left = int64_t{view.x1} + x;
    if (g_text.horizontal == kCenterText) {
        left -= w / 2;
    } else if (g_text.horizontal == kRightText) {
        left -= w - 1;
    }
    int64_t top = int64_t{view.y1} + y;
    if (g_text.vertical == kCenterText) {
        top -= h / 2;
    } else if (g_text.vertical == kBottomText) {
        top -= h - 1;
    }
    if (text.empty() || top > detail::kMaxY || top + h < 0) {
        return;
    }
    detail::Mask mask;  // the viewport when clipping is on, else the screen
    if (is_stroked()) {
        add_stroked_text(mask, left, top, text);
        mask.flush(getcolor(), detail::write_function(getwritemode()));
    } else {
        add_bitmap_text(mask, left, top, text);
        mask.flush(getcolor(), kFunctionReplace);
    }
}

}  // namespace platform::graph
