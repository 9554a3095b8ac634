#include "host/headless/headless_host.h"

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"

namespace host {

namespace {

constexpr int64_t kUsPerDay = 86'400LL * 1'000'000;

// The calendar date of a day number (days since 1970-01-01).
void civil_from_days(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

HeadlessHost::HeadlessHost(Options options)
    : options_(std::move(options)), player_(std::move(options_.events)) {}

LocalTime HeadlessHost::local_time() {
    int64_t us = options_.start_seconds * 1'000'000LL + elapsed_us_;
    int64_t days =
        platform::dos::day_number(kVirtualYear, kVirtualMonth, kVirtualDay) + us / kUsPerDay;
    int64_t in_day = us % kUsPerDay;
    LocalTime t;
    civil_from_days(days, t.year, t.month, t.day);
    t.day_of_week = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
    t.hour = static_cast<int>(in_day / 3'600'000'000LL);
    t.minute = static_cast<int>(in_day / 60'000'000 % 60);
    t.second = static_cast<int>(in_day / 1'000'000 % 60);
    t.microsecond = static_cast<int>(in_day % 1'000'000);
    return t;
}

void HeadlessHost::pump(Poll) {
    elapsed_us_ += kQuantumUs;
    player_.deliver(elapsed_us_);
    if (elapsed_us_ >= options_.until_us) {
        platform::request_close();
    }
}

}  // namespace host
