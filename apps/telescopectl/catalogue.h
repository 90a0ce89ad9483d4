// Catalogue coordinates (J2000, ICRS) and the coordinates of the equinox of
// date ("JNow") that telescopes take and report.
//
// The conversion is the shared one of astro/equinox.h (ERFA's eraPnm06a, no
// aberration, so J2000 -> JNow -> J2000 is exact).
#pragma once

#include "slew_watch.h"

namespace telescopectl {

/// False when this telescopectl was built without ERFA: the two conversions
/// below then give back their argument unchanged.
bool CatalogueConversionAvailable();

/// ICRS (J2000) right ascension and declination to the true equator and
/// equinox of the UTC instant `utcSeconds` (POSIX seconds). Radians; the
/// right ascension comes out in [0, 2pi).
Equatorial CatalogueToDate(const Equatorial& catalogue, double utcSeconds);

/// The inverse: of date at `utcSeconds` back to ICRS (J2000).
Equatorial DateToCatalogue(const Equatorial& ofDate, double utcSeconds);

}  // namespace telescopectl
