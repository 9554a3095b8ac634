/*
 * Maps key names and characters to BIOS keys, an ASCII code with a scan code. Control characters
 * get their key's scan code and other characters only their code, with scan 0. Longer names come
 * from a table, matched by their uppercase form.
 */
#include "host/keys.h"

#include <cctype>
#include <string>

namespace host {

namespace scan = platform::dos::scan;

namespace {

struct Named {
    const char* name;
    BiosKey key;
};

// Function and cursor keys carry ASCII 0, so only their scan code tells them apart.
constexpr Named kNamedKeys[] = {
    {"ESC", {27, scan::kEsc}},
    {"ENTER", {13, scan::kEnter}},
    {"BACKSPACE", {8, scan::kBackspace}},
    {"SPACE", {32, scan::kSpace}},
    {"TAB", {9, scan::kTab}},
    {"F1", {0, scan::kF1}},
    {"F2", {0, scan::kF2}},
    {"F3", {0, scan::kF3}},
    {"F4", {0, scan::kF4}},
    {"F5", {0, scan::kF5}},
    {"F6", {0, scan::kF6}},
    {"F7", {0, scan::kF7}},
    {"F8", {0, scan::kF8}},
    {"F9", {0, scan::kF9}},
    {"F10", {0, scan::kF10}},
    {"HOME", {0, scan::kHome}},
    {"UP", {0, scan::kUp}},
    {"PGUP", {0, scan::kPageUp}},
    {"LEFT", {0, scan::kLeft}},
    {"RIGHT", {0, scan::kRight}},
    {"END", {0, scan::kEnd}},
    {"DOWN", {0, scan::kDown}},
    {"PGDN", {0, scan::kPageDown}},
};

}  // namespace

BiosKey key_for_char(char c) {
    switch (c) {
        case ' ':
            return {32, scan::kSpace};
        case '\r':
            return {13, scan::kEnter};
        case '\b':
            return {8, scan::kBackspace};
        case '\t':
            return {9, scan::kTab};
        case 27:
            return {27, scan::kEsc};
        default:
            return {static_cast<uint8_t>(c), 0};
    }
}

std::optional<BiosKey> key_by_name(std::string_view name) {
    // A single character is taken as typed, before any uppercasing, so "a" stays lowercase and "F"
    // is the letter, not a function key; a non-printable one is refused.
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isprint(c)) {
            return key_for_char(name[0]);
        }
        return std::nullopt;
    }
    // An empty name falls through to here and matches no entry.
    std::string upper(name);
    for (auto& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    for (const auto& k : kNamedKeys) {
        if (upper == k.name) {
            return k.key;
        }
    }
    return std::nullopt;
}

}  // namespace host
