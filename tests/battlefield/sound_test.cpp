/*
 * Checks the sound module on a headless host. A beep starts a tone on the host's speaker, and
 * check_sound, polled as the main loop would, silences it once the end time on the virtual clock
 * has passed. The cases cover a tone crossing midnight, a second beep replacing the first, and
 * check_sound leaving another caller's tone alone. They also cover kv_menu::sound_on set to false
 * and the exit chain's shut-down. Each test starts with echo writing to SOUND.LOG before
 * sound::init runs, so the module's log lines can be read back.
 */
#include "battlefield/sound.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exit_chain.h"
#include "platform/speaker.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"
#include "ui/kv_menu.h"

namespace {

using kvtest::HeadlessTest;

// The file echo writes to; log() reads it back for the exit test.
constexpr const char* kLogName = "SOUND.LOG";
// Seconds since midnight for 23:59:59: 82800 + 3540 + 59 = 86399, given to start_host as the
// clock's starting time.
constexpr int kJustBeforeMidnight = 23 * 3600 + 59 * 60 + 59;

bool has_line(const std::string& log, const std::string& line) {
    // The match must be followed by a newline, so text that goes on further along the same line
    // does not count.
    return log.find(line + "\n") != std::string::npos;
}

class SoundTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // sound_on is global and outlives each fixture, so every test starts with sound enabled
        // even after SoundOffMeansNoTone clears it.
        kv_menu::sound_on = true;
        // Echo is pointed at the file before sound::init, so anything init logs lands in
        // SOUND.LOG, where the exit test looks for it.
        echo::init();
        echo::set_file_name(kLogName);
        echo::set_echo(echo::echo_file);
        sound::init();
    }
    void TearDown() override {
        // Restored here too, so a test that fails between clearing and resetting the flag cannot
        // leave sound off for later tests.
        kv_menu::sound_on = true;
        HeadlessTest::TearDown();
    }

    std::string log() {
        // Later echo output is redirected to memory before SOUND.LOG is read back whole.
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // Calls check_sound as the main loop does until the tone stops (or two seconds pass);
    // answers how long the tone sounded, in microseconds of virtual time since `start`.
    int64_t sound_until_silent(int64_t start) {
        // The two-second cap bounds the loop if the tone never stops, so the failure shows in the
        // expectations rather than as a hang.
        while (sound::playing() && host().elapsed_us() - start < 2'000'000) {
            sound::check_sound();
        }
        return host().elapsed_us() - start;
    }
};

