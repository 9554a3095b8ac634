/*
 * Builds a bar of drop-down menus on the graphics screen and reports which option the player picks
 * with the mouse. Menus are created with new_popup and filled with new_opt. update_menu_hdr then
 * lays the headers out left to right, saves the picture under each, draws it and places the hit
 * regions for headers and options. select_menu waits for a button press and then polls the
 * regions. The regions call hdr_handler and opt_handler, which open and close drop-downs and
 * invert the option under the pointer, recording both in the shared state `g`. On release, the
 * recorded menu and option are the answer. Each picture covered by a header or drop-down is saved
 * in an arena block and put back when it closes; the exit routine frees every block.
 */
#include "ui/popup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/cross.h"
#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/echo.h"
#include "ui/region.h"

namespace popup {

// Menu outline, text and fill colours; init resets them to 15, 15 and 0.
int16_t menu_frame_color = 15;
int16_t menu_text_color = 15;
int16_t menu_fill_color = 0;

namespace {

namespace graph = platform::graph;
namespace arena = platform::arena;

// Titles and option texts are cut to this many characters.
constexpr size_t kMaxText = 255;

// All menu state in one record, so init can reset it with a single assignment.
struct State {
    // Eight slots: the last one is never used, so looking up kNoMenu finds an empty slot.
    PopupRec menus[kMaxMenus + 1];
    // Menus created so far. Numbers are handed out in order, so menu n sits in slot n.
    int menu_count = 0;
    // The menu whose header the pointer last reached, or kNoMenu when none is open.
    uint8_t cur_menu = kNoMenu;
    // The option under the pointer, counted from 1; 0 means none.
    int16_t cur_opt = 0;
    // The height of "T", set by update_menu_hdr; every row position depends on it.
    int16_t menu_text_h = 0;
    // A full-screen region created with the first menu. It is active only while a drop-down is
    // open, and it reports option 0, so moving off the options clears the highlight.
    uint8_t backdrop_region = 0;
};

State g;

// The mouse cursor and the target cross leave the screen before any drawing and come back
// afterwards, the cross at the mouse position as last read.
using cross::hide_cursors;
using cross::show_cursors;

// ---- Table --------------------------------------------------------------------------------

// The slot of a menu number; numbers past the table find the empty slot.
PopupRec& slot(uint32_t menu) {
    // A menu number of kMaxMenus still lands in the spare slot, and anything larger is folded to
    // kNoMenu, so the index stays within the table.
    return g.menus[menu <= kMaxMenus ? menu : kNoMenu];
}

// Option `opt` of a menu, or nil when the menu has no such option.
OptRec* option(PopupRec& m, int32_t opt) {
    // Options are counted from 1. A menu without an option array, option 0, or a number past
    // opt_count all give nullptr.
    if (!m.opts || opt < 1 || opt > m.opt_count) {
        return nullptr;
    }
    return &m.opts[opt - 1];
}

// new_popup rejects negative counts before this cast can see one.
uint32_t opt_array_bytes(int16_t count) {
    return static_cast<uint32_t>(count) * sizeof(OptRec);
}

// Clears the pointer and the size, so a second call on the same block does nothing.
void free_block(void*& block, uint32_t& size) {
    if (block) {
        arena::free(block, size);
    }
    block = nullptr;
    size = 0;
}

// The options were built with placement new, so their destructors run by hand. The block is freed
// with the same byte count it was allocated with, which relies on opt_count being unchanged since
// new_popup.
void free_opts(PopupRec& m) {
    if (m.opts) {
        for (int16_t k = 0; k < m.opt_count; ++k) {
            m.opts[k].~OptRec();
        }
        arena::free(m.opts, opt_array_bytes(m.opt_count));
        m.opts = nullptr;
    }
}

// Unlinks itself first, then frees every slot's saves and options; unused slots have null pointers
// and are skipped.
void exit_routine() {
    echo::write_line("POPUP:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    for (PopupRec& m : g.menus) {
        free_block(m.hdr_save, m.hdr_save_size);
        free_block(m.opt_save, m.opt_save_size);
        free_opts(m);
    }
}

// ---- Geometry -----------------------------------------------------------------------------

int row_height() {
    // Row height is the text height plus 7; with 8-pixel text, rows are 15 pixels tall.
    return g.menu_text_h + 7;
}

// Option 1 starts at the drop-down's top edge; with 15-pixel rows, option 3 starts 30 pixels
// lower.
int row_top(const PopupRec& m, int opt) {
    return m.drop.y1 + row_height() * (opt - 1);
}

void write_text(int x, int y, std::string_view text, int color) {
    graph::setcolor(color);
    graph::settextjustify(graph::kLeftText, graph::kTopText);
    graph::outtextxy(x, y, text);
}

// The option's text and, when it is marked, the ">" in front of it, in one colour.
void write_opt(const PopupRec& m, const OptRec& o, int top, int color) {
    // The text is indented by 15 to leave room for the ">" mark drawn at 3.
    write_text(m.drop.x1 + 15, top + 4, o.text, color);
    if (o.mark) {
        write_text(m.drop.x1 + 3, top + 4, ">", color);
    }
}

void set_opt_regions_active(const PopupRec& m, bool active) {
    // Stops at once when the menu has no option array.
    for (int16_t k = 0; k < m.opt_count && m.opts; ++k) {
        region::set_region_active(m.opts[k].region, active);
    }
}

}  // namespace

// ---- Life cycle ---------------------------------------------------------------------------

void init() {
    // Also relinks the exit routine and resets all menu state and colours.
    echo::write_line("POPUP:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
    menu_frame_color = 15;
    menu_text_color = 15;
    menu_fill_color = 0;
}

// ---- Building menus -----------------------------------------------------------------------

uint8_t new_popup(std::string_view title, int16_t opt_count) {
    // The backdrop region is created only once, together with the first menu, and is sent to
    // opt_handler with option 0.
    if (g.menu_count == 0) {
        g.backdrop_region = region::new_id();
        region::set_region(g.backdrop_region, 0, 0, static_cast<int16_t>(graph::getmaxx()),
                           static_cast<int16_t>(graph::getmaxy()));
        region::set_region_proc(g.backdrop_region, opt_handler);
        region::set_region_param(g.backdrop_region, 0);
        region::set_region_active(g.backdrop_region, false);
    }
    // Both counts are checked before anything is allocated or stored.
    if (g.menu_count >= kMaxMenus) {
        echo::write_line("POPUP.NEW_POPUP:  Too many menus being created.");
        echo::fatal_error("Internal menu error:  POPUP.NEW_POPUP.", true);
    }
    if (opt_count < 0) {
        echo::write_text("POPUP.NEW_POPUP:  Illegal option count = ");
        echo::write_int(opt_count);
        echo::end_line();
        echo::fatal_error("Internal program error:  POPUP.NEW_POPUP.", true);
    }
    OptRec* opts = nullptr;
    if (opt_count > 0) {
        const uint32_t bytes = opt_array_bytes(opt_count);
        // Checks the largest free block first, so a request that cannot be met reports the memory
        // error.
        void* block = arena::max_avail() >= bytes ? arena::get(bytes) : nullptr;
        if (!block) {
            echo::write_text(
                "POPUP.NEW_POPUP:  Not enough memory to allocate opt array for popup #");
            echo::write_int(g.menu_count);
            echo::end_line();
            echo::fatal_error("Memory allocation error:  POPUP.NEW_POPUP.", false);
        }
        opts = static_cast<OptRec*>(block);
        for (int16_t k = 0; k < opt_count; ++k) {
            // Each option starts value-initialised: no text, no mark, no highlight.
            new (&opts[k]) OptRec{};
        }
    }
    // The new number equals the slot index and the count before the increment.
    const auto number = static_cast<uint8_t>(g.menu_count);
    PopupRec& m = g.menus[number];
    m.title = title.substr(0, kMaxText);
    m.opt_count = opt_count;
    m.in_use = true;
    // widest_opt only grows as options are added; it sets the drop-down width.
    m.widest_opt = 0;
    // The header region id is taken now; update_menu_hdr gives it a place and a handler.
    m.hdr_region = region::new_id();
    m.opts = opts;
    ++g.menu_count;
    return number;
}

// `opt` must be 1 to opt_count of an existing menu, otherwise this is a fatal error.
void new_opt(uint8_t menu, int16_t opt, std::string_view text, bool mark) {
    PopupRec& m = slot(menu);
    OptRec* o = option(m, opt);
    if (!o) {
        echo::write_line("POPUP.NEW_OPT:  Attempting to create illegal option.");
        echo::write_text("POPUP #");
        echo::write_int(menu);
        echo::write_text("   Attempted opt #");
        echo::write_int(opt);
        echo::end_line();
        echo::fatal_error("Internal program error:  POPUP.NEW_OPT.", true);
    }
    text = text.substr(0, kMaxText);
    // Options must all be added before update_menu_hdr, which sizes the drop-down from this width.
    m.widest_opt = static_cast<int16_t>(std::max<int>(m.widest_opt, graph::textwidth(text)));
    std::memcpy(o->text, text.data(), text.size());
    o->text[text.size()] = '\0';
    o->mark = mark;
    o->highlighted = false;
    // Each call takes a fresh region id, even when an option is set again.
    o->region = region::new_id();  // inactive until the drop-down opens
}

// Only the flag changes; the ">" appears the next time the option is drawn.
void set_opt_mark(uint8_t menu, int16_t opt, bool mark) {
    OptRec* o = option(slot(menu), opt);
    if (!o) {
        echo::write_text("POPUP.SET_OPT_MARK:  No such option:  POPUP #");
        echo::write_int(menu);
        echo::write_text("   opt #");
        echo::write_int(opt);
        echo::end_line();
        return;
    }
    o->mark = mark;
}

// ---- The bar ------------------------------------------------------------------------------

void update_menu_hdr() {
    // Row and header heights all come from this measurement.
    g.menu_text_h = static_cast<int16_t>(graph::textheight("T"));
    hide_cursors();
    int x = 0;
    for (int number = 0; number < g.menu_count; ++number) {
        PopupRec& m = g.menus[number];
        // Restores and frees every header save, so the bar is never saved on top of itself.
        if (m.hdr_save) {
            // remove_menu_hdr restores and frees the saves of all headers, so after the first hit
            // no later header still holds a save.
            remove_menu_hdr();
        }
        if (!m.in_use) {
            continue;
        }
        // A header is as wide as its title plus 11, and the next one starts at its right edge. A
        // 40-pixel title at x = 0 ends at 51, where the next header begins.
        const int x2 = x + graph::textwidth(m.title) + 11;
        const int y2 = g.menu_text_h + 7;
        m.hdr =
            Rect{static_cast<int16_t>(x), 0, static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
        const uint32_t hdr_size = graph::imagesize(x, 0, x2, y2);
        m.hdr_save = arena::get(hdr_size);
        if (m.hdr_save) {
            m.hdr_save_size = hdr_size;
            graph::getimage(x, 0, x2, y2, m.hdr_save);
        } else {
            echo::write_line("POPUP.UPDATE_MENU_HDR:  Could not allocate a BKG image rec.");
            m.hdr_save_size = 0;
        }
        // Drawn in the normal colours; hdr_handler swaps text and fill to show an open menu.
        draw_hdr(static_cast<uint8_t>(number), menu_text_color, menu_fill_color, menu_frame_color);

        // The drop-down starts one pixel below the header's bottom edge (y2 = text height + 7).
        const int drop_y1 = g.menu_text_h + 8;
        // The width is the 15-pixel indent plus the widest text plus a margin.
        m.drop = Rect{static_cast<int16_t>(x), static_cast<int16_t>(drop_y1),
                      static_cast<int16_t>(x + m.widest_opt + 29),
                      static_cast<int16_t>(drop_y1 + row_height() * m.opt_count)};
        m.dropped = false;

        region::set_region(m.hdr_region, static_cast<int16_t>(x), 0,
                           static_cast<int16_t>(x2 - x - 1), static_cast<int16_t>(row_height()));
        region::set_region_active(m.hdr_region, true);
        region::set_region_proc(m.hdr_region, hdr_handler);
        region::set_region_param(m.hdr_region, number);

        // Each option's band spans the whole screen width.
        for (int16_t k = 1; k <= m.opt_count; ++k) {
            // Each option's region reports its number from 1, which opt_handler takes as cur_opt.
            const uint8_t id = m.opts[k - 1].region;
            region::set_region(id, 0, static_cast<int16_t>(row_top(m, k)),
                               static_cast<int16_t>(graph::getmaxx()),
                               static_cast<int16_t>(row_height()));
            region::set_region_proc(id, opt_handler);
            region::set_region_param(id, k);
        }

        const uint32_t drop_size = graph::imagesize(m.drop.x1, m.drop.y1, m.drop.x2, m.drop.y2);
        // The drop-down save is only reallocated when the drop-down grew, so repeated layouts
        // reuse it.
        if (m.opt_save_size < drop_size) {
            free_block(m.opt_save, m.opt_save_size);
            m.opt_save = arena::get(drop_size);
            if (!m.opt_save) {
                echo::write_line(
                    "POPUP.UPDATE_MENU_HDR:  Not enough memory to allocate opt image.");
                echo::fatal_error("Memory allocation error:  POPUP.UPDATE_MENU_HDR.", false);
            }
            m.opt_save_size = drop_size;
        }
        x = x2;
    }
    show_cursors();
}

void remove_menu_hdr() {
    hide_cursors();
    // Every header with a save is put back and freed.
    for (int number = g.menu_count - 1; number >= 0; --number) {
        PopupRec& m = g.menus[number];
        if (m.hdr_save) {
            graph::putimage(m.hdr.x1, m.hdr.y1, m.hdr_save, graph::kCopyPut);
            free_block(m.hdr_save, m.hdr_save_size);
        }
    }
    show_cursors();
}

void enable_hdrs() {
    for (int number = 0; number < g.menu_count; ++number) {
        if (g.menus[number].in_use) {
            region::set_region_active(g.menus[number].hdr_region, true);
        }
    }
}

void disable_hdrs() {
    for (int number = 0; number < g.menu_count; ++number) {
        if (g.menus[number].in_use) {
            region::set_region_active(g.menus[number].hdr_region, false);
        }
    }
}

// ---- Drawing ------------------------------------------------------------------------------

void draw_hdr(uint8_t menu, int16_t text_color, int16_t fill_color, int16_t frame_color) {
    // The colours are parameters so hdr_handler can draw the open menu with text and fill swapped.
    const PopupRec& m = slot(menu);
    hide_cursors();
    graph::setfillstyle(graph::kSolidFill, fill_color);
    graph::bar(m.hdr.x1, m.hdr.y1, m.hdr.x2, m.hdr.y2);
    graph::setcolor(frame_color);
    graph::rectangle(m.hdr.x1, m.hdr.y1, m.hdr.x2, m.hdr.y2);
    write_text(m.hdr.x1 + 6, m.hdr.y1 + 4, m.title, text_color);
    show_cursors();
}

void open_popup(uint8_t menu) {
    PopupRec& m = slot(menu);
    const Rect& d = m.drop;
    hide_cursors();
    // The picture is saved before the box is drawn; close_popup puts it back.
    if (m.opt_save) {
        graph::getimage(d.x1, d.y1, d.x2, d.y2, m.opt_save);
    }
    graph::setfillstyle(graph::kSolidFill, menu_fill_color);
    graph::bar(d.x1, d.y1, d.x2, d.y2);
    for (int16_t k = 1; k <= m.opt_count && m.opts; ++k) {
        const int top = row_top(m, k);
        graph::setcolor(menu_frame_color);
        // Each row gets its own frame, so draw_opt can refill a row inside it without losing the
        // outline.
        graph::rectangle(d.x1, top, d.x2, top + row_height());
        write_opt(m, m.opts[k - 1], top, menu_text_color);
    }
    show_cursors();
    set_opt_regions_active(m, true);
    // While a drop-down is open, region 0 reports option 0 to opt_handler.
    region::set_region_proc(0, opt_handler);
    region::set_region_param(0, 0);
}

void close_popup(uint8_t menu) {
    PopupRec& m = slot(menu);
    hide_cursors();
    if (m.opt_save) {
        // This restores the picture saved by open_popup; calling it twice puts back the same
        // picture.
        graph::putimage(m.drop.x1, m.drop.y1, m.opt_save, graph::kCopyPut);
    }
    show_cursors();
    set_opt_regions_active(m, false);
    for (int16_t k = 0; k < m.opt_count && m.opts; ++k) {
        m.opts[k].highlighted = false;
    }
    // Region 0 goes back to the header handler, with kNoMenu.
    region::set_region_proc(0, hdr_handler);
    region::set_region_param(0, kNoMenu);
}

void draw_opt(uint8_t menu, int16_t opt, int16_t text_color, int16_t fill_color) {
    PopupRec& m = slot(menu);
    const OptRec* o = option(m, opt);
    if (!o) {
        return;
    }
    const int top = row_top(m, opt);
    hide_cursors();
    graph::setfillstyle(graph::kSolidFill, fill_color);
    // The fill is one pixel inside the row frame, so the outline survives a highlight.
    graph::bar(m.drop.x1 + 1, top + 1, m.drop.x2 - 1, top + row_height() - 1);
    write_opt(m, *o, top, text_color);
    show_cursors();
}

// ---- Handlers -----------------------------------------------------------------------------

void opt_handler(int32_t opt) {
    PopupRec& m = slot(g.cur_menu);
    // Moving from option 2 to option 3 redraws 2 in normal colours, inverts 3 and sets cur_opt to
    // 3. The same option twice draws nothing, and option 0 only clears the old highlight.
    if (g.cur_opt != 0 && g.cur_opt != opt) {
        OptRec* old = option(m, g.cur_opt);
        if (old && old->highlighted) {
            draw_opt(g.cur_menu, g.cur_opt, menu_text_color, menu_fill_color);
            old->highlighted = false;
        }
    }
    if (opt != 0 && opt != g.cur_opt) {
        OptRec* o = option(m, opt);
        if (o && !o->highlighted) {
            draw_opt(g.cur_menu, static_cast<int16_t>(opt), menu_fill_color, menu_text_color);
            o->highlighted = true;
        }
    }
    g.cur_opt = static_cast<int16_t>(opt);
}

void hdr_handler(int32_t menu) {
    const uint8_t cur = g.cur_menu;
    PopupRec& open = slot(cur);
    // A different menu (or kNoMenu) closes the open drop-down, restores its header and reactivates
    // that header's region.
    if (menu != cur && open.in_use && open.dropped) {
        region::set_region_active(g.backdrop_region, false);
        close_popup(cur);
        draw_hdr(cur, menu_text_color, menu_fill_color, menu_frame_color);
        open.dropped = false;
        region::set_region_active(open.hdr_region, true);
        g.cur_opt = 0;
    }
    // Out-of-range numbers become kNoMenu, which only closes and leaves nothing open.
    const auto number = static_cast<uint8_t>(menu >= 0 && menu <= kMaxMenus ? menu : kNoMenu);
    PopupRec& m = slot(number);
    if (number != kNoMenu && m.in_use && !m.dropped) {
        // The backdrop becomes active with the drop-down, so leaving the options reports option 0.
        region::set_region_active(g.backdrop_region, true);
        draw_hdr(number, menu_fill_color, menu_text_color, menu_frame_color);
        m.dropped = true;
        open_popup(number);
        region::set_region_active(m.hdr_region, false);
        g.cur_opt = 0;
    }
    g.cur_menu = number;
}

void select_menu(uint8_t& menu, int16_t& opt) {
    // Region 0 starts out sending kNoMenu to the header handler.
    region::set_region_proc(0, hdr_handler);
    region::set_region_active(0, true);
    region::set_region_param(0, kNoMenu);

    // Wait for a press; a key waiting answers (0, 0) and stays for the caller, and so does a
    // closed window.
    do {
        mouse::read_mouse();
        cross::move_cross(mouse::mouse_x, mouse::mouse_y);
        if (platform::close_requested() || platform::dos::key_pressed()) {
            menu = 0;
            opt = 0;
            return;
        }
    } while (mouse::buttons_up());

    // Follow the pointer until every button is up (a closed window lets go of them).
    do {
        mouse::read_mouse();
        cross::move_cross(mouse::mouse_x, mouse::mouse_y);
        // The handlers run from here, updating cur_menu and cur_opt as the pointer moves.
        region::check_regions(false);
    } while (!mouse::buttons_up());

    // The answer is whatever the handlers recorded last, before the closing steps below reset
    // them.
    menu = g.cur_menu;
    opt = g.cur_opt;
    PopupRec& m = slot(menu);
    if (m.in_use && m.dropped) {
        // Clears the highlight and sets cur_opt to 0; the choice is already copied into `opt`.
        opt_handler(0);
        // The drop-down is closed here and once more by the header handler; both put back
        // the same saved picture.
        close_popup(menu);
        // Restores the header and sets cur_menu to kNoMenu.
        hdr_handler(kNoMenu);
    }
    if (platform::close_requested()) {
        // Nothing is chosen by letting go of the buttons as the window closes.
        menu = kNoMenu;
        opt = 0;
    }
}

// ---- State --------------------------------------------------------------------------------

int menu_count() {
    return g.menu_count;
}
uint8_t cur_menu() {
    return g.cur_menu;
}
int16_t cur_opt() {
    return g.cur_opt;
}
int16_t menu_text_h() {
    return g.menu_text_h;
}
uint8_t backdrop_region() {
    return g.backdrop_region;
}

const PopupRec* popup_rec(uint8_t menu) {
    // Numbers past the table give nullptr; slot kMaxMenus is the spare slot.
    return menu <= kMaxMenus ? &g.menus[menu] : nullptr;
}

}  // namespace popup
