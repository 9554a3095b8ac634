// The text screen of the emulated PC's console: the 80 x 25 characters and attributes of the
// colour text mode, with the cursor the console writes at. What the program writes on the
// console also lands here, as it would in a PC's text memory, so that a host without a
// terminal can show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::dos {

class TextScreen {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    static constexpr uint8_t kNormal = 0x07;  // light grey on black
    static constexpr int kTabStop = 8;

    struct Cell {
        uint8_t ch = ' ';
        uint8_t attr = kNormal;
        bool operator==(const Cell&) const = default;
    };

    TextScreen() { clear(); }

    // Writes as the console does: printable characters at the cursor, wrapping after the last
    // column and scrolling the screen up a line from the bottom row. Control characters: a
    // line feed starts the next line (the console's text ends its lines with it alone), a
    // carriage return goes back to the first column, a backspace moves one column left
    // without erasing (not past the first), a tab moves to the next multiple of 8 (blanks
    // written on the way), and the bell shows nothing. Other codes show their glyphs.
    void write(std::string_view text);
    // Blanks the screen and puts the cursor home.
    void clear();

    const Cell& cell(int column, int row) const { return cells_[row][column]; }
    // Whether every character is a blank.
    bool blank() const;
    // A row's characters, trailing blanks left off.
    std::string row_text(int row) const;
    int cursor_column() const { return column_; }
    int cursor_row() const { return row_; }

    // Changes with every write or clear that changed the screen or moved the cursor.
    uint64_t generation() const { return generation_; }
    // The rows changed since the dirty set was last taken (bit r: row r), and takes it.
    uint32_t take_dirty_rows();

  private:
    void put(uint8_t ch);
    void line_feed();
    void scroll_up();

    std::array<std::array<Cell, kColumns>, kRows> cells_{};
    int column_ = 0;
    int row_ = 0;
    uint64_t generation_ = 0;
    uint32_t dirty_ = 0;
};

}  // namespace platform::dos
