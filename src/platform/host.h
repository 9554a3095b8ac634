// The one interface between the emulated PC and the machine it runs on.
//
// The platform calls the host; the host delivers input into the emulated PC (keyboard
// buffer, mouse driver) from inside pump(). Game modules never see this header.
#pragma once

#include <cstdint>

namespace host {

struct LocalTime {
    int year = 1994, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int microsecond = 0;
    int day_of_week = 0;  // 0 = Sunday
};

// What the program was doing when it entered the platform: a poll that may be a busy-wait
// (reading the clock, the keyboard, a status port, the mouse) gives the host the chance to
// advance time, deliver input, present a frame or sleep.
enum class Poll { Clock, Keyboard, Port, Mouse };

class Host {
  public:
    virtual ~Host() = default;

    // Local date and time of day. Reading it does not advance anything.
    virtual LocalTime local_time() = 0;
    // Microseconds since the program started (virtual in the headless host); the VGA's
    // 70 Hz frame clock runs on it.
    virtual int64_t elapsed_us() = 0;
    // The event pump, run at every polling platform call.
    virtual void pump(Poll what) = 0;
    // PC speaker: a square wave of `hz` until the next call; 0 silences it.
    virtual void tone(uint32_t hz) = 0;
    // The platform's own clean-up as the program ends.
    virtual void shutdown() {}
    // Whether the program's text-mode keyboard has run dry (input ended): every key poll
    // then answers yes, so nothing waits forever.
    virtual bool keyboard_exhausted() { return false; }
};

// The host the platform talks to; a program installs one before it starts.
void install(Host* host);
Host& current();
bool installed();

}  // namespace host
