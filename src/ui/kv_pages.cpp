// The text pages compiled into the program, kept as the page viewer reads them: one block
// of lines, each a length byte followed by its characters. A page is a label line, its text
// lines and ".end"; the block ends with a line holding the single character 0.
#include "ui/kv_pages.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace kv_pages {

namespace {

// The widest line the page box shows.
constexpr size_t kMaxLineChars = 42;

constexpr std::string_view kLines[] = {
    // ---- Copyright ----
    ".copyright",
    "",
    "                KESTROVAR",
    "               Version 1.3D",
    "",
    "Kestrovar is a re-creation of a 1990s",
    "air-defence arcade game for the PC,",
    "written from scratch. Its code, pictures",
    "and texts are the project's own work.",
    "",
    "Copyright (C) the Kestrovar project.",
    "",
    "The stroked font is derived from the",
    "Hershey fonts by Dr. A. V. Hershey, U.S.",
    "National Bureau of Standards; distributed",
    "with permission of the U.S. Department of",
    "Commerce (public domain).",
    ".end",
    "",
    "",
    // ---- Instructions ----
    ".instruct",
    "",
    "               INSTRUCTIONS",
    "",
    "You command an air-defence system. Protect",
    "your ground targets from bombardment by",
    "aiming and launching ground-to-air",
    "missiles: their blasts destroy the bombs.",
    "",
    "The attack comes in waves. When a wave's",
    "bombs are all down, its vehicles gone and",
    "its last blast faded, your standing sites",
    "earn their bonuses and the next wave",
    "begins.",
    "",
    "Bombs fall from orbit, and delivery",
    "vehicles such as jets and helicopters drop",
    "more, all aimed at your cities (the ground",
    "targets) and your missile bases. A bomb",
    "may split into several on its way down.",
    "When every city and ground target is gone,",
    "the game is over and a new one starts.",
    "",
    "Your score is shown in the top left",
    "corner, with the name of the player at the",
    "controls, if any, under it.",
    "",
    "Move the red cross with the mouse and",
    "press a button to launch. Each button has",
    "its own missile base: the left button",
    "fires from the left base, the right button",
    "from the right base and the middle button",
    "from the centre base, whose missiles are",
    "the fastest. A two-button mouse has two",
    "bases.",
    "",
    "A small cyan cross marks where the missile",
    "will burst. The blast grows and shrinks",
    "again, and any bomb that flies into it is",
    "destroyed for 50 points. Your own missiles",
    "fly through blasts unharmed. The skill",
    "lies in timing the burst. The cross stays",
    "a full blast's reach above the ground.",
    "",
    "Delivery vehicles can be shot down for 300",
    "points. One blast over a vehicle's centre",
    "is enough; a blast that only touches a",
    "wing does not harm it. They do not dodge,",
    "but they weave along a zigzag course and",
    "drop their bombs at the turns, so aim",
    "ahead of them. Press B to call in an extra",
    "one.",
    "",
    "There are no stealth bombs: the bombs that",
    "delivery vehicles drop leave red trails",
    "like any other, and one blast destroys",
    "each of them, though they too may split.",
    "",
    "Missiles are limited. Each base holds 10",
    "missiles a wave (16 with a two-button",
    "mouse) and is rebuilt and restocked for",
    "the next wave. At the end of a wave every",
    "standing city earns 600 points and every",
    "standing base 300, plus 50 for each",
    "missile left. Destroy every bomb of a wave",
    "in flight for 1000 more. Cities are",
    "rebuilt as points accumulate. The missiles",
    "left on a base are drawn on it, up to",
    "five.",
    "",
    "For help with the command line, type",
    "KESVAR /HELP at the DOS prompt. Switches:",
    "/BUTTONS=2 or /BUTTONS=3 sets the number",
    "of mouse buttons, /NOEMS leaves expanded",
    "memory alone, /DATA=directory_path says",
    "where your own picture files are (*.BKG,",
    "*.AST, *.LTR and *.RTL), and /DEBUG writes",
    "a log file.",
    "",
    "On a slow computer, choose Square Blasts",
    "in the Blast Shapes menu, turn Explosion",
    "Debris off and turn Use Symbolic Bombers",
    "on.",
    "",
    "In an emergency press the Space bar: a",
    "panic salvo fires from every base at once,",
    "spread across the screen. It uses up",
    "missiles fast, and it does nothing while a",
    "wave is being closed.",
    "",
    "A ground target is rebuilt for every",
    "10,000 points. Rebuilds that are not yet",
    "needed are stocked up and used at the",
    "start of a wave after a city falls. Every",
    "30,000 points add one bomb to each wave.",
    "",
    "Skill rises every 100,000 points, up to",
    "level 5. Each level brings more bombs that",
    "fall faster and split more, and delivery",
    "vehicles that come faster, lower, in",
    "greater numbers and more aggressively: at",
    "level 5, five attack at once.",
    "",
    "F1 or ESC opens the menu bar: hold a mouse",
    "button down, move onto a menu's title,",
    "then onto an option, and release. Options",
    "marked > are on.",
    "",
    "The Kestrovar menu offers Unlimited",
    "Missiles: the bases never run dry, but",
    "every launch costs 50 points, bases earn",
    "no bonus and the Space bar only beeps.",
    "",
    "The same menu starts a New Game, switches",
    "the Background, Bombers, Use Symbolic",
    "Bombers, Explosion Debris and Sound on and",
    "off, shows these Instructions, and offers",
    "Continue and Quit. Minutes per Player sets",
    "the length of a turn (5 to start) and Add",
    "Player lets another player join; players",
    "take turns. With several players, New Game",
    "asks whether to restart everyone or just",
    "you.",
    "",
    "The Blast Shapes menu switches Color",
    "Blasts and chooses Circle, Square or",
    "Random Blasts. Release on Copyright to see",
    "the copyright page.",
    "",
    "In these pages the left button pages up,",
    "the middle button pages down and the right",
    "button leaves. With a two-button mouse the",
    "right button pages down and both buttons",
    "together leave. Page Up, Page Down and ESC",
    "work too.",
    "",
    "Backgrounds can be changed (Change",
    "Background) or turned off (Background",
    "On/Off) at any time in the Kestrovar menu.",
    "Change Background always turns backgrounds",
    "on.",
    "",
    "Type Q during play, or while the menu bar",
    "is shown, to quit the game. F1 or ESC",
    "closes the menu bar and play goes on. When",
    "you quit, your final score is shown; with",
    "several players, the table of best scores.",
    ".end",
    "",
};

// Counts the bytes build_block writes: one length byte plus the characters for each line, plus two
// for the closing line. For example, ".end" takes 5 bytes and an empty line takes 1. The array
// size and the writer both rest on this count, so the two must agree line for line.
constexpr size_t block_size() {
    // The closing line is a length byte of 1 followed by the character 0.
    size_t size = 2;  // the end-of-block line
    for (std::string_view line : kLines) {
        size += 1 + line.size();
    }
    return size;
}

// Runs at compile time. A line over 42 characters stops the build instead of overflowing the page
// box. The same cap keeps every length below 256, so the one-byte length in build_block never
// wraps.
constexpr bool lines_fit() {
    for (std::string_view line : kLines) {
        if (line.size() > kMaxLineChars) {
            return false;
        }
    }
    return true;
}
// A failing check here names the page box rather than failing at run time.
static_assert(lines_fit(), "a page line is wider than the page box");
// Screenfuls record their first line's position in 16 bits.
static_assert(block_size() <= 0xFFFF, "the page block is too large");

// Lays the lines out back to back in the order of kLines. A line "ab" becomes the bytes 2, 'a',
// 'b'. `at` finishes exactly at block_size(), because both count the same bytes per line.
constexpr std::array<uint8_t, block_size()> build_block() {
    // The braces zero the array, which a constexpr function needs before it writes into it.
    std::array<uint8_t, block_size()> block{};
    size_t at = 0;
    for (std::string_view line : kLines) {
        // The length is at most 42 (see lines_fit), so it fits in the byte.
        block[at++] = static_cast<uint8_t>(line.size());
        for (char c : line) {
            block[at++] = static_cast<uint8_t>(c);
        }
    }
    // The end-of-block line is written last: length 1, then the character 0.
    block[at++] = 1;
    block[at++] = 0;
    return block;
}

// Built entirely at compile time, so the program holds the finished block and does no work at
// start-up.
constexpr std::array<uint8_t, block_size()> kBlock = build_block();

}  // namespace

// The span covers the whole static array, including the closing two bytes. It stays valid for the
// life of the program.
std::span<const uint8_t> page_block() {
    return kBlock;
}

}  // namespace kv_pages
