// A little sky arithmetic for the demo: where the meridian is now, so the
// tour slews to targets that stand well above the horizon.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace telescopectl {

/// Greenwich mean sidereal time in hours for a UTC instant (good to about a
/// second over this century, plenty to pick targets).
double GreenwichSiderealHours(std::time_t utc);

/// Altitude in degrees of (ra, dec) seen from `latitude` at `siderealHours`
/// local sidereal time.
double AltitudeDegrees(double raHours, double decDegrees, double latitudeDegrees,
                       double localSiderealHours);

struct DemoTarget {
    std::string name;
    double raHours;
    double decDegrees;
};

/// Two targets high in the sky of the site at `utc`, east and west of the
/// meridian, so the tour shows two real slews.
std::vector<DemoTarget> DemoTargets(double latitudeDegrees, double longitudeDegrees,
                                    std::time_t utc);

}  // namespace telescopectl
