// The expanded-memory manager behind interrupt 67h: services 40h-45h, a page frame of four
// 16 KiB physical pages, and the device EMMXXXX0 while a manager is installed.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

namespace platform::ems {

inline constexpr uint16_t kFrameSegment = 0xE000;
inline constexpr uint32_t kPageBytes = 0x4000;
inline constexpr int kPhysicalPages = 4;
inline constexpr int kMaxPages = 2048;
inline constexpr int kDefaultPages = 128;

// A manager with `pages` free logical pages (0: no manager, no device, int 67h unset).
void install(int pages);
bool installed();

void int67(Registers& regs);

// The host pointer for an address in the page frame (segment E000h); nullptr when its physical
// page is unmapped or the address is outside the frame. The frame is one fixed 64 KiB block,
// so the pointer is a window onto whatever is mapped there: after a remap it shows the new
// page, and running past the end of a physical page leads into the next one. A logical page
// mapped into two physical pages at once shows as two copies: what is written through each
// reaches the other at the next mapping call.
void* frame_pointer(uint16_t segment, uint16_t offset);

}  // namespace platform::ems
