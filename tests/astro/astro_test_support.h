// Dates, angles and separations for the astro tests, written on ERFA's
// calendar and vector routines.
#pragma once

#include <erfa.h>
#include <erfam.h>

#include "astro/equinox.h"

namespace velno::astro::test {

constexpr double kDegree = ERFA_DD2R;
constexpr double kArcminute = ERFA_DD2R / 60;
constexpr double kArcsecond = ERFA_DAS2R;
constexpr double kHour = ERFA_D2PI / 24;  // of right ascension or hour angle

/// POSIX seconds of a UTC calendar date and time of day in hours.
inline double UtcSeconds(int year, int month, int day, double hours) {
    double mjd0 = 0, mjd = 0;
    eraCal2jd(year, month, day, &mjd0, &mjd);
    return (mjd0 + mjd - 2440587.5) * 86400.0 + hours * 3600.0;
}

/// POSIX seconds of a Terrestrial Time calendar date and time of day, as
/// published ephemerides give instants ("0h TD"): TT - UTC is the leap
/// seconds of the day plus 32.184 s.
inline double UtcSecondsOfTt(int year, int month, int day, double hours) {
    double leapSeconds = 0;
    eraDat(year, month, day, hours / 24, &leapSeconds);
    return UtcSeconds(year, month, day, hours) - leapSeconds - 32.184;
}

/// Angle between two places (radians).
inline double Separation(const RaDec& a, const RaDec& b) {
    return eraSeps(a.ra, a.dec, b.ra, b.dec);
}

/// Right ascension from hours, minutes, seconds; declination from degrees,
/// arcminutes, arcseconds and a sign.
inline double HoursToRadians(int h, int m, double s) {
    return (h + m / 60.0 + s / 3600.0) * kHour;
}
inline double DegreesToRadians(char sign, int d, int m, double s) {
    const double magnitude = (d + m / 60.0 + s / 3600.0) * kDegree;
    return sign == '-' ? -magnitude : magnitude;
}

}  // namespace velno::astro::test
