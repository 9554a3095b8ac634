/*
 * Parses the input as a script and judges the parser's answer. A refusal must name a line that
 * exists in the text and give a reason. An accepted script's events must come in non-decreasing
 * time, from existing lines, at positions on a 640 x 480 screen. The event loop stops at the first
 * fault, so at most one fault is reported.
 */
#include "fuzz/script_fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "host/script.h"

namespace script_fuzz {

Outcome run(const uint8_t* data, size_t size) {
    Outcome outcome;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Lines as the parser counts them: a last line without its end still counts.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
                      (text.empty() || text.back() == '\n' ? 0 : 1);
    const auto parsed = host::parse_script(text);
    if (const auto* err = std::get_if<host::ScriptError>(&parsed)) {
        if (err->line < 1 || err->line > lines) {
            outcome.fault =
                "refused at line " + std::to_string(err->line) + " of " + std::to_string(lines);
        } else if (err->message.empty()) {
            outcome.fault = "refused without a reason";
        }
        return outcome;
    }
    outcome.accepted = true;
    const auto& events = std::get<host::Script>(parsed).events;
    outcome.events = static_cast<int>(events.size());
    // Starting at 0 means a first event at a negative time is reported as out of time order.
    int64_t last = 0;
    for (const host::ScriptEvent& e : events) {
        if (e.time_us < last) {
            outcome.fault = "events out of time order";
        } else if (e.line < 1 || e.line > lines) {
            outcome.fault = "an event from line " + std::to_string(e.line);
        } else if (e.x < 0 || e.x > 639 || e.y < 0 || e.y > 479) {
            outcome.fault = "a position off the screen";
        }
        if (!outcome.fault.empty()) {
            break;
        }
        // Equal times pass, since only a strictly earlier time is a fault.
        last = e.time_us;
    }
    return outcome;
}

}  // namespace script_fuzz

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const script_fuzz::Outcome o = script_fuzz::run(data, size);
    if (!o.fault.empty()) {
        std::fprintf(stderr, "script_fuzz: %s\n", o.fault.c_str());
        std::abort();
    }
    return 0;
}
#endif
