/*
 * Tracks polling by timestamps alone: should_nap runs as a poll enters and leave as it exits, so
 * the gap since the last leave tells work from spinning, and nap_us sizes the nap from how long
 * nothing has changed at all.
 */
#include "host/sdl/pacer.h"

#include <algorithm>

namespace host {

bool Pacer::should_nap(Poll what, int64_t now_us, bool progress) {
    if (progress || still_since_us_ == kNever) {
        still_since_us_ = now_us;
    }
    if (progress || now_us - last_leave_us_ > kWorkGapUs) {
        quiet_since_us_ = now_us;
        kinds_ = bit(what);
        nap_kind_ = -1;
        return false;
    }
    kinds_ |= bit(what);
    if (now_us - quiet_since_us_ < kSpinUs) {
        return false;
    }
    const int kind = static_cast<int>(what);
    // Naps at the poll chosen first, or at any poll once kNapUs has passed since the last nap
    // ended.
    if (nap_kind_ < 0 || nap_kind_ == kind || now_us - last_nap_end_us_ >= kNapUs) {
        nap_kind_ = kind;
        return true;
    }
    return false;
}

void Pacer::leave(int64_t now_us, bool napped) {
    last_leave_us_ = now_us;
    if (napped) {
        last_nap_end_us_ = now_us;
    }
}

int64_t Pacer::nap_us(int64_t now_us, int64_t next_change_us) const {
    const int64_t longest = now_us - still_since_us_ >= kLongQuietUs ? kLongNapUs : kNapUs;
    if (next_change_us < 0) {
        return longest;
    }
    return std::clamp(next_change_us - now_us, kMinNapUs, longest);
}

}  // namespace host
