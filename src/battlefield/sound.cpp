#include "battlefield/sound.h"

#include "platform/exit_chain.h"
#include "platform/speaker.h"
#include "runtime/echo.h"
#include "runtime/timer.h"
#include "ui/kv_menu.h"

namespace sound {

namespace {

struct State {
    bool playing = false;
    // The instant (date and time of day, in hundredths) at which the tone is to stop, so that
    // a tone started just before midnight still ends after its length.
    int64_t end_time = 0;
};

State g;

void exit_routine() {
    echo::write_line("SOUND:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    platform::speaker::nosound();
}

}  // namespace

void init() {
    echo::write_line("SOUND:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g.playing = false;
}

void beep(uint16_t frequency, uint16_t duration) {
    // The callers check the Sound option too; this keeps a stray call silent.
    if (!kv_menu::sound_on) {
        return;
    }
    platform::speaker::sound(frequency);
    g.playing = true;
    g.end_time = timer::instant() + duration;
}

void check_sound() {
    if (g.playing && timer::instant() >= g.end_time) {
        platform::speaker::nosound();
        g.playing = false;
    }
}

bool playing() {
    return g.playing;
}

}  // namespace sound
