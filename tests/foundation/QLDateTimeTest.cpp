/*
 * Tests the calendar types. QLDate has its leap-year rule and continuous day numbers, QLTimeSpan
 * keeps days, hours, minutes, seconds and nanoseconds under one sign, and QLDateTime differences
 * run across midnight. Subtracting dates or date-times yields a QLTimeSpan, and GetToday and
 * GetNow read the local calendar fields of a given time_t.
 */
#include "foundation/QLDateTime.h"

#include <gtest/gtest.h>

// Julian years such as 1500 are leap every fourth year. Gregorian years skip century years unless
// divisible by 400, so 1700 and 1900 are not leap but 1600 and 2000 are. Year 0 counts as leap.
TEST(QLDate, LeapYearsFollowJulianThenGregorianRule) {
    struct Case {
        int year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {1500, true},  {1582, false}, {1600, true},
                 {1700, false}, {2024, true}, {2023, false}, {4, true},     {0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(QLDate(std::int16_t(c.year), 1, 1).IsLeapYear(), c.leap) << c.year;
}

// The ten days dropped in October 1582 are skipped, so 4 and 15 October are one day apart.
// Subtracting a later date from an earlier one gives a negative span, as the last case shows.
TEST(QLDate, DayNumbersRunOnAcrossTheCalendarReform) {
    struct Case {
        QLDate later, earlier;
        int days;
    } cases[] = {
        {{1582, 10, 15}, {1582, 10, 4}, 1},   {{1583, 1, 1}, {1582, 12, 31}, 1},
        {{1582, 1, 1}, {1581, 12, 31}, 1},    {{2024, 3, 1}, {2024, 2, 28}, 2}, // leap year
        {{2023, 3, 1}, {2023, 2, 28}, 1},     {{1500, 3, 1}, {1500, 2, 28}, 2}, // Julian leap year
        {{1900, 3, 1}, {1900, 2, 28}, 1},     {{2000, 1, 1}, {1999, 1, 1}, 365},
        {{2001, 1, 1}, {2000, 1, 1}, 366},    {{1, 1, 1}, {0, 12, 31}, 1},
        {{1970, 1, 1}, {2000, 1, 1}, -10957},
    };
    for (const Case& c : cases) {
        QLTimeSpan span = c.later - c.earlier;
        EXPECT_EQ(span.GetDays(), c.days) << c.later.year << "-" << int(c.later.month);
        EXPECT_EQ(span.GetTotalSeconds(), c.days * 86400);
    }
    EXPECT_EQ(QLDate(2000, 1, 1).GetDayNumber() - QLDate(1970, 1, 1).GetDayNumber(), 10957);
}

// Mixed signs are carried until every field shares the sign of the total. One day minus one second
// becomes 23:59:59, 1500000000 ns become 1 s and 500000000 ns, and -25 hours become -1 day -1
// hour. GetSign is 0 only for a zero span.
TEST(QLTimeSpan, NormalisesToOneSign) {
    struct Case {
        int d, h, m, s, ns;
        int ed, eh, em, es, ens, sign;
    } cases[] = {
        {0, 0, 0, -30, 0, 0, 0, 0, -30, 0, -1},
        {1, 0, 0, -1, 0, 0, 23, 59, 59, 0, 1},
        {-1, 0, 0, 1, 0, 0, -23, -59, -59, 0, -1},
        {0, 0, 0, 3661, 0, 0, 1, 1, 1, 0, 1},
        {0, 0, 0, 0, 1500000000, 0, 0, 0, 1, 500000000, 1},
        {0, 0, 0, 1, -1, 0, 0, 0, 0, 999999999, 1},
        {0, 48, 0, 0, 0, 2, 0, 0, 0, 0, 1},
        {0, -25, 0, 0, 0, -1, -1, 0, 0, 0, -1},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QLTimeSpan span(c.d, c.h, c.m, c.s, c.ns);
        EXPECT_EQ(span.GetDays(), c.ed) << c.d << " " << c.h << " " << c.m << " " << c.s;
        EXPECT_EQ(span.GetHours(), c.eh);
        EXPECT_EQ(span.GetMinutes(), c.em);
        EXPECT_EQ(span.GetSeconds(), c.es);
        EXPECT_EQ(span.GetNanoseconds(), c.ens);
        EXPECT_EQ(span.GetSign(), c.sign);
    }
}

TEST(QLTimeSpan, TotalsAndArithmetic) {
    // 1 day 2 h 3 min 4 s is 93784 seconds, so adding -93784 gives a zero span.
    QLTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetTotalHours(), 26);
    EXPECT_EQ(span.GetTotalMinutes(), 26 * 60 + 3);
    EXPECT_EQ(span.GetTotalSeconds(), (26 * 60 + 3) * 60 + 4);

    span.AddSeconds(-93784); // exactly the span itself
    EXPECT_EQ(span, QLTimeSpan());
    span.AddDays(-2);
    EXPECT_EQ(span.GetTotalSeconds(), -2 * 86400);

    QLTimeSpan sum = QLTimeSpan(0, 23, 59, 59) + QLTimeSpan(0, 0, 0, 2);
    EXPECT_EQ(sum, QLTimeSpan(1, 0, 0, 1));
    // Spans of opposite sign add to the signed remainder: 1 h plus (-1 h -1 s) leaves -1 s.
    EXPECT_EQ(QLTimeSpan(0, 1, 0, 0) + QLTimeSpan(0, -1, 0, -1), QLTimeSpan(0, 0, 0, -1));
}

TEST(QLDateTime, DifferencesCrossMidnight) {
    QLDate day(2026, 3, 1);
    EXPECT_EQ((QLDateTime(day, {10, 0, 0}) - QLDateTime(day, {9, 59, 30})).GetTotalSeconds(), 30);
    EXPECT_EQ(
        (QLDateTime(day, {0, 0, 10}) - QLDateTime({2026, 2, 28}, {23, 59, 50})).GetTotalSeconds(),
        20);
    QLTimeSpan back = QLDateTime({2026, 2, 28}, {23, 59, 50}) - QLDateTime(day, {0, 0, 10});
    EXPECT_EQ(back.GetTotalSeconds(), -20);
    EXPECT_EQ(back.GetSign(), -1);
}

// Time 0 is passed in so the expected fields come from localtime_r for the same instant, whatever
// the local time zone.
TEST(QLDateTime, ReadsTheLocalCalendarOfAGivenTime) {
    std::time_t t = 0;
    std::tm parts{};
    localtime_r(&t, &parts);
    QLDate date = QLDate::GetToday(&t);
    QLTime time = QLTime::GetNow(&t);
    EXPECT_EQ(date.year, parts.tm_year + 1900);
    EXPECT_EQ(date.month, parts.tm_mon + 1);
    EXPECT_EQ(date.day, parts.tm_mday);
    EXPECT_EQ(time.GetHour(), parts.tm_hour);
    EXPECT_EQ(time.GetMinute(), parts.tm_min);

    QLDateTime now = QLDateTime::GetCurrent();
    EXPECT_GE(now.date.year, 2020);
    EXPECT_GE(now.date.month, 1);
    EXPECT_LE(now.date.month, 12);
    QLDate cleared = now.date;
    cleared.Clear();
    EXPECT_EQ(cleared.year, 0);
    EXPECT_EQ(cleared.month, 0);
    EXPECT_EQ(cleared.day, 0);
}