TEST_F(SoundTest, ToneStopsAfterItsDuration) {
    struct Case {
        uint16_t hz, hundredths;
    };
    // A low and a high frequency at 10 hundredths, and a 20-hundredth tone to show the length
    // scales.
    for (Case c : {Case{200, 10}, Case{4000, 10}, Case{300, 20}}) {
        const int64_t start = host().elapsed_us();
        sound::beep(c.hz, c.hundredths);
        EXPECT_TRUE(sound::playing());
        EXPECT_EQ(host().current_tone(), c.hz);
        const int64_t length = sound_until_silent(start);
        EXPECT_FALSE(sound::playing()) << c.hz;
        EXPECT_EQ(host().current_tone(), 0u) << c.hz;
        // The end is counted in whole hundredths of the clock.
        EXPECT_GE(length, (c.hundredths - 1) * 10'000) << c.hz;
        EXPECT_LE(length, (c.hundredths + 1) * 10'000) << c.hz;
    }
}

TEST_F(SoundTest, ToneStartedJustBeforeMidnightStillEnds) {
    // Starts 50, 10 and 1 ms before midnight put the 100 ms tone's end past the day's wrap. The
    // 900,000 case ends exactly at midnight.
    for (int64_t before_us : {950'000, 990'000, 999'000, 900'000}) {
        // Each case restarts the host with its clock at 23:59:59.
        start_host({}, kJustBeforeMidnight);
        host().advance(before_us);  // 23:59:59.95 and so on
        const int64_t start = host().elapsed_us();
        sound::beep(4000, 10);
        const int64_t length = sound_until_silent(start);
        EXPECT_FALSE(sound::playing()) << before_us;
        EXPECT_EQ(host().current_tone(), 0u) << before_us;
        EXPECT_GE(length, 90'000) << before_us;
        EXPECT_LE(length, 110'000) << before_us;
    }
}

TEST_F(SoundTest, ToneDoesNotStopEarly) {
    sound::beep(200, 10);
    // At 80 ms of a 100 ms tone the end has not come, so check_sound must leave it sounding. At
    // 110 ms it is past.
    host().advance(80'000);
    sound::check_sound();
    EXPECT_TRUE(sound::playing());
    EXPECT_EQ(host().current_tone(), 200u);
    host().advance(30'000);
    sound::check_sound();
    EXPECT_FALSE(sound::playing());
    EXPECT_EQ(host().current_tone(), 0u);
}

TEST_F(SoundTest, SecondBeepReplacesFrequencyAndEndTime) {
    sound::beep(200, 10);
    host().advance(50'000);
    // The new tone ends 200 ms after this beep, at 250 ms. The first tone's end at 100 ms must be
    // forgotten.
    sound::beep(300, 20);
    EXPECT_EQ(host().current_tone(), 300u);
    host().advance(100'000);  // past the first tone's end
    sound::check_sound();
    EXPECT_TRUE(sound::playing());
    EXPECT_EQ(host().current_tone(), 300u);
    host().advance(110'000);
    sound::check_sound();
    EXPECT_FALSE(sound::playing());
    EXPECT_EQ(host().current_tone(), 0u);
}

TEST_F(SoundTest, CheckWithNothingPlayingLeavesTheSpeakerAlone) {
    // Nothing was started through beep, so check_sound must not call nosound and this 500 Hz tone
    // survives.
    platform::speaker::sound(500);  // someone else's tone
    host().advance(1'000'000);
    sound::check_sound();
    EXPECT_FALSE(sound::playing());
    EXPECT_EQ(host().current_tone(), 500u);
}

TEST_F(SoundTest, SpeakerSilencedElsewhereIsSilencedAgainAfterTheEnd) {
    sound::beep(300, 20);
    // The module still counts its tone as playing after an outside nosound. Once its end passes,
    // it silences the speaker even though another 700 Hz tone was started meanwhile.
    platform::speaker::nosound();  // as the menu bar does when it opens
    EXPECT_TRUE(sound::playing());
    host().advance(100'000);
    sound::check_sound();
    EXPECT_TRUE(sound::playing());
    platform::speaker::sound(700);
    host().advance(110'000);
    sound::check_sound();
    EXPECT_FALSE(sound::playing());
    EXPECT_EQ(host().current_tone(), 0u);
}

TEST_F(SoundTest, SoundOffMeansNoTone) {
    // With sound off, beep neither records a tone nor touches the speaker, as both the host and
    // platform::speaker report.
    kv_menu::sound_on = false;
    sound::beep(200, 10);
    EXPECT_FALSE(sound::playing());
    EXPECT_EQ(host().current_tone(), 0u);
    EXPECT_EQ(platform::speaker::current_tone(), 0u);
    kv_menu::sound_on = true;
    sound::beep(200, 10);
    EXPECT_TRUE(sound::playing());
    EXPECT_EQ(host().current_tone(), 200u);
}

TEST_F(SoundTest, ExitLogsAndSilencesTheSpeaker) {
    sound::beep(4000, 100);
    ASSERT_EQ(host().current_tone(), 4000u);
    // The one-second tone is still sounding, so any silence afterwards comes from the exit chain.
    platform::exit_chain::run();
    EXPECT_EQ(host().current_tone(), 0u);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "SOUND:  Initializing."));
    EXPECT_TRUE(has_line(text, "SOUND:  Shutting down."));
    // The shut-down line must follow the start-up line in the log.
    EXPECT_LT(text.find("SOUND:  Initializing."), text.find("SOUND:  Shutting down."));
}

}  // namespace
