// What reaches the program from outside, as it reaches it: keys put into the BIOS buffer,
// pointer positions the program can see, button changes, a close; and the checkpoints the game
// reports as it plays. A host that records a game, or checks a replay against its recording,
// listens here, the one place every host's input passes through.
#pragma once

#include <cstdint>

namespace platform::input_tap {

// A moment the game reports so that a replay can be checked against its recording.
struct Checkpoint {
    bool game_end = false;  // the game is ending (otherwise a wave has ended)
    int wave = 0;           // waves counted from 1 since the program started
    int32_t score = 0;      // the current player's score
    int32_t shot_down = 0;  // bombs shot down in the wave
    uint32_t screen = 0;    // at the game's end: CRC-32 of the colour index of every pixel
};

class Listener {
  public:
    virtual ~Listener() = default;
    // A key went into the BIOS buffer.
    virtual void key(uint8_t ascii, uint8_t scan) = 0;
    // The pointer is at (x, y) on the driver's screen, as the program may now see it.
    virtual void move(int x, int y) = 0;
    // Button 0 left, 1 right, 2 middle pressed or released.
    virtual void button(int button, bool down) = 0;
    // The window was closed (or a script closed it).
    virtual void close() = 0;
    virtual void checkpoint(const Checkpoint& c) = 0;
};

// The one listener (nullptr: none).
void listen(Listener* listener);
Listener* listener();

// ---- For the game ---------------------------------------------------------------------------

// A wave has ended with this score and this many bombs shot down in it.
void wave_ended(int32_t score, int32_t shot_down);
// The game is ending; the screen is read as it stands.
void game_ending(int32_t score, int32_t shot_down);
// Waves ended since the program started.
int waves_ended();

// CRC-32 (the zip polynomial) of the 640 x 480 colour indices, rows top to bottom.
uint32_t screen_crc();

// Forgets the listener and the wave count (tests).
void reset();

}  // namespace platform::input_tap
