// The host's command-line options (they start with `--`); everything else is the game's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace host {

struct Options {
    bool headless = false;
    bool autoplay = false;  // the host plays the game itself
    std::string script_file;
    int64_t until_us = 3600LL * 1'000'000;
    std::optional<uint32_t> seed;
    int clock_seconds = 12 * 3600;
    uint32_t conventional = 450000;
    int ems_pages = 128;
    uint64_t fail_alloc = 0;  // the allocation request that answers nil (0: none)
    int scale = 0;            // 0: the largest that fits the desktop
    bool fullscreen = false;
    std::string record_file;  // --record: write what the program receives here
    std::string replay_file;  // --replay: play a recording back
    bool help = false;
    bool version = false;
    std::vector<std::string> game_args;
};

struct OptionsError {
    std::string message;
};

// Parses argv[1..]: `--name VALUE` or `--name=VALUE`; the game's arguments keep their order.
std::variant<Options, OptionsError> parse_options(const std::vector<std::string>& args);

// The text of --help.
std::string options_help();

}  // namespace host
