// UTC to the Julian dates ERFA takes.
#include "astro/erfa_dates.h"

#include <erfa.h>

namespace velno::astro {
namespace {

constexpr double kUnixEpochJulianDate = 2440587.5;
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

ErfaDates DatesOfUtc(double utcSeconds) {
    ErfaDates dates{kUnixEpochJulianDate, utcSeconds / kSecondsPerDay, 0, 0};
    double tai1 = 0, tai2 = 0;
    eraUtctai(dates.utc1, dates.utc2, &tai1, &tai2);
    eraTaitt(tai1, tai2, &dates.tt1, &dates.tt2);
    return dates;
}

}  // namespace velno::astro
