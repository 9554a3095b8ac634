/*
 * Moves a starting local time on by elapsed microseconds. The constructor keeps the start as a day
 * number and an offset into that day, and at() splits that offset plus the elapsed time into whole
 * days and a time of day, working out the date again only when the day changes.
 */
#include "host/calendar.h"

#include "platform/dos/dos.h"

namespace host {

namespace {

constexpr int64_t kUsPerDay = 86'400LL * 1'000'000;

// The calendar date of a day number (days since 1970-01-01).
void civil_from_days(int64_t z, int& y, int& m, int& d) {
    // Years here begin in March, so the leap day ends each one; an era is 400 years of 146097
    // days.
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

Calendar::Calendar(const LocalTime& start)
    : start_day_(platform::dos::day_number(start.year, start.month, start.day)),
      start_in_day_(((start.hour * 60LL + start.minute) * 60 + start.second) * 1'000'000 +
                    start.microsecond) {}

LocalTime Calendar::at(int64_t elapsed_us) {
    const int64_t us = start_in_day_ + elapsed_us;
    const int64_t day = us / kUsPerDay;
    // day_ starts at -1, so the first call always fills date_; a 23:00 start read 2 h on gives us
    // of 25 hours, so day 1 and hour 1.
    if (day != day_) {
        day_ = day;
        const int64_t days = start_day_ + day;
        civil_from_days(days, date_.year, date_.month, date_.day);
        // Adding 11 keeps the result in 0..6 for days before 1970, where % gives a negative
        // remainder; day 0 gives 4, so Sunday is 0.
        date_.day_of_week = static_cast<int>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    }
    const int64_t in_day = us % kUsPerDay;
    LocalTime t = date_;
    t.hour = static_cast<int>(in_day / 3'600'000'000LL);
    t.minute = static_cast<int>(in_day / 60'000'000 % 60);
    t.second = static_cast<int>(in_day / 1'000'000 % 60);
    t.microsecond = static_cast<int>(in_day % 1'000'000);
    return t;
}

LocalTime local_time_after(const LocalTime& start, int64_t elapsed_us) {
    return Calendar(start).at(elapsed_us);
}

}  // namespace host
