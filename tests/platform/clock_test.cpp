/*
 * Checks the conversions between calendar fields, tick counts and ISO 8601 text, and the system
 * clock that relies on them. A LocalDateTime holds local wall-clock ticks counted from 0001-01-01
 * plus an offset in minutes; MakeLocalDateTime and ParseIso8601 give one or an empty optional,
 * while ToFields and FormatIso8601 take it apart again. Literal tables pin exact values first,
 * then seeded random sweeps and a walk over the whole calendar cover the range between them. The
 * system clock test changes TZ for the whole process through ScopedTimeZone, so nothing else may
 * read or set the environment while it runs.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

namespace kelp {
namespace {

// A fraction has seven digits, so a second is 10,000,000 ticks and a day 864,000,000,000, which is
// past 32 bits.
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Last tick of 9999-12-31, the largest value the text form can hold.
constexpr int64_t kMaxTicks = 3155378975999999999LL;

// Returns a value, so it cannot use ASSERT, which needs a void function. A refused date is
// recorded as a failure and a default value is returned, so the caller still runs to its end.
LocalDateTime Make(int y, int mo, int d, int h, int mi, int s, int64_t frac, int32_t off) {
    auto t = MakeLocalDateTime(y, mo, d, h, mi, s, frac, off);
    EXPECT_TRUE(t.has_value()) << y << "-" << mo << "-" << d;
    return t.value_or(LocalDateTime{});
}

// One text and the fields it stands for. The fields are the local wall clock as written, not
// converted to UTC.
struct CanonicalCase {
    const char* text;
    int year, month, day, hour, minute, second;
    // Counted in ticks, so .5000000 is 5000000 and .0000001 is 1.
    int64_t fraction;
    // The sign covers hours and minutes together: -03:30 is -(3 * 60 + 30) = -210. For -00:30 the
    // hour part is zero, so the sign has to be read from the character and not from the hour
    // number.
    int32_t offset;
};

// The rows sit on the edges: years 1 and 9999, offsets of 14 hours either way, leap days in 1600
// and 2000 (divisible by 400), and fractions of one tick and of one tick below a second.
constexpr CanonicalCase kCanonical[] = {
    {"2026-03-01T14:05:09.1234567+01:00", 2026, 3, 1, 14, 5, 9, 1234567, 60},
    {"1969-12-31T23:59:59.9999999-05:00", 1969, 12, 31, 23, 59, 59, 9999999, -300},
    {"2019-07-04T09:30:00.0000000-03:30", 2019, 7, 4, 9, 30, 0, 0, -210},
    {"2019-07-04T09:30:00.0000000-00:30", 2019, 7, 4, 9, 30, 0, 0, -30},
    {"2019-07-04T09:30:00.0000000+05:45", 2019, 7, 4, 9, 30, 0, 0, 345},
    {"0001-01-01T00:00:00.0000000+00:00", 1, 1, 1, 0, 0, 0, 0, 0},
    {"0001-01-01T00:00:00.0000000-14:00", 1, 1, 1, 0, 0, 0, 0, -840},
    {"9999-12-31T23:59:59.9999999+14:00", 9999, 12, 31, 23, 59, 59, 9999999, 840},
    {"2000-02-29T12:00:00.0000001+00:00", 2000, 2, 29, 12, 0, 0, 1, 0},
    {"2024-02-29T00:00:00.0000000+09:00", 2024, 2, 29, 0, 0, 0, 0, 540},
    {"1600-02-29T23:59:59.5000000-08:00", 1600, 2, 29, 23, 59, 59, 5000000, -480},
    {"2023-04-30T00:00:00.0000000+00:00", 2023, 4, 30, 0, 0, 0, 0, 0},
};

TEST(ClockIso8601, CanonicalFormParsesAndFormatsBothWays) {
    for (const auto& c : kCanonical) {
        SCOPED_TRACE(c.text);
        // The expected value comes from the fields, so formatting and parsing are each compared
        // with something the other did not produce.
        const LocalDateTime expected =
            Make(c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction, c.offset);
        EXPECT_EQ(FormatIso8601(expected), c.text);
        // An empty optional compares unequal to a value, so a failed parse fails here without a
        // separate has_value check.
        EXPECT_EQ(ParseIso8601(c.text), expected);
        // ToFields gives back local fields: the -05:00 row must still read 23:59:59 on 1969-12-31,
        // although it is already 1970 in UTC.
        const DateTimeFields f = ToFields(expected);
        EXPECT_EQ(f,
                  (DateTimeFields{c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction}));
    }
}

// Tick counts fixed independently of the calendar code (days since 0001-01-01 * ticks per day).
TEST(ClockIso8601, TicksCountFromYearOne) {
    struct Case {
        const char* text;
        int64_t ticks;
    };
    // Make and ToFields could share the same shift and still agree, which literal counts rule out.
    // Year 1 is not a leap year, so year 2 starts at day 365; 1970 starts at day 719162, and
    // 719162 * 864000000000 = 621355968000000000.
    const Case cases[] = {
        {"0001-01-01T00:00:00.0000000+00:00", 0},
        {"0001-01-01T00:00:00.0000001+00:00", 1},
        {"0001-01-02T00:00:00.0000000+00:00", kTicksPerDay},
        {"0002-01-01T00:00:00.0000000+00:00", 365 * kTicksPerDay},
        {"1970-01-01T00:00:00.0000000+00:00", 621355968000000000LL},
        {"2000-01-01T00:00:00.0000000+00:00", 630822816000000000LL},
        {"9999-12-31T23:59:59.9999999+00:00", kMaxTicks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = ParseIso8601(c.text);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->ticks, c.ticks);
    }
}

// The three texts name one instant: 14:05:09 less 1:00 and 07:35:09 plus 5:30 are both 13:05:09
// UTC.
TEST(ClockIso8601, OffsetIsWallClockMinusUtc) {
    const auto plusOne = ParseIso8601("2026-03-01T14:05:09.0000000+01:00");
    const auto utc = ParseIso8601("2026-03-01T13:05:09Z");
    const auto minusFiveThirty = ParseIso8601("2026-03-01T07:35:09-05:30");
    ASSERT_TRUE(plusOne && utc && minusFiveThirty);
    EXPECT_EQ(plusOne->offsetMinutes, 60);
    EXPECT_EQ(minusFiveThirty->offsetMinutes, -330);
    EXPECT_EQ(plusOne->UtcTicks(), utc->UtcTicks());
    EXPECT_EQ(minusFiveThirty->UtcTicks(), utc->UtcTicks());
    // ticks keeps the wall clock, so equal instants differ here by their offset, one hour. Compare
    // UtcTicks to order instants from different zones.
    EXPECT_EQ(plusOne->ticks - utc->ticks, 3600 * kTicksPerSecond);
}

// Missing fraction digits are filled on the right, since the digits are decimal places: .05 is
// 500000 ticks, not 5, and .000001 is 10. Z is read as +00:00 and written back in that longer
// form.
TEST(ClockIso8601, ShortFractionsAndZuluAreReadAndWrittenInFull) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"2026-03-01T14:05:09Z", "2026-03-01T14:05:09.0000000+00:00"},
        {"2026-03-01T14:05:09+02:00", "2026-03-01T14:05:09.0000000+02:00"},
        {"2026-03-01T14:05:09.5+01:00", "2026-03-01T14:05:09.5000000+01:00"},
        {"2026-03-01T14:05:09.05Z", "2026-03-01T14:05:09.0500000+00:00"},
        {"2026-03-01T14:05:09.123-08:00", "2026-03-01T14:05:09.1230000-08:00"},
        {"2026-03-01T14:05:09.000001Z", "2026-03-01T14:05:09.0000010+00:00"},
        {"2026-03-01T14:05:09.1234567Z", "2026-03-01T14:05:09.1234567+00:00"},
        {"2026-03-01T14:05:09.0000000Z", "2026-03-01T14:05:09.0000000+00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto t = ParseIso8601(c.in);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(FormatIso8601(*t), c.out);
    }
}

TEST(ClockIso8601, RejectsMalformedAndOutOfRangeText) {
    // string_view lets the row with the embedded NUL carry its length of 21. As a plain C string
    // it would end at the NUL and turn into the valid text before it.
    const std::string_view bad[] = {
        "",
        " ",
        "2026",
        "2026-03-01",
        "2026-03-01T14:05",
        "2026-03-01T14:05:09",          // no offset
        "2026-03-01T14:05:09.1234567",  // no offset
        "2026-03-01 14:05:09.1234567+01:00",
        "2026/03/01T14:05:09.1234567+01:00",
        "2026-03-01T14.05.09.1234567+01:00",
        "2026-03-01t14:05:09Z",
        "2026-03-01T14:05:09z",
        "2026-3-01T14:05:09Z",
        "2026-03-1T14:05:09Z",
        "26-03-01T14:05:09Z",
        "+2026-03-01T14:05:09Z",
        "-2026-03-01T14:05:09Z",
        "20260301T140509Z",
        "2026-+3-01T14:05:09Z",
        "2026-03-01T 4:05:09Z",
        "0000-01-01T00:00:00Z",  // before year one
        "2026-00-01T00:00:00Z",
        "2026-13-01T00:00:00Z",
        "2026-01-00T00:00:00Z",
        "2026-01-32T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-06-31T00:00:00Z",
        "2026-09-31T00:00:00Z",
        "2026-11-31T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "1900-02-29T00:00:00Z",  // century, not leap
        "2100-02-29T00:00:00Z",
        "2024-02-30T00:00:00Z",
        "2026-03-01T24:00:00Z",
        "2026-03-01T23:60:00Z",
        "2026-03-01T23:59:60Z",           // no leap seconds
        "2026-03-01T14:05:09.Z",          // empty fraction
        "2026-03-01T14:05:09.12345678Z",  // eight digits
        "2026-03-01T14:05:09,1234567Z",
        "2026-03-01T14:05:09.12a4567Z",
        "2026-03-01T14:05:09.1234567+14:01",
        "2026-03-01T14:05:09.1234567-14:01",
        "2026-03-01T14:05:09.1234567+15:00",
        "2026-03-01T14:05:09.1234567-23:00",
        "2026-03-01T14:05:09.1234567+99:99",
        "2026-03-01T14:05:09.1234567+01:60",
        "2026-03-01T14:05:09.1234567-00:00",  // "unknown offset", not UTC
        "2026-03-01T14:05:09.1234567+0100",
        "2026-03-01T14:05:09.1234567+01",
        "2026-03-01T14:05:09.1234567+1:00",
        "2026-03-01T14:05:09.1234567+01:0",
        "2026-03-01T14:05:09.1234567+01:00:00",
        "2026-03-01T14:05:09.1234567 +01:00",
        "2026-03-01T14:05:09.1234567+01:00 ",
        " 2026-03-01T14:05:09.1234567+01:00",
        "2026-03-01T14:05:09.1234567+01:00x",
        "2026-03-01T14:05:09.1234567Z+01:00",
        "2026-03-01T14:05:09ZZ",
        "2026-03-01T14:05:09.1234567UTC",
        std::string_view("2026-03-01T14:05:09Z\0", 21),
        "2026-03-01T14:05:09\xff",
        "\xef\xbc\x92"
        "026-03-01T14:05:09Z",
    };
    for (std::string_view text : bad) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(ParseIso8601(text), std::nullopt);
    }
}

TEST(ClockIso8601, EveryTruncationIsRejected) {
    const std::string full = "2026-03-01T14:05:09.1234567+01:00";
    // The loop stops short of the full 33 characters, since that text is valid. Among the cuts, 19
    // and 27 characters end just before an offset would begin, and 30 leaves an offset without
    // minutes.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(full.substr(0, n));
        EXPECT_EQ(ParseIso8601(std::string_view(full).substr(0, n)), std::nullopt);
    }
}

// Scrambled input either fails or yields a value that survives its own round trip.
TEST(ClockIso8601, MutatedTextNeverYieldsInconsistentValues) {
    // The fixed seed gives the same engine output on every run, so a failure can be repeated.
    std::mt19937_64 gen(20260301);
    const std::string base = "2024-02-29T23:59:59.9999999-14:00";
    // The length is given because the alphabet contains a NUL, at which the constructor without a
    // length would stop.
    const std::string alphabet("0123456789-+:.TZ \x00\xff", 19);
    for (int i = 0; i < 20000; ++i) {
        std::string text = base;
        const int edits = 1 + int(gen() % 3);
        for (int e = 0; e < edits; ++e) {
            // pos may be one past the last character, which is valid for an insertion. Replacing
            // and erasing skip that position, so a round may make fewer edits than it drew.
            const size_t pos = gen() % (text.size() + 1);
            const char c = alphabet[gen() % alphabet.size()];
            switch (gen() % 3) {
                case 0:
                    if (pos < text.size()) text[pos] = c;
                    break;
                case 1:
                    text.insert(text.begin() + long(pos), c);
                    break;
                default:
                    if (pos < text.size()) text.erase(pos, 1);
                    break;
            }
        }
        const auto t = ParseIso8601(text);
        // Rejection is a correct outcome for scrambled text; the checks below apply to what got
        // through.
        if (!t) continue;
        SCOPED_TRACE(text);
        // The value is compared, not the text: dropping one fraction digit leaves .999999, which
        // parses but is written back as .9999990.
        EXPECT_EQ(ParseIso8601(FormatIso8601(*t)), t);
        EXPECT_GE(t->ticks, 0);
        EXPECT_LE(t->ticks, kMaxTicks);
    }
}

TEST(ClockIso8601, RandomInstantsRoundTripExactly) {
    std::mt19937_64 gen(7);
    // Both ends are included. The range limits local ticks, so near the ends an offset may carry
    // the UTC instant outside years 1 to 9999, and the text must still survive.
    std::uniform_int_distribution<int64_t> ticks(0, kMaxTicks);
    std::uniform_int_distribution<int32_t> offsets(-840, 840);
    for (int i = 0; i < 100000; ++i) {
        const LocalDateTime t{ticks(gen), offsets(gen)};
        const std::string text = FormatIso8601(t);
        // The width is fixed: 10 for the date, 1 for the T, 8 for the time, 8 for the dot and
        // fraction, 6 for the offset. ASSERT ends the loop at the first failure instead of
        // reporting up to 100000.
        ASSERT_EQ(text.size(), 33u) << text;
        ASSERT_EQ(ParseIso8601(text), t) << text;
    }
}

TEST(ClockIso8601, RandomCanonicalTextRoundTripsExactly) {
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::mt19937_64 gen(11);
    for (int i = 0; i < 100000; ++i) {
        const int year = 1 + int(gen() % 9999);
        const int month = 1 + int(gen() % 12);
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int days = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
        const int day = 1 + int(gen() % unsigned(days));
        // 1681 remainders, 0 to 1680, shift to -840 to 840, both ends included.
        const int offset = int(gen() % 1681) - 840;
        // The sign is printed apart from the digits. For -30, dividing directly would give hour 0
        // and minute -30; the absolute value gives -00:30. Zero takes the plus sign, because the
        // parser rejects -00:00.
        const int absOffset = offset < 0 ? -offset : offset;
        char text[64];
        // The order in which arguments are evaluated is unspecified, so compilers may hand the
        // random draws to different fields. Each draw is reduced to its own field's range, so the
        // text is valid either way.
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07d%c%02d:%02d", year,
                      month, day, int(gen() % 24), int(gen() % 60), int(gen() % 60),
                      int(gen() % 10000000), offset < 0 ? '-' : '+', absOffset / 60,
                      absOffset % 60);
        const auto t = ParseIso8601(text);
        ASSERT_TRUE(t.has_value()) << text;
        ASSERT_EQ(FormatIso8601(*t), text);
    }
}

// Walks every day of years 1 to 9999 with a plain day counter and checks both directions of the
// day/date conversion against it.
TEST(ClockCalendar, EveryDayMatchesASimpleCounter) {
    int year = 1, month = 1, day = 1;
    // The division gives 3652058, the day number of 9999-12-31, and the bound includes it.
    for (int64_t n = 0; n <= kMaxTicks / kTicksPerDay; ++n) {
        const DateTimeFields f = ToFields(LocalDateTime{n * kTicksPerDay, 0});
        if (f.year != year || f.month != month || f.day != day) {
            FAIL() << "day " << n << ": got " << f.year << "-" << f.month << "-" << f.day
                   << ", want " << year << "-" << month << "-" << day;
        }
        const auto made = MakeLocalDateTime(year, month, day, 0, 0, 0, 0, 0);
        if (!made || made->ticks != n * kTicksPerDay) FAIL() << "day " << n;

        // The leap rule is spelled out here again so that the counter does not depend on the code
        // it checks.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int monthDays = month == 2 ? (leap ? 29 : 28)
                              : (month == 4 || month == 6 || month == 9 || month == 11) ? 30
                                                                                        : 31;
        // The counter moves on after the checks, so in each pass it names the same day as n.
        if (++day > monthDays) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    // The step after the last day rolls over to 10000-01-01, which shows that the walk covered the
    // whole range and ended on a year boundary.
    EXPECT_EQ(year, 10000);
}

TEST(ClockCalendar, MakeRejectsFieldsOutOfRange) {
    struct Case {
        int y, mo, d, h, mi, s;
        int64_t frac;
        int32_t off;
    };
    // Each row breaks one field and keeps the others valid, mostly by a single step: 841 is one
    // minute past 14 hours, and kTicksPerSecond is one tick past the largest fraction. February 29
    // of 2025 fails because of its year.
    const Case bad[] = {
        {0, 1, 1, 0, 0, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0, 0, 0},
        {2026, 0, 1, 0, 0, 0, 0, 0},
        {2026, 13, 1, 0, 0, 0, 0, 0},
        {2026, 4, 31, 0, 0, 0, 0, 0},
        {2025, 2, 29, 0, 0, 0, 0, 0},
        {2026, 1, 0, 0, 0, 0, 0, 0},
        {2026, 1, 1, -1, 0, 0, 0, 0},
        {2026, 1, 1, 24, 0, 0, 0, 0},
        {2026, 1, 1, 0, 60, 0, 0, 0},
        {2026, 1, 1, 0, 0, 60, 0, 0},
        {2026, 1, 1, 0, 0, 0, -1, 0},
        {2026, 1, 1, 0, 0, 0, kTicksPerSecond, 0},
        {2026, 1, 1, 0, 0, 0, 0, 841},
        {2026, 1, 1, 0, 0, 0, 0, -841},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(MakeLocalDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.frac, c.off), std::nullopt)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << "."
            << c.frac << " " << c.off;
    }
}

TEST(ClockCalendar, TicksBeforeYearOneStillSplitIntoAValidTimeOfDay) {
    // Tick -1 must round down to day -1 with a remainder of kTicksPerDay - 1. Division that
    // truncates toward zero would give day 0 and a negative time of day.
    const DateTimeFields f = ToFields(LocalDateTime{-1, 0});
    EXPECT_EQ(f, (DateTimeFields{0, 12, 31, 23, 59, 59, kTicksPerSecond - 1}));
    // Writable for diagnostics, but not something the parser accepts back.
    EXPECT_EQ(ParseIso8601(FormatIso8601(LocalDateTime{-1, 0})), std::nullopt);
}

// Sets TZ for the lifetime of the object and puts the earlier state back at the end, even when an
// ASSERT leaves the test early. The setting belongs to the whole process.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    // Empty means TZ was not set at all. That differs from set to an empty string, so the
    // destructor removes the variable instead of writing one.
    std::optional<std::string> saved_;
};

TEST(SystemClock, ReportsTheZoneOffsetAndTheTrueInstant) {
    struct Case {
        const char* tz;  // POSIX form: the sign is west-positive
        int32_t offsetMinutes;
    };
    // The expected offsets use the opposite sign to the TZ text: KLP-03:30 lies east of UTC and
    // gives 3 * 60 + 30 = 210, while KLP+05 lies west and gives -300.
    const Case cases[] = {{"UTC0", 0}, {"KLP-03:30", 210}, {"KLP+05", -300}, {"KLP-14", 840}};
    constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ScopedTimeZone zone(c.tz);
        // Readings on both sides bracket the call. The extra second allowed each way absorbs the
        // two clocks disagreeing about a second boundary.
        const int64_t before = std::time(nullptr);
        const LocalDateTime now = SystemClock().Now();
        const int64_t after = std::time(nullptr);
        EXPECT_EQ(now.offsetMinutes, c.offsetMinutes);
        const int64_t unixSeconds = (now.UtcTicks() - kUnixEpochTicks) / kTicksPerSecond;
        EXPECT_GE(unixSeconds, before - 1);
        EXPECT_LE(unixSeconds, after + 1);
        EXPECT_EQ(ParseIso8601(FormatIso8601(now)), now);
    }
}

}  // namespace
}  // namespace kelp
