// Catalogue coordinates (J2000, ICRS) and the coordinates of the equinox of
// date ("JNow") that telescopes take and report, in one place for every part
// of velno that converts between them.
//
// The conversion is the rotation by the IAU 2006/2000A bias-precession-
// nutation matrix of the date (ERFA's eraPnm06a): catalogue positions are
// turned to the true equator and equinox of date. Annual aberration (up to
// 20.5") and light deflection are not applied. Both shift a star by an amount
// that depends on the Earth's motion, not on the frame; a telescope aligned on
// real stars takes them up in its alignment, they lie at or below what a
// hand controller resolves, and without them the conversion is a pure
// rotation, so J2000 -> JNow -> J2000 gives back exactly the position typed.
// Proper motion is not applied either: the position is the catalogue's for
// epoch J2000.0.
#pragma once

namespace velno::astro {

/// Right ascension and declination in radians.
struct RaDec {
    double ra;
    double dec;
};

/// False in a build without ERFA: the two conversions below then give back
/// their argument unchanged.
bool EquinoxConversionAvailable();

/// ICRS (J2000) to the true equator and equinox of the UTC instant
/// `utcSeconds` (POSIX seconds). The right ascension comes out in [0, 2pi).
RaDec J2000ToDate(const RaDec& catalogue, double utcSeconds);

/// The inverse: of date at `utcSeconds` back to ICRS (J2000).
RaDec DateToJ2000(const RaDec& ofDate, double utcSeconds);

}  // namespace velno::astro
