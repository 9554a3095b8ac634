// PLANE: restricting the graphics library's drawing to chosen display planes, and the byte
// column of a pixel.
#pragma once

#include <cstdint>

namespace plane {

void init();

// Writes the sequencer's map mask (3C4h index 2): later drawing reaches only the planes whose
// bits are set.
void select_planes(uint8_t mask);
// The map mask back to all four planes (15).
void all_planes();

// Drawing reaches only the planes of `mask` until the scope ends, then all four planes again.
class PlanesScope {
  public:
    explicit PlanesScope(uint8_t mask) { select_planes(mask); }
    ~PlanesScope() { all_planes(); }
    PlanesScope(const PlanesScope&) = delete;
    PlanesScope& operator=(const PlanesScope&) = delete;
};

// The display byte column of pixel column x: floor(x / 8), also for x < 0.
int16_t byte_column(int16_t x);

}  // namespace plane
