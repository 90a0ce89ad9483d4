// The altitude of a place of date, on ERFA's sidereal time.
#include <cmath>

#include "astro/horizon.h"
#include "astro/sidereal.h"

namespace velno::astro {

double AltitudeOfDate(const RaDec& ofDate, double utcSeconds, const Site& site) {
    // The places are on the true equator and equinox of date, so the hour
    // angle is from apparent sidereal time.
    const double siderealTime = GreenwichApparentSiderealTime(utcSeconds);
    const double hourAngle = siderealTime + site.longitude - ofDate.ra;
    const double sinAltitude = std::sin(site.latitude) * std::sin(ofDate.dec) +
                               std::cos(site.latitude) * std::cos(ofDate.dec) * std::cos(hourAngle);
    return std::asin(std::fmax(-1.0, std::fmin(1.0, sinAltitude)));
}

}  // namespace velno::astro
