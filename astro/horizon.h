// How high an object stands above a site's horizon, and when it next rises:
// for refusing a goto below the horizon and saying when to try again.
//
// The altitude is geometric (no refraction), from the Greenwich apparent
// sidereal time (ERFA's eraGst06a, consistent with the IAU 2006/2000A
// equinox of date that astro/equinox.h and astro/solar_system.h give places
// in) with UT1 taken as UTC: the at most 0.9 s between them moves an object
// by at most 14 arcseconds.
#pragma once

#include <functional>
#include <optional>

#include "astro/equinox.h"
#include "astro/solar_system.h"

namespace velno::astro {

/// Geometric altitude (radians, no refraction) of a place of date `ofDate`
/// seen from `site` at the UTC instant `utcSeconds` (POSIX seconds). NaN in
/// a build without ERFA.
double AltitudeOfDate(const RaDec& ofDate, double utcSeconds, const Site& site);

/// The first instant after `utcSeconds`, and no later than `utcSeconds +
/// searchSeconds`, at which the object whose place of date at time t is
/// `placeAt(t)` rises through the altitude `horizon` (radians) as seen from
/// `site`; good to a few seconds. nullopt when it does not: it never rises at
/// this latitude, never sets (then it does not rise either), or rises only
/// later than the span. An object already up gets its next rising, after it
/// has set. The span is sampled every five minutes: an object up for less
/// than that may fall between two samples and not be seen to rise (at middle
/// latitudes, one whose highest point is within some 6" of `horizon`).
std::optional<double> NextRising(const std::function<RaDec(double)>& placeAt, double utcSeconds,
                                 const Site& site, double horizon = 0.0,
                                 double searchSeconds = 2 * 86400.0);

}  // namespace velno::astro
