/*
 * Runs the page reader over one input on an emulated PC with no expanded-memory pages, in graphics
 * mode. For each of two labels it loads the pages and walks the circular list of screenfuls,
 * checking each one and drawing only the first. The first problem found becomes the fault. A
 * ProgramEnd is also turned into a fault, and memory balance is checked only when nothing else
 * went wrong.
 */
#include "fuzz/pages_fuzz.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_pc.h"
#include "input/mouse.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/dlink.h"
#include "runtime/heap.h"
#include "ui/readdata.h"

namespace pages_fuzz {

namespace {

namespace graph = platform::graph;

// Drawing is the slow part: the first screenful of each page is enough.
constexpr int kScreenfulsDrawn = 1;

}  // namespace

Outcome run(const uint8_t* data, size_t size) {
    Outcome outcome;
    fuzz_pc::start(0);
    try {
        heap::init();
        dlink::init();
        // kDetect lets initgraph choose the driver; both arguments are passed by reference.
        int driver = graph::kDetect, mode = 0;
        graph::initgraph(driver, mode, "");
        mouse::init();
        mouse::init_mouse(true);
        readdata::init();
        graph::settextstyle(graph::kTriplexFont, graph::kHorizDir, 2);
        const readdata::Block block(data, size);
        for (const char* label : {".instruct", ".copyright"}) {
            readdata::load_pages(block, label);
            const readdata::PageRec* first = readdata::page_list();
            const readdata::PageRec* page = first;
            int previous_start = -1;
            for (int k = 0; page && outcome.fault.empty(); ++k) {
                ++outcome.screenfuls;
                // Starts must lie within the block and strictly increase: with starts 0, 40, 40,
                // the third fails because 40 <= 40.
                if (page->start > size || page->start <= previous_start) {
                    outcome.fault = "a screenful starts at " + std::to_string(page->start);
                } else if (page->count < 0 || page->count > readdata::lines_per_page()) {
                    outcome.fault = "a screenful of " + std::to_string(page->count) + " lines";
                } else if (k < kScreenfulsDrawn) {
                    readdata::disp_lines(page, 0, 0, 319, 199);
                }
                previous_start = page->start;
                // The list is circular, so coming back to the first screenful ends the walk.
                page = page->next == first ? nullptr : page->next;
            }
        }
    } catch (const platform::ProgramEnd& end) {
        outcome.fault = "the program ended with exit code " + std::to_string(end.code);
    }
    fuzz_pc::finish();
    // Checked only without an earlier fault, so an ended program reports its exit code rather than
    // a leak.
    if (outcome.fault.empty() && !fuzz_pc::memory_balanced()) {
        outcome.fault = "memory not given back";
    }
    return outcome;
}

}  // namespace pages_fuzz

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pages_fuzz::Outcome o = pages_fuzz::run(data, size);
    // abort() makes libFuzzer record the input as a crash.
    if (!o.fault.empty()) {
        std::fprintf(stderr, "pages_fuzz: %s\n", o.fault.c_str());
        std::abort();
    }
    return 0;
}
#endif
