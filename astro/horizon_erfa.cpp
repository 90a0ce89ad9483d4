// The altitude of a place of date, on ERFA's sidereal time.
#include <erfa.h>

#include <cmath>

#include "astro/erfa_dates.h"
#include "astro/horizon.h"

namespace velno::astro {

double AltitudeOfDate(const RaDec& ofDate, double utcSeconds, const Site& site) {
    const ErfaDates dates = DatesOfUtc(utcSeconds);
    // UT1 taken as UTC; the places are on the true equator and equinox of
    // date, so the hour angle is from apparent sidereal time.
    const double siderealTime = eraGst06a(dates.utc1, dates.utc2, dates.tt1, dates.tt2);
    const double hourAngle = siderealTime + site.longitude - ofDate.ra;
    const double sinAltitude = std::sin(site.latitude) * std::sin(ofDate.dec) +
                               std::cos(site.latitude) * std::cos(ofDate.dec) * std::cos(hourAngle);
    return std::asin(std::fmax(-1.0, std::fmin(1.0, sinAltitude)));
}

}  // namespace velno::astro
