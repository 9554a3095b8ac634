#include "platform/interrupts.h"

#include <cstddef>
#include <vector>

#include "platform/ems.h"
#include "platform/mouse_driver.h"

namespace platform {

namespace {

constexpr uint8_t kMouseVector = 0x33;
constexpr uint8_t kEmsVector = 0x67;

// The drivers' entry points, as the interrupt table shows them: resident code above the
// video BIOS, nowhere near the conventional arena or the page frame.
constexpr uint16_t kDriverSegment = 0xC800;
constexpr arena::FarPtr kMouseEntry{0x0100, kDriverSegment};
constexpr arena::FarPtr kEmsEntry{0x0200, kDriverSegment};

// Registered call-back routines live at made-up addresses in a segment of their own, one
// every 16 bytes from offset 10h.
constexpr uint16_t kRoutineSegment = 0xCC00;
constexpr uint16_t kRoutineStride = 0x10;
constexpr std::size_t kMaxRoutines = 0xFFFF / kRoutineStride - 1;

std::vector<FarRoutine>& routines() {
    static std::vector<FarRoutine> table;
    return table;
}

}  // namespace

void intr(uint8_t vector, Registers& regs) {
    if (vector == kMouseVector && mouse_driver::installed()) {
        mouse_driver::int33(regs);
    } else if (vector == kEmsVector && ems::installed()) {
        ems::int67(regs);
    }
}

arena::FarPtr get_int_vec(uint8_t vector) {
    if (vector == kMouseVector && mouse_driver::installed()) {
        return kMouseEntry;
    }
    if (vector == kEmsVector && ems::installed()) {
        return kEmsEntry;
    }
    return {};
}

arena::FarPtr far_address(FarRoutine routine) {
    if (!routine) {
        return {};
    }
    auto& table = routines();
    std::size_t i = 0;
    while (i < table.size() && table[i] != routine) {
        ++i;
    }
    if (i == table.size()) {
        if (table.size() >= kMaxRoutines) {
            return {};  // the code segment is full
        }
        table.push_back(routine);
    }
    return {static_cast<uint16_t>((i + 1) * kRoutineStride), kRoutineSegment};
}

FarRoutine routine_at(arena::FarPtr address) {
    if (address.segment != kRoutineSegment || address.offset % kRoutineStride != 0 ||
        address.offset == 0) {
        return nullptr;
    }
    std::size_t i = address.offset / kRoutineStride - 1;
    const auto& table = routines();
    return i < table.size() ? table[i] : nullptr;
}

void* far_pointer(arena::FarPtr address) {
    uint32_t linear = uint32_t(address.segment) * 16 + address.offset;
    uint32_t frame = uint32_t(ems::kFrameSegment) * 16;
    if (linear >= frame && linear < frame + ems::kPhysicalPages * ems::kPageBytes) {
        return ems::frame_pointer(ems::kFrameSegment, static_cast<uint16_t>(linear - frame));
    }
    return arena::ptr_of(address);
}

}  // namespace platform
