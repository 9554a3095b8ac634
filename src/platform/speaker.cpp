#include "platform/speaker.h"

#include "host/host.h"

namespace platform::speaker {

namespace {
uint32_t g_tone = 0;
}

void sound(uint32_t hz) {
    g_tone = hz;
    host::current().tone(hz);
}

void nosound() {
    sound(0);
}

uint32_t current_tone() {
    return g_tone;
}

}  // namespace platform::speaker
