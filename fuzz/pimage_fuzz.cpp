#include "fuzz/pimage_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "graphics/pimage.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"

namespace pimage_fuzz {

namespace {

namespace arena = platform::arena;

// Few pages, so that inputs also reach the fall-back to conventional memory.
constexpr int kEmsPages = 8;

const pimage::Real48 kTypes[kFileTypes] = {pimage::kGeneralType, pimage::kBkgType, pimage::kLtrType,
                                           pimage::kRtlType, pimage::kAstType};

// The modules the reader stands on, started on a fresh arena and expanded-memory manager; the
// log stays in the in-memory history.
void start_pc() {
    platform::exit_chain::clear();
    arena::reset(arena::kDefaultFreeBytes);
    platform::ems::install(kEmsPages);
    platform::dos::set_command_line("/KESVAR.EXE", {});
    echo::init();
    echo::set_echo(echo::echo_memory);
    emm::init();
    emm_heap::init();
    dlink::init();
    pimage::init();
}

}  // namespace

Outcome run(const uint8_t* data, size_t size) {
    Outcome outcome;
    start_pc();
    const std::string path = fuzz_pc::write("INPUT.PIM", data, size);
    const uint32_t free_before = arena::mem_avail();

    for (int t = 0; t < kFileTypes; ++t) {
        pimage::pim_file_type = kTypes[t];
        pimage::Pimage* list = pimage::read_pimage_list(path, 0);
        outcome.images[t] = dlink::count(list);
        if (list) {
            pimage::dispose_pimage_list(list);
        }
    }

    // A background into the full-screen image the game keeps for it.
    pimage::pim_file_type = pimage::kBkgType;
    pimage::Pimage* screen =
        pimage::new_pimage(640, 80, 480,
                           {emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                            emm_heap::no_mem, emm_heap::no_mem});
    if (screen) {
        outcome.background_read = pimage::read_pimage_into(path, 0, screen);
        pimage::dispose_pimage(screen);
    }

    outcome.memory_balanced = arena::mem_avail() == free_before;
    fuzz_pc::remove("INPUT.PIM");
    return outcome;
}

}  // namespace pimage_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!pimage_fuzz::run(data, size).memory_balanced) {
        std::fputs("pimage_fuzz: conventional memory not given back\n", stderr);
        std::abort();
    }
    return 0;
}
