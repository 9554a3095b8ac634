#include "platform/ems.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/arena.h"

namespace platform::ems {

namespace {

// Status codes of the manager (AH on return).
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kBadHandle = 0x83;
constexpr uint8_t kUndefinedFunction = 0x84;
constexpr uint8_t kNoMoreHandles = 0x85;
constexpr uint8_t kMoreThanTotal = 0x87;
constexpr uint8_t kMoreThanFree = 0x88;
constexpr uint8_t kZeroPages = 0x89;
constexpr uint8_t kLogicalOutOfRange = 0x8A;
constexpr uint8_t kPhysicalOutOfRange = 0x8B;

// Handle 0 belongs to the operating system; programs get 1 .. 254.
constexpr int kMaxHandles = 255;
// Logical page FFFFh in service 44h unmaps the physical page.
constexpr uint16_t kUnmap = 0xFFFF;

using Page = std::array<uint8_t, kPageBytes>;

// What a physical page shows while nothing is mapped there: the bus floats high.
constexpr uint8_t kUnmappedByte = 0xFF;

struct Handle {
    bool open = false;
    std::vector<std::unique_ptr<Page>> pages;  // a page's storage is made at its first use
};

struct Mapping {
    int handle = 0;  // 0: unmapped
    uint16_t logical = 0;
    bool operator==(const Mapping&) const = default;
};

struct Manager {
    int total = 0;
    int allocated = 0;
    std::array<Handle, kMaxHandles> handles;
    std::array<Mapping, kPhysicalPages> frame;
};

Manager g;

// The page frame itself: 64 KiB at E000:0000 that a program addresses directly. A mapped
// logical page is copied in when it is mapped and back out when another takes its place, so
// a pointer into the frame always sees whatever is mapped there now.
alignas(16) std::array<uint8_t, kPhysicalPages * kPageBytes> g_frame;

uint8_t* physical_bytes(int physical) {
    return g_frame.data() + size_t(physical) * kPageBytes;
}

bool valid_handle(uint16_t h) {
    return h > 0 && h < kMaxHandles && g.handles[h].open;
}

// Copies physical page `physical` back into the logical page it shows. A page never used
// that still holds only zeros needs no storage yet.
void store(int physical) {
    const Mapping& m = g.frame[physical];
    auto& page = g.handles[m.handle].pages[m.logical];
    const uint8_t* from = physical_bytes(physical);
    if (!page) {
        if (std::all_of(from, from + kPageBytes, [](uint8_t b) { return b == 0; })) {
            return;
        }
        page = std::make_unique<Page>();
    }
    std::memcpy(page->data(), from, kPageBytes);
}

// Copies the logical page that physical page `physical` shows into the frame (zeros for a
// page never used).
void load(int physical) {
    const Mapping& m = g.frame[physical];
    const auto& page = g.handles[m.handle].pages[m.logical];
    uint8_t* to = physical_bytes(physical);
    if (page) {
        std::memcpy(to, page->data(), kPageBytes);
    } else {
        std::memset(to, 0, kPageBytes);
    }
}

// The physical pages other than `except` that show `m`.
int others_showing(Mapping m, int except, int* first = nullptr) {
    int n = 0;
    for (int p = 0; p < kPhysicalPages; ++p) {
        if (p != except && g.frame[p] == m) {
            if (n++ == 0 && first) {
                *first = p;
            }
        }
    }
    return n;
}

// A logical page shown in several physical pages at once is several copies, all equal to the
// stored page after each mapping call. This merges the bytes written through each copy since
// then into the stored page and every copy (where two copies wrote the same byte, the higher
// physical page wins). Copies nobody wrote to cost one comparison each.
void merge_copies() {
    static Page before;
    bool done[kPhysicalPages] = {};
    for (int p = 0; p < kPhysicalPages; ++p) {
        const Mapping m = g.frame[p];
        if (done[p] || m.handle == 0 || others_showing(m, p) == 0) {
            continue;
        }
        auto& page = g.handles[m.handle].pages[m.logical];
        if (!page) {
            page = std::make_unique<Page>();
            page->fill(0);
        }
        bool written = false;
        for (int q = p; q < kPhysicalPages; ++q) {
            if (!(g.frame[q] == m)) {
                continue;
            }
            done[q] = true;
            const uint8_t* copy = physical_bytes(q);
            const uint8_t* stored = written ? before.data() : page->data();
            if (std::memcmp(copy, stored, kPageBytes) == 0) {
                continue;
            }
            if (!written) {
                before = *page;
                written = true;
            }
            for (uint32_t i = 0; i < kPageBytes; i += 8) {
                uint64_t a, b;
                std::memcpy(&a, copy + i, 8);
                std::memcpy(&b, before.data() + i, 8);
                if (a == b) {
                    continue;
                }
                for (uint32_t k = i; k < i + 8; ++k) {
                    if (copy[k] != before[k]) {
                        (*page)[k] = copy[k];
                    }
                }
            }
        }
        if (!written) {
            continue;
        }
        for (int q = p; q < kPhysicalPages; ++q) {
            if (g.frame[q] == m) {
                std::memcpy(physical_bytes(q), page->data(), kPageBytes);
            }
        }
    }
}

// Physical page `physical` shows `next` from now on.
void show(int physical, Mapping next) {
    merge_copies();
    Mapping& current = g.frame[physical];
    if (current == next) {
        return;
    }
    if (current.handle != 0 && others_showing(current, physical) == 0) {
        store(physical);  // its only copy
    }
    current = Mapping{};
    if (next.handle == 0) {
        std::memset(physical_bytes(physical), kUnmappedByte, kPageBytes);
        return;
    }
    int shown_at = -1;
    if (others_showing(next, physical, &shown_at) == 1) {
        store(shown_at);  // its only copy may hold newer bytes than the stored page
    }
    current = next;
    load(physical);
}

void allocate(Registers& regs) {
    // Every call is one allocation request; the one made to fail (a testing aid) finds no
    // free pages.
    const bool refused = arena::request_fails();
    int pages = regs.bx;
    if (pages == 0) {
        regs.set_ah(kZeroPages);
        return;
    }
    if (pages > g.total) {
        regs.set_ah(kMoreThanTotal);
        return;
    }
    if (pages > g.total - g.allocated || refused) {
        regs.set_ah(kMoreThanFree);
        return;
    }
    int h = 1;
    while (h < kMaxHandles && g.handles[h].open) {
        ++h;
    }
    if (h == kMaxHandles) {
        regs.set_ah(kNoMoreHandles);
        return;
    }
    Handle& handle = g.handles[h];
    handle.open = true;
    handle.pages.clear();
    handle.pages.resize(static_cast<size_t>(pages));
    g.allocated += pages;
    regs.dx = static_cast<uint16_t>(h);
    regs.set_ah(kOk);
}

void map(Registers& regs) {
    uint16_t h = regs.dx;
    if (!valid_handle(h)) {
        regs.set_ah(kBadHandle);
        return;
    }
    uint16_t logical = regs.bx;
    if (logical != kUnmap && logical >= g.handles[h].pages.size()) {
        regs.set_ah(kLogicalOutOfRange);
        return;
    }
    uint8_t physical = regs.al();
    if (physical >= kPhysicalPages) {
        regs.set_ah(kPhysicalOutOfRange);
        return;
    }
    show(physical, logical == kUnmap ? Mapping{} : Mapping{h, logical});
    regs.set_ah(kOk);
}

void deallocate(Registers& regs) {
    uint16_t h = regs.dx;
    if (!valid_handle(h)) {
        regs.set_ah(kBadHandle);
        return;
    }
    // A physical page that showed one of these pages shows nothing from now on.
    for (int p = 0; p < kPhysicalPages; ++p) {
        if (g.frame[p].handle == h) {
            g.frame[p] = Mapping{};
            std::memset(physical_bytes(p), kUnmappedByte, kPageBytes);
        }
    }
    g.allocated -= static_cast<int>(g.handles[h].pages.size());
    g.handles[h] = Handle{};
    regs.set_ah(kOk);
}

}  // namespace

void install(int pages) {
    for (auto& h : g.handles) {
        h = Handle{};
    }
    g.frame = {};
    g_frame.fill(kUnmappedByte);
    g.allocated = 0;
    g.total = pages < 0 ? 0 : (pages > kMaxPages ? kMaxPages : pages);
}

bool installed() {
    return g.total > 0;
}

void int67(Registers& regs) {
    switch (regs.ah()) {
        case 0x40:  // get status
            regs.set_ah(kOk);
            break;
        case 0x41:  // get page frame segment
            regs.bx = kFrameSegment;
            regs.set_ah(kOk);
            break;
        case 0x42:  // get unallocated and total page counts
            regs.bx = static_cast<uint16_t>(g.total - g.allocated);
            regs.dx = static_cast<uint16_t>(g.total);
            regs.set_ah(kOk);
            break;
        case 0x43:  // allocate pages
            allocate(regs);
            break;
        case 0x44:  // map a logical page into a physical page
            map(regs);
            break;
        case 0x45:  // deallocate pages
            deallocate(regs);
            break;
        default:
            regs.set_ah(kUndefinedFunction);
            break;
    }
}

void* frame_pointer(uint16_t segment, uint16_t offset) {
    uint32_t linear = uint32_t(segment) * 16 + offset;
    uint32_t frame = uint32_t(kFrameSegment) * 16;
    if (!installed() || linear < frame || linear >= frame + kPhysicalPages * kPageBytes) {
        return nullptr;
    }
    uint32_t in_frame = linear - frame;
    if (g.frame[in_frame / kPageBytes].handle == 0) {
        return nullptr;
    }
    return g_frame.data() + in_frame;
}

}  // namespace platform::ems
