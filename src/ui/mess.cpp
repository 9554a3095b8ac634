#include "ui/mess.h"

#include <cstdlib>
#include <string>

#include "graphics/cross.h"
#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/graph/scoped.h"
#include "runtime/echo.h"
#include "ui/viewport.h"

namespace mess {

int16_t mess_frame_color = 15;
int16_t mess_text_color = 15;
int16_t mess_fill_color = 0;

namespace {

namespace graph = platform::graph;
namespace arena = platform::arena;
namespace dos = platform::dos;

constexpr char kEnter = 13;
constexpr char kBackspace = 8;
// The cursor changes after this many hundredths of a second.
constexpr int kBlinkHundredths = 25;

// Every box is drawn in screen coordinates inside a full-screen viewport without clipping
// (pushed and popped around each drawing step).

// ---- Cursors ------------------------------------------------------------------------------
// The target cross and the mouse cursor are taken off the screen before every drawing step
// and put back afterwards, always in pairs.

using cross::hide_cursors;

// The cross comes back where the mouse is now.
void show_cursors() {
    mouse::read_mouse();
    cross::show_cursors();
}

// ---- Box ----------------------------------------------------------------------------------

// The text height and a half, rounded to the nearest pixel, halves up.
int box_height(std::string_view text) {
    return (graph::textheight(text) * 3 + 1) / 2;
}

bool fits(int x, int y, int w, int h) {
    return x >= 0 && x + w <= graph::getmaxx() && y >= 0 && y + h <= graph::getmaxy();
}

void fill_block(int x1, int y1, int x2, int y2, int color) {
    graph::setfillstyle(graph::kSolidFill, color);
    graph::bar(x1, y1, x2, y2);
}

// Fills and outlines the box and writes `text` in it, leaving the text colour selected.
void draw_box(int x, int y, int w, int h, std::string_view text) {
    fill_block(x, y, x + w, y + h, mess_fill_color);
    graph::setcolor(mess_frame_color);
    graph::rectangle(x, y, x + w, y + h);
    graph::setcolor(mess_text_color);
    graph::settextjustify(graph::kLeftText, graph::kTopText);
    graph::outtextxy(x + 5, y + 3, text);
}

// ---- Prompt -------------------------------------------------------------------------------

struct Prompt {
    std::string_view prompt;
    int x, y, h;
    unsigned max;
    std::string& answer;
    char c;  // the character shown last
    bool cursor_shown = false;

    std::string shown() const { return std::string(prompt) + answer; }

    // The text cursor: a block after the answer while there is room, otherwise the last
    // character shown inverted.
    void draw_text_cursor(bool on) {
        const int top = y + 3;
        const int bottom = y + h - 2;
        const std::string text = shown();
        if (answer.size() < max) {
            const int left = x + 5 + graph::textwidth(text);
            const int right = x + 5 + graph::textwidth(text + c);
            fill_block(left, top, right, bottom, on ? mess_text_color : mess_fill_color);
        } else {
            const int left = x + 5 +
                             graph::textwidth(text.empty() ? std::string_view{}
                                                           : std::string_view(text).substr(1));
            const int right = x + 5 + graph::textwidth(text);
            fill_block(left, top, right, bottom, on ? mess_text_color : mess_fill_color);
            graph::setcolor(on ? mess_fill_color : mess_text_color);
            graph::outtextxy(left, top, std::string(1, c));
            graph::setcolor(mess_text_color);
        }
        cursor_shown = on;
    }

