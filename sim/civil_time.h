// Calendar dates and times of day, converted to and from POSIX seconds
// without the C library's time-zone machinery.
#pragma once

namespace velno::sim {

/// A date and time on the proleptic Gregorian calendar, in whatever zone the
/// caller means (the protocols carry local time; the mount keeps UTC).
struct CivilTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    double second = 0;  // 0 <= second < 60
};

/// Seconds since 1970-01-01 00:00:00 of the same zone.
double SecondsFromCivil(const CivilTime& time);
/// The inverse of SecondsFromCivil; `seconds` may be negative.
CivilTime CivilFromSeconds(double seconds);
/// True when year/month/day name a real day and the time of day is in range.
bool IsValidCivil(const CivilTime& time);

}  // namespace velno::sim
