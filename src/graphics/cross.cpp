#include "graphics/cross.h"

#include "input/mouse.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "runtime/echo.h"

namespace cross {

namespace {

namespace graph = platform::graph;

constexpr int16_t kHalfSize = 5;
constexpr int16_t kOffScreen = -100;

struct State {
    uint8_t color = 15;
    int16_t x = kOffScreen;
    int16_t y = kOffScreen;
    int16_t show_count = -1;
};

State g;

// Two thick diagonals; each is its own XOR line, so the pixels where they overlap are
// toggled twice, and drawing the same X again erases it exactly.
void draw_x(int x, int y) {
    graph::line(x - kHalfSize, y - kHalfSize, x + kHalfSize, y + kHalfSize);
    graph::line(x + kHalfSize, y - kHalfSize, x - kHalfSize, y + kHalfSize);
}

}  // namespace

void init() {
    echo::write_line("CROSS:  Initializing.");
    g = State{};
}

void hide_cross() {
    if (g.show_count >= 0) {
        move_cross(kOffScreen, kOffScreen);  // off the screen: the old X is erased
    }
    --g.show_count;
}

void show_cross(int16_t x, int16_t y) {
    if (g.show_count < 0) {
        ++g.show_count;
        if (g.show_count == 0) {
            move_cross(x, y);
        }
    }
}

void move_cross(int16_t x, int16_t y) {
    if (g.show_count < 0 || (x == g.x && y == g.y)) {
        return;
    }
    // The cross is always drawn in XOR; the caller's write mode (XOR during play) is kept.
    graph::WriteModeScope xor_mode(graph::kXorPut);
    graph::setcolor(g.color);
    graph::setlinestyle(graph::kSolidLine, 0, graph::kThickWidth);
    draw_x(g.x, g.y);
    g.x = x;
    g.y = y;
    draw_x(g.x, g.y);
    graph::setcolor(g.color);
    graph::setlinestyle(graph::kSolidLine, 0, graph::kNormWidth);
}

void show_at_mouse() {
    mouse::read_mouse();
    show_cross(mouse::mouse_x, mouse::mouse_y);
}

void hide_cursors() {
    hide_cross();
    mouse::hide_mouse();
}

void show_cursors() {
    show_cross(mouse::mouse_x, mouse::mouse_y);
    mouse::show_mouse();
}

void set_color(uint8_t color) {
    g.color = color;
}

int16_t show_count() {
    return g.show_count;
}
int16_t cross_x() {
    return g.x;
}
int16_t cross_y() {
    return g.y;
}

}  // namespace cross
