#include "graphics/colors.h"

#include "graphics/cross.h"
#include "input/mouse.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/echo.h"
#include "runtime/timer.h"

namespace colors {

namespace {

namespace graph = platform::graph;
namespace vga = platform::vga;

constexpr int kColors = 16;
constexpr int kFadeSteps = 64;

constexpr RgbRec kWhite{63, 63, 63}, kRed{63, 0, 0}, kCyan{0, 63, 63};
// Foreground layers 0, 1 and 2 (colours 0-11) are white, red and cyan whatever the picture
// under them; layer 3 (colours 12-15) is transparent: the picture's black and three greys.
constexpr PaletteRec kGamePalette = {{kWhite, kWhite, kWhite, kWhite, kRed, kRed, kRed, kRed, kCyan,
                                      kCyan, kCyan, kCyan, RgbRec{0, 0, 0}, RgbRec{18, 18, 18},
                                      RgbRec{31, 31, 31}, RgbRec{43, 43, 43}}};

DacObserver g_observer;

using DacBytes = std::array<uint8_t, kColors * 3>;

DacBytes bytes_of(const PaletteRec& palette) {
    DacBytes bytes{};
    for (int j = 0; j < kColors; ++j) {
        bytes[j * 3] = static_cast<uint8_t>(palette[j].red);
        bytes[j * 3 + 1] = static_cast<uint8_t>(palette[j].green);
        bytes[j * 3 + 2] = static_cast<uint8_t>(palette[j].blue);
    }
    return bytes;
}

PaletteRec all_of(int16_t red, int16_t green, int16_t blue) {
    PaletteRec palette;
    palette.fill(RgbRec{red, green, blue});
    return palette;
}

// DAC black and palette register i = i, through the graphics library.
void black_identity_palette() {
    for (int i = 0; i < kColors; ++i) {
        graph::setrgbpalette(i, 0, 0, 0);
        graph::setpalette(i, i);
    }
}

}  // namespace

PaletteRec game_palette = kGamePalette;
PaletteRec cur_palette{};
int32_t fade_delay = 1;

void init() {
    echo::write_line("COLORS:  Initializing.");
    game_palette = kGamePalette;
    cur_palette = PaletteRec{};
    fade_delay = 1;
}

void set_border(uint8_t color) {
    vga::in(vga::kInputStatus1);  // 3DAh: the attribute flip-flop back to "index"
    vga::out(vga::kAttributePort, vga::kAttrOverscan);  // palette address source bit clear
    vga::out(vga::kAttributePort, color);
}

void blank_screen() {
    black_identity_palette();
    graph::setcolor(kEmptyColor);
    graph::setfillstyle(graph::kSolidFill, kEmptyColor);
    graph::setbkcolor(kEmptyColor);
    graph::bar(0, 0, graph::getmaxx(), graph::getmaxy());
    set_border(kEmptyColor);
    set_rgb(0, 0, 0);
    // Writing the palette registers again also turns the picture back on after set_border.
    for (int i = 0; i < kColors; ++i) {
        graph::setpalette(i, i);
    }
}

void fade_to(PaletteRec target) {
    const PaletteRec from = cur_palette;
    for (int step = 0; step < kFadeSteps; ++step) {
        mouse::read_mouse();
        cross::move_cross(mouse::mouse_x, mouse::mouse_y);

        // The division truncates toward zero: a level rising from 0 to 43 is still 0 at step 1.
        auto level = [step](int16_t current, int16_t goal) {
            return static_cast<uint8_t>(current - ((current - goal) * step) / (kFadeSteps - 1));
        };
        DacBytes bytes{};
        for (int j = 0; j < kColors; ++j) {
            bytes[j * 3] = level(from[j].red, target[j].red);
            bytes[j * 3 + 1] = level(from[j].green, target[j].green);
            bytes[j * 3 + 2] = level(from[j].blue, target[j].blue);
        }
        write_dac(0, kColors, bytes.data());
        timer::delay(fade_delay);
    }
    cur_palette = target;
}

void set_palette(PaletteRec palette) {
    const DacBytes bytes = bytes_of(palette);
    write_dac(0, kColors, bytes.data());
    cur_palette = palette;
}

void fade_to_rgb(int16_t red, int16_t green, int16_t blue) {
    fade_to(all_of(red, green, blue));
}

void fade_to_random_rgb() {
    const auto level = [] { return static_cast<int16_t>(platform::random(64)); };
    const int16_t red = level();
    const int16_t green = level();
    const int16_t blue = level();
    fade_to_rgb(red, green, blue);
}

void set_rgb(int16_t red, int16_t green, int16_t blue) {
    set_palette(all_of(red, green, blue));
}

bool is_game_palette() {
    return cur_palette == game_palette;
}

void restore_text_mode() {
    black_identity_palette();
    graph::setcolor(0);
    graph::setfillstyle(graph::kSolidFill, 0);
    graph::setbkcolor(0);
    set_border(0);
    graph::cleardevice();
    // The graphics library keeps the text mode that was in effect before it started and
    // returns to it when it closes; close_graf() afterwards finds nothing left to close.
    graph::closegraph();
}

void write_dac(int first, int count, const uint8_t* bytes) {
    if (count <= 0 || bytes == nullptr) {
        return;
    }
    // Only waits while the retrace bit is clear; a retrace already under way is used.
    uint8_t status;
    do {
        status = vga::in(vga::kInputStatus1);  // 3DAh, bit 3: vertical retrace
    } while ((status & vga::kStatusVerticalRetrace) == 0);
    vga::out(vga::kDacWriteIndex, static_cast<uint8_t>(first));
    for (int k = 0; k < count * 3; ++k) {
        vga::out(vga::kDacData, bytes[k]);
    }
    if (g_observer) {
        g_observer(first, count, bytes);
    }
}

void set_dac_observer(DacObserver observer) {
    g_observer = std::move(observer);
}

}  // namespace colors
