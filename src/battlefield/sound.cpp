#include "battlefield/sound.h"

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/speaker.h"
#include "runtime/echo.h"
#include "ui/kv_menu.h"

namespace sound {

namespace {

constexpr int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

struct State {
    bool playing = false;
    // Date and time of day, as one count of hundredths, at which the tone is to stop.
    int64_t end_time = 0;
};

State g;

// The date and time of day as one count of hundredths. A tone's end is measured on this
// rather than on the time of day alone, so a tone started just before midnight still ends
// after its length.
int64_t now() {
    namespace dos = platform::dos;
    dos::Date date = dos::get_date();
    dos::Time time = dos::get_time();
    const dos::Date after = dos::get_date();
    if (after.day != date.day) {  // midnight passed between the two reads
        date = after;
        time = dos::get_time();
    }
    const int64_t day = dos::day_number(date.year, date.month, date.day);
    return day * kHundredthsPerDay + ((time.hour * 60LL + time.minute) * 60 + time.second) * 100 +
           time.hundredths;
}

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
    g.end_time = now() + duration;
}

void check_sound() {
    if (g.playing && now() >= g.end_time) {
        platform::speaker::nosound();
        g.playing = false;
    }
}

bool playing() {
    return g.playing;
}

}  // namespace sound
