/*
 * Checks the text screen the console writes into. The tests cover how write places characters,
 * handles control codes and wraps and scrolls. They also cover what clear resets and how the
 * dirty-row mask and generation counter report changes to a host. Each case builds a fresh
 * TextScreen, writes to it and reads back rows, cells and the cursor.
 */
#include "platform/dos/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::dos::TextScreen;

// The screen's rows from the top down to the last one that is not blank.
std::vector<std::string> rows(const TextScreen& s) {
    std::vector<std::string> out;
    for (int r = 0; r < TextScreen::kRows; ++r) {
        out.push_back(s.row_text(r));
    }
    // Only trailing blank rows are dropped; a blank row between written ones stays as an empty
    // string, as in the "one\n\nthree\n" case.
    while (!out.empty() && out.back().empty()) {
        out.pop_back();
    }
    return out;
}

struct WriteCase {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
    // Zero-based cursor position after the write, column first.
    int column, row;  // the cursor afterwards
};

TEST(TextScreenTest, WritesAsTheConsoleDoes) {
    const std::string full_row(TextScreen::kColumns, 'x');
    // Tabs stop every 8 columns. In "a\tb\tc", a is at 0, the first tab jumps to 8 for b and the
    // second to 16 for c, leaving the cursor at 17. A full row wraps as its last character is
    // written, so a line feed after it opens a further, blank row.
    const WriteCase cases[] = {
        {"plain text", "Hello", {"Hello"}, 5, 0},
        {"a line feed starts the next line", "ab\ncd", {"ab", "cd"}, 2, 1},
        {"lines and an empty one", "one\n\nthree\n", {"one", "", "three"}, 0, 3},
        {"a carriage return goes back over the line", "abcdef\rXY", {"XYcdef"}, 2, 0},
        {"a backspace moves left without erasing", "abc\b\bX", {"aXc"}, 2, 0},
        {"a backspace stops at the first column", "\b\bA", {"A"}, 1, 0},
        {"a backspace does not go up a line", "ab\n\bc", {"ab", "c"}, 1, 1},
        {"a tab goes to the next multiple of 8", "a\tb\tc", {"a       b       c"}, 17, 0},
        {"a tab on a stop moves a whole stop", "12345678\t|", {"12345678        |"}, 17, 0},
        {"the bell shows nothing", "a\ab", {"ab"}, 2, 0},
        {"the last column wraps", full_row + "y", {full_row, "y"}, 1, 1},
        {"a full row then a line feed leaves a blank line",
         full_row + "\nz",
         {full_row, "", "z"},
         1,
         2},
        {"a tab wraps at the end of the row",
         std::string(78, '-') + "\tq",
         {std::string(78, '-'), "q"},
         1,
         1},
        {"other codes show their glyphs", "\x1b[2J\x01\xdb", {"\x1b[2J\x01\xdb"}, 6, 0},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen s;
        s.write(c.text);
        EXPECT_EQ(rows(s), c.rows);
        EXPECT_EQ(s.cursor_column(), c.column);
        EXPECT_EQ(s.cursor_row(), c.row);
    }
}

TEST(TextScreenTest, TheBottomLineScrollsTheScreenUp) {
    TextScreen s;
    for (int i = 0; i < 30; ++i) {
        s.write("line " + std::to_string(i) + "\n");
    }
    // 30 lines and the cursor's empty line below them: the first six went over the top.
    std::vector<std::string> want;
    for (int i = 6; i < 30; ++i) {
        want.push_back("line " + std::to_string(i));
    }
    EXPECT_EQ(rows(s), want);
    EXPECT_EQ(s.row_text(TextScreen::kRows - 1), "");
    EXPECT_EQ(s.cursor_row(), TextScreen::kRows - 1);
    EXPECT_EQ(s.cursor_column(), 0);

    // Wrapping on the bottom row scrolls too.
    s.write(std::string(TextScreen::kColumns, '#') + "!");
    EXPECT_EQ(s.row_text(TextScreen::kRows - 2), std::string(TextScreen::kColumns, '#'));
    EXPECT_EQ(s.row_text(TextScreen::kRows - 1), "!");
    EXPECT_EQ(s.row_text(0), "line 7");
}

