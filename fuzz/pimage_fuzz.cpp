#include "fuzz/pimage_fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

// The input's file, in a directory of this process's own, removed when the process ends. The
// directory's name is kept in plain storage, which outlives every destructor run at exit.
char g_dir[4096];

void remove_dir() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

const std::string& input_path() {
    static const std::string path = [] {
        const std::string dir = (std::filesystem::temp_directory_path() /
                                 ("kv-pimage-fuzz-" + std::to_string(getpid())))
                                    .string();
        std::snprintf(g_dir, sizeof g_dir, "%s", dir.c_str());
        std::filesystem::create_directories(dir);
        std::atexit(remove_dir);
        return dir + "/INPUT.PIM";
    }();
    return path;
}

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
    const std::string& path = input_path();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) {
            std::fwrite(data, 1, size, f);
        }
        std::fclose(f);
    }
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
    std::remove(path.c_str());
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
