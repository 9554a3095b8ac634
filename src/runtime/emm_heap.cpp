/*
 * Hands out blocks from expanded memory or from the conventional arena behind one Handle type.
 * When a manager is present, init takes every free page under one manager handle and keeps a
 * bump-allocation record for each page. get_mem searches those pages first-fit and falls back to
 * the arena for any_mem. A Handle holds an offset plus a logical page or a conventional segment,
 * told apart by comparing with page_cnt. resolve maps the page into the frame before returning a
 * pointer. Expanded blocks are never freed singly; all of them go back at exit or on a fatal
 * error.
 */
#include "runtime/emm_heap.h"

#include <algorithm>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/interrupts.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/str_util.h"

namespace emm_heap {

namespace {

namespace arena = platform::arena;

constexpr int16_t kPageBytes = 16384;
// Distance between physical pages in the frame, used to place a physical page within the frame's
// offsets.
constexpr uint16_t kPhysicalPageBytes = 0x4000;
// Page 0 keeps its first bytes unused, so no block in it has the nil handle (0, 0).
constexpr uint16_t kPageZeroReserve = 8;
// Expanded-memory requests are rounded up to multiples of this.
constexpr uint32_t kBlockUnit = 8;

// A logical page is a bump allocator: blocks are carved upwards from next_free and never
// given back one by one.
struct PageAttr {
    // bytes_free and largest start equal and both shrink by every allocation, so they stay equal;
    // largest is what get_mem tests.
    uint16_t next_free;
    int16_t bytes_free;
    int16_t largest;
};

// page_cnt is 0 whenever expanded memory is not in use, which makes every handle conventional.
struct State {
    uint16_t emm_handle = 0;
    int16_t page_cnt = 0;
    uint16_t frame_seg = 0;
    PageAttr* page_attrs = nullptr;  // page_cnt records on the conventional heap
};

State g;

// Size of the records in the arena, used both to get and to free them.
uint32_t page_attrs_bytes(int16_t count) {
    return static_cast<uint32_t>(count) * sizeof(PageAttr);
}

// A handle whose second word is not a logical page holds a conventional far pointer.
bool is_conventional(Handle handle) {
    // Clamped at 0; e.g. with page_cnt 10, a second word of 10 or more is a segment, and one below
    // 10 is a page number.
    return handle.page_or_segment >= static_cast<uint16_t>(std::max<int16_t>(g.page_cnt, 0));
}

Handle handle_of(void* block) {
    // The far pointer's offset and segment become the handle's two words.
    arena::FarPtr far = arena::far_of(block);
    return Handle{far.offset, far.segment};
}

void* conventional_pointer(Handle handle) {
    return arena::ptr_of(arena::FarPtr{handle.offset, handle.page_or_segment});
}

// Linked before any pages are taken, so it runs even when expanded memory is off; return_all_emm
// then only resets the counts.
void exit_routine() {
    echo::write_line("EMM_HEAP:  Shutting down.");
    return_all_emm();
}

// Takes every free expanded-memory page and sets up their records; PAGE_CNT stays as the
// manager reported it even when the allocation fails (the caller clears it).
void take_all_pages() {
    echo::write_line("EMM_HEAP:  EMM Manager was found okay.");
    g.frame_seg = emm::get_page_frame_seg();
    // alloc_emm_mem returns 0 on failure, which leaves emm_handle nil and makes init clear the
    // count.
    g.page_cnt = static_cast<int16_t>(emm::free_page_cnt());
    g.emm_handle = emm::alloc_emm_mem(static_cast<uint16_t>(g.page_cnt));
}

// On failure to get the records the handle is released, which sets it to 0 and makes init clear
// the page count.
void set_up_pages() {
    void* attrs = arena::get(page_attrs_bytes(g.page_cnt));
    if (!attrs) {
        echo::write_line("EMM_HEAP:  Unable to allocate the logical page attribute array.");
        emm::dealloc_emm_mem(g.emm_handle);
        return;
    }
    g.page_attrs = static_cast<PageAttr*>(attrs);
    for (int16_t page = 0; page < g.page_cnt; ++page) {
        g.page_attrs[page] = PageAttr{0, kPageBytes, kPageBytes};
        // A failed map is only logged; the page keeps its fresh record.
        if (!emm::map_emm_page(static_cast<uint16_t>(page), g.emm_handle, 0)) {
            echo::write_line("EMM_HEAP:  Unable to map page.");
        }
    }
    // Page 0 is rewritten last to start past the reserve, leaving 16376 bytes free.
    g.page_attrs[0] =
        PageAttr{kPageZeroReserve, kPageBytes - kPageZeroReserve, kPageBytes - kPageZeroReserve};
}

// The block's address through physical page `physical`; nil after logging `failure` when the
// page cannot be mapped.
void* resolve_through(Handle handle, int physical, const char* failure) {
    if (handle.is_nil()) {
        return nullptr;
    }
    if (is_conventional(handle)) {
        return conventional_pointer(handle);
    }
    // A number that does not fit a byte is still out of range for the manager.
    auto physical_page = static_cast<uint8_t>(physical < 0 || physical > 0xFF ? 0xFF : physical);
    if (!emm::map_emm_page(handle.page_or_segment, g.emm_handle, physical_page)) {
        echo::write_text(failure);
        echo::write_int(handle.page_or_segment);
        echo::end_line();
        return nullptr;
    }
    // Adds the physical page's place in the frame, e.g. offset 10h through physical page 2 gives
    // 8010h in frame_seg.
    auto offset = static_cast<uint16_t>(handle.offset + physical * kPhysicalPageBytes);
    return platform::far_pointer(arena::FarPtr{offset, g.frame_seg});
}

// With expanded memory off page_cnt is 0 and the sum is 0.
int32_t emm_bytes_free() {
    int32_t sum = 0;
    for (int16_t page = 0; page < g.page_cnt; ++page) {
        sum += g.page_attrs[page].bytes_free;
    }
    return sum;
}

}  // namespace

void reset() {
    g = State{};
}

void init() {
    reset();
    echo::write_line("EMM_HEAP:  Initializing.");
    platform::exit_chain::link(exit_routine);

    bool use_emm = true;
    // Any argument equal to /NOEMS in any letter case turns expanded memory off.
    for (int i = 1; i <= platform::dos::param_count(); ++i) {
        if (str_util::upper(platform::dos::param_str(i)) == "/NOEMS") {
            use_emm = false;
        }
    }

    if (!use_emm) {
        echo::write_line("EMM_HEAP:  Command line switch says NOT to use EMM.");
    } else if (emm::emm_present()) {
        take_all_pages();
    } else {
        echo::write_line("EMM_HEAP:  No EMM Manager found.");
    }

    echo::write_text("EMM_HEAP:  PAGE_CNT = ");
    echo::write_int(g.page_cnt);
    echo::end_line();

    if (g.emm_handle != 0) {
        set_up_pages();
    }

    // Checked again because set_up_pages can release the handle.
    if (g.emm_handle != 0) {
        // The hook gives the pages back if the program ends through fatal_error.
        echo::set_fatal_hook(return_all_emm);
    } else {
        // Without a handle nothing of expanded memory is kept, even when the manager reported free
        // pages.
        g.page_cnt = 0;
        g.frame_seg = 0;
        g.page_attrs = nullptr;
    }
}

void get_mem(Handle& handle, uint16_t size, MemClass mem_class) {
    switch (mem_class) {
        case no_mem:
            echo::write_line("EMM_HEAP.GET_MEM:  A request for NO_MEM was made.");
            handle = Handle{};
            return;
        case conven_only: {
            // Conventional-only requests go to the arena unrounded.
            void* block = arena::get(size);
            handle = handle_of(block);
            if (!block) {
                echo::write_text(
                    "EMM_HEAP.GET_MEM:  Could not fill an CONVEN_ONLY request, new_blk_size = ");
                echo::write_int(size);
                echo::end_line();
            }
            return;
        }
        case emm_only:
        case any_mem:
            break;
        default:
            echo::fatal_error("Internal program error:  EMM_HEAP.GET_MEM.", true);
    }

    // e.g. size 13 becomes 16, and 16 stays 16.
    const uint32_t rounded = (uint32_t{size} + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
    // First fit over pages in order; a block never spans pages, so a 16384-byte request skips page
    // 0 with its reserve and lands at offset 0 of page 1.
    for (int16_t page = 0; page < g.page_cnt; ++page) {
        PageAttr& attr = g.page_attrs[page];
        if (attr.largest >= static_cast<int32_t>(rounded)) {
            handle = Handle{attr.next_free, static_cast<uint16_t>(page)};
            attr.next_free = static_cast<uint16_t>(attr.next_free + rounded);
            attr.bytes_free = static_cast<int16_t>(attr.bytes_free - static_cast<int32_t>(rounded));
            attr.largest = static_cast<int16_t>(attr.largest - static_cast<int32_t>(rounded));
            return;
        }
    }

    if (mem_class == emm_only) {
        echo::write_text("EMM_HEAP.GET_MEM:  Could not fill an EMM_ONLY request, new_blk_size = ");
        echo::write_int(static_cast<int32_t>(rounded));
        echo::end_line();
        handle = Handle{};
        return;
    }
    // The fallback asks the arena for the rounded size.
    void* block = arena::get(rounded);
    handle = handle_of(block);
    if (!block) {
        echo::write_text("EMM_HEAP.GET_MEM:  Could not fill an ANY_MEM request, new_blk_size = ");
        echo::write_int(static_cast<int32_t>(rounded));
        echo::end_line();
    }
}

void free_mem(Handle& handle, uint16_t size) {
    // Resolving first rejects nil handles and expanded pages that cannot be mapped.
    void* block = resolve(handle);
    if (!block) {
        echo::write_text("EMM_HEAP.FREE_MEM:  Cannot freemem from a nil handle, blk_size = ");
        echo::write_int(size);
        echo::end_line();
        return;
    }
    // A block in expanded memory stays used in its page until the end of the run.
    if (is_conventional(handle)) {
        arena::free(block, size);
    }
    // The caller's handle becomes nil.
    handle = Handle{};
}

// Maps through physical page 0.
void* resolve(Handle handle) {
    return resolve_through(handle, 0, "EMM_HEAP.RESOLVE:  Could not map logical page = ");
}

// page selects the physical page, 0-3; map_emm_page refuses others.
void* resolve_page(Handle handle, int page) {
    return resolve_through(handle, page, "EMM_HEAP.RESOLVE_PAGE:  Could not map logical page = ");
}

int32_t mem_avail(MemClass mem_class) {
    switch (mem_class) {
        case no_mem:
            echo::write_line("EMM_HEAP.MEM_AVAIL:  A request for NO_MEM avail was made.");
            return 0;
        case conven_only:
            return static_cast<int32_t>(arena::mem_avail());
        case emm_only:
            return emm_bytes_free();
        case any_mem:
            // The larger pool, not the sum, since one block cannot span both.
            return std::max(emm_bytes_free(), static_cast<int32_t>(arena::mem_avail()));
    }
    echo::fatal_error("Internal program error:  EMM_HEAP.MEM_AVAIL.", true);
}

// Called by the exit routine and by the fatal hook; dealloc sets emm_handle to 0, so a later call
// only resets the counts.
void return_all_emm() {
    echo::write_line("EMM_HEAP.RETURN_ALL_EMM:  All EMM being returned");
    if (g.emm_handle != 0) {
        emm::dealloc_emm_mem(g.emm_handle);
        if (g.page_attrs) {
            arena::free(g.page_attrs, page_attrs_bytes(g.page_cnt));
            g.page_attrs = nullptr;
        }
    }
    g.page_cnt = 0;
    g.frame_seg = 0;
}

int16_t page_cnt() {
    return g.page_cnt;
}
uint16_t frame_seg() {
    return g.frame_seg;
}
uint16_t emm_handle() {
    return g.emm_handle;
}

void ems_switch_help() {
    namespace dos = platform::dos;
    dos::write_line();
    dos::write_line("   EMS memory switches:");
    dos::write_line();
    dos::write_line("         /NOEMS     Using this switch will prevent the");
    dos::write_line("                    use of expanded memory even though");
    dos::write_line("                    it may be available.");
}

}  // namespace emm_heap
