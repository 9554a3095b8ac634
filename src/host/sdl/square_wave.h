// The PC speaker through SDL audio: a square wave of the current frequency. The audio device
// is opened at the first tone; without one the speaker stays silent, which is no error.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

class SquareWave {
  public:
    SquareWave() = default;
    ~SquareWave();
    SquareWave(const SquareWave&) = delete;
    SquareWave& operator=(const SquareWave&) = delete;

    // A tone of `hz` until the next call; 0 silences it.
    void tone(uint32_t hz);
    // Closes the device (a later tone opens it again).
    void close();

    // The audio thread's side: the next `count` mono 16-bit samples.
    void render(int16_t* out, int count);

    static constexpr int16_t kAmplitude = 4000;

    // Fills `count` samples at `rate` Hz with a square wave of `hz`, starting at `phase` (the
    // position in the wave's period, 0-1, carried on to the next call). 0 Hz, or a tone too
    // high for the rate, is silence.
    static void fill(int16_t* out, int count, int rate, uint32_t hz, double& phase);

  private:
    bool open();

    std::atomic<uint32_t> hz_{0};
    uint32_t device_ = 0;  // SDL audio device, 0 when not open
    int rate_ = 0;
    bool unavailable_ = false;  // opening failed once: stay silent
    double phase_ = 0;          // audio thread only: position in the wave's period, 0-1
};

}  // namespace host
