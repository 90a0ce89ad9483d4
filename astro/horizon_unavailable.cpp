// The altitude in a build without ERFA: unknown.
#include <limits>

#include "astro/horizon.h"

namespace velno::astro {

double AltitudeOfDate(const RaDec&, double, const Site&) {
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace velno::astro
