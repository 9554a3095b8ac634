/*
 * Tests the readdata page reader against a headless graphics and mouse host. Blocks of
 * length-prefixed lines are built in memory, searched for labelled pages, cut into circular lists
 * of eleven-line screenfuls and drawn into a box. The fixture sends the log to a file, stripes the
 * screen so stray drawing shows, and sets the page colours, font, box and legend area. Reference
 * pictures of each screenful and legend state are cut from snapshots first. Scripted button, key
 * and close events then drive disp_page, and dumps written mid-script are compared with those
 * pictures, while arena free space is checked before and after.
 */
#include "ui/readdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/mouse.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "support/screen.h"
#include "support/script_events.h"
#include "ui/kv_pages.h"

namespace {

namespace g = platform::graph;
namespace arena = platform::arena;
namespace dos = platform::dos;
namespace vga = platform::vga;
using host::ScriptEvent;
using kvtest::button_at;
using kvtest::close_at;
using kvtest::dump_at;
using kvtest::key_at;
using kvtest::Screen;

// The file echo writes to during each test; log() reads it back.
constexpr const char* kLogName = "READDATA.LOG";

// The game's page colours: text, frame, fill.
constexpr int kText = 8;
constexpr int kFrame = 0;
constexpr int kFill = 12;

// ---- Blocks -------------------------------------------------------------------------------

struct TestBlock {
    // Raw block bytes: for each line, a length byte followed by that many characters.
    std::vector<uint8_t> bytes;
    // Offsets point at each line's length byte, so a screenful's start can be compared with the
    // line it should begin at.
    std::vector<uint16_t> offsets;  // position of each line
    readdata::Block block() const { return bytes; }
};

// Length-prefixed lines, then (unless left out) the end-of-block line.
TestBlock make_block(const std::vector<std::string>& lines, bool end_line = true) {
    TestBlock b;
    for (const std::string& line : lines) {
        // The offset is taken before the length byte is pushed, so it marks where the line begins.
        b.offsets.push_back(static_cast<uint16_t>(b.bytes.size()));
        b.bytes.push_back(static_cast<uint8_t>(line.size()));
        b.bytes.insert(b.bytes.end(), line.begin(), line.end());
    }
    // The end-of-block line is a length byte of 1 followed by a zero byte. For example, {"ab"}
    // gives bytes 2, 'a', 'b', 1, 0 and offsets {0}. Leaving it out builds a block that simply
    // runs out of bytes.
    if (end_line) {
        b.bytes.push_back(1);
        b.bytes.push_back(0);
    }
    return b;
}

std::vector<std::string> numbered(int n, const std::string& prefix = "Line ") {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) {
        lines.push_back(prefix + std::to_string(i));
    }
    return lines;
}

// A block with a short page before and after the page ".text" of `n` numbered lines. Line
// k of the page (from 1) is line first_text + k - 1 of the block.
struct PagedBlock {
    TestBlock b;
    int first_text;
};

PagedBlock paged_block(int n) {
    std::vector<std::string> lines = {"", ".before", "x", "y", ".end", "", ".text"};
    const int first = static_cast<int>(lines.size());
    for (const std::string& l : numbered(n)) {
        lines.push_back(l);
    }
    // The text page is closed and followed by blanks and an .after page, so loading must stop at
    // .end rather than at the block's end.
    for (const char* l : {".end", "", "", ".after", "z", ".end", ""}) {
        lines.push_back(l);
    }
    return {make_block(lines), first};
}

// Follows next from the list head until it comes back round to the head, which relies on the list
// being circular; an empty list gives an empty vector.
std::vector<readdata::PageRec*> screenfuls() {
    std::vector<readdata::PageRec*> out;
    readdata::PageRec* head = readdata::page_list();
    if (head) {
        readdata::PageRec* p = head;
        do {
            out.push_back(p);
            p = p->next;
        } while (p != head);
    }
    return out;
}

// Every line of a block up to the end-of-block line.
std::vector<std::string> all_lines(readdata::Block block) {
    // Points the reader at the block's start, then takes lines until the end-of-block line, which
    // is not returned.
    readdata::use_block(block);
    std::vector<std::string> out;
    for (;;) {
        const std::string line = readdata::next_line();
        if (readdata::is_end_of_block(line)) {
            return out;
        }
        out.push_back(line);
    }
}

// ---- Script -------------------------------------------------------------------------------

constexpr auto kLeft = host::Button::Left;
constexpr auto kMiddle = host::Button::Middle;
constexpr auto kRight = host::Button::Right;

// ---- Screen areas -------------------------------------------------------------------------

struct Area {
    // Corners are inclusive: cut takes x1..x2 and y1..y2, so x from 50 to 60 is 11 pixels wide.
    int x1, y1, x2, y2;
};

