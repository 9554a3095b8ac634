#include "fuzz/command_line_fuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "game/kv_help.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "host/options.h"
#include "input/mouse.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "runtime/dlink.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"

namespace command_line_fuzz {

namespace {

constexpr size_t kMostArguments = 32;
// The help pages wait for keys that never come: the host closes after two virtual seconds.
constexpr int64_t kCloseUs = 2'000'000;

}  // namespace

Outcome run(const uint8_t* data, size_t size) {
    Outcome outcome;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() <= kMostArguments; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == '\0') {
            args.emplace_back();
        } else {
            args.back() += c;
        }
    }
    if (size == 0) {
        args.clear();
    }
    const auto parsed = host::parse_options(args);
    if (const auto* err = std::get_if<host::OptionsError>(&parsed)) {
        outcome.refused = true;
        outcome.message = err->message;
        return outcome;
    }
    const host::Options& options = std::get<host::Options>(parsed);

    // Mapping every page once at start-up costs a copy a page: a few pages will do.
    fuzz_pc::start(std::min(options.ems_pages, 16), "/KESVAR.EXE", kCloseUs);
    platform::dos::set_command_line("/KESVAR.EXE", options.game_args);
    try {
        heap::init();
        emm::init();
        emm_heap::init();
        dlink::init();
        pimage::init();
        mouse::init();
        mouse::init_mouse(false);
        outcome.buttons = mouse::button_count;
        kv_open::init();
        kv_open::load_bkgs();
        kv_help::init();
    } catch (const platform::ProgramEnd& end) {
        outcome.end_code = end.code;
    }
    fuzz_pc::finish();
    outcome.memory_balanced = fuzz_pc::memory_balanced();
    return outcome;
}

}  // namespace command_line_fuzz

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::quiet();
    return 0;
}

// A refusal says why; the help ends the program with exit code 0; any other command line
// starts the modules, which give back all their memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const command_line_fuzz::Outcome o = command_line_fuzz::run(data, size);
    const bool sound = o.refused ? !o.message.empty()
                                 : (o.end_code == 0 || (o.end_code == -1 && o.memory_balanced)) &&
                                       (o.buttons == 2 || o.buttons == 3);
    if (!sound) {
        std::fprintf(stderr,
                     "command_line_fuzz: refused %d (%s), end %d, buttons %d, balanced %d\n",
                     o.refused, o.message.c_str(), o.end_code, o.buttons, o.memory_balanced);
        std::abort();
    }
    return 0;
}
#endif
