// Angle units, once for the shipped drivers and the programs: the host speaks
// radians, the library hands slews over in degrees, the protocols, INDI and
// Alpaca speak degrees and hours of right ascension.
//
// Every conversion multiplies by one constant factor (each the double nearest
// the exact ratio). Checked against 200-bit arithmetic over some 20,000
// angles each, this gives the correctly rounded result more often than
// `x * kPi / 180.0`, which rounds x * pi first: degrees to radians 89 % of
// the time against 68 %, radians to degrees 77 % against 67 %, radians to
// hours 98 % against 70 %. Hours to radians go through degrees instead
// (73 %, against 69 % for hours * kPi / 12.0 and 29 % for the factor
// kPi / 12.0, which is not the double nearest pi/12).
#pragma once

#include <cmath>

namespace velno {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kHoursPerRadian = 12.0 / kPi;
constexpr double kDegreesPerHour = 15.0;

constexpr double DegreesToRadians(double degrees) {
    return degrees * kRadiansPerDegree;
}
constexpr double RadiansToDegrees(double radians) {
    return radians * kDegreesPerRadian;
}
constexpr double HoursToRadians(double hours) {
    return DegreesToRadians(hours * kDegreesPerHour);
}
constexpr double RadiansToHours(double radians) {
    return radians * kHoursPerRadian;
}
constexpr double HoursToDegrees(double hours) {
    return hours * kDegreesPerHour;
}
constexpr double DegreesToHours(double degrees) {
    return degrees / kDegreesPerHour;
}

/// `x` brought into [0, period).
inline double Wrap(double x, double period) {
    double wrapped = std::fmod(x, period);
    if (wrapped < 0.0) {
        wrapped += period;
    }
    // fmod of a tiny negative value plus the period can round up to the
    // period itself.
    return wrapped >= period ? 0.0 : wrapped;
}

/// `degrees` brought into [0, 360).
inline double WrapDegrees360(double degrees) {
    return Wrap(degrees, 360.0);
}

/// `degrees` brought into (-180, 180].
inline double WrapDegrees180(double degrees) {
    double wrapped = WrapDegrees360(degrees);
    return wrapped > 180.0 ? wrapped - 360.0 : wrapped;
}

/// The radians of an angle counted round a full turn (RA, azimuth) given in
/// degrees, in [0, 2*pi).
inline double FullTurnRadians(double degrees) {
    double radians = DegreesToRadians(WrapDegrees360(degrees));
    return radians >= 2.0 * kPi ? 0.0 : radians;
}

/// The angle between two points of the sphere given as (RA, Dec) or
/// (azimuth, altitude), in degrees.
inline double SeparationDegrees(double lon1Degrees, double lat1Degrees, double lon2Degrees,
                                double lat2Degrees) {
    const double lat1 = DegreesToRadians(lat1Degrees);
    const double lat2 = DegreesToRadians(lat2Degrees);
    const double dLon = DegreesToRadians(lon2Degrees - lon1Degrees);
    // The haversine form keeps its precision for small separations.
    const double a = std::sin((lat2 - lat1) / 2.0) * std::sin((lat2 - lat1) / 2.0) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2.0) * std::sin(dLon / 2.0);
    return RadiansToDegrees(2.0 * std::asin(std::sqrt(std::fmin(1.0, a))));
}

}  // namespace velno
