// Positional astronomy for the simulated mount, on ERFA.
//
// Right ascension and declination are apparent coordinates of the equinox of
// date ("JNow"); local sidereal time is the apparent (equinox-based) one, so
// hour angle = LST - RA. Altitudes are geometric: no refraction, as on the
// hand controllers the simulator stands in for. UT1 is taken equal to UTC (the
// two never differ by more than 0.9 s, under 14 arcseconds of hour angle).
#pragma once

namespace velno::sim {

/// An observing site: latitude north positive and longitude EAST positive,
/// both in radians.
struct Site {
    double latitude = 0;
    double longitude = 0;
};

/// Apparent right ascension [0, 2pi) and declination, radians.
struct Equatorial {
    double ra = 0;
    double dec = 0;
};

/// Altitude above the horizon and azimuth from north through east [0, 2pi),
/// radians.
struct Horizontal {
    double alt = 0;
    double az = 0;
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kDegreesPerRadian = 180.0 / kPi;

inline double Radians(double degrees) {
    return degrees / kDegreesPerRadian;
}
inline double Degrees(double radians) {
    return radians * kDegreesPerRadian;
}
/// `angle` brought into [0, 2pi).
double NormalizeAngle(double angle);
/// `angle` brought into [-pi, pi).
double SignedAngle(double angle);

/// Greenwich apparent sidereal time at `utc` (POSIX seconds), radians.
double GreenwichSiderealTime(double utc);
/// Local apparent sidereal time at `site`, radians in [0, 2pi).
double LocalSiderealTime(const Site& site, double utc);

Horizontal ToHorizontal(const Equatorial& position, const Site& site, double utc);
Equatorial ToEquatorial(const Horizontal& position, const Site& site, double utc);

/// Angle between two positions on the sky, radians.
double Separation(const Equatorial& a, const Equatorial& b);

}  // namespace velno::sim
