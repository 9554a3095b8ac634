// POPUP: the menu bar across the top of the screen. The player chooses with the mouse by
// pressing a button, dragging over a header (its menu drops down) and an option (it is
// highlighted) and releasing. The bar knows nothing of what the options mean: it hands back
// the pair (menu number, option number). Headers and option rows are screen regions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace popup {

// At most seven menus; menu number 7 stands for no menu at all.
inline constexpr int kMaxMenus = 7;
inline constexpr uint8_t kNoMenu = 7;
// Memory that must stay free for the bar's screen saves; the image loaders keep to it.
inline constexpr uint32_t kMinMem = 40000;

// One option of a menu (numbered from 1).
struct OptRec {
    char text[256] = {};  // up to 255 characters, nul-terminated
    bool mark = false;    // ">" in front of the text
    uint8_t region = 0;   // hot spot of the option's row
    bool highlighted = false;
};

struct Rect {
    int16_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;
};

// One slot of the menu table.
struct PopupRec {
    std::string title;
    int16_t opt_count = 0;
    bool in_use = false;
    int16_t widest_opt = 0;  // largest text width of the options, in pixels
    Rect hdr;                // header rectangle
    uint8_t hdr_region = 0;
    bool dropped = false;      // the drop-down is on the screen
    OptRec* opts = nullptr;    // opt_count records on the heap; nil for a menu without options
    void* opt_save = nullptr;  // the screen under the drop-down; grown, never shrunk
    uint32_t opt_save_size = 0;
    Rect drop;                 // drop-down rectangle
    void* hdr_save = nullptr;  // the screen under the header while the bar is drawn
    uint32_t hdr_save_size = 0;
};

// Outline, text and fill colours of headers and drop-downs (15, 15, 0 at start).
extern int16_t menu_frame_color;
extern int16_t menu_text_color;
extern int16_t menu_fill_color;

// Logs, links the exit routine and empties the menu table.
void init();

// Creates a menu with `opt_count` options (filled in by new_opt) and answers its number. The
// eighth menu, or no memory for the options, ends the program.
uint8_t new_popup(std::string_view title, int16_t opt_count);
// Fills in option `opt` (1 to the menu's option count; anything else ends the program).
void new_opt(uint8_t menu, int16_t opt, std::string_view text, bool mark);
// Stores an option's mark; it shows the next time the drop-down opens.
void set_opt_mark(uint8_t menu, int16_t opt, bool mark);

// Lays the bar out in the current font, draws it over the screen (saving what it covers)
// and sets every header and option region.
void update_menu_hdr();
// Takes the bar away, putting back the screen under each header.
void remove_menu_hdr();
void enable_hdrs();
void disable_hdrs();

// Waits for a button press and follows the pointer until the release; answers the menu and
// option under the pointer at the release. Option 0: released without an option highlighted;
// menu kNoMenu: released over nothing. A key pressed before any button answers (0, 0) and is
// left waiting; so does closing the window before a press, and closing it while a button is
// held answers (kNoMenu, 0). The bar must be drawn (update_menu_hdr) and its headers enabled.
void select_menu(uint8_t& menu, int16_t& opt);

// The handlers the regions call while a button is held, and the drawing steps.
void hdr_handler(int32_t menu);
void opt_handler(int32_t opt);
void open_popup(uint8_t menu);
void close_popup(uint8_t menu);
void draw_opt(uint8_t menu, int16_t opt, int16_t text_color, int16_t fill_color);
void draw_hdr(uint8_t menu, int16_t text_color, int16_t fill_color, int16_t frame_color);

// Module state, for the menu driver and tests.
int menu_count();
uint8_t cur_menu();
int16_t cur_opt();
int16_t menu_text_h();
uint8_t backdrop_region();
// A slot of the menu table (0 to 7); nil outside it.
const PopupRec* popup_rec(uint8_t menu);

}  // namespace popup
