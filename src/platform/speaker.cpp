/*
 * Keeps the last tone asked of the speaker and hands it to the current host; nosound sends zero.
 */
#include "platform/speaker.h"

#include "platform/host.h"

namespace platform::speaker {

namespace {
struct State {
    uint32_t tone = 0;
};

State g;
}  // namespace

void sound(uint32_t hz) {
    g.tone = hz;
    host::current().tone(hz);
}

void nosound() {
    sound(0);
}

uint32_t current_tone() {
    return g.tone;
}

}  // namespace platform::speaker
