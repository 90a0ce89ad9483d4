// The distance from the Sun, with the Sun's apparent place of date from
// astro/solar_system.h (geocentric: the Sun's parallax is 9", nothing
// beside a safety distance of degrees).
#include "sun_guard.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "astro/solar_system.h"
#include "base/angles.h"

namespace velno::apps {
namespace {

using velno::RadiansToDegrees;

std::string OneDecimal(double value) {
    if (!std::isfinite(value)) {
        return "an unknown number of";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

double UtcSecondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

SunCheck CheckSunDistance(double raHours, double decDegrees, double utcSeconds, bool solarFilter) {
    if (!astro::SolarSystemAvailable()) {
        return {SunVerdict::Unchecked, 0.0};
    }
    const astro::RaDec sun = astro::BodyOfDate(astro::Body::Sun, utcSeconds, nullptr);
    const double distance =
        velno::SeparationDegrees(RadiansToDegrees(sun.ra), RadiansToDegrees(sun.dec),
                                 velno::HoursToDegrees(raHours), decDegrees);
    // A distance that cannot be computed is never taken for a far one (the
    // separation's formula alone would make a NaN right ascension 180°).
    const bool known = std::isfinite(raHours) && std::isfinite(decDegrees);
    if (!known || !(distance >= kSunSafetyDegrees)) {
        return {solarFilter ? SunVerdict::NearWithFilter : SunVerdict::Refused,
                known ? distance : std::numeric_limits<double>::quiet_NaN()};
    }
    return {SunVerdict::Clear, distance};
}

SunCheck CheckSunDistanceNow(double raHours, double decDegrees, bool solarFilter) {
    return CheckSunDistance(raHours, decDegrees, UtcSecondsNow(), solarFilter);
}

std::string SunCheckText(const SunCheck& check, const std::string& filterHint) {
    const std::string distance = OneDecimal(check.distanceDegrees) + " degrees from the Sun";
    switch (check.verdict) {
        case SunVerdict::Clear:
            return "";
        case SunVerdict::Refused:
            return "refused: the target is " + distance + " (a goto keeps at least " +
                   OneDecimal(kSunSafetyDegrees) +
                   "): sunlight through a telescope or its finder without a safe solar filter "
                   "over the aperture blinds at once and can burn the telescope. With such "
                   "filters fitted, " +
                   filterHint + ".";
        case SunVerdict::NearWithFilter:
            return "WARNING: pointing " + distance +
                   ". Keep the solar filter over the aperture and cover or remove the "
                   "finder; never look through an unfiltered telescope.";
        case SunVerdict::Unchecked:
            break;
    }
    return "the distance from the Sun is not checked: this program was built without ERFA; "
           "make sure the target is far from the Sun.";
}

}  // namespace velno::apps
