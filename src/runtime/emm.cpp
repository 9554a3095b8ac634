/*
 * Wraps the expanded-memory manager's interrupt 67h services. Each function loads the registers
 * and calls through one helper that treats AH = 0 as success. On failure it logs a message and
 * returns 0, false or zeroed counts. Handle 0 serves as nil throughout, and dealloc_emm_mem clears
 * the caller's handle afterwards.
 */
#include "runtime/emm.h"

#include "platform/interrupts.h"
#include "runtime/echo.h"
#include "runtime/file_exists.h"

namespace emm {

namespace {

constexpr uint8_t kEmsInterrupt = 0x67;

// Service numbers placed in AH.
constexpr uint8_t kGetStatus = 0x40;
constexpr uint8_t kGetPageFrame = 0x41;
constexpr uint8_t kGetPageCounts = 0x42;
constexpr uint8_t kAllocatePages = 0x43;
constexpr uint8_t kMapPage = 0x44;
constexpr uint8_t kDeallocatePages = 0x45;

// The page frame holds physical pages 0-3; higher numbers are refused before the manager is
// called.
constexpr uint8_t kLastPhysicalPage = 3;

// Calls the manager with service `service` in AH; true when it answers AH = 0.
bool call(uint8_t service, platform::Registers& regs) {
    regs.set_ah(service);
    platform::intr(kEmsInterrupt, regs);
    return regs.ah() == 0;
}

}  // namespace

void init() {
    echo::write_line("EMM:  Initializing.");
}

bool emm_present() {
    // The device-name check comes first, and && skips the interrupt call when that device does not
    // exist.
    return file_exists::file_exists("EMMXXXX0") && emm_status() == 0;
}

uint8_t emm_status() {
    platform::Registers regs;
    // AH is the status either way, so the success result is not used.
    call(kGetStatus, regs);
    return regs.ah();
}

uint16_t get_page_frame_seg() {
    platform::Registers regs;
    if (!call(kGetPageFrame, regs)) {
        echo::write_line("EMM.GET_PAGE_FRAME_SEG: Failed to get frame.");
        // 0 stands for no frame.
        return 0;
    }
    return regs.bx;
}

void get_page_cnts(uint16_t& unallocated, uint16_t& total) {
    platform::Registers regs;
    if (!call(kGetPageCounts, regs)) {
        echo::write_line("EMM.GET_PAGE_CNTS:  Failed to get pages cnts.");
        // Both counts are zeroed, so a failure reads as no pages.
        unallocated = 0;
        total = 0;
        return;
    }
    unallocated = regs.bx;
    total = regs.dx;
}

uint16_t free_page_cnt() {
    uint16_t unallocated = 0;
    uint16_t total = 0;
    get_page_cnts(unallocated, total);
    return unallocated;
}

uint16_t alloc_emm_mem(uint16_t pages) {
    platform::Registers regs;
    // Page count goes in BX; the new handle comes back in DX.
    regs.bx = pages;
    if (!call(kAllocatePages, regs)) {
        echo::write_text("EMM.ALLOC_EMM_MEM:  Failed to allocate ");
        echo::write_int(pages);
        echo::write_line(" pages.");
        // 0 doubles as the failure result and the nil handle.
        return 0;
    }
    return regs.dx;
}

bool map_emm_page(uint16_t logical_page, uint16_t handle, uint8_t physical_page) {
    if (handle == 0) {
        echo::write_line("EMM.MAP_EMM_PAGE:  Cannot map a page from a nil handle.");
        return false;
    }
    if (physical_page > kLastPhysicalPage) {
        echo::write_text("EMM.MAP_EMM_PAGE:  Physical page out of range = ");
        echo::write_int(physical_page);
        echo::end_line();
        return false;
    }
    platform::Registers regs;
    // AL physical page, BX logical page, DX handle.
    regs.set_al(physical_page);
    regs.bx = logical_page;
    regs.dx = handle;
    if (!call(kMapPage, regs)) {
        echo::write_text("EMM.MAP_EMM_PAGE:  Unable to map page ");
        echo::write_int(logical_page);
        echo::end_line();
        return false;
    }
    return true;
}

void dealloc_emm_mem(uint16_t& handle) {
    if (handle == 0) {
        echo::write_line("EMM.DEALLOC_EMM_MEM:  Cannot deallocate a nil handle.");
        return;
    }
    platform::Registers regs;
    regs.dx = handle;
    if (!call(kDeallocatePages, regs)) {
        echo::write_text("EMM.DEALLOC_EMM_MEM:  Could no deallocate for handle #");
        echo::write_int(handle);
        echo::end_line();
    }
    // Cleared even when the manager refused, so this handle is not passed again through the
    // caller's variable.
    handle = 0;
}

}  // namespace emm