    // Blinks the text cursor until a key is waiting or a mouse button is down. Answers the
    // key press read (an extended key whole), or Enter for a button (and notes that in
    // `clicked`). A closed window answers Enter too: no key will come.
    dos::KeyPress blinking_wait(bool& clicked) {
        int noted = dos::get_time().hundredths;
        cursor_shown = false;
        clicked = false;
        for (;;) {
            const int now = dos::get_time().hundredths;
            if (std::abs(noted - now) >= kBlinkHundredths) {
                draw_text_cursor(!cursor_shown);
                noted = now;
            }
            clicked = !mouse::buttons_up();
            if (clicked || platform::close_requested() || dos::key_pressed()) {
                break;
            }
        }
        if (cursor_shown) {
            draw_text_cursor(false);
        }
        if (clicked || platform::close_requested()) {
            return {kEnter, 0};
        }
        return dos::read_key_press();
    }
};

void exit_routine() {
    platform::exit_chain::unlink(exit_routine);
    echo::write_line("MESS:  Shutting down.");
}

}  // namespace

void init() {
    echo::write_line("MESS:  Initializing.");
    platform::exit_chain::link(exit_routine);
    mess_frame_color = 15;
    mess_text_color = 15;
    mess_fill_color = 0;
}

void disp_mess(std::string_view text, int16_t x, int16_t y, void*& save, uint32_t& size) {
    if (save != nullptr && size > 0) {
        erase_mess(save, size, x, y);
    }
    save = nullptr;
    const int w = graph::textwidth(text) + 8;
    const int h = box_height(text);
    if (!fits(x, y, w, h)) {
        echo::write_line("MESS.DISP_MESS:  '" + std::string(text) + "' was clipped.");
        return;
    }
    size = graph::imagesize(x, y, x + w, y + h);
    save = arena::get(size);
    if (save == nullptr) {
        echo::write_line("MESS.DISP_MESS:  Could not allocate a mess rec.");
        size = 0;
        return;
    }
    hide_cursors();
    viewport::push_viewport();
    graph::getimage(x, y, x + w, y + h, save);
    draw_box(x, y, w, h, text);
    viewport::pop_viewport();
    show_cursors();
}

void erase_mess(void*& save, uint32_t& size, int16_t x, int16_t y) {
    if (save != nullptr && size > 0) {
        hide_cursors();
        viewport::push_viewport();
        graph::putimage(x, y, save, graph::kCopyPut);
        viewport::pop_viewport();
        show_cursors();
        arena::free(save, size);
    }
    save = nullptr;
    size = 0;
}

void get_text(std::string_view prompt, int16_t x, int16_t y, uint8_t max_length,
              std::string& answer) {
    const std::string start = std::string(prompt) + answer;
    const int w =
        graph::textwidth(prompt) + graph::textwidth(answer) +
        (static_cast<int>(max_length) - static_cast<int>(answer.size())) * graph::textwidth(" ") +
        8;
    const int h = box_height(start);
    if (!fits(x, y, w, h)) {
        echo::write_line("MESS.GET_TEXT:  '" + start + "' was clipped.");
        return;
    }
    const uint32_t size = graph::imagesize(x, y, x + w, y + h);
    void* save = arena::get(size);
    if (save == nullptr) {
        echo::write_line("MESS.GET_TEXT:  Could not allocate a prompt mess rec.");
        return;
    }

    char last = ' ';
    if (!answer.empty()) {
        last = answer.back();
    } else if (!prompt.empty()) {
        last = prompt.back();
    }
    Prompt p{prompt, x, y, h, max_length, answer, last};

    hide_cursors();
    viewport::push_viewport();
    graph::getimage(x, y, x + w, y + h, save);
    bool clicked = false;
    {
        graph::ColorScope caller_color;  // back before the box is taken away
        draw_box(x, y, w, h, start);
        show_cursors();

        const std::string given = answer;
        dos::KeyPress press = p.blinking_wait(clicked);
        while ((press.key != kEnter && answer.size() < max_length) || press.key == kBackspace) {
            const char key = press.key;
            hide_cursors();
            if (press.extended()) {
                while (dos::key_pressed()) {  // whatever was typed ahead
                    dos::read_key();
                }
            } else if (key == kBackspace) {
                if (!answer.empty()) {
                    answer.pop_back();
                    const std::string text = p.shown();
                    fill_block(x + 5 + graph::textwidth(text), y + 3,
                               x + 5 + graph::textwidth(text + kBackspace), y + h - 2,
                               mess_fill_color);
                }
            } else {
                graph::setcolor(mess_text_color);
                graph::outtextxy(x + 5 + graph::textwidth(prompt) + graph::textwidth(answer), y + 3,
                                 std::string(1, key));
                answer += key;
                p.c = key;
            }
            show_cursors();
            press = p.blinking_wait(clicked);
        }
        // A closed window answers nothing: the caller gets back what it gave.
        if (platform::close_requested()) {
            answer = given;
        }
    }
    hide_cursors();
    graph::putimage(x, y, save, graph::kCopyPut);
    show_cursors();
    arena::free(save, size);
    if (clicked) {
        while (!mouse::buttons_up()) {
        }
    }
    viewport::pop_viewport();
}

}  // namespace mess
