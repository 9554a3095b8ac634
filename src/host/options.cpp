/*
 * Parses the command line into host options and game switches. Arguments starting with "--" are
 * host options, taking a value after "=" or from the next argument; every other argument is passed
 * to the game, in order. Values are checked by small strict parsers that accept only digits (and
 * one point for seconds), so signs, spaces and exponents are refused. A replay may not be combined
 * with options that set how the program starts, since the recording fixes those.
 */
#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/arena.h"
#include "platform/ems.h"

namespace host {

namespace {

// The 12-digit cap keeps stoll within int64 range, and the digit check rules out signs and spaces;
// leading zeros pass, so "007" gives 7. Both bounds are inclusive.
std::optional<int64_t> parse_whole(const std::string& s, int64_t lo, int64_t hi) {
    if (s.empty() || s.size() > 12) {
        return std::nullopt;
    }
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    int64_t v = std::stoll(s);
    if (v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

// Seconds as digits with at most one point.
std::optional<int64_t> parse_seconds_us(const std::string& s) {
    // Requiring a digit refuses "." alone, while "5." and ".5" pass.
    if (s.find_first_not_of("0123456789.") != std::string::npos ||
        s.find_first_of("0123456789") == std::string::npos ||
        std::count(s.begin(), s.end(), '.') > 1) {
        return std::nullopt;
    }
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // At most 1e7 seconds, which is 1e13 microseconds and fits int64.
    if (*end != '\0' || !(v >= 0 && v <= 1e7)) {
        return std::nullopt;
    }
    // Rounded to the nearest microsecond: "2.5" gives 2500000.
    return static_cast<int64_t>(v * 1e6 + 0.5);
}

// HH:MM:SS, 00:00:00 to 23:59:59.
std::optional<int> parse_clock(const std::string& s) {
    // Fixed width, so each field has exactly two digits: "7:00:00" is refused and "12:00:00" gives
    // 43200.
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') {
        return std::nullopt;
    }
    auto h = parse_whole(s.substr(0, 2), 0, 23);
    auto m = parse_whole(s.substr(3, 2), 0, 59);
    auto sec = parse_whole(s.substr(6, 2), 0, 59);
    if (!h || !m || !sec) {
        return std::nullopt;
    }
    return static_cast<int>((*h * 60 + *m) * 60 + *sec);
}

}  // namespace

std::variant<Options, OptionsError> parse_options(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> given;  // the host options named
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Single-dash and slash arguments, such as /BUTTONS=2, go to the game unchanged.
        if (arg.rfind("--", 0) != 0) {
            o.game_args.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Split at the first '=', so a value may itself contain '='; "--script=" gives an empty
        // value, which still counts as given.
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // A flag refuses any "=" part, even an empty one.
        auto flag = [&](bool& target) -> std::optional<OptionsError> {
            if (value)
                return OptionsError{name + " takes no value"};
            target = true;
            return std::nullopt;
        };
        // Taking the next argument advances i, so that argument is not seen again as an option or
        // a game switch.
        auto take_value = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        auto bad = [&](const std::string& what) { return OptionsError{name + ": " + what}; };

        // An unknown name returns at once, so given holds only known names, repeats included; a
        // repeated option keeps the last value given.
        given.push_back(name);
        std::optional<OptionsError> err;
        if (name == "--headless") {
            err = flag(o.headless);
        } else if (name == "--autoplay") {
            err = flag(o.autoplay);
        } else if (name == "--fullscreen") {
            err = flag(o.fullscreen);
        } else if (name == "--help") {
            err = flag(o.help);
        } else if (name == "--version") {
            err = flag(o.version);
        } else {
            // Every name here needs a branch below; a listed name without one would take its value
            // and ignore it.
            static const std::string kValued[] = {
                "--script",    "--until", "--seed",       "--clock",  "--conventional",
                "--ems-pages", "--scale", "--fail-alloc", "--record", "--replay"};
            if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
                return OptionsError{"unknown option " + name};
            }
            auto v = take_value();
            if (!v) {
                return OptionsError{name + " needs a value"};
            }
            // "--script=" is refused here, while "--script" as the last argument has already been
            // refused as needing a value.
            if (name == "--script" || name == "--record" || name == "--replay") {
                if (v->empty())
                    return bad("needs a file name");
                (name == "--script"   ? o.script_file
                 : name == "--record" ? o.record_file
                                      : o.replay_file) = *v;
            } else if (name == "--until") {
                auto us = parse_seconds_us(*v);
                if (!us)
                    return bad("expects seconds, such as 600 or 2.5");
                o.until_us = *us;
            } else if (name == "--seed") {
                // 0 is accepted and sets the seed, which differs from leaving --seed out.
                auto s = parse_whole(*v, 0, UINT32_MAX);
                if (!s)
                    return bad("expects a whole number 0 to 4294967295");
                o.seed = static_cast<uint32_t>(*s);
            } else if (name == "--clock") {
                auto c = parse_clock(*v);
                if (!c)
                    return bad("expects a time of day HH:MM:SS");
                o.clock_seconds = *c;
            } else if (name == "--conventional") {
                auto b = parse_whole(*v, 0, platform::arena::kMaxFreeBytes);
                if (!b)
                    return bad("expects bytes, 0 to " +
                               std::to_string(platform::arena::kMaxFreeBytes));
                o.conventional = static_cast<uint32_t>(*b);
            } else if (name == "--ems-pages") {
                auto p = parse_whole(*v, 0, platform::ems::kMaxPages);
                if (!p)
                    return bad("expects a page count, 0 to " +
                               std::to_string(platform::ems::kMaxPages));
                o.ems_pages = static_cast<int>(*p);
            } else if (name == "--fail-alloc") {
                // Request 0 is refused, because main reads a fail_alloc of 0 as no failure wanted;
                // the upper bound is the largest number with the 12 digits parse_whole accepts.
                auto n = parse_whole(*v, 1, 999'999'999'999);
                if (!n)
                    return bad("expects a request number, 1 or more");
                o.fail_alloc = static_cast<uint64_t>(*n);
            } else if (name == "--scale") {
                auto s = parse_whole(*v, 1, 16);
                if (!s)
                    return bad("expects a whole factor, 1 to 16");
                o.scale = static_cast<int>(*s);
            }
        }
        // Only the flag branches set err; the valued branches return their errors directly.
        if (err) {
            return *err;
        }
    }
    // Checked after the whole line is read, so the order of --replay and a clashing option does
    // not matter; --until, --autoplay, --headless and the window options stay allowed.
    if (!o.replay_file.empty()) {
        // A replay starts the program as the recording says.
        for (const char* clash :
             {"--script", "--record", "--seed", "--clock", "--conventional", "--ems-pages"}) {
            if (std::find(given.begin(), given.end(), clash) != given.end()) {
                return OptionsError{std::string("--replay cannot be used with ") + clash};
            }
        }
        if (!o.game_args.empty()) {
            return OptionsError{"--replay takes the game switches from the recording"};
        }
    }
    return o;
}

// The defaults named here are fixed text: 3600 and 12:00:00 match HeadlessHost's kDefaultUntilUs
// and kDefaultStartSeconds, and 10 s matches Autoplay's kStandAsideUs, so a change there needs
// this text changed too.
std::string options_help() {
    return "Usage: kestrovar [HOST OPTIONS] [GAME SWITCHES]\n"
           "\n"
           "Kestrovar, the air-defence arcade game. Game switches: ? or /HELP (first), /DEBUG,\n"
           "/BUTTONS=2, /BUTTONS=3, /NOEMS, /DATA=directory_path; see kestrovar /HELP.\n"
           "\n"
           "Host options:\n"
           "  --headless            no window and no sound; a virtual clock\n"
           "  --script FILE         input script (either host)\n"
           "  --autoplay            the host plays: a bot that sees the screen and moves\n"
           "                        the mouse and presses keys; in the window your own\n"
           "                        mouse or keys take over (it plays again 10 s after)\n"
           "  --until SECONDS       headless: close at this virtual time (default 3600)\n"
           "  --seed N              random seed instead of the clock\n"
           "  --clock HH:MM:SS      headless: starting time of day (default 12:00:00)\n"
           "  --conventional BYTES  free conventional memory at start (default 450000)\n"
           "  --ems-pages N         expanded memory pages (default 128; 0 = none)\n"
           "  --record FILE         write the game played (its input, seed, start and\n"
           "                        checkpoints) to FILE, a script to replay\n"
           "  --replay FILE         play a recording back (headless with --headless) and\n"
           "                        check it: exit code 3 when the game goes another way\n"
           "  --scale N             window scale factor (default: fit the desktop)\n"
           "  --fullscreen          start in full screen (Alt+Enter toggles)\n"
           "  --fail-alloc N        testing aid: the N-th allocation request answers nil\n"
           "                        (conventional memory and expanded-memory pages alike);\n"
           "                        the count is reported on standard error at the end\n"
           "  --help                show this help\n"
           "  --version             show the version\n";
}

}  // namespace host
