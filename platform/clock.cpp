/*
 * Turns calendar fields into 100-nanosecond ticks and back, and reads and writes them as ISO 8601
 * text. Parsing checks the layout itself, then leaves the calendar ranges to MakeLocalDateTime,
 * which also builds values from plain fields; formatting goes through ToFields. Both directions
 * meet in a pair of day-count functions that work from 1970-01-01, and kDaysTo0001 shifts between
 * that day and the tick origin. Ticks hold wall-clock time, so the offset is carried beside them
 * and never enters the calendar arithmetic.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdio>

namespace kelp {
namespace {

constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerDay = 24 * 60 * kTicksPerMinute;
// 840 minutes either way; building and parsing both refuse more, so +14:00 passes and +14:01 does
// not.
constexpr int32_t kMaxOffsetMinutes = 14 * 60;
// days_from_civil(1, 1, 1): our tick origin relative to 1970-01-01.
constexpr int64_t kDaysTo0001 = -719162;

bool IsLeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must already be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int64_t y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (eras of 400 years, March-based years so
// the leap day falls at the end).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the year before, so 1970-01-01 is worked out as
    // month 11 of 1969.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to land in the era
    // below: year -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // From March on, month lengths repeat every five months with 153 days, which this division
    // reproduces: March starts at day 0, April at 31, May at 61.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. 2026-03-01
    // has era 5 and day 9496 of it, so 730485 + 9496 - 719468 = 20513.
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil; the two must keep the same era length and shift.
void CivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 9496 of an era gives (9496 - 6) / 365 =
    // 26; the last term keeps the era's final day, 146096, in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `count` ASCII digits at `pos`; no signs, no spaces.
bool ReadDigits(std::string_view s, size_t pos, size_t count, int64_t& out) {
    // Too short a text fails before anything is read. On a later failure out may hold the digits
    // read so far, so callers use it only after true.
    if (pos + count > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (!IsDigit(s[i])) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<LocalDateTime> MakeLocalDateTime(int year, int month, int day, int hour, int minute,
                                               int second, int64_t fractionTicks,
                                               int32_t offsetMinutes) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    // Must follow the month check, because DaysInMonth indexes its table with the month.
    if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    // Second 60 is refused, so a leap second cannot be represented.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    if (fractionTicks < 0 || fractionTicks >= kTicksPerSecond) return std::nullopt;
    if (offsetMinutes < -kMaxOffsetMinutes || offsetMinutes > kMaxOffsetMinutes)
        return std::nullopt;
    const int64_t days = DaysFromCivil(year, month, day) - kDaysTo0001;
    const int64_t seconds = (int64_t(hour) * 60 + minute) * 60 + second;
    return LocalDateTime{days * kTicksPerDay + seconds * kTicksPerSecond + fractionTicks,
                         offsetMinutes};
}

DateTimeFields ToFields(const LocalDateTime& t) {
    int64_t days = t.ticks / kTicksPerDay;
    int64_t rest = t.ticks % kTicksPerDay;
    // One tick before the origin gives rest 863999999999 on day -1, which is
    // 0000-12-31T23:59:59.9999999.
    if (rest < 0) {  // floor, so times before 0001-01-01 still get a valid time of day
        rest += kTicksPerDay;
        --days;
    }
    DateTimeFields f;
    CivilFromDays(days + kDaysTo0001, f.year, f.month, f.day);
    f.fractionTicks = rest % kTicksPerSecond;
    const int64_t seconds = rest / kTicksPerSecond;
    f.second = int(seconds % 60);
    f.minute = int(seconds / 60 % 60);
    f.hour = int(seconds / 3600);
    return f;
}

std::string FormatIso8601(const LocalDateTime& t) {
    const DateTimeFields f = ToFields(t);
    const int64_t offset = t.offsetMinutes;
    // The sign is printed on its own, because -30 minutes has zero whole hours and would lose it:
    // the result is "-00:30".
    const int64_t absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    const int n = std::snprintf(
        buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%07lld%c%02lld:%02lld",
        static_cast<long long>(f.year), f.month, f.day, f.hour, f.minute, f.second,
        static_cast<long long>(f.fractionTicks), offset < 0 ? '-' : '+',
        static_cast<long long>(absOffset / 60), static_cast<long long>(absOffset % 60));
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

std::optional<LocalDateTime> ParseIso8601(std::string_view s) {
    int64_t year, month, day, hour, minute, second;
    // The length test comes before the first separator is indexed; 19 characters reach through the
    // seconds.
    if (!ReadDigits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !ReadDigits(s, 5, 2, month) ||
        s[7] != '-' || !ReadDigits(s, 8, 2, day) || s[10] != 'T' || !ReadDigits(s, 11, 2, hour) ||
        s[13] != ':' || !ReadDigits(s, 14, 2, minute) || s[16] != ':' ||
        !ReadDigits(s, 17, 2, second))
        return std::nullopt;

    size_t pos = 19;
    int64_t fraction = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t digits = 0;
        // Stops after seven digits, so an eighth is left for the offset check below, which refuses
        // it.
        while (pos < s.size() && IsDigit(s[pos]) && digits < 7) {
            fraction = fraction * 10 + (s[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        // Scales short fractions up to ticks: ".5" is read as 5 and becomes 5000000.
        for (; digits < 7; ++digits) fraction *= 10;
    }

    int64_t offset = 0;
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
    } else {
        if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return std::nullopt;
        const bool negative = s[pos] == '-';
        int64_t offHours, offMinutes;
        // The bounds test guards the colon's index. Hours are not limited here, but the total is
        // checked further down.
        if (!ReadDigits(s, pos + 1, 2, offHours) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !ReadDigits(s, pos + 4, 2, offMinutes) || offMinutes > 59)
            return std::nullopt;
        offset = offHours * 60 + offMinutes;
        // "-00:00" means "offset unknown"; refusing it keeps Format(Parse(s)) == s.
        if (negative && offset == 0) return std::nullopt;
        if (negative) offset = -offset;
        pos += 6;
    }
    // The whole text must be used up; trailing characters make it invalid.
    if (pos != s.size()) return std::nullopt;
    if (offset < -kMaxOffsetMinutes || offset > kMaxOffsetMinutes) return std::nullopt;

    return MakeLocalDateTime(int(year), int(month), int(day), int(hour), int(minute), int(second),
                             fraction, int32_t(offset));
}

namespace {

class RealClock final : public Clock {
  public:
    LocalDateTime Now() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        const time_t seconds = ts.tv_sec;
        int32_t offsetMinutes = 0;
        // tm_gmtoff is in seconds, so 3600 gives 60. If the conversion fails the offset stays 0
        // and the time is given as UTC.
        if (localtime_r(&seconds, &local) != nullptr) offsetMinutes = int32_t(local.tm_gmtoff / 60);
        // Wall clock derived from the rounded offset so UtcTicks() is the true instant even in
        // historical zones whose offsets carry seconds.
        const int64_t utcTicks = (int64_t(ts.tv_sec) - kDaysTo0001 * 86400) * kTicksPerSecond +
                                 int64_t(ts.tv_nsec) / 100;
        return LocalDateTime{utcTicks + int64_t(offsetMinutes) * kTicksPerMinute, offsetMinutes};
    }
};

}  // namespace

// Built on the first call and shared by all callers; it holds no state of its own.
Clock& SystemClock() {
    static RealClock clock;
    return clock;
}

}  // namespace kelp
