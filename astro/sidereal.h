// Sidereal time, for whatever turns a mount's axes into places of date: the
// horizon checks here and a driver whose mount knows only its motor steps.
//
// Apparent (equinox-based) Greenwich sidereal time from ERFA's eraGst06a,
// consistent with the IAU 2006/2000A places of date of astro/equinox.h, with
// UT1 taken as UTC (at most 0.9 s apart: 14 arcseconds of hour angle).
#pragma once

namespace velno::astro {

/// Greenwich apparent sidereal time at the UTC instant `utcSeconds` (POSIX
/// seconds), radians in [0, 2pi).
double GreenwichApparentSiderealTime(double utcSeconds);

}  // namespace velno::astro
