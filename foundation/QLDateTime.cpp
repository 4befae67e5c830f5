/*
 * Builds dates and times from the local clock and measures differences as normalised spans. Date
 * differences go through continuous day numbers, and time-of-day differences through signed field
 * differences. A date-time difference adds the two spans, and the Normalize step of that sum
 * settles their mixed signs. Every change to a span goes through Normalize, which keeps the stored
 * fields in range and of one sign.
 */
#include "foundation/QLDateTime.h"

#include <cstdlib>
#include <initializer_list>

namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::tm LocalTime(const std::time_t* time) {
    // A null time means the current clock; localtime_r fills the caller's parts rather than shared
    // static storage.
    std::time_t t = time != nullptr ? *time : std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

QLDate DateOf(const std::tm& parts) {
    // struct tm counts years from 1900 and months from 0.
    return QLDate(std::int16_t(parts.tm_year + 1900), std::uint8_t(parts.tm_mon + 1),
                  std::uint8_t(parts.tm_mday));
}

QLTime TimeOf(const std::tm& parts) {
    return QLTime(std::uint8_t(parts.tm_hour), std::uint8_t(parts.tm_min),
                  std::uint8_t(parts.tm_sec));
}

// Carries `value` into `larger` when it reaches `limit`; remainders keep the dividend's sign.
void Carry(std::int64_t& value, std::int64_t& larger, std::int64_t limit) {
    // C++ division truncates toward zero, so -1.5e9 ns carries -1 s and keeps -5e8 ns.
    if (std::llabs(value) >= limit) {
        larger += value / limit;
        value %= limit;
    }
}

// Moves a field to the span's sign by borrowing one unit of the next larger field.
void Borrow(std::int64_t& value, std::int64_t& larger, std::int64_t limit, int sign) {
    if (sign < 0 && value > 0) {
        value -= limit;
        larger += 1;
    } else if (sign > 0 && value < 0) {
        value += limit;
        larger -= 1;
    }
}

int SignOf(std::int64_t days, std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
           std::int64_t nanos) {
    for (std::int64_t v : {days, hours, minutes, seconds, nanos})
        if (v != 0)
            return v < 0 ? -1 : 1;
    return 0;
}

} // namespace

QLTimeSpan::QLTimeSpan(std::int32_t days, std::int32_t hours, std::int32_t minutes,
                       std::int32_t seconds, std::int32_t nanoseconds) {
    Normalize(days, hours, minutes, seconds, nanoseconds);
}

void QLTimeSpan::Normalize(std::int64_t days, std::int64_t hours, std::int64_t minutes,
                           std::int64_t seconds, std::int64_t nanos) {
    Carry(nanos, seconds, kNanosPerSecond);
    Carry(seconds, minutes, 60);
    Carry(minutes, hours, 60);
    Carry(hours, days, 24);
    // Example: 1 h and -30 min. Nothing carries, the sign is +1 from the hours, the minutes borrow
    // up to 30 and the hours drop to 0.
    int sign = SignOf(days, hours, minutes, seconds, nanos);
    // Borrowing runs from the smallest field up, so a field that went against the sign by lending
    // is corrected in the next step.
    Borrow(nanos, seconds, kNanosPerSecond, sign);
    Borrow(seconds, minutes, 60, sign);
    Borrow(minutes, hours, 60, sign);
    Borrow(hours, days, 24, sign);
    m_days = std::int32_t(days);
    m_hours = std::int8_t(hours);
    m_minutes = std::int8_t(minutes);
    m_seconds = std::int8_t(seconds);
    m_nanoseconds = std::int32_t(nanos);
}

std::int32_t QLTimeSpan::GetTotalHours() const {
    // The arithmetic is widened to 64 bits and then cut to 32 bits.
    return std::int32_t(std::int64_t(m_days) * 24 + m_hours);
}

std::int32_t QLTimeSpan::GetTotalMinutes() const {
    return std::int32_t(std::int64_t(GetTotalHours()) * 60 + m_minutes);
}

std::int32_t QLTimeSpan::GetTotalSeconds() const {
    return std::int32_t(std::int64_t(GetTotalMinutes()) * 60 + m_seconds);
}

int QLTimeSpan::GetSign() const {
    return SignOf(m_days, m_hours, m_minutes, m_seconds, m_nanoseconds);
}

void QLTimeSpan::AddDays(std::int32_t days) {
    Normalize(std::int64_t(m_days) + days, m_hours, m_minutes, m_seconds, m_nanoseconds);
}

void QLTimeSpan::AddSeconds(std::int32_t seconds) {
    // Overflow is left to Normalize: 59 s plus 2 gives 1 min 1 s.
    Normalize(m_days, m_hours, m_minutes, std::int64_t(m_seconds) + seconds, m_nanoseconds);
}

QLTimeSpan QLTimeSpan::operator+(const QLTimeSpan& other) const {
    QLTimeSpan sum;
    sum.Normalize(std::int64_t(m_days) + other.m_days, m_hours + other.m_hours,
                  m_minutes + other.m_minutes, m_seconds + other.m_seconds,
                  std::int64_t(m_nanoseconds) + other.m_nanoseconds);
    return sum;
}

QLDate QLDate::GetToday(const std::time_t* time) {
    return DateOf(LocalTime(time));
}

bool QLDate::IsLeapYear() const {
    // Under these rules 1500 is a leap year by the Julian rule, 1700 is not, and 2000 is.
    return year % 4 == 0 && (year < 1583 || year % 100 != 0 || year % 400 == 0);
}

std::int32_t QLDate::GetDayNumber() const {
    std::int32_t y = year;
    // j counts days of the Julian calendar; years below 1 use a different leap-day term.
    std::int32_t j = y * 365 - 365 + (y < 1 ? (y - 4) / 4 : (y - 1) / 4);
    // The condition m <= 12 keeps the month table in bounds when the month is above 12.
    for (int m = 1; m < month && m <= 12; ++m)
        j += kMonthLengths[m - 1];
    if (month > 2 && IsLeapYear())
        j += 1;
    j += day;
    // g shifts j by the Gregorian correction. For 1582 that correction is 3 - 15 + 2 = -10, so 15
    // October 1582 gets the day number right after 4 October.
    std::int32_t g = j + (y - 1) / 400 - (y - 1) / 100 + 2;
    if (y < 1582)
        return j;
    if (y == 1582)
        return (month > 10 || (month == 10 && day >= 15)) ? g : j;
    return g;
}

QLTimeSpan QLDate::operator-(const QLDate& other) const {
    return QLTimeSpan(GetDayNumber() - other.GetDayNumber(), 0, 0, 0);
}

QLTime QLTime::GetNow(const std::time_t* time) {
    return TimeOf(LocalTime(time));
}

QLTimeSpan QLTime::operator-(const QLTime& other) const {
    // Fields may be negative here: 10:05 minus 09:50 gives 1 h and -15 min, which is normalised to
    // 45 min.
    return QLTimeSpan(0, hour - other.hour, minute - other.minute, second - other.second);
}

QLDateTime QLDateTime::GetCurrent() {
    std::tm parts = LocalTime(nullptr);
    return QLDateTime(DateOf(parts), TimeOf(parts));
}

QLTimeSpan QLDateTime::operator-(const QLDateTime& other) const {
    // Example: 2 Jan 00:10 minus 1 Jan 23:50 is 1 day plus -23 h -40 min, and the sum's Normalize
    // borrows this down to 20 min.
    return (date - other.date) + (time - other.time);
}
