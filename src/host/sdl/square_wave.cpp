/*
 * Plays a mono square wave through SDL audio. tone() stores the frequency atomically, opens the
 * device on the first nonzero tone and pauses it for zero, while SDL's audio thread calls render
 * to fill each buffer from that frequency and a running phase. A failed open is remembered, so
 * later tones stay silent without retrying.
 */
#include "host/sdl/square_wave.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace host {

namespace {

// len counts bytes; with 16-bit mono samples, 1024 bytes become 512 samples.
void audio_callback(void* user, Uint8* stream, int len) {
    auto* wave = static_cast<SquareWave*>(user);
    wave->render(reinterpret_cast<int16_t*>(stream), len / static_cast<int>(sizeof(int16_t)));
}

// Standard error sent to /dev/null for a while: the sound libraries under SDL print their
// complaints there when a machine has no sound card, and that is no error of ours.
class QuietStderr {
  public:
    // Flushes first so output buffered before the redirect still reaches the real stream; stderr
    // is redirected only when both the saved copy and /dev/null opened.
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            ::close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

SquareWave::~SquareWave() {
    close();
}

bool SquareWave::open() {
    if (device_ != 0) {
        return true;
    }
    if (unavailable_) {
        return false;
    }
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        unavailable_ = true;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = audio_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Frequency changes are allowed, so the rate actually granted is kept in rate_ for fill.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        unavailable_ = true;
        return false;
    }
    rate_ = have.freq;
    return true;
}

void SquareWave::tone(uint32_t hz) {
    hz_.store(hz, std::memory_order_relaxed);
    if (hz == 0) {
        if (device_ != 0) {
            SDL_PauseAudioDevice(device_, 1);
        }
        return;
    }
    if (open()) {
        SDL_PauseAudioDevice(device_, 0);
    }
}

void SquareWave::render(int16_t* out, int count) {
    fill(out, count, rate_, hz_.load(std::memory_order_relaxed), phase_);
}

void SquareWave::fill(int16_t* out, int count, int rate, uint32_t hz, double& phase) {
    // Silence for no tone, no rate, or a tone at or above half the rate, e.g. 22050 Hz and up at
    // 44100 Hz.
    if (hz == 0 || rate <= 0 || hz >= static_cast<uint32_t>(rate) / 2) {
        for (int i = 0; i < count; ++i) {
            out[i] = 0;
        }
        return;
    }
    // Phase runs from 0 to 1 per cycle, high for the first half and low for the second; at 440 Hz
    // and 44100 Hz each sample adds about 0.00998.
    const double step = static_cast<double>(hz) / rate;
    for (int i = 0; i < count; ++i) {
        out[i] = phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
        phase += step;
        if (phase >= 1.0) {
            phase -= std::floor(phase);
        }
    }
}

void SquareWave::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
    }
    hz_.store(0, std::memory_order_relaxed);
}

}  // namespace host
