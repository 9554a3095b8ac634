/*
 * Sets which of the four display planes later drawing reaches by writing the sequencer's map mask,
 * and maps pixel columns to byte columns.
 */
#include "graphics/plane.h"

#include "platform/vga/vga.h"
#include "runtime/echo.h"

namespace plane {

namespace vga = platform::vga;

void init() {
    echo::write_line("PLANE:  Initializing.");
}

void select_planes(uint8_t mask) {
    vga::out(vga::kSequencerIndex, vga::kMapMask);
    vga::out(vga::kSequencerData, mask);
}

void all_planes() {
    select_planes(15);
}

int16_t byte_column(int16_t x) {
    // Negative x rounds down: x = -1 gives -(8 / 8) = -1, and x = -9 gives -(16 / 8) = -2.
    return static_cast<int16_t>(x >= 0 ? x / 8 : -((7 - x) / 8));
}

}  // namespace plane
