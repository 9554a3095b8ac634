#include "host/keys.h"

#include <cctype>
#include <string>

namespace host {

namespace {

struct Named {
    const char* name;
    BiosKey key;
};

constexpr Named kNamedKeys[] = {
    {"ESC", {27, 1}}, {"ENTER", {13, 28}}, {"BACKSPACE", {8, 14}}, {"SPACE", {32, 57}},
    {"TAB", {9, 15}}, {"F1", {0, 59}},     {"F2", {0, 60}},        {"F3", {0, 61}},
    {"F4", {0, 62}},  {"F5", {0, 63}},     {"F6", {0, 64}},        {"F7", {0, 65}},
    {"F8", {0, 66}},  {"F9", {0, 67}},     {"F10", {0, 68}},       {"HOME", {0, 71}},
    {"UP", {0, 72}},  {"PGUP", {0, 73}},   {"LEFT", {0, 75}},      {"RIGHT", {0, 77}},
    {"END", {0, 79}}, {"DOWN", {0, 80}},   {"PGDN", {0, 81}},
};

}  // namespace

BiosKey key_for_char(char c) {
    switch (c) {
        case ' ':
            return {32, 57};
        case '\r':
            return {13, 28};
        case '\b':
            return {8, 14};
        case '\t':
            return {9, 15};
        case 27:
            return {27, 1};
        default:
            return {static_cast<uint8_t>(c), 0};
    }
}

std::optional<BiosKey> key_by_name(std::string_view name) {
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isprint(c)) {
            return key_for_char(name[0]);
        }
        return std::nullopt;
    }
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
