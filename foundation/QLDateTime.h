#pragma once

#include <cstdint>
#include <ctime>

// Packed calendar values for the job log: dates, times of day, their combination and signed
// spans. Day numbers follow the Julian calendar up to 4 October 1582 and the Gregorian calendar
// from 15 October 1582 on, so date differences are exact across the reform.

// A signed span, always normalised: |hours| < 24, |minutes| < 60, |seconds| < 60,
// |nanoseconds| < 10^9, and all non-zero fields of one sign.
class QLTimeSpan {
public:
    QLTimeSpan() = default;
    QLTimeSpan(std::int32_t days, std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
               std::int32_t nanoseconds = 0);

    // Carries overflowing fields into the larger ones, then brings every field to the sign of
    // the whole span.
    void Normalize(std::int64_t days, std::int64_t hours, std::int64_t minutes,
                   std::int64_t seconds, std::int64_t nanoseconds);

    std::int32_t GetDays() const { return m_days; }
    std::int32_t GetHours() const { return m_hours; }
    std::int32_t GetMinutes() const { return m_minutes; }
    std::int32_t GetSeconds() const { return m_seconds; }
    std::int32_t GetNanoseconds() const { return m_nanoseconds; }

    // Totals of the whole span; nanoseconds are left out. 32-bit values, as stored.
    std::int32_t GetTotalHours() const;
    std::int32_t GetTotalMinutes() const;
    std::int32_t GetTotalSeconds() const;

    // -1, 0 or +1: the sign of the first non-zero field from days down to nanoseconds.
    int GetSign() const;

    void AddDays(std::int32_t days);
    void AddSeconds(std::int32_t seconds);
    QLTimeSpan operator+(const QLTimeSpan& other) const;

    friend bool operator==(const QLTimeSpan&, const QLTimeSpan&) = default;

private:
    std::int32_t m_days = 0;
    std::int8_t m_hours = 0;
    std::int8_t m_minutes = 0;
    std::int8_t m_seconds = 0;
    std::int32_t m_nanoseconds = 0;
};

class QLDate {
public:
    QLDate() = default;
    QLDate(std::int16_t year, std::uint8_t month, std::uint8_t day)
        : year(year), month(month), day(day) {}

    void Clear() { year = 0, month = 0, day = 0; }
    // The local date of the given time, or of now when none is given.
    static QLDate GetToday(const std::time_t* time = nullptr);

    // Julian rule before 1583, Gregorian from then on.
    bool IsLeapYear() const;
    // A continuous day number across the calendar reform.
    std::int32_t GetDayNumber() const;
    // The difference in days.
    QLTimeSpan operator-(const QLDate& other) const;

    std::int16_t year = 0;
    std::uint8_t month = 0; // 1 to 12
    std::uint8_t day = 0;   // 1 to 31
};

class QLTime {
public:
    QLTime() = default;
    QLTime(std::uint8_t hour, std::uint8_t minute, std::uint8_t second)
        : hour(hour), minute(minute), second(second) {}

    // The local time of day of the given time, or of now.
    static QLTime GetNow(const std::time_t* time = nullptr);
    int GetHour() const { return hour; }
    int GetMinute() const { return minute; }
    QLTimeSpan operator-(const QLTime& other) const;

    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
};

class QLDateTime {
public:
    QLDateTime() = default;
    QLDateTime(const QLDate& date, const QLTime& time) : date(date), time(time) {}

    // Date and time of one reading of the clock, so the two always belong together.
    static QLDateTime GetCurrent();
    void Set(const QLDate& d, const QLTime& t) {
        date = d;
        time = t;
    }
    QLTimeSpan operator-(const QLDateTime& other) const;

    QLDate date;
    QLTime time;
};
