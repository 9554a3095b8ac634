// EMM_HEAP: a heap of blocks in expanded memory (taken whole at start-up) and conventional
// memory, handed out through 4-byte handles.
#pragma once

#include <cstdint>

namespace emm_heap {

// Memory classes of a request.
enum MemClass : uint8_t {
    emm_only = 0,     // a block in an expanded-memory page, or nothing
    any_mem = 1,      // expanded memory if a page has room, else conventional memory
    conven_only = 2,  // conventional memory only
    no_mem = 3,       // no memory at all (asking for it is an error)
};

// A block: (offset in its 16 KB logical page, logical page) in expanded memory, or the far
// pointer (offset, segment) of a conventional block. All zero is the nil handle. The second
// word tells them apart: below PAGE_CNT it is a logical page, otherwise a segment.
struct Handle {
    uint16_t offset = 0;
    uint16_t page_or_segment = 0;
    bool is_nil() const { return offset == 0 && page_or_segment == 0; }
    bool operator==(const Handle&) const = default;
};
static_assert(sizeof(Handle) == 4, "a handle is 4 bytes");

void init();
// Forgets every page and block, giving nothing back: the state before init(), for a fresh
// emulated PC whose arena and expanded memory have been reset under the heap.
void reset();

void get_mem(Handle& handle, uint16_t size, MemClass mem_class);
void free_mem(Handle& handle, uint16_t size);
// The block's address (expanded memory mapped into physical page 0), or nullptr.
void* resolve(Handle handle);
// The same through physical page `page` (0..3).
void* resolve_page(Handle handle, int page);
int32_t mem_avail(MemClass mem_class);
void return_all_emm();

// State others read.
int16_t page_cnt();
uint16_t frame_seg();
uint16_t emm_handle();

// The /NOEMS part of the command-line help, on standard output.
void ems_switch_help();

}  // namespace emm_heap
