// Angle units shared by the shipped drivers: the host speaks radians, the
// library hands slews over in degrees, the protocols speak their own forms.
#pragma once

#include <cmath>

namespace velno::drivers {

constexpr double kPi = 3.14159265358979323846;

constexpr double DegreesToRadians(double degrees) {
    return degrees * (kPi / 180.0);
}
constexpr double RadiansToDegrees(double radians) {
    return radians * (180.0 / kPi);
}

/// `degrees` brought into [0, 360).
inline double WrapDegrees360(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    // fmod of a tiny negative value plus 360 can round up to 360 itself.
    return wrapped >= 360.0 ? 0.0 : wrapped;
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

}  // namespace velno::drivers

namespace velno::drivers {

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

}  // namespace velno::drivers