// Copies the area row by row from a full-screen snapshot indexed y * kWidth + x, so two cuts of
// one area compare byte for byte.
std::vector<uint8_t> cut(const Screen& s, const Area& a) {
    std::vector<uint8_t> out;
    for (int y = a.y1; y <= a.y2; ++y) {
        for (int x = a.x1; x <= a.x2; ++x) {
            out.push_back(s[static_cast<size_t>(y) * vga::kWidth + x]);
        }
    }
    return out;
}

class ReaddataTest : public kvtest::HeadlessTest {
  protected:
    // Each test starts with echo writing to the log file, an empty exit chain, graphics in the
    // detected mode, a mouse with the game's legend colours, and readdata freshly initialised and
    // then given the game's page colours.
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        platform::exit_chain::clear();
        int driver = g::kDetect, mode = 0;
        g::initgraph(driver, mode, "");
        ASSERT_EQ(g::graphresult(), g::kGrOk);
        // Stripes every third row in colours 1 to 15, so drawing outside the box or legend changes
        // pixels the tests compare.
        for (int y = 0; y <= g::getmaxy(); y += 3) {
            g::setcolor(1 + y % 15);
            g::line(0, y, g::getmaxx(), y);
        }
        mouse::init();
        mouse::init_mouse(true);
        mouse::set_legend_colors(8, 0, 12);
        // init puts back default page colours (15, 15, 0, per the life-cycle test), so the game's
        // colours must be set after it.
        readdata::init();
        readdata::page_text_color = kText;
        readdata::page_frame_color = kFrame;
        readdata::page_fill_color = kFill;
        // The game's page font and box.
        g::settextstyle(g::kTriplexFont, g::kHorizDir, 2);
        // Both areas follow the detected screen size; the legend strip is rows 0 to 49 of the
        // rightmost 241 columns.
        box_ = Area{50, 50, g::getmaxx() - 100, g::getmaxy() - 80};
        legend_ = Area{g::getmaxx() - 240, 0, g::getmaxx(), 49};
        (void)arena::mem_avail();
    }

    // Echo is moved to memory before the file is read back, so later output in the test no longer
    // goes to the file.
    std::string log() {
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // Reads a dump the host wrote into the test directory during a script; a file that was never
    // written reads as an empty screen.
    Screen read_dump(const std::string& name) const {
        std::ifstream in(dir() + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Draws one screenful into the fixture's box, narrowing the corners to the int16_t the reader
    // takes.
    void disp_lines(const readdata::PageRec* page) const {
        readdata::disp_lines(page, static_cast<int16_t>(box_.x1), static_cast<int16_t>(box_.y1),
                             static_cast<int16_t>(box_.x2), static_cast<int16_t>(box_.y2));
    }

    // Runs the interactive pager over the fixture's box; the tests expect it to return only once
    // the page is left.
    void disp_page(readdata::Block block, std::string_view label) const {
        readdata::disp_page(block, label, static_cast<int16_t>(box_.x1),
                            static_cast<int16_t>(box_.y1), static_cast<int16_t>(box_.x2),
                            static_cast<int16_t>(box_.y2));
    }

    // The box as each screenful of the label's text shows it.
    std::vector<std::vector<uint8_t>> screenful_pictures(readdata::Block block,
                                                         std::string_view label) {
        // Draws each screenful in turn and cuts the box after each, so entry i is how screenful i
        // looks. The list is then disposed, so a later disp_page starts with none.
        readdata::load_pages(block, label);
        std::vector<std::vector<uint8_t>> out;
        for (readdata::PageRec* p : screenfuls()) {
            disp_lines(p);
            out.push_back(cut(kvtest::snapshot(), box_));
        }
        readdata::dispose_page_list(readdata::page_list());
        return out;
    }

    // The legend area as the mouse legend shows these three rows.
    std::vector<uint8_t> legend_picture(const char* top, const char* middle, const char* bottom) {
        // Draws the legend, captures its area, then turns it off before the next picture is taken.
        mouse::set_legend(top, middle, bottom);
        std::vector<uint8_t> picture = cut(kvtest::snapshot(), legend_);
        mouse::legend_off();
        return picture;
    }

    Area box_{};
    Area legend_{};
};

// ---- Life cycle ---------------------------------------------------------------------------

TEST_F(ReaddataTest, InitLogsAndTheExitRoutineDisposesTheScreenfuls) {
    // Before any load there is no list, and a screenful holds eleven lines.
    EXPECT_EQ(readdata::page_list(), nullptr);
    EXPECT_EQ(readdata::lines_per_page(), 11);
    const uint32_t free_before = arena::mem_avail();
    const PagedBlock pb = paged_block(30);
    readdata::load_pages(pb.b.block(), ".text");
    ASSERT_NE(readdata::page_list(), nullptr);
    ASSERT_LT(arena::mem_avail(), free_before);

    // The exit routine disposes the screenfuls and logs its shutdown. The routine is unlinked
    // after its first run, so running the chain again must not log a second shutdown.
    platform::exit_chain::run();
    platform::exit_chain::run();  // unlinked: it runs once
    EXPECT_EQ(readdata::page_list(), nullptr);
    EXPECT_EQ(arena::mem_avail(), free_before);
    const std::string text = log();
    EXPECT_NE(text.find("READDATA:  Initializing.\n"), std::string::npos) << text;
    const auto down = text.find("READDATA:  Shutting down.\n");
    ASSERT_NE(down, std::string::npos) << text;
    EXPECT_EQ(text.find("READDATA:  Shutting down.\n", down + 1), std::string::npos);

    // A second init restores the default colours even after one of them was changed.
    readdata::page_text_color = 1;
    readdata::init();
    EXPECT_EQ(readdata::page_text_color, 15);
    EXPECT_EQ(readdata::page_frame_color, 15);
    EXPECT_EQ(readdata::page_fill_color, 0);
}

// ---- Screenfuls ---------------------------------------------------------------------------

TEST_F(ReaddataTest, TextsAreCutIntoScreenfulsOfElevenLines) {
    struct Case {
        int lines;
        std::vector<int> counts;
    };
    // 146 lines make thirteen full screenfuls and 3 over: 13 * 11 + 3 = 146.
    const std::vector<int> instructions = {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 3};
    // An empty text still gives one screenful of count 0, exactly 11 lines give one screenful, and
    // 12 spill one line into a second.
    for (const Case& c : {Case{146, instructions}, Case{22, {11, 11}}, Case{0, {0}}, Case{1, {1}},
                          Case{11, {11}}, Case{12, {11, 1}}}) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        const PagedBlock pb = paged_block(c.lines);
        readdata::load_pages(pb.b.block(), ".text");
        const auto pages = screenfuls();
        ASSERT_EQ(pages.size(), c.counts.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i]->count, c.counts[i]) << i;
            // Each screenful starts at its first line; an empty text's at its ".end".
            EXPECT_EQ(pages[i]->start, pb.b.offsets[pb.first_text + 11 * i]) << i;
            // The records form a ring in both directions: each prev is the screenful before it,
            // and the first's prev is the last.
            EXPECT_EQ(pages[i]->prev, pages[(i + pages.size() - 1) % pages.size()]);
        }
        // Disposed on each round, so the next case loads into an empty list.
        readdata::dispose_page_list(readdata::page_list());
    }
}

