// Software interrupts of the emulated PC: the mouse driver (33h) and the expanded-memory
// manager (67h) are called the way a DOS program calls them, with registers.
#pragma once

#include <cstdint>

#include "platform/arena.h"

namespace platform {

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

// Calls software interrupt `vector` (33h mouse, 67h expanded memory). Vectors without a
// handler return the registers unchanged.
void intr(uint8_t vector, Registers& regs);

// The interrupt table entry: 0000:0000 when nothing is installed.
arena::FarPtr get_int_vec(uint8_t vector);

// A routine that a driver calls back (the mouse driver's event handler): it receives the
// registers the driver sets (for the mouse: AX condition mask, BX buttons, CX x, DX y).
using FarRoutine = void (*)(const Registers& regs);
// Its far address (what goes into ES:DX), and back; 0000:0000 is no routine.
arena::FarPtr far_address(FarRoutine routine);
FarRoutine routine_at(arena::FarPtr address);

// The host pointer of a far address in conventional memory or in the expanded-memory page
// frame; nullptr elsewhere.
void* far_pointer(arena::FarPtr address);

}  // namespace platform
