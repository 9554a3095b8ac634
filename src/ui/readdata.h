// READDATA: long texts shown in a framed box, eleven lines at a time. The texts come from a
// block of length-prefixed lines compiled into the program; a page is a label line such as
// ".instruct", its text lines and ".end". The player pages with the mouse buttons or the Page
// Up and Page Down keys and leaves with ESC or a button.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace readdata {

// One screenful of the text being shown, in a DLINK ring whose head is the first screenful.
struct PageRec {
    PageRec* prev = nullptr;
    PageRec* next = nullptr;
    uint16_t start = 0;  // position in the block of the screenful's first line
    int16_t count = 0;   // lines on this screenful
};

using Block = std::span<const uint8_t>;

// Text, box outline and box fill colours (15, 15, 0 at start).
extern int16_t page_text_color;
extern int16_t page_frame_color;
extern int16_t page_fill_color;

// Logs, links the exit routine, no pages loaded, 11 lines a screenful, the colours 15, 15, 0.
void init();

// Shows the labelled text in the box (x1, y1)-(x2, y2) in the current font until the player
// leaves it, with the mouse button legend. The box stays on the screen afterwards.
void disp_page(Block block, std::string_view label, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Builds the screenfuls of the labelled text; an unknown label leaves them as they were.
void load_pages(Block block, std::string_view label);
// Draws the box and one screenful, read from the block again.
void disp_lines(const PageRec* page, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

PageRec* new_page();
void dispose_page(PageRec*& page);
void dispose_page_list(PageRec*& list);

// Reading the block: use_block starts at its first line; next_line copies the line at the
// read position and moves past it (past the block's end it answers the end-of-block line);
// find_label reads on until a line matches the label, blanks at the end and letter case
// aside, and answers false at the end of the block.
void use_block(Block block);
const std::string& next_line();
bool find_label(std::string_view label);
bool is_end_of_block(const std::string& line);

// Module state: the screenfuls loaded (nil when none), for tests.
PageRec*& page_list();
int16_t lines_per_page();
uint16_t read_pos();

}  // namespace readdata
