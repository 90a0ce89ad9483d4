// What telescopectl uses of the library's solar-system and horizon
// arithmetic (astro/solar_system.h, astro/horizon.h), in its own units:
// hours and degrees outside, radians only inside.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site.h"
#include "slew_watch.h"

namespace telescopectl {

/// An observing site (the programs' shared one).
using velno::programs::GeoSite;

/// False in a build without ERFA: then no body has a position, and the
/// altitude and rising below cannot be asked.
bool SolarSystemAvailable();

/// The Sun, the Moon and the planets, in the library's order (the index is
/// what the functions below take).
const std::vector<std::string>& SolarSystemNames();
/// The index of the body `name` names (case-blind), or nothing.
std::optional<int> SolarBodyByName(std::string_view name);
/// The index of the Sun.
int SunIndex();

/// Where a telescope points to see body `index` at the UTC instant
/// `utcSeconds`: the apparent place of the true equator and equinox of date,
/// topocentric when `site` is given. Radians.
Equatorial SolarBodyOfDate(int index, double utcSeconds, const GeoSite* site);

/// Geometric altitude in degrees of a place of date seen from `site`.
double AltitudeDegreesOfDate(const Equatorial& ofDate, double utcSeconds, const GeoSite& site);

/// The first instant (UTC seconds) within two days after `utcSeconds` at
/// which the object whose place of date `placeAt` gives rises above the
/// horizon; nothing when it does not.
std::optional<double> NextRisingUtc(const std::function<Equatorial(double)>& placeAt,
                                    double utcSeconds, const GeoSite& site);

}  // namespace telescopectl
