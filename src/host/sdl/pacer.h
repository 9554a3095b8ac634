// Keeps busy-waits from burning a core. The desktop host asks at every poll whether the
// program has been polling without anything happening; then it naps, once per pass of the
// program's waiting loop, until the next change the loop could see or for a short while.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace host {

class Pacer {
  public:
    // A gap this long between two polls is the program at work, not a busy-wait.
    static constexpr int64_t kWorkGapUs = 50;
    // Polling this long without progress is a busy-wait.
    static constexpr int64_t kSpinUs = 60;
    // The longest nap, so input and the next frame are never held up for long; after a long
    // quiet spell (a screen waiting for the player) a nap may last up to a tick of the clock
    // the program reads (a hundredth of a second), since waking costs more than a short nap.
    static constexpr int64_t kNapUs = 5000;
    static constexpr int64_t kLongQuietUs = 250'000;
    static constexpr int64_t kLongNapUs = 10'000;
    static constexpr int64_t kMinNapUs = 50;

    // A poll of kind `what` enters the host at `now_us`; `progress`: something happened since
    // the previous poll (input delivered, the picture changed). True when the program is
    // busy-waiting and this poll should nap: the program's loop naps once per pass, at the
    // poll where it napped before (or, when that one no longer comes, at any poll after a
    // nap's length of spinning).
    bool should_nap(Poll what, int64_t now_us, bool progress);
    // The poll leaves the host (after any nap).
    void leave(int64_t now_us, bool napped);

    // The kinds of poll seen since the quiet spell began.
    bool polled(Poll what) const { return (kinds_ & bit(what)) != 0; }
    // How long to nap at `now_us` when the next change the program could see comes at
    // `next_change_us` (negative: not known).
    int64_t nap_us(int64_t now_us, int64_t next_change_us) const;

  private:
    static unsigned bit(Poll what) { return 1u << static_cast<unsigned>(what); }

    int64_t last_leave_us_ = INT64_MIN / 2;
    int64_t last_nap_end_us_ = INT64_MIN / 2;
    int64_t quiet_since_us_ = 0;
    // Since when nothing has happened at all: moments of work between polls (or a busy
    // machine stealing the core) end a spell of polling but not this.
    static constexpr int64_t kNever = INT64_MIN;
    int64_t still_since_us_ = kNever;
    unsigned kinds_ = 0;
    int nap_kind_ = -1;  // the poll the loop naps at, -1 none yet
};

}  // namespace host
