/*
 * Writes the input as the program's executable file and starts an emulated PC with 8 EMS pages. It
 * then initializes the runtime, graphics and background library in the program's order, letting
 * kv_open walk the trailer. It counts the three built-in image lists and adds the default
 * battlefield picture. A ProgramEnd exception stops the sequence and records its exit code. After
 * the PC is finished, the run checks for an error report file and whether conventional memory
 * balances.
 */
#include "fuzz/trailer_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/dlink.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"

namespace trailer_fuzz {

namespace {

// Few pages, so that inputs also reach the fall-back to conventional memory.
constexpr int kEmsPages = 8;

}  // namespace

Outcome run(const uint8_t* data, size_t size) {
    Outcome outcome;
    const std::string exe = fuzz_pc::write("KESVAR.EXE", data, size);
    // An error file left by an earlier input would otherwise be taken for this input's.
    fuzz_pc::remove("ECHO.ECH");
    fuzz_pc::start(kEmsPages, exe);
    try {
        heap::init();
        emm::init();
        emm_heap::init();
        dlink::init();
        pimage::init();
        int driver = platform::graph::kDetect, mode = 0;
        platform::graph::initgraph(driver, mode, "");
        pimage::set_screen_limits();
        kv_open::init();
        kv_open::init_kv_open();
        for (pimage::Pimage* set :
             {kv_open::init_asset_list, kv_open::init_r_to_l_list, kv_open::init_l_to_r_list}) {
            // Counts each of the three lists that came out non-nil; a run that does not end must
            // read all three.
            outcome.sets_read += set != nullptr;
        }
        if (kv_open::BkgRec* rec = kv_open::new_bkg()) {
            kv_open::set_file_name(*rec, exe);
            rec->file_offset = kv_open::def_bkg_offset;
            kv_open::attempt_load(rec);
            outcome.default_loaded = rec != nullptr;
        }
    } catch (const platform::ProgramEnd& end) {
        // end_code stays -1 when the sequence completes.
        outcome.end_code = end.code;
    }
    // The checks below come after finish so they see the state once the PC has shut down.
    fuzz_pc::finish();
    outcome.error_file = fuzz_pc::exists("ECHO.ECH");
    outcome.memory_balanced = fuzz_pc::memory_balanced();
    return outcome;
}

}  // namespace trailer_fuzz

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::quiet();
    return 0;
}

// A broken trailer may end the program with its own message (exit code 1), never with an
// internal error; a run that goes on gives back all its memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const trailer_fuzz::Outcome o = trailer_fuzz::run(data, size);
    // Fails on an error file, on any exit code but 1, or, when the program did not end, on fewer
    // than three sets or unbalanced memory.
    if (o.error_file || (o.end_code != -1 && o.end_code != 1) ||
        (o.end_code == -1 && (o.sets_read != 3 || !o.memory_balanced))) {
        std::fprintf(stderr, "trailer_fuzz: end %d, error file %d, sets %d, balanced %d\n",
                     o.end_code, o.error_file, o.sets_read, o.memory_balanced);
        std::abort();
    }
    return 0;
}
#endif