// A later load replaces the screenfuls; an unknown label leaves them as they were.
TEST_F(ReaddataTest, AnUnknownLabelIsLoggedAndChangesNothing) {
    // With 15 lines, .before loads one screenful and .text two.
    const PagedBlock pb = paged_block(15);
    readdata::load_pages(pb.b.block(), ".before");
    const uint32_t free_with_one = arena::mem_avail();
    readdata::load_pages(pb.b.block(), ".text");
    EXPECT_EQ(screenfuls().size(), 2u);
    // Loading .text frees the one .before record and takes two, so free space drops by one record
    // rounded up to a multiple of 8; a 20-byte record would cost 24.
    EXPECT_EQ(arena::mem_avail(), free_with_one - 8 * ((sizeof(readdata::PageRec) + 7) / 8));
    readdata::PageRec* const loaded = readdata::page_list();
    readdata::load_pages(pb.b.block(), ".missing");
    // The failed load must neither dispose nor replace the loaded list.
    EXPECT_EQ(readdata::page_list(), loaded);
    EXPECT_EQ(screenfuls().size(), 2u);
    EXPECT_NE(log().find("READDATA.LOAD_PAGES:  Could not find \".missing\"\n"), std::string::npos);
}

TEST_F(ReaddataTest, LabelsMatchWhateverTheirCaseAndTrailingBlanks) {
    // Labels and .end marks match with trailing blanks and in any case; '  .third' has leading
    // blanks and so is not a label.
    const TestBlock b = make_block({"", ".First  ", "", "one", ".END   ", "", ".second", "", "two",
                                    "three", ".End", "", "  .third", "four", ".end"});
    struct Case {
        const char* request;
        bool found;
        std::vector<int> counts;
        const char* first_line;
    };
    // .FIRST finds '.First  ', whose page holds '' and 'one', so 2 lines, the first of them blank.
    // 'second' lacks the dot, '.third' is indented in the block, and '.fir' is only a prefix, so
    // none of these is found.
    for (const Case& c : {Case{".FIRST", true, {2}, ""}, Case{".first   ", true, {2}, ""},
                          Case{".Second", true, {3}, ""}, Case{"second", false, {}, nullptr},
                          Case{".third", false, {}, nullptr}, Case{".fir", false, {}, nullptr}}) {
        SCOPED_TRACE(c.request);
        readdata::use_block(b.block());
        EXPECT_EQ(readdata::find_label(c.request), c.found);
        if (c.found) {
            EXPECT_EQ(readdata::next_line(), c.first_line);  // the page's first text line
        } else {
            // A failed search leaves the reader at the end of the block.
            EXPECT_TRUE(readdata::is_end_of_block(readdata::next_line()));  // read to the end
        }
        // The list is emptied first, so a failed load shows as no screenfuls at all.
        if (readdata::page_list()) {
            readdata::dispose_page_list(readdata::page_list());
        }
        readdata::load_pages(b.block(), c.request);
        std::vector<int> counts;
        for (readdata::PageRec* p : screenfuls()) {
            counts.push_back(p->count);
        }
        EXPECT_EQ(counts, c.counts);
    }
}

