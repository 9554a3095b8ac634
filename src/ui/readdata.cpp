/*
 * Shows labelled texts from a block of length-prefixed lines in a framed box, a screenful at a
 * time. use_block, next_line and find_label share one read position in the module state.
 * load_pages splits a text into screenfuls, each kept only as a start position and a line count in
 * a DLINK ring. disp_lines moves the same position back to a screenful's start to reread and draw
 * its lines. disp_page loads, draws, polls buttons and keys until the player leaves, then frees
 * the ring.
 */
#include "ui/readdata.h"

#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/str_util.h"

namespace readdata {

int16_t page_text_color = 15;
int16_t page_frame_color = 15;
int16_t page_fill_color = 0;

namespace {

namespace graph = platform::graph;
namespace arena = platform::arena;
namespace dos = platform::dos;

constexpr char kEsc = 27;

// The end-of-block line: one character, code 0.
const std::string kEndOfBlock(1, '\0');

// page_list holds the loaded screenfuls and is nil when none are loaded. pos is the index in block
// of the next line's length byte. line is the buffer next_line answers by reference, overwritten
// by each call.
struct State {
    PageRec* page_list = nullptr;
    int16_t lines_per_page = 11;
    Block block;
    size_t pos = 0;
    std::string line;
};

State g;

// The nil check keeps dispose_page_list from logging an error when nothing is loaded.
void exit_routine() {
    echo::write_line("READDATA:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    if (g.page_list) {
        dispose_page_list(g.page_list);
    }
}

// find_label and the .END test compare lines in this form, so ".end" and ".END" match.
std::string stripped_upper(std::string_view text) {
    return str_util::upper(str_util::trim(text));
}

// ---- Paging -------------------------------------------------------------------------------

struct Box {
    int16_t x1, y1, x2, y2;
};

// Paging never wraps: nothing is drawn on the first screenful going up or the last going
// down.
void page_up(PageRec*& current, const Box& b) {
    if (current != g.page_list) {
        current = current->prev;
        disp_lines(current, b.x1, b.y1, b.x2, b.y2);
    }
}

void page_down(PageRec*& current, const Box& b) {
    // The ring closes on itself: the screenful whose next is the head is the last, and a lone
    // screenful is its own next, so nothing moves.
    if (current->next != g.page_list) {
        current = current->next;
        disp_lines(current, b.x1, b.y1, b.x2, b.y2);
    }
}

void standard_legend() {
    mouse::set_legend("Page Up", "Page Down", "Exit/ESC");
}

// Two buttons held together leave the page: waits until neither the left nor the right
// button is down and answers whether both were down at once meanwhile.
bool both_pressed_before_release() {
    // Busy-polls both buttons. Example: with left held, pressing right while left is still down
    // answers true; letting left go alone answers false.
    for (;;) {
        const bool left = mouse::left();
        const bool right = mouse::right();
        if (left && right) {
            return true;
        }
        if (!left && !right) {
            return false;
        }
    }
}

// dispose_page_list sets page_list nil through its reference; the drawn box stays on the screen.
void leave_page() {
    mouse::legend_off();
    dispose_page_list(g.page_list);
}

}  // namespace

// ---- Life cycle ---------------------------------------------------------------------------

void init() {
    echo::write_line("READDATA:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
    page_text_color = 15;
    page_frame_color = 15;
    page_fill_color = 0;
}

// ---- Records ------------------------------------------------------------------------------

PageRec* new_page() {
    PageRec* page = arena::make<PageRec>();
    if (!page) {
        echo::write_line("READDATA.NEW_PAGE:  Could not allocate a page rec.");
    }
    return page;
}

// After freeing, the caller's pointer is set nil through the reference, so it does not keep
// pointing at the freed record.
void dispose_page(PageRec*& page) {
    if (!page) {
        echo::write_line("READDATA.DISPOSE_PAGE:  Cannot dispose a nil page.");
        return;
    }
    page->prev = nullptr;
    page->next = nullptr;
    page->start = 0;
    page->count = -1;
    arena::destroy(page);
    page = nullptr;
}

// page keeps the head while dlink::remove takes it out of the ring through list; the loop runs
// until remove has left list nil.
void dispose_page_list(PageRec*& list) {
    if (!list) {
        echo::write_line("READDATA.DISPOSE_PAGE_LIST:  Cannot dispose a nil page list.");
        return;
    }
    while (list) {
        PageRec* page = list;
        dlink::remove(list);
        dispose_page(page);
    }
}

// ---- Reading the block --------------------------------------------------------------------

void use_block(Block block) {
    // std::span only refers to the bytes, so the block must outlive every later read, the rereads
    // by disp_lines included.
    g.block = block;
    g.pos = 0;
}

// Example: with bytes {3, 'a', 'b', 'c', 1, 0}, the first call answers "abc" with pos 4. The
// second answers the one-character code-0 line, the end-of-block line, with pos 6. Later calls
// answer that same line through the check above.
const std::string& next_line() {
    if (g.pos >= g.block.size()) {
        g.line = kEndOfBlock;  // a block without its end line ends where its bytes do
        return g.line;
    }
    const size_t length = g.block[g.pos];
    const size_t first = g.pos + 1;
    const size_t available = g.block.size() - first;
    // A length running past the end is cut short: a 5-byte block starting with length 10 gives a
    // 4-character line and pos 5.
    const size_t taken = length < available ? length : available;
    g.line.assign(reinterpret_cast<const char*>(g.block.data() + first), taken);
    g.pos = first + taken;
    return g.line;
}

// Only the one-character code-0 line counts; an empty line (length byte 0) does not.
bool is_end_of_block(const std::string& line) {
    return line == kEndOfBlock;
}

// Reads on from the current position. On a match the position is just past the label, so the next
// line read is the text's first.
bool find_label(std::string_view label) {
    const std::string wanted = stripped_upper(label);
    for (;;) {
        const std::string& line = next_line();
        if (is_end_of_block(line)) {
            return false;
        }
        if (stripped_upper(line) == wanted) {
            return true;
        }
    }
}

// ---- Pages --------------------------------------------------------------------------------

void load_pages(Block block, std::string_view label) {
    use_block(block);
    // Returns before anything is freed, so earlier screenfuls stay loaded.
    if (!find_label(label)) {
        echo::write_line("READDATA.LOAD_PAGES:  Could not find \"" + std::string(label) + "\"");
        return;
    }
    if (g.page_list) {
        dispose_page_list(g.page_list);
    }
    PageRec* list = nullptr;
    PageRec* current = nullptr;
    bool empty = true;
    for (;;) {
        const auto start = static_cast<uint16_t>(g.pos);
        const std::string& line = next_line();
        const bool last = is_end_of_block(line) || stripped_upper(line) == ".END";
        // A text without lines still gets one screenful, of no lines.
        if (last && !empty) {
            // Leaving before a new screenful is made keeps a full last screenful from gaining an
            // empty one: 22 lines at 11 a screenful give two screenfuls, and 23 lines give 11, 11
            // and 1.
            break;
        }
        if (!current || current->count == g.lines_per_page) {
            current = new_page();
            if (!current) {
                echo::write_line("READDATA.LOAD_PAGES:  Could not alloc a page rec.");
                // The old ring was freed above, so page_list ends nil and disp_page sees nothing
                // loaded.
                if (list) {
                    dispose_page_list(list);
                }
                g.page_list = nullptr;
                return;
            }
            current->start = start;
            dlink::insert(list, current);
        }
        if (last) {
            break;
        }
        ++current->count;
        empty = false;
    }
    g.page_list = list;
}

void disp_lines(const PageRec* page, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!page) {
        echo::write_line("READDATA.DISP_LINES:  Cannot disp a nil page.");
        return;
    }
    mouse::hide_mouse();
    graph::setfillstyle(graph::kSolidFill, page_fill_color);
    graph::bar(x1, y1, x2, y2);
    graph::setcolor(page_frame_color);
    graph::rectangle(x1, y1, x2, y2);
    graph::setcolor(page_text_color);
    graph::settextjustify(graph::kLeftText, graph::kTopText);
    // The lines are reread from the screenful's start, so the current block must be the one the
    // ring was built from.
    g.pos = page->start;
    for (int i = 0; i < page->count; ++i) {
        const std::string& line = next_line();
        // One and a half text heights a line, rounded to the nearest pixel.
        const int f = (graph::textheight(line) * 3 + 1) / 2;
        graph::outtextxy(x1 + f / 2, y1 + f * i + f / 2, line);
    }
    mouse::show_mouse();
}

void disp_page(Block block, std::string_view label, int16_t x1, int16_t y1, int16_t x2,
               int16_t y2) {
    load_pages(block, label);
    if (!g.page_list) {
        echo::write_line("READDATA.DISP_PAGE:  Could not load pages.");
        return;
    }
    const Box box{x1, y1, x2, y2};
    PageRec* current = g.page_list;
    disp_lines(current, x1, y1, x2, y2);
    mouse::hide_mouse();
    standard_legend();
    mouse::show_mouse();

    // A closed window leaves the page as ESC does.
    bool done = false;
    while (!done && !platform::close_requested()) {
        // Left button: up a screenful.
        if (mouse::left()) {
            page_up(current, box);
            // With three buttons the right one leaves, so only the release is awaited. With fewer
            // buttons, pressing the other one while this one is held leaves the page.
            if (mouse::button_count == 3) {
                mouse::set_legend("Release", "", "");
                while (mouse::left()) {
                }
            } else {
                mouse::set_legend("Release", "Press to Exit", "");
                if (both_pressed_before_release()) {
                    leave_page();
                    return;
                }
            }
            standard_legend();
        }
        // Middle button of a three-button mouse, right button of a two-button one: down.
        const bool down = mouse::button_count == 3   ? mouse::middle()
                          : mouse::button_count == 2 ? mouse::right()
                                                     : false;
        if (down) {
            page_down(current, box);
            if (mouse::button_count == 3) {
                mouse::set_legend("", "Release", "");
                while (mouse::middle()) {
                }
            } else {
                mouse::set_legend("Press to Exit", "Release", "");
                if (both_pressed_before_release()) {
                    leave_page();
                    return;
                }
            }
            standard_legend();
        }
        // Right button of a three-button mouse: leave.
        if (mouse::button_count == 3 && mouse::right()) {
            mouse::set_legend("", "", "Release");
            done = true;
            while (mouse::right()) {
            }
        }
        // One key is read each pass: ESC leaves, the extended Page Up and Page Down keys page, and
        // any other key is read and dropped.
        if (dos::key_pressed()) {
            const dos::KeyPress press = dos::read_key_press();
            if (press.key == kEsc) {
                done = true;
            } else if (press.extended() && press.scan == platform::dos::scan::kPageUp) {
                page_up(current, box);
            } else if (press.extended() && press.scan == platform::dos::scan::kPageDown) {
                page_down(current, box);
            }
        }
    }
    leave_page();
}

// ---- State --------------------------------------------------------------------------------

PageRec*& page_list() {
    return g.page_list;
}
int16_t lines_per_page() {
    return g.lines_per_page;
}
uint16_t read_pos() {
    return static_cast<uint16_t>(g.pos);
}

}  // namespace readdata
