// Calendar time for the drivers' clock commands: UTC seconds broken down into
// a calendar date and a time of day, and the computer's own clock and zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velno {

/// A calendar date and time of day (proleptic Gregorian, no zone attached).
struct CivilTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    bool operator==(const CivilTime& other) const {
        return year == other.year && month == other.month && day == other.day &&
               hour == other.hour && minute == other.minute && second == other.second;
    }
};

/// The calendar reading of `unixSeconds` (seconds since 1970-01-01T00:00:00
/// of whatever zone the caller has already added).
CivilTime CivilTimeAt(std::int64_t unixSeconds);
/// The inverse of CivilTimeAt.
std::int64_t UnixSecondsOf(const CivilTime& time);

/// Seconds since 1970 UTC from an ISO 8601 UTC date and time as Alpaca's
/// UTCDate and INDI's TIME_UTC carry it: "YYYY-MM-DDTHH:MM:SS", an optional
/// fraction of a second, an optional 'Z'. Nothing for any other text or a
/// day the month does not have.
std::optional<double> ParseIsoUtc(std::string_view text);

/// The computer's clock, UTC, in whole seconds.
std::int64_t CurrentUnixSeconds();
/// The computer's clock, UTC seconds with their fraction (microseconds), for
/// drivers that point by it: a second is 15 arcseconds of the sky.
double CurrentUtcSeconds();
/// The computer's clock, UTC seconds with their fraction (microseconds), for
/// drivers that point by it: a second is 15 arcseconds of the sky.
double CurrentUtcSeconds();
/// The computer's local-time offset from UTC at `unixSeconds`, in minutes,
/// east positive (daylight saving included).
int ComputerUtcOffsetMinutes(std::int64_t unixSeconds);

/// UTC offsets a real zone can have: UTC-12:00 .. UTC+14:00.
constexpr int kMinUtcOffsetMinutes = -12 * 60;
constexpr int kMaxUtcOffsetMinutes = 14 * 60;
inline bool IsPlausibleUtcOffset(int minutes) {
    return minutes >= kMinUtcOffsetMinutes && minutes <= kMaxUtcOffsetMinutes;
}

}  // namespace velno
