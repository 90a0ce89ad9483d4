// The bodies in a build without ERFA: their names only, no places.
#include <limits>

#include "astro/solar_system.h"

namespace velno::astro {

bool SolarSystemAvailable() {
    return false;
}

RaDec BodyOfDate(Body, double, const Site*) {
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    return {unknown, unknown};
}

}  // namespace velno::astro
