// The graphics library's start and end, settings, lines, rectangles, bars, pixels, clearing
// and colour registers. Every shape is collected in a pixel mask first and then written byte
// by byte: bit mask, a read to load the latches, a write of the set/reset colour.
#include <algorithm>
#include <array>

#include "platform/dos/dos.h"
#include "platform/graph/draw.h"
#include "platform/vga/vga.h"

namespace platform::graph {

namespace detail {

namespace {

State g_state;

// One bit per pixel, in the layout of a display plane.
std::array<uint8_t, vga::kBytesPerRow * vga::kHeight> g_mask{};

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Cuts a line with far-away ends down to a box a little larger than the screen, so that the
// rasteriser's products stay small. Only lines with absurd coordinates get here.
bool cut_far_line(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
    constexpr double kLo = -64, kHiX = vga::kWidth + 64, kHiY = vga::kHeight + 64;
    const double fx = static_cast<double>(x1), fy = static_cast<double>(y1);
    const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {fx - kLo, kHiX - fx, fy - kLo, kHiY - fy};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) {
        return false;
    }
    auto round = [](double v) { return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5); };
    int64_t nx1 = round(fx + t0 * dx), ny1 = round(fy + t0 * dy);
    int64_t nx2 = round(fx + t1 * dx), ny2 = round(fy + t1 * dy);
    x1 = nx1;
    y1 = ny1;
    x2 = nx2;
    y2 = ny2;
    return true;
}

}  // namespace

State& state() {
    return g_state;
}

Rect clip_rect() {
    const ViewPort& v = g_state.view;
    if (v.clip) {
        return Rect{v.x1, v.y1, v.x2, v.y2};
    }
    return Rect{0, 0, kMaxX, kMaxY};
}

int fill_value() {
    return g_state.fill_pattern == kEmptyFill ? g_state.bk_color : g_state.fill_color;
}

void gc_write(uint8_t index, uint8_t value) {
    vga::outw(vga::kGraphicsIndex, static_cast<uint16_t>(index | (value << 8)));
}

CardSetup::CardSetup(int color, int function) {
    gc_write(vga::kGraphicsMode, 0);
    gc_write(vga::kEnableSetReset, 0x0F);
    set_color(color);
    set_function(function);
}

CardSetup::~CardSetup() {
    gc_write(vga::kBitMask, 0xFF);
    gc_write(vga::kEnableSetReset, 0);
    gc_write(vga::kSetReset, 0);
    gc_write(vga::kDataRotate, 0);
    gc_write(vga::kGraphicsMode, 0);
    gc_write(vga::kReadMapSelect, 0);
}

void CardSetup::set_color(int color) {
    gc_write(vga::kSetReset, static_cast<uint8_t>(color & 15));
}

void CardSetup::set_function(int function) {
    gc_write(vga::kDataRotate, static_cast<uint8_t>((function & 3) << 3));
}

void write_bits(uint32_t offset, uint8_t bits) {
    gc_write(vga::kBitMask, bits);
    vga::read(offset);
    vga::write(offset, 0xFF);
}

Mask::Mask() : Mask(clip_rect()) {}

Mask::Mask(Rect clip)
    : clip_(clip),
      row_min_(vga::kHeight),
      row_max_(-1),
      byte_min_(vga::kBytesPerRow),
      byte_max_(-1) {}

Mask::~Mask() {
    // A mask that was never flushed leaves nothing behind for the next one.
    for (int y = row_min_; y <= row_max_; ++y) {
        std::fill_n(&g_mask[y * vga::kBytesPerRow + byte_min_], byte_max_ - byte_min_ + 1, 0);
    }
}

void Mask::add(int64_t x, int64_t y) {
    if (x < clip_.x1 || x > clip_.x2 || y < clip_.y1 || y > clip_.y2) {
        return;
    }
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    g_mask[yi * vga::kBytesPerRow + xi / 8] |= static_cast<uint8_t>(0x80 >> (xi & 7));
    row_min_ = std::min(row_min_, yi);
    row_max_ = std::max(row_max_, yi);
    byte_min_ = std::min(byte_min_, xi / 8);
    byte_max_ = std::max(byte_max_, xi / 8);
}

