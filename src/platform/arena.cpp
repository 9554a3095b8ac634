#include "platform/arena.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/exit_chain.h"

namespace platform::arena {

namespace {

constexpr uint32_t kGranule = 8;

struct Block {
    uint32_t start;  // byte offset in the arena
    uint32_t size;
};

alignas(16) unsigned char g_arena[kArenaBytes];

struct State {
    std::vector<Block> free_list;       // sorted by start, never adjacent
    std::map<uint32_t, uint32_t> live;  // blocks handed out: start -> length in the arena
    uint32_t top = 0;                   // end of the memory the program owns
    bool sealed = false;
    FailureHook hook = nullptr;
    uint64_t requests = 0;  // allocation requests counted
    uint64_t fail_at = 0;   // the request that answers nil (0: none)
};

State g;

// Sizes beyond the arena stay beyond it (no wrap-around near 4 GB).
uint64_t round_up(uint32_t size) {
    return (uint64_t{size} + kGranule - 1) / kGranule * kGranule;
}

void seal() {
    g.sealed = true;
}

// Before the arena is sealed, an allocation grows the program's memory instead of eating
// into the free amount it was given.
void grow_for(uint32_t bytes) {
    if (g.free_list.empty() || g.free_list.back().start + g.free_list.back().size != g.top) {
        g.free_list.push_back({g.top, 0});
    }
    uint32_t room = kArenaBytes - g.top;
    uint32_t grow = std::min(bytes, room);
    g.free_list.back().size += grow;
    g.top += grow;
}

}  // namespace

void reset(uint32_t free_bytes) {
    free_bytes = std::min(free_bytes, kArenaBytes);
    g = State{};
    g.top = free_bytes;
    if (free_bytes > 0) {
        g.free_list.push_back({0, free_bytes});
    }
}

void* get(uint32_t size) {
    const bool refused = request_fails();
    uint64_t wanted = round_up(size == 0 ? 1 : size);
    if (wanted <= kArenaBytes && !refused) {
        auto need = static_cast<uint32_t>(wanted);
        if (!g.sealed) {
            grow_for(need);
        }
        for (auto it = g.free_list.begin(); it != g.free_list.end(); ++it) {
            if (it->size >= need) {
                uint32_t start = it->start;
                it->start += need;
                it->size -= need;
                if (it->size == 0) {
                    g.free_list.erase(it);
                }
                g.live.emplace(start, need);
                std::memset(g_arena + start, kFreshByte, need);
                return g_arena + start;
            }
        }
    }
    if (g.hook) {
        g.hook(size);
    }
    return nullptr;
}

void free(void* block, uint32_t size) {
    auto* p = static_cast<unsigned char*>(block);
    // Only a live block, returned with its own size, may be given back: anything else would
    // hand out memory that is still in use.
    if (!contains(p)) {
        runtime_error(204, "Invalid pointer operation");
    }
    uint32_t start = static_cast<uint32_t>(p - g_arena);
    auto live = g.live.find(start);
    if (live == g.live.end() || live->second != round_up(size == 0 ? 1 : size)) {
        runtime_error(204, "Invalid pointer operation");
    }
    uint32_t len = live->second;
    g.live.erase(live);
    auto next = std::lower_bound(g.free_list.begin(), g.free_list.end(), start,
                                 [](const Block& b, uint32_t s) { return b.start < s; });
    std::memset(p, kFreshByte, len);
    auto it = g.free_list.insert(next, Block{start, len});
    if (std::next(it) != g.free_list.end() && it->start + it->size == std::next(it)->start) {
        it->size += std::next(it)->size;
        g.free_list.erase(std::next(it));
    }
    if (it != g.free_list.begin() && std::prev(it)->start + std::prev(it)->size == it->start) {
        std::prev(it)->size += it->size;
        g.free_list.erase(it);
    }
}

uint32_t mem_avail() {
    seal();
    uint32_t total = 0;
    for (const auto& b : g.free_list) {
        total += b.size;
    }
    return total;
}

uint32_t max_avail() {
    seal();
    uint32_t largest = 0;
    for (const auto& b : g.free_list) {
        largest = std::max(largest, b.size);
    }
    return largest;
}

void fail_request(uint64_t n) {
    g.fail_at = n == 0 ? 0 : g.requests + n;
}

bool request_fails() {
    return ++g.requests == g.fail_at;
}

uint64_t requests() {
    return g.requests;
}

bool request_failed() {
    return g.fail_at != 0 && g.requests >= g.fail_at;
}

void set_failure_hook(FailureHook hook) {
    g.hook = hook;
}
FailureHook failure_hook() {
    return g.hook;
}

bool contains(const void* p) {
    auto* b = static_cast<const unsigned char*>(p);
    return b >= g_arena && b < g_arena + kArenaBytes;
}

FarPtr far_of(const void* p) {
    if (!p || !contains(p)) {
        return {};
    }
    uint32_t linear = static_cast<uint32_t>(static_cast<const unsigned char*>(p) - g_arena);
    return {static_cast<uint16_t>(linear % 16), static_cast<uint16_t>(kBaseSegment + linear / 16)};
}

void* ptr_of(FarPtr p) {
    if (p.segment == 0 && p.offset == 0) {
        return nullptr;
    }
    int64_t linear = (int64_t(p.segment) - kBaseSegment) * 16 + p.offset;
    if (linear < 0 || linear >= int64_t(kArenaBytes)) {
        return nullptr;
    }
    return g_arena + linear;
}

}  // namespace platform::arena
