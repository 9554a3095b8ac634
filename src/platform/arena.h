// Conventional memory: the arena that stands for the DOS heap of a real-mode program.
//
// Every heap record of the game comes from here, so exhaustion, the free-memory figures and
// the shut-down accounting behave as on the original machine. Blocks are handed out in units
// of 8 bytes, first fit; a block is returned with the size it was asked for.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

namespace platform::arena {

// A real-mode far pointer: offset first, then segment, as it is stored in memory.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
    bool operator==(const FarPtr&) const = default;
};

// First paragraph of the arena. Far above every expanded-memory page number (at most 2048),
// so a handle's second word tells a segment from a logical page.
inline constexpr uint16_t kBaseSegment = 0x1000;
// The arena may reach up to the video memory at segment A000h.
inline constexpr uint32_t kArenaBytes = (0xA000 - kBaseSegment) * 16u;
// The most free memory a program can be given at start (the rest is reserved for the
// allocations made before the heap is first measured).
inline constexpr uint32_t kMaxFreeBytes = 524288;
inline constexpr uint32_t kDefaultFreeBytes = 450000;
// Every byte of a block that get() hands out holds this value (freed blocks too), never zero,
// so a record field nobody set does not pass for a cleared one. The same in every build.
inline constexpr unsigned char kFreshByte = 0xA5;

// Run when an allocation cannot be met, with the size asked for; the allocation then
// answers nullptr.
using FailureHook = void (*)(uint32_t size);

// A fresh arena with `free_bytes` free. Until free memory is first asked for (mem_avail or
// max_avail), allocations are made on top of that amount: they stand for what the program
// allocates before its heap accounting starts.
void reset(uint32_t free_bytes = kDefaultFreeBytes);

void* get(uint32_t size);
// Returns a block; `size` must be the size it was allocated with. A pointer that is not a
// live block is a run-time error ("Invalid pointer operation") that ends the program.
void free(void* block, uint32_t size);

uint32_t mem_avail();  // total free bytes
uint32_t max_avail();  // largest free block

void set_failure_hook(FailureHook hook);
FailureHook failure_hook();

// A testing aid: the n-th allocation request counted from now (1 the next one) answers nil as
// if memory were exhausted; 0 fails none. One request is one call of get() (taken or not) or
// one page allocation asked of the expanded-memory manager, so both kinds of memory share one
// count. reset() clears the count and the request to fail.
void fail_request(uint64_t n);
// Counts one allocation request; true when it is the one that is to fail.
bool request_fails();
// Allocation requests counted since reset(), and whether the one to fail has come.
uint64_t requests();
bool request_failed();

// Far-pointer form of an arena address and back. Null maps to 0000:0000 and back; a far
// pointer outside the arena gives nullptr.
FarPtr far_of(const void* p);
void* ptr_of(FarPtr p);
bool contains(const void* p);

// Allocates and constructs a T in the arena; nullptr (after the failure hook) when full.
// Without arguments the T is default-initialised, as a record on the heap is: the fields its
// type initialises get their values, any others keep the fresh-block bytes (never zero).
template <class T, class... Args>
T* make(Args&&... args) {
    void* p = get(sizeof(T));
    if (!p) {
        return nullptr;
    }
    if constexpr (sizeof...(Args) == 0) {
        return new (p) T;
    } else {
        return new (p) T(std::forward<Args>(args)...);
    }
}

// Destroys and returns a T made with make(); nullptr is ignored.
template <class T>
void destroy(T* p) {
    if (p) {
        p->~T();
        free(p, sizeof(T));
    }
}

}  // namespace platform::arena
