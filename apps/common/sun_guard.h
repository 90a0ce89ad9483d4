// The check every goto of the programs passes before anything is sent to the
// mount: how far the target stands from the Sun, and whether a goto may go
// there. telescopectl, velno-alpaca and indi_velno_telescope all ask it, so
// that a target typed in, named, or sent by a client is held to one rule.
#pragma once

#include <string>

namespace velno::apps {

/// The least distance from the Sun's centre, in degrees, that a goto may
/// reach without a solar filter. Sunlight must not enter the telescope nor
/// anything riding on it, allowing for every way the pointing falls short:
///   the Sun's radius                                   0.27
///   half the field of a wide finder or camera lens     5     (a 10° field)
///   a goto mount's error before it is aligned          5     (a clock ten
///     minutes wrong is 2.5°; a polar setup by eye, a few degrees)
///   a finder's misalignment to the main tube           1
/// about 11°, rounded up to 15° for the glare and heat of sunlight falling on
/// the tube's opening. Mercury (at most 28° out) and Venus (47°) stay
/// reachable for most of their evening and morning showings.
constexpr double kSunSafetyDegrees = 15.0;

enum class SunVerdict {
    Clear,           // at least kSunSafetyDegrees from the Sun
    NearWithFilter,  // nearer, and the solar filter is declared: go, with a warning
    Refused,         // nearer, and no solar filter is declared
    // This build cannot place the Sun (no ERFA): the goto goes, saying so.
    // Refusing would leave such a build no goto at all, and the only way
    // past it would be the solar-filter declaration, which users would then
    // learn to give by habit. Every shipped build (the Debian package, the
    // Windows one) has ERFA.
    Unchecked,
};

struct SunCheck {
    SunVerdict verdict = SunVerdict::Unchecked;
    double distanceDegrees = 0.0;  // meaningless when Unchecked
    bool Refused() const { return verdict == SunVerdict::Refused; }
};

/// Where the target (right ascension in hours, declination in degrees, of
/// the equinox of date) stands from the Sun at the UTC instant `utcSeconds`
/// (POSIX seconds), and what a goto there may do.
SunCheck CheckSunDistance(double raHours, double decDegrees, double utcSeconds, bool solarFilter);

/// The same at this moment.
SunCheck CheckSunDistanceNow(double raHours, double decDegrees, bool solarFilter);

/// What to tell the user about `check`, one paragraph without a final line
/// break ("" when Clear). `filterHint` says how to declare the filter, as
/// "give --yes-i-have-a-solar-filter".
std::string SunCheckText(const SunCheck& check, const std::string& filterHint);

}  // namespace velno::apps
