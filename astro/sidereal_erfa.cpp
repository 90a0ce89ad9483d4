// Greenwich apparent sidereal time on ERFA.
#include <erfa.h>

#include "astro/erfa_dates.h"
#include "astro/sidereal.h"

namespace velno::astro {

double GreenwichApparentSiderealTime(double utcSeconds) {
    const ErfaDates dates = DatesOfUtc(utcSeconds);
    return eraGst06a(dates.utc1, dates.utc2, dates.tt1, dates.tt2);
}

}  // namespace velno::astro