void Mask::add_span(int64_t y, int64_t x1, int64_t x2) {
    if (y < clip_.y1 || y > clip_.y2) {
        return;
    }
    const int a = static_cast<int>(std::max<int64_t>(x1, clip_.x1));
    const int b = static_cast<int>(std::min<int64_t>(x2, clip_.x2));
    if (a > b) {
        return;
    }
    uint8_t* row = &g_mask[y * vga::kBytesPerRow];
    const int first = a / 8, last = b / 8;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (a & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (b & 7)));
    if (first == last) {
        row[first] |= head & tail;
    } else {
        row[first] |= head;
        std::fill(row + first + 1, row + last, uint8_t{0xFF});
        row[last] |= tail;
    }
    row_min_ = std::min(row_min_, static_cast<int>(y));
    row_max_ = std::max(row_max_, static_cast<int>(y));
    byte_min_ = std::min(byte_min_, first);
    byte_max_ = std::max(byte_max_, last);
}

void Mask::flush(int color, int function) {
    if (row_min_ > row_max_) {
        return;
    }
    CardSetup card(color, function);
    for (int y = row_min_; y <= row_max_; ++y) {
        for (int b = byte_min_; b <= byte_max_; ++b) {
            const uint32_t offset = static_cast<uint32_t>(y * vga::kBytesPerRow + b);
            if (uint8_t bits = g_mask[offset]) {
                write_bits(offset, bits);
                g_mask[offset] = 0;
            }
        }
    }
    row_min_ = vga::kHeight;
    row_max_ = -1;
    byte_min_ = vga::kBytesPerRow;
    byte_max_ = -1;
}

