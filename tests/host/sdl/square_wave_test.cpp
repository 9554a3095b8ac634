/*
 * Checks SquareWave::fill, which writes a square wave of a given frequency at a given sample rate
 * into an int16_t buffer and carries its position in a caller-held double phase, and checks that
 * tone calls with no audio device write nothing to stderr. The fill tests start from buffers full
 * of non-zero values, so every expected sample proves it was written.
 */
#include "host/sdl/square_wave.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using host::SquareWave;

TEST(SquareWave, AToneIsHalfHighHalfLow) {
    // 441 Hz at 44,100 samples a second: a period of 100 samples.
    std::vector<int16_t> out(300, 123);
    double phase = 0;
    SquareWave::fill(out.data(), 300, 44100, 441, phase);
    for (int i = 0; i < 300; ++i) {
        // At phase 0 the wave starts high: sample 49 gives 49 % 100 < 50, so plus amplitude, and
        // sample 50 is the first minus amplitude.
        int16_t want = i % 100 < 50 ? SquareWave::kAmplitude : -SquareWave::kAmplitude;
        ASSERT_EQ(out[i], want) << i;
    }
}

TEST(SquareWave, TheWaveRunsOnAcrossBuffers) {
    std::vector<int16_t> whole(1000), parts(1000);
    double phase_whole = 0, phase_parts = 0;
    SquareWave::fill(whole.data(), 1000, 48000, 1234, phase_whole);
    // Splitting 1000 samples into 333 and 667 only matches the single fill if phase_parts, passed
    // by reference, leaves the first call exactly where the second must begin.
    SquareWave::fill(parts.data(), 333, 48000, 1234, phase_parts);
    SquareWave::fill(parts.data() + 333, 667, 48000, 1234, phase_parts);
    EXPECT_EQ(parts, whole);
}

TEST(SquareWave, SilenceAtZeroAndAboveWhatTheRateCarries) {
    // 22050 Hz is half of 44100, a two-sample period, and is already expected to give silence, as
    // are 0 Hz and 100000 Hz, even from a non-zero starting phase.
    for (uint32_t hz : {0u, 22050u, 100000u}) {
        std::vector<int16_t> out(64, 77);
        double phase = 0.25;
        SquareWave::fill(out.data(), 64, 44100, hz, phase);
        EXPECT_EQ(out, std::vector<int16_t>(64, 0)) << hz << " Hz";
    }
}

TEST(SquareWave, NoAudioDeviceIsNoError) {
    // Names an audio driver that does not exist, so the device cannot open; the hint is reset at
    // the end so later tests are not affected.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "no-such-driver");
    SquareWave wave;
    testing::internal::CaptureStderr();
    wave.tone(440);
    wave.tone(880);
    wave.tone(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    wave.close();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

}  // namespace
