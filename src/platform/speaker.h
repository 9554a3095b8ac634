// The PC speaker: one square-wave tone until silenced.
#pragma once

#include <cstdint>

namespace platform::speaker {

void sound(uint32_t hz);
void nosound();
uint32_t current_tone();  // 0 when silent

}  // namespace platform::speaker
