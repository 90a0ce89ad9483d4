// Where the Sun, the Moon and the planets stand in the sky, as a telescope
// must point to see them: for "goto Jupiter" and for asking whether a body is
// above the horizon.
//
// The places come out in velno's equinox of date (astro/equinox.h): the true
// equator and equinox of the date. Unlike a catalogue star, a body's
// apparent place does include light time, annual aberration and the Sun's
// light deflection: a body is not where the telescope sees it, and its
// motion during the light time and the Earth's velocity are not something an
// alignment on stars takes up. Topocentric places, from a site on the
// Earth, matter for the Moon (up to a degree) and a little for the nearer
// planets (Venus up to half an arcminute).
//
// Accuracy is set by ERFA's approximate ephemerides: the Moon (eraMoon98)
// to a few arcseconds (18" at worst, 1950-2100). The planets (eraPlan94) are
// good to 7" (Mercury, Venus), 26" (Mars) and 78-87" (Jupiter, Saturn,
// Uranus) in heliocentric longitude, 11" for Neptune (1800-2100, at most 1.5
// times worse 1000-3000); seen from the Earth that is up to 20" for Mercury,
// Venus and Neptune and up to two arcminutes for Mars near opposition and the
// giants: inside any finder's field, and in the eyepiece of most.
#pragma once

#include <optional>
#include <string_view>

#include "astro/equinox.h"

namespace velno::astro {

enum class Body { Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune };

/// Site on the Earth: geodetic latitude (north positive) and longitude (east
/// positive) in radians on the WGS84 ellipsoid, height above it in metres.
struct Site {
    double latitude;
    double longitude;
    double heightMetres;
};

/// False in a build without ERFA. BodyName and BodyByName work in every
/// build; BodyOfDate (and horizon.h's computations) then answer NaN.
bool SolarSystemAvailable();

/// "Sun", "Moon", "Mercury" ... as the body is usually written.
const char* BodyName(Body body);

/// The body whose name `name` is, compared without regard to case ("jupiter",
/// "MOON"); nullopt for anything else (spacing is the caller's to tidy).
std::optional<Body> BodyByName(std::string_view name);

/// Where a telescope must point to see `body` at the UTC instant `utcSeconds`
/// (POSIX seconds): the apparent place (light time, annual aberration and,
/// for all but the Sun, the Sun's light deflection) on the true equator and
/// equinox of date, without refraction. Without a site the place is
/// geocentric; with one it is topocentric (parallax and diurnal aberration
/// of that site; UT1 taken as UTC, polar motion as zero). Radians, the right
/// ascension in [0, 2pi).
RaDec BodyOfDate(Body body, double utcSeconds, const Site* site);

}  // namespace velno::astro
