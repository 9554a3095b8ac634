#include "platform/ems.h"

#include <array>
#include <memory>
#include <vector>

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

struct Handle {
    bool open = false;
    std::vector<std::unique_ptr<Page>> pages;  // a page's storage is made at its first use
};

struct Mapping {
    int handle = 0;  // 0: unmapped
    uint16_t logical = 0;
};

struct Manager {
    int total = 0;
    int allocated = 0;
    std::array<Handle, kMaxHandles> handles;
    std::array<Mapping, kPhysicalPages> frame;
};

Manager g;

bool valid_handle(uint16_t h) {
    return h > 0 && h < kMaxHandles && g.handles[h].open;
}

void allocate(Registers& regs) {
    int pages = regs.bx;
    if (pages == 0) {
        regs.set_ah(kZeroPages);
        return;
    }
    if (pages > g.total) {
        regs.set_ah(kMoreThanTotal);
        return;
    }
    if (pages > g.total - g.allocated) {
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
    g.frame[physical] = logical == kUnmap ? Mapping{} : Mapping{h, logical};
    regs.set_ah(kOk);
}

void deallocate(Registers& regs) {
    uint16_t h = regs.dx;
    if (!valid_handle(h)) {
        regs.set_ah(kBadHandle);
        return;
    }
    // A physical page that showed one of these pages shows nothing from now on.
    for (auto& m : g.frame) {
        if (m.handle == h) {
            m = Mapping{};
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
    const Mapping& m = g.frame[in_frame / kPageBytes];
    if (m.handle == 0) {
        return nullptr;
    }
    auto& page = g.handles[m.handle].pages[m.logical];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(0);
    }
    return page->data() + in_frame % kPageBytes;
}

}  // namespace platform::ems
