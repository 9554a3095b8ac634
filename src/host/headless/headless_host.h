// The headless host: no window, no sound, a virtual clock and an input script.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/autoplay.h"
#include "host/calendar.h"
#include "host/script.h"
#include "platform/host.h"

namespace host {

// The virtual calendar starts on this date.
inline constexpr int kVirtualYear = 1994, kVirtualMonth = 3, kVirtualDay = 1;

class HeadlessHost : public Host {
  public:
    // Virtual time advanced by every polling platform call: small enough that the game's
    // 5-hundredths pacing sees many passes per slot, large enough that an hour of play runs
    // in seconds.
    static constexpr int64_t kQuantumUs = 100;
    static constexpr int kDefaultStartSeconds = 12 * 3600;
    static constexpr int64_t kDefaultUntilUs = 3600LL * 1'000'000;

    struct Options {
        int start_seconds = kDefaultStartSeconds;  // time of day at start
        int64_t until_us = kDefaultUntilUs;        // virtual time at which the host closes
        std::vector<ScriptEvent> events;
        std::optional<Autoplay::Settings> autoplay;  // the bot plays (--autoplay)
        // The date and time of day at start, to the microsecond (a recording's); without it,
        // the virtual date and start_seconds.
        std::optional<LocalTime> start;
    };

    explicit HeadlessHost(Options options);

    // The virtual date at `start_seconds` past midnight.
    static LocalTime virtual_start(int start_seconds);

    LocalTime local_time() override;
    void pump(Poll what) override;
    void tone(uint32_t hz) override { tone_ = hz; }

    int64_t elapsed_us() override { return elapsed_us_; }
    // Moves the virtual clock on without delivering anything (tests).
    void advance(int64_t us) { elapsed_us_ += us; }
    uint32_t current_tone() const { return tone_; }
    const ScriptPlayer& player() const { return player_; }

  private:
    Options options_;
    ScriptPlayer player_;
    std::unique_ptr<Autoplay> bot_;
    Calendar calendar_;
    int64_t elapsed_us_ = 0;
    uint32_t tone_ = 0;
};

}  // namespace host
