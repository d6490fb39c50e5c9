#pragma once
// The local date and time, written and parsed in the full-precision ISO 8601 form with seven
// fractional-second digits and the UTC offset: 2026-03-01T14:05:09.1234567+01:00.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelp {

struct LocalDateTime {
    /// 100-nanosecond ticks since 0001-01-01T00:00:00 in local wall-clock time.
    int64_t ticks = 0;
    /// Offset of local time from UTC, in minutes (+60 for +01:00).
    int32_t offsetMinutes = 0;

    /// The same instant as UTC ticks (wall clock minus offset).
    int64_t UtcTicks() const { return ticks - int64_t(offsetMinutes) * 600000000LL; }
    bool operator==(const LocalDateTime&) const = default;
};

/// Ticks per second of LocalDateTime.
inline constexpr int64_t kTicksPerSecond = 10000000;

/// "2026-03-01T14:05:09.1234567+01:00".
std::string FormatIso8601(const LocalDateTime& t);
/// Parses the form FormatIso8601 writes (also accepts "Z" and 1 to 7 fractional digits);
/// nullopt on anything else.
std::optional<LocalDateTime> ParseIso8601(std::string_view text);

/// Builds a LocalDateTime from calendar fields (no validation beyond ranges; nullopt if bad).
std::optional<LocalDateTime> MakeLocalDateTime(int year, int month, int day, int hour, int minute,
                                               int second, int64_t fractionTicks,
                                               int32_t offsetMinutes);

/// Calendar fields of a LocalDateTime's wall-clock time.
struct DateTimeFields {
    int64_t year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    /// Sub-second part, 0 to kTicksPerSecond - 1.
    int64_t fractionTicks = 0;
    bool operator==(const DateTimeFields&) const = default;
};

/// Splits the wall-clock ticks into calendar fields (proleptic Gregorian; negative ticks give
/// years before 1, which FormatIso8601 writes but ParseIso8601 rejects).
DateTimeFields ToFields(const LocalDateTime& t);

/// Source of the current local time; replaceable in tests.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() = 0;
};

/// The system clock with the machine's local UTC offset.
Clock& SystemClock();

}  // namespace kelp
