// Test support: the targets every program's Sun check is tried with, worked
// out for this moment: the Sun itself, points just inside and just outside
// the safety distance (due north of the Sun, so the distance is the
// declination's difference alone), Mercury wherever it stands now, and a
// point far from the Sun.
#pragma once

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "astro/solar_system.h"
#include "sun_guard.h"

namespace velno::test {

struct SunTarget {
    std::string name;
    double raHours;
    double decDegrees;
    double sunDistanceDegrees;
    bool refused;      // without the solar-filter option
    std::string body;  // "Sun", "Mercury": the target has a name too
};

/// For gtest's messages: the case's name, not its bytes.
inline void PrintTo(const SunTarget& target, std::ostream* out) {
    *out << target.name;
}

inline double NowUtcSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

inline std::vector<SunTarget> SunTargetsNow() {
    constexpr double kRadian = 180.0 / 3.14159265358979323846;
    const double now = NowUtcSeconds();
    const astro::RaDec sun = astro::BodyOfDate(astro::Body::Sun, now, nullptr);
    const astro::RaDec mercury = astro::BodyOfDate(astro::Body::Mercury, now, nullptr);
    const double sunRa = sun.ra * kRadian / 15.0;
    const double sunDec = sun.dec * kRadian;
    const double limit = apps::kSunSafetyDegrees;
    const double mercuryDistance =
        std::acos(std::sin(sun.dec) * std::sin(mercury.dec) +
                  std::cos(sun.dec) * std::cos(mercury.dec) * std::cos(sun.ra - mercury.ra)) *
        kRadian;
    return {
        {"TheSun", sunRa, sunDec, 0.0, true, "Sun"},
        {"JustInside", sunRa, sunDec + limit - 0.5, limit - 0.5, true, ""},
        {"JustOutside", sunRa, sunDec + limit + 0.5, limit + 0.5, false, ""},
        {"MercuryNow", mercury.ra * kRadian / 15.0, mercury.dec * kRadian, mercuryDistance,
         mercuryDistance < limit, "Mercury"},
        {"Far", sunRa, sunDec + 60.0, 60.0, false, ""},
    };
}

}  // namespace velno::test
