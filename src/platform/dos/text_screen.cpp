/*
 * Keeps the console's character grid and cursor. write feeds each byte to put, which handles
 * control codes, wrapping and scrolling, and every change sets bits in a dirty-row mask and bumps
 * a generation counter that take_dirty_rows and generation report.
 */
#include "platform/dos/text_screen.h"

namespace platform::dos {

namespace {
// One bit per row, 25 low bits set; it fits because kRows is below 32.
constexpr uint32_t kAllRows = (uint32_t{1} << TextScreen::kRows) - 1;
}

void TextScreen::clear() {
    for (auto& row : cells_) {
        row.fill(Cell{});
    }
    column_ = 0;
    row_ = 0;
    dirty_ = kAllRows;
    ++generation_;
}

void TextScreen::write(std::string_view text) {
    // Empty text changes nothing, not even the generation.
    if (text.empty()) {
        return;
    }
    for (char c : text) {
        put(static_cast<uint8_t>(c));
    }
    ++generation_;                  // the cursor moved, if nothing else
    dirty_ |= uint32_t{1} << row_;  // where the cursor now shows
}

void TextScreen::put(uint8_t ch) {
    switch (ch) {
        case '\n':
            // The row being left is marked before the cursor moves down.
            dirty_ |= uint32_t{1} << row_;
            column_ = 0;
            line_feed();
            return;
        case '\r':
            column_ = 0;
            return;
        case '\b':
            if (column_ > 0) {
                --column_;
            }
            return;
        case '\a':
            return;
        case '\t':
            // The do-while writes at least one blank, so a tab at column 8 moves to 16, not 8.
            do {
                put(' ');
            } while (column_ % kTabStop != 0);
            return;
        default:
            break;
    }
    cells_[row_][column_] = Cell{ch, kNormal};
    dirty_ |= uint32_t{1} << row_;
    // Writing column 79 wraps to the next line at once.
    if (++column_ == kColumns) {
        column_ = 0;
        line_feed();
    }
}

void TextScreen::line_feed() {
    if (row_ + 1 < kRows) {
        ++row_;
    } else {
        scroll_up();
    }
}

void TextScreen::scroll_up() {
    for (int r = 1; r < kRows; ++r) {
        cells_[r - 1] = cells_[r];
    }
    cells_[kRows - 1].fill(Cell{});
    // Scrolling moves every row, so all are marked dirty.
    dirty_ = kAllRows;
}

bool TextScreen::blank() const {
    for (const auto& row : cells_) {
        for (const Cell& c : row) {
            if (c.ch != ' ') {
                return false;
            }
        }
    }
    return true;
}

std::string TextScreen::row_text(int row) const {
    std::string out;
    for (const Cell& c : cells_[row]) {
        out.push_back(static_cast<char>(c.ch));
    }
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, leaving an empty
    // string.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

uint32_t TextScreen::take_dirty_rows() {
    // Taking the set also empties it, so each change is reported once.
    uint32_t d = dirty_;
    dirty_ = 0;
    return d;
}

}  // namespace platform::dos