// Without ".end" a page runs to the end of the block; a block cut short ends with its bytes.
TEST_F(ReaddataTest, ReadingStopsAtTheEndOfTheBlock) {
    // With no .end, the page stops at the end-of-block line after 'a', 'b' and 'c'.
    const TestBlock open_page = make_block({".text", "a", "b", "c"});
    readdata::load_pages(open_page.block(), ".TEXT");
    ASSERT_EQ(screenfuls().size(), 1u);
    EXPECT_EQ(screenfuls()[0]->count, 3);

    TestBlock cut_short = make_block({"", ".other", "longer line"}, false);
    // The block holds 20 bytes; after removing 4, the length byte of 'longer line' still says 11,
    // but only 7 characters follow it.
    cut_short.bytes.resize(cut_short.bytes.size() - 4);  // the last line's bytes run out
    readdata::use_block(cut_short.block());
    EXPECT_FALSE(readdata::find_label(".missing"));
    // The reader must not step past the bytes the block has.
    EXPECT_LE(readdata::read_pos(), cut_short.bytes.size());
    EXPECT_TRUE(readdata::is_end_of_block(readdata::next_line()));
}

TEST_F(ReaddataTest, NoMemoryForAScreenfulDropsWhatWasBuilt) {
    const PagedBlock pb = paged_block(25);  // three screenfuls
    // One record as the arena charges it, rounded up to a multiple of 8.
    const uint32_t rec = 8 * ((sizeof(readdata::PageRec) + 7) / 8);
    // Room for two screenful records and no more.
    void* room = arena::get(2 * rec);
    ASSERT_NE(room, nullptr);
    while (arena::max_avail() >= 8) {
        ASSERT_NE(arena::get(arena::max_avail()), nullptr);
    }
    arena::free(room, 2 * rec);
    const uint32_t free_before = arena::mem_avail();
    readdata::load_pages(pb.b.block(), ".text");
    // The failed load leaves no list and returns the records it had built.
    EXPECT_EQ(readdata::page_list(), nullptr);
    EXPECT_EQ(arena::mem_avail(), free_before);
    const std::string text = log();
    const auto record = text.find("READDATA.NEW_PAGE:  Could not allocate a page rec.\n");
    const auto load = text.find("READDATA.LOAD_PAGES:  Could not alloc a page rec.\n");
    ASSERT_NE(record, std::string::npos) << text;
    ASSERT_NE(load, std::string::npos) << text;
    // The record allocator's message comes before load_pages' message, and no 'Cannot dispose'
    // message appears while the built records are freed.
    EXPECT_LT(record, load);
    EXPECT_EQ(text.find("Cannot dispose"), std::string::npos);
}

