// SOUND: short tones on the PC speaker that never hold up the game. A tone is started with
// its length; the main loop's regular check silences it once the length has passed.
#pragma once

#include <cstdint>

namespace sound {

// Logs, links the exit routine; nothing is playing.
void init();
// Starts a tone of `frequency` Hz lasting `duration` hundredths of a second, replacing any
// tone that plays. Nothing sounds while the Sound option is off.
void beep(uint16_t frequency, uint16_t duration);
// Silences the speaker once the tone's length has passed.
void check_sound();
// Whether a tone started by beep has not been silenced yet.
bool playing();

}  // namespace sound