void add_line(Mask& mask, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int thickness) {
    const bool shallow = (x2 > x1 ? x2 - x1 : x1 - x2) >= (y2 > y1 ? y2 - y1 : y1 - y2);
    // Always run from the same end, so that the pixels do not depend on the order of the ends:
    // left to right along a shallow line, top to bottom along a steep one.
    if (shallow ? (x1 > x2 || (x1 == x2 && y1 > y2)) : (y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    constexpr int64_t kFar = int64_t{1} << 24;
    auto far = [&](int64_t v) { return v > kFar || v < -kFar; };
    if ((far(x1) || far(y1) || far(x2) || far(y2)) && !cut_far_line(x1, y1, x2, y2)) {
        return;
    }
    const bool thick = thickness == kThickWidth;
    const Rect& c = mask.clip();
    if (shallow) {
        if (x1 > x2) {  // the cut can swap a near-diagonal line's order; keep it canonical
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int64_t dx = x2 - x1, dy = y2 - y1;
        const int64_t from = std::max<int64_t>(x1, c.x1), to = std::min<int64_t>(x2, c.x2);
        for (int64_t x = from; x <= to; ++x) {
            // The nearest row to the ideal line, halves rounded down the screen.
            const int64_t y = dx == 0 ? y1 : y1 + floor_div(2 * dy * (x - x1) + dx, 2 * dx);
            if (thick) {
                mask.add(x, y - 1);
                mask.add(x, y + 1);
            }
            mask.add(x, y);
        }
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int64_t dx = x2 - x1, dy = y2 - y1;
        const int64_t from = std::max<int64_t>(y1, c.y1), to = std::min<int64_t>(y2, c.y2);
        for (int64_t y = from; y <= to; ++y) {
            const int64_t x = dy == 0 ? x1 : x1 + floor_div(2 * dx * (y - y1) + dy, 2 * dy);
            if (thick) {
                mask.add_span(y, x - 1, x + 1);
            } else {
                mask.add(x, y);
            }
        }
    }
}

}  // namespace detail

using detail::Mask;
using detail::state;

namespace {

constexpr int kFunctionReplace = 0;

bool on_screen(int64_t x, int64_t y) {
    return x >= 0 && x <= detail::kMaxX && y >= 0 && y <= detail::kMaxY;
}

// The screen position of a point given relative to the viewport.
int64_t abs_x(int x) {
    return int64_t{state().view.x1} + x;
}
int64_t abs_y(int y) {
    return int64_t{state().view.y1} + y;
}

void fill_rect(const detail::Rect& clip, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
               int color) {
    Mask mask(clip);
    if (x1 > x2) {
        std::swap(x1, x2);
    }
    if (y1 > y2) {
        std::swap(y1, y2);
    }
    const int64_t from = std::max<int64_t>(y1, clip.y1), to = std::min<int64_t>(y2, clip.y2);
    for (int64_t y = from; y <= to; ++y) {
        mask.add_span(y, x1, x2);
    }
    mask.flush(color, kFunctionReplace);
}

}  // namespace

// ---- Start and end ----------------------------------------------------------------------------

int registerbgidriver() {
    return 0;
}

void detectgraph(int& driver, int& mode) {
    driver = kVga;
    mode = kVgaHi;
}

void initgraph(int& driver, int& mode, std::string_view /*path: the driver is built in*/) {
    if (driver == kDetect) {
        detectgraph(driver, mode);
    }
    if (driver != kVga || mode != kVgaHi) {
        // Only the VGA's 640 x 480 x 16 mode exists here.
        state().result = kGrNotDetected;
        return;
    }
    vga::reset();  // mode 12h, display memory cleared
    detail::State fresh;
    fresh.active = true;
    fresh.result = kGrOk;
    state() = fresh;
    reset_text_settings();
    dos::set_text_mode(false);
}

int graphresult() {
    int r = state().result;
    state().result = kGrOk;
    return r;
}

void closegraph() {
    if (!state().active) {
        return;
    }
    state().active = false;
    dos::set_text_mode(true);
}

bool graphics_active() {
    return state().active;
}
int getmaxx() {
    return detail::kMaxX;
}
int getmaxy() {
    return detail::kMaxY;
}

// ---- Settings ---------------------------------------------------------------------------------

void setcolor(int color) {
    state().color = color & 15;
}
int getcolor() {
    return state().color;
}

// Only recorded: cleardevice and clearviewport fill with it. Palette entry 0 is left alone.
void setbkcolor(int color) {
    state().bk_color = color & 15;
}
int getbkcolor() {
    return state().bk_color;
}

// Every pattern but the empty one fills solid; the empty pattern fills with the background.
void setfillstyle(int pattern, int color) {
    state().fill_pattern = pattern;
    state().fill_color = color & 15;
}

void setwritemode(int mode) {
    if (mode == kCopyPut || mode == kXorPut) {
        state().write_mode = mode;
    }
}
int getwritemode() {
    return state().write_mode;
}

// The style and pattern are recorded; lines are always drawn solid.
void setlinestyle(int style, uint16_t pattern, int thickness) {
    if (thickness != kNormWidth && thickness != kThickWidth) {
        state().result = kGrError;
        return;
    }
    state().line_style = style;
    state().line_pattern = pattern;
    state().thickness = thickness;
}

void setviewport(int x1, int y1, int x2, int y2, bool clip) {
    if (x1 < 0 || y1 < 0 || x2 > detail::kMaxX || y2 > detail::kMaxY || x1 > x2 || y1 > y2) {
        state().result = kGrError;
        return;
    }
    state().view = ViewPort{x1, y1, x2, y2, clip};
}

ViewPort getviewsettings() {
    return state().view;
}

// The 640 x 480 mode has a single page: page 0.
void setactivepage(int page) {
    if (page != 0) {
        state().result = kGrError;
        return;
    }
    state().active_page = page;
}

void setvisualpage(int page) {
    if (page != 0) {
        state().result = kGrError;
        return;
    }
    state().visual_page = page;
}

// ---- Drawing ----------------------------------------------------------------------------------

void line(int x1, int y1, int x2, int y2) {
    Mask mask;
    detail::add_line(mask, abs_x(x1), abs_y(y1), abs_x(x2), abs_y(y2), state().thickness);
    mask.flush(state().color, detail::write_function(state().write_mode));
}

// The four sides go into one mask, so in XOR mode the corners toggle once like every other
// pixel.
void rectangle(int x1, int y1, int x2, int y2) {
    const int64_t ax1 = abs_x(x1), ay1 = abs_y(y1), ax2 = abs_x(x2), ay2 = abs_y(y2);
    const int t = state().thickness;
    Mask mask;
    detail::add_line(mask, ax1, ay1, ax2, ay1, t);
    detail::add_line(mask, ax2, ay1, ax2, ay2, t);
    detail::add_line(mask, ax2, ay2, ax1, ay2, t);
    detail::add_line(mask, ax1, ay2, ax1, ay1, t);
    mask.flush(state().color, detail::write_function(state().write_mode));
}

void bar(int x1, int y1, int x2, int y2) {
    fill_rect(detail::clip_rect(), abs_x(x1), abs_y(y1), abs_x(x2), abs_y(y2),
              detail::fill_value());
}

// In copy mode whatever the write mode.
void putpixel(int x, int y, int color) {
    const int64_t ax = abs_x(x), ay = abs_y(y);
    const detail::Rect c = detail::clip_rect();
    if (ax < c.x1 || ax > c.x2 || ay < c.y1 || ay > c.y2) {
        return;
    }
    detail::CardSetup card(color, kFunctionReplace);
    detail::write_bits(static_cast<uint32_t>(ay * vga::kBytesPerRow + ax / 8),
                       static_cast<uint8_t>(0x80 >> (ax & 7)));
}

// 0 where drawing could not go (outside the clip rectangle).
int getpixel(int x, int y) {
    const int64_t ax = abs_x(x), ay = abs_y(y);
    const detail::Rect c = detail::clip_rect();
    if (ax < c.x1 || ax > c.x2 || ay < c.y1 || ay > c.y2 || !on_screen(ax, ay)) {
        return 0;
    }
    const uint32_t offset = static_cast<uint32_t>(ay * vga::kBytesPerRow + ax / 8);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (ax & 7));
    detail::CardSetup card(0, kFunctionReplace);  // read mode 0
    int color = 0;
    for (int p = 0; p < 4; ++p) {
        detail::gc_write(vga::kReadMapSelect, static_cast<uint8_t>(p));  // 3CEh index 4
        if (vga::read(offset) & bit) {
            color |= 1 << p;
        }
    }
    return color;
}

void cleardevice() {
    state().view = ViewPort{0, 0, detail::kMaxX, detail::kMaxY, true};
    fill_rect(detail::Rect{0, 0, detail::kMaxX, detail::kMaxY}, 0, 0, detail::kMaxX, detail::kMaxY,
              state().bk_color);
}

void clearviewport() {
    const ViewPort& v = state().view;
    fill_rect(detail::Rect{v.x1, v.y1, v.x2, v.y2}, v.x1, v.y1, v.x2, v.y2, state().bk_color);
}

// ---- Colours ----------------------------------------------------------------------------------

void setpalette(int index, int color) {
    if (index < 0 || index > 15) {
        state().result = kGrError;
        return;
    }
    vga::in(vga::kInputStatus1);  // resets the attribute flip-flop to "index"
    // Palette address source clear while the register is written, then set again (index 20h)
    // so that the display shows the picture.
    vga::out(vga::kAttributePort, static_cast<uint8_t>(index));
    vga::out(vga::kAttributePort, static_cast<uint8_t>(color & 0x3F));
    vga::out(vga::kAttributePort, vga::kPaletteAddressSource);
}

void setrgbpalette(int color, int red, int green, int blue) {
    vga::out(vga::kDacWriteIndex, static_cast<uint8_t>(color & 0xFF));
    vga::out(vga::kDacData, static_cast<uint8_t>(red & 0x3F));
    vga::out(vga::kDacData, static_cast<uint8_t>(green & 0x3F));
    vga::out(vga::kDacData, static_cast<uint8_t>(blue & 0x3F));
}

}  // namespace platform::graph