TEST_F(ReaddataTest, NilRecordsAreLoggedAndLeftAlone) {
    const Screen before = kvtest::snapshot();
    readdata::PageRec* nil = nullptr;
    // Each nil call only logs: nothing is drawn and nothing is freed.
    readdata::dispose_page(nil);
    readdata::dispose_page_list(nil);
    disp_lines(nullptr);
    EXPECT_TRUE(kvtest::snapshot() == before);
    const std::string text = log();
    for (const char* line : {"READDATA.DISPOSE_PAGE:  Cannot dispose a nil page.\n",
                             "READDATA.DISPOSE_PAGE_LIST:  Cannot dispose a nil page list.\n",
                             "READDATA.DISP_LINES:  Cannot disp a nil page.\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }

    const uint32_t free_before = arena::mem_avail();
    // A new record comes zeroed and unlinked.
    readdata::PageRec* page = readdata::new_page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->start, 0);
    EXPECT_EQ(page->count, 0);
    EXPECT_EQ(page->next, nullptr);
    // dispose_page sets the caller's pointer to nil as it frees the record.
    readdata::dispose_page(page);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(arena::mem_avail(), free_before);
}

// ---- Drawing ------------------------------------------------------------------------------

// Line i stands at (x1 + f div 2, y1 + f i + f div 2), f being one and a half text heights;
// leading blanks are kept.
TEST_F(ReaddataTest, AScreenfulIsDrawnLineByLineInTheBox) {
    // A leading blank line, a wide line, an indented line and a short last line test line spacing,
    // width and kept blanks.
    const std::vector<std::string> lines = {"", "Wide Line One", "   Indented", "Last"};
    std::vector<std::string> block_lines = {".box"};
    block_lines.insert(block_lines.end(), lines.begin(), lines.end());
    block_lines.push_back(".end");
    const TestBlock b = make_block(block_lines);
    readdata::load_pages(b.block(), ".box");
    ASSERT_EQ(screenfuls().size(), 1u);
    const Screen before = kvtest::snapshot();
    disp_lines(readdata::page_list());
    const Screen s = kvtest::snapshot();
    // Every pixel outside the box must still show the striping.
    for (int y = 0; y < vga::kHeight; ++y) {
        for (int x = 0; x < vga::kWidth; ++x) {
            if (x < box_.x1 || x > box_.x2 || y < box_.y1 || y > box_.y2) {
                const size_t i = static_cast<size_t>(y) * vga::kWidth + x;
                ASSERT_EQ(s[i], before[i]) << "outside the box at " << x << ", " << y;
            }
        }
    }

    const int h = g::textheight("T");
    // f is one and a half text heights rounded half up: h = 10 gives (30 + 1) / 2 = 15.
    const int f = (3 * h + 1) / 2;
    auto px = [&](int x, int y) { return s[static_cast<size_t>(y) * vga::kWidth + x]; };
    // The frame colour at opposite corners and the fill just inside show the box was framed and
    // cleared.
    EXPECT_EQ(px(box_.x1, box_.y1), kFrame);
    EXPECT_EQ(px(box_.x2, box_.y2), kFrame);
    EXPECT_EQ(px(box_.x1 + 1, box_.y1 + 1), kFill);

    // Text pixels by row band, and the leftmost text pixel of each line.
    std::vector<int> per_line(lines.size(), 0), leftmost(lines.size(), 9999);
    int stray = 0;
    for (int y = box_.y1 + 1; y < box_.y2; ++y) {
        for (int x = box_.x1 + 1; x < box_.x2; ++x) {
            if (px(x, y) != kText) {
                continue;
            }
            // Line i's text starts f/2 below y1 + f*i. For example, with f = 15, y1 = 50 and y =
            // 80: i = (80 - 50 - 7) / 15 = 1, and row = 80 - (50 + 15 + 7) = 8.
            const int i = (y - box_.y1 - f / 2) / f;
            const int row = y - (box_.y1 + f * i + f / 2);
            // Ink above the first line, past the last line, or in the gap below a line's text
            // height counts as stray.
            if (y < box_.y1 + f / 2 || i >= static_cast<int>(lines.size()) || row >= h) {
                ++stray;
                continue;
            }
            ++per_line[i];
            leftmost[i] = std::min(leftmost[i], x);
        }
    }
    EXPECT_EQ(stray, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // Only the blank line draws nothing.
        EXPECT_EQ(per_line[i] > 0, !lines[i].empty());
        if (!lines[i].empty()) {
            // For '   Indented', blanks is 3. Its first ink must lie past the width of three
            // spaces but before the width of three spaces plus 'I'.
            const size_t blanks = lines[i].find_first_not_of(' ');
            EXPECT_GE(leftmost[i], box_.x1 + f / 2 + g::textwidth(lines[i].substr(0, blanks)));
            EXPECT_LT(leftmost[i], box_.x1 + f / 2 + g::textwidth(lines[i].substr(0, blanks + 1)));
        }
    }
}

// ---- The compiled-in pages ----------------------------------------------------------------

TEST_F(ReaddataTest, TheCompiledInBlockHoldsTheCopyrightThenTheInstructions) {
    // Splits the whole compiled-in block into labelled pages to check its layout.
    const std::vector<std::string> lines = all_lines(kv_pages::page_block());
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> pages;
    bool in_page = false;
    size_t blank_run = 0;
    for (const std::string& line : lines) {
        // No line is wider than 42 characters.
        ASSERT_LE(line.size(), 42u) << line;
        if (!in_page) {
            if (line.empty()) {
                ++blank_run;
                continue;
            }
            ASSERT_EQ(line[0], '.') << "text outside a page: " << line;
            if (!labels.empty()) {
                // Pages are separated by one or two blank lines; blank_run counts the blanks since
                // the last .end.
                EXPECT_TRUE(blank_run == 1 || blank_run == 2) << line;
            }
            labels.push_back(line);
            pages.emplace_back();
            in_page = true;
        } else if (line == ".end") {
            in_page = false;
            blank_run = 0;
        } else {
            pages.back().push_back(line);
        }
    }
    EXPECT_FALSE(in_page);
    EXPECT_TRUE(blank_run == 1 || blank_run == 2);
    ASSERT_EQ(labels, (std::vector<std::string>{".copyright", ".instruct"}));
    for (const auto& page : pages) {
        ASSERT_FALSE(page.empty());
        // Each page opens with a blank line.
        EXPECT_EQ(page[0], "");
    }

    const auto& copyright = pages[0];
    // Joins the lines with single spaces after dropping leading blanks, so a phrase wrapped over
    // lines still matches. An all-blank line becomes empty through the min with its size.
    auto holds = [](const std::vector<std::string>& page, const std::string& words) {
        std::string text;
        for (const std::string& l : page) {
            text +=
                (text.empty() ? "" : " ") + l.substr(std::min(l.find_first_not_of(' '), l.size()));
        }
        return text.find(words) != std::string::npos;
    };
    EXPECT_TRUE(holds(copyright, "KESTROVAR"));
    EXPECT_TRUE(holds(copyright, "Version 1.3D"));
    EXPECT_TRUE(holds(copyright,
                      "Hershey fonts by Dr. A. V. Hershey, U.S. National Bureau of "
                      "Standards; distributed with permission of the U.S. "
                      "Department of Commerce (public domain)."));

    const auto& instruct = pages[1];
    EXPECT_EQ(instruct.size(), 146u);
    ASSERT_GE(instruct.size(), 2u);
    // The title is the second line, centred in 42 columns: (42 - 12) / 2 = 15 leading blanks, give
    // or take one.
    const std::string& title = instruct[1];
    const size_t indent = title.find_first_not_of(' ');
    EXPECT_EQ(title.substr(indent), "INSTRUCTIONS");
    EXPECT_LE(indent, (42 - 12) / 2 + 1);
    EXPECT_GE(indent, (42 - 12) / 2 - 1);

    // The topics come in this order.
    std::string text;
    for (const std::string& l : instruct) {
        text += l + " ";
    }
    // Each anchor is searched for from where the previous one was found, so the topics must appear
    // in this order.
    size_t at = 0;
    for (const char* anchor :
         {"INSTRUCTIONS", "air-defence system", "from orbit", "red cross", "cyan cross",
          "Delivery vehicles can be shot down", "stealth", "Missiles are limited", "KESVAR /HELP",
          "slow computer", "Space bar", "10,000 points", "100,000 points", "Unlimited",
          "Backgrounds can be changed", "Type Q"}) {
        const size_t found = text.find(anchor, at);
        ASSERT_NE(found, std::string::npos) << anchor;
        at = found;
    }

    // The label is given in upper case; the 146 lines load as thirteen screenfuls of 11 and one of
    // 3.
    readdata::load_pages(kv_pages::page_block(), ".INSTRUCT");
    std::vector<int> counts;
    for (readdata::PageRec* p : screenfuls()) {
        counts.push_back(p->count);
    }
    EXPECT_EQ(counts, (std::vector<int>{11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 3}));
}

// In the game's font and box every line fits across and eleven fit down.
TEST_F(ReaddataTest, EveryPageLineFitsTheGamesBox) {
    const int f = (3 * g::textheight("T") + 1) / 2;
    // The eleventh line, index 10, starts at y1 + 10f + f/2 and must end above the bottom edge.
    EXPECT_LT(box_.y1 + f * 10 + f / 2 + g::textheight("T"), box_.y2);
    for (const std::string& line : all_lines(kv_pages::page_block())) {
        // Each line is drawn from x1 + f/2 and must end left of the right edge.
        EXPECT_LT(box_.x1 + f / 2 + g::textwidth(line), box_.x2) << line;
    }
}

// ---- Showing a page -----------------------------------------------------------------------

TEST_F(ReaddataTest, AMissingPageIsLoggedAndNothingIsShown) {
    const Screen before = kvtest::snapshot();
    // An unknown label makes disp_page give up before drawing; the load's message comes before
    // disp_page's.
    disp_page(kv_pages::page_block(), ".nothing");
    EXPECT_TRUE(kvtest::snapshot() == before);
    const std::string text = log();
    const auto find = text.find("READDATA.LOAD_PAGES:  Could not find \".nothing\"\n");
    const auto load = text.find("READDATA.DISP_PAGE:  Could not load pages.\n");
    ASSERT_NE(find, std::string::npos) << text;
    ASSERT_NE(load, std::string::npos) << text;
    EXPECT_LT(find, load);
}

// Three buttons: the middle pages down, the left up, the right leaves; paging stops at both
// ends, and the legend marks the held button's row.
TEST_F(ReaddataTest, AThreeButtonMousePagesAndLeaves) {
    const PagedBlock pb = paged_block(25);
    // Reference pictures: the box for each of the three screenfuls, and the legend in its four
    // states.
    const auto pictures = screenful_pictures(pb.b.block(), ".text");
    ASSERT_EQ(pictures.size(), 3u);
    const auto standard = legend_picture("Page Up", "Page Down", "Exit/ESC");
    const auto middle_held = legend_picture("", "Release", "");
    const auto left_held = legend_picture("Release", "", "");
    const auto right_held = legend_picture("", "", "Release");
    // The legend area is painted colour 5, so taking the legend away afterwards can be checked
    // against it.
    g::setfillstyle(g::kSolidFill, 5);
    g::bar(legend_.x1, legend_.y1, legend_.x2, legend_.y2);
    const Screen before = kvtest::snapshot();
    const uint32_t free_before = arena::mem_avail();

    std::vector<ScriptEvent> events = {dump_at(50'000, "start.dmp")};
    int64_t t = 100'000;
    // Each click presses at t, optionally dumps 20 ms later while the button is held, releases at
    // 40 ms, and moves t on by 100 ms (times are in microseconds).
    auto click = [&](host::Button b, const std::string& dump) {
        events.push_back(button_at(t, true, b));
        if (!dump.empty()) {
            events.push_back(dump_at(t + 20'000, dump));
        }
        events.push_back(button_at(t + 40'000, false, b));
        t += 100'000;
    };
    click(kLeft, "up_on_first.dmp");  // nothing above the first screenful
    click(kMiddle, "down.dmp");
    click(kMiddle, "");
    click(kMiddle, "down_on_last.dmp");  // no wrap to the first
    click(kLeft, "up.dmp");
    events.push_back(dump_at(t, "standard.dmp"));
    click(kRight, "leaving.dmp");
    // Here t is 700 000, so late.dmp is due at 1 200 000; the host clock must stop short of it.
    events.push_back(dump_at(t + 500'000, "late.dmp"));  // never reached: the page was left
    start_host(events);
    disp_page(pb.b.block(), ".text");

    EXPECT_LT(host().elapsed_us(), t + 500'000);
    struct Seen {
        const char* dump;
        size_t screenful;
        const std::vector<uint8_t>& legend;
    };
    // The screenful at each dump stays 0, goes to 1, then 2, stays 2, and returns to 1. While a
    // button is held, only that button's row shows Release.
    for (const Seen& s : {Seen{"start.dmp", 0, standard}, Seen{"up_on_first.dmp", 0, left_held},
                          Seen{"down.dmp", 1, middle_held},
                          Seen{"down_on_last.dmp", 2, middle_held}, Seen{"up.dmp", 1, left_held},
                          Seen{"standard.dmp", 1, standard}, Seen{"leaving.dmp", 1, right_held}}) {
        SCOPED_TRACE(s.dump);
        const Screen d = read_dump(s.dump);
        ASSERT_EQ(d.size(), before.size());
        EXPECT_TRUE(cut(d, box_) == pictures[s.screenful]);
        EXPECT_TRUE(cut(d, legend_) == s.legend);
    }
    EXPECT_FALSE(file_present("late.dmp"));
    // Left: the legend taken away, the box left showing, the screenfuls freed.
    const Screen after = kvtest::snapshot();
    // Leaving restores what was under the legend but keeps the last screenful drawn.
    EXPECT_TRUE(cut(after, legend_) == cut(before, legend_));
    EXPECT_TRUE(cut(after, box_) == pictures[1]);
    EXPECT_EQ(readdata::page_list(), nullptr);
    EXPECT_EQ(arena::mem_avail(), free_before);
}

// A two-button mouse pages up with the left button and down with the right; both together
// leave, whichever came first. Any other count pages up only, and leaves the same way.
TEST_F(ReaddataTest, TwoButtonsTogetherLeaveThePage) {
    const PagedBlock pb = paged_block(25);
    const auto pictures = screenful_pictures(pb.b.block(), ".text");
    struct Case {
        const char* what;
        int16_t buttons;
        std::vector<ScriptEvent> events;
        size_t screenful;  // shown when the page is left
        bool left_first;   // the legend in held.dmp: "Release" in the left or the right row
    };
    // Case one: right pages to 1 and is let go, left pages back to 0, then right pressed with left
    // held leaves at 0. Case two: right pages to 1, and left pressed while right is held leaves
    // there. Case three: with one button counted, the right press changes nothing, scan 81 pages
    // to 1, left returns to 0, and right as well leaves.
    const Case cases[] = {
        {"left, then right as well",
         2,
         {button_at(100'000, true, kRight), button_at(140'000, false, kRight),
          button_at(200'000, true, kLeft), dump_at(220'000, "held.dmp"),
          button_at(240'000, true, kRight)},
         0,
         true},
        {"right, then left as well",
         2,
         {button_at(100'000, true, kRight), dump_at(120'000, "held.dmp"),
          button_at(140'000, true, kLeft)},
         1,
         false},
        {"one button: the right pages nothing, keys page down, both leave",
         1,
         {button_at(100'000, true, kRight), button_at(140'000, false, kRight),
          key_at(160'000, 0, 81), button_at(200'000, true, kLeft), dump_at(220'000, "held.dmp"),
          button_at(240'000, true, kRight)},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mouse::button_count = c.buttons;  // the legend draws a column per button
        // The held legend shows Release for the button that is down and Press to Exit for the
        // other.
        const auto held = c.left_first ? legend_picture("Release", "Press to Exit", "")
                                       : legend_picture("Press to Exit", "Release", "");
        start_host(c.events);
        disp_page(pb.b.block(), ".text");
        EXPECT_TRUE(mouse::left() && mouse::right());  // it left while both were held
        EXPECT_EQ(readdata::page_list(), nullptr);
        EXPECT_TRUE(cut(kvtest::snapshot(), box_) == pictures[c.screenful]);
        EXPECT_TRUE(cut(read_dump("held.dmp"), legend_) == held);
        // The buttons are still down when disp_page returns, so they are let go before the next
        // case.
        platform::mouse_driver::host_button(platform::mouse_driver::kLeft, false);
        platform::mouse_driver::host_button(platform::mouse_driver::kRight, false);
    }
    // No middle button was asked for on the mice without one.
    EXPECT_EQ(log().find("MOUSE.MIDDLE"), std::string::npos);
}

TEST_F(ReaddataTest, PageKeysPageWithoutTouchingTheLegendAndEscLeaves) {
    const PagedBlock pb = paged_block(25);
    const auto pictures = screenful_pictures(pb.b.block(), ".text");
    const auto standard = legend_picture("Page Up", "Page Down", "Exit/ESC");
    // Scan 73 is Page Up and 81 is Page Down. Page Up on the first screenful does nothing, three
    // Page Downs reach 2 and stop there, and Page Up returns to 1. Then 'x' and the arrow change
    // nothing before Esc (27) leaves.
    start_host({key_at(10'000, 0, 73),  // Page Up on the first screenful
                key_at(20'000, 0, 81), key_at(30'000, 0, 81), key_at(40'000, 0, 81),
                dump_at(45'000, "last.dmp"), key_at(50'000, 0, 73), key_at(60'000, 'x'),
                key_at(65'000, 0, 72),  // an arrow key
                dump_at(70'000, "second.dmp"), key_at(80'000, 27)});
    disp_page(pb.b.block(), ".text");
    EXPECT_GE(host().elapsed_us(), 80'000);
    EXPECT_TRUE(cut(read_dump("last.dmp"), box_) == pictures[2]);
    // Keys never change the legend from its standard rows.
    EXPECT_TRUE(cut(read_dump("last.dmp"), legend_) == standard);
    EXPECT_TRUE(cut(read_dump("second.dmp"), box_) == pictures[1]);
    EXPECT_TRUE(cut(read_dump("second.dmp"), legend_) == standard);
    EXPECT_TRUE(cut(kvtest::snapshot(), box_) == pictures[1]);
    // Every key was consumed, Esc included.
    EXPECT_FALSE(dos::key_pressed());
    EXPECT_EQ(readdata::page_list(), nullptr);
}

TEST_F(ReaddataTest, OtherExtendedKeysAreReadWholeAndIgnored) {
    const PagedBlock pb = paged_block(25);
    const auto pictures = screenful_pictures(pb.b.block(), ".text");
    // After one Page Down, every other extended key leaves the second screenful showing.
    std::vector<ScriptEvent> events = {key_at(10'000, 0, 81)};
    int64_t t = 20'000;
    // Arrow, Home, End and several function keys, each sent as a zero byte followed by its scan
    // code.
    for (uint8_t scan : {72, 80, 75, 77, 71, 79, 59, 60, 66, 68}) {
        events.push_back(key_at(t, 0, scan));
        t += 10'000;
    }
    events.push_back(dump_at(t, "still.dmp"));
    events.push_back(key_at(t + 10'000, 27));
    start_host(events);
    disp_page(pb.b.block(), ".text");
    EXPECT_GE(host().elapsed_us(), t + 10'000);
    EXPECT_TRUE(cut(read_dump("still.dmp"), box_) == pictures[1]);
    // The key buffer is empty, so each key's scan byte was read with its zero and not taken as a
    // key of its own.
    EXPECT_FALSE(dos::key_pressed());
}

TEST_F(ReaddataTest, ClosingTheWindowLeavesThePageAsEscDoes) {
    const PagedBlock pb = paged_block(25);
    const auto pictures = screenful_pictures(pb.b.block(), ".text");
    g::setfillstyle(g::kSolidFill, 5);
    g::bar(legend_.x1, legend_.y1, legend_.x2, legend_.y2);
    const Screen before = kvtest::snapshot();
    struct Case {
        const char* what;
        int16_t buttons;
        std::vector<ScriptEvent> events;
    };
    // The buttons held are never let go: the close lets go of them.
    const Case cases[] = {
        {"nothing held", 3, {close_at(20'000)}},
        {"the left button held", 3, {button_at(10'000, true, kLeft), close_at(20'000)}},
        {"the right button held", 3, {button_at(10'000, true, kRight), close_at(20'000)}},
        {"two buttons: the left held", 2, {button_at(10'000, true, kLeft), close_at(20'000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mouse::button_count = c.buttons;
        start_host(c.events);
        // An empty close handler is installed for the disp_page call and removed after it.
        platform::set_close_handler([] {});
        const uint32_t free_before = arena::mem_avail();
        disp_page(pb.b.block(), ".text");
        // The close ends disp_page well before 100 ms, with the list and its memory freed and the
        // legend area restored.
        EXPECT_TRUE(platform::close_requested());
        EXPECT_LT(host().elapsed_us(), 100'000);
        EXPECT_EQ(readdata::page_list(), nullptr);
        EXPECT_EQ(arena::mem_avail(), free_before);
        EXPECT_TRUE(cut(kvtest::snapshot(), legend_) == cut(before, legend_));
        platform::set_close_handler(nullptr);
        // Buttons the script left down are released before the next case.
        platform::mouse_driver::host_button(platform::mouse_driver::kLeft, false);
        platform::mouse_driver::host_button(platform::mouse_driver::kRight, false);
    }
}

}  // namespace
