// Sky arithmetic for the demo.
#include "sky.h"

#include <algorithm>
#include <cmath>

#include "angles.h"

namespace telescopectl {
namespace {

double WrapHours(double hours) {
    double wrapped = std::fmod(hours, 24.0);
    return wrapped < 0 ? wrapped + 24.0 : wrapped;
}

}  // namespace

double GreenwichSiderealHours(std::time_t utc) {
    // Days from J2000.0 (2000-01-01 12:00 UTC, Unix time 946728000).
    const double days = (static_cast<double>(utc) - 946728000.0) / 86400.0;
    return WrapHours(18.697374558 + 24.06570982441908 * days);
}

double AltitudeDegrees(double raHours, double decDegrees, double latitudeDegrees,
                       double localSiderealHours) {
    const double hourAngle = HoursToRadians(localSiderealHours - raHours);
    const double dec = DegreesToRadians(decDegrees);
    const double lat = DegreesToRadians(latitudeDegrees);
    const double sinAlt =
        std::sin(dec) * std::sin(lat) + std::cos(dec) * std::cos(lat) * std::cos(hourAngle);
    return RadiansToDegrees(std::asin(std::clamp(sinAlt, -1.0, 1.0)));
}

std::vector<DemoTarget> DemoTargets(double latitudeDegrees, double longitudeDegrees,
                                    std::time_t utc) {
    const double lst = WrapHours(GreenwichSiderealHours(utc) + longitudeDegrees / 15.0);
    // Declinations toward the pole from the zenith keep both targets high
    // at any site; one an hour east of the meridian, one two hours west.
    const double towardPole = latitudeDegrees >= 0 ? 1.0 : -1.0;
    const double decEast = std::clamp(latitudeDegrees + towardPole * 10.0, -80.0, 80.0);
    const double decWest = std::clamp(latitudeDegrees - towardPole * 20.0, -80.0, 80.0);
    return {
        {"a point an hour east of the meridian", WrapHours(lst + 1.0), decEast},
        {"a point two hours west of the meridian", WrapHours(lst - 2.0), decWest},
    };
}

}  // namespace telescopectl