TEST(TextScreenTest, ClearingBlanksEverythingAndPutsTheCursorHome) {
    TextScreen s;
    s.write("Kestrovar\n  /HELP\n\tx");
    const uint64_t before = s.generation();
    EXPECT_FALSE(s.blank());
    s.clear();
    EXPECT_TRUE(s.blank());
    EXPECT_TRUE(rows(s).empty());
    EXPECT_EQ(s.cursor_column(), 0);
    EXPECT_EQ(s.cursor_row(), 0);
    // clear moves the generation on by itself, so a host redraws even though nothing was written.
    EXPECT_NE(s.generation(), before);
    for (int r = 0; r < TextScreen::kRows; ++r) {
        for (int col = 0; col < TextScreen::kColumns; ++col) {
            ASSERT_EQ(s.cell(col, r), (TextScreen::Cell{' ', TextScreen::kNormal}));
        }
    }
    // The tab, line feed and carriage return only move the cursor and the space writes a blank
    // cell, so blank stays true. The space leaves the cursor at column 1 of row 1, which is why
    // the next text starts one column in.
    s.write("\t\n\r ");
    EXPECT_TRUE(s.blank()) << "blanks and moves alone";
    s.write("again");
    EXPECT_FALSE(s.blank());
    EXPECT_EQ(s.row_text(1), " again");
}

TEST(TextScreenTest, WrittenCellsAreLightGreyOnBlack) {
    TextScreen s;
    s.write("A\tB");
    EXPECT_EQ(s.cell(0, 0), (TextScreen::Cell{'A', 0x07}));
    // Column 3 was passed over by the tab, yet it holds a space with the same attribute as the
    // written characters.
    EXPECT_EQ(s.cell(3, 0), (TextScreen::Cell{' ', 0x07}));
    EXPECT_EQ(s.cell(8, 0), (TextScreen::Cell{'B', 0x07}));
}

// A host redraws only the rows that changed; a row left out would stay stale on screen.
TEST(TextScreenTest, DirtyRowsNameWhatChanged) {
    struct Case {
        const char* name;
        std::string before, text;
        uint32_t dirty;  // after `text`, once `before` was taken
    };
    // One bit per row, bit r for row r, so all has the low kRows bits set.
    const uint32_t all = (1u << TextScreen::kRows) - 1;
    std::string full_screen;
    // kRows-1 line feeds leave the cursor on the bottom row, so the case's one further line feed
    // has to scroll.
    for (int i = 0; i < TextScreen::kRows - 1; ++i) {
        full_screen += "x\n";
    }
    const Case cases[] = {
        {"a character", "", "a", 1u << 0},
        {"on the third row", "\n\n", "abc", 1u << 2},
        {"across a line feed", "\n", "a\nb", (1u << 1) | (1u << 2)},
        {"the cursor moving down a blank line", "a", "\n", (1u << 0) | (1u << 1)},
        {"a carriage return on its row", "ab", "\r", 1u << 0},
        {"a scroll moves every row", full_screen, "\n", all},
        {"a wrap", std::string(79, 'w'), "ab", (1u << 0) | (1u << 1)},
        {"nothing written", "abc", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen s;
        s.write(c.before);
        // Discards the rows marked while writing `before`, so only the changes made by `text` are
        // counted.
        s.take_dirty_rows();
        const uint64_t generation = s.generation();
        s.write(c.text);
        EXPECT_EQ(s.take_dirty_rows(), c.dirty);
        // An empty write leaves both the mask and the generation untouched.
        EXPECT_EQ(s.generation() != generation, !c.text.empty());
        EXPECT_EQ(s.take_dirty_rows(), 0u) << "taking the set empties it";
    }
}

}  // namespace
