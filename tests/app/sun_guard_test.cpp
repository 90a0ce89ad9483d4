// The Sun check every goto passes (apps/common/sun_guard.h): a table of
// targets at fixed instants, against the Sun's place computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "astro/solar_system.h"
#include "base/angles.h"
#include "sun_guard.h"

namespace velno::apps {
namespace {

using velno::RadiansToDegrees;

// 2026-12-17 15:00 UTC, POSIX seconds.
constexpr double kWinter = 1797519600.0;

double SeparationFromSun(const astro::RaDec& place, double utc) {
    const astro::RaDec sun = astro::BodyOfDate(astro::Body::Sun, utc, nullptr);
    return velno::SeparationDegrees(RadiansToDegrees(sun.ra), RadiansToDegrees(sun.dec),
                                    RadiansToDegrees(place.ra), RadiansToDegrees(place.dec));
}

// The first midnight (UTC) from 2026 on at which Mercury stands between 7
// and 9 degrees from the Sun.
double MercuryNearTheSun() {
    for (double utc = 1767225600.0; utc < 1767225600.0 + 400 * 86400.0; utc += 86400.0) {
        const double d =
            SeparationFromSun(astro::BodyOfDate(astro::Body::Mercury, utc, nullptr), utc);
        if (d > 7.0 && d < 9.0) {
            return utc;
        }
    }
    return NAN;
}

struct Case {
    const char* name;
    double northOfSunDegrees;  // the target: due north of the Sun by this much
    bool filter;
    SunVerdict verdict;
};

class SunCheckTable : public ::testing::TestWithParam<Case> {};

TEST_P(SunCheckTable, GivesTheVerdictAndTheDistance) {
    if (!astro::SolarSystemAvailable()) {
        GTEST_SKIP() << "built without ERFA";
    }
    const astro::RaDec sun = astro::BodyOfDate(astro::Body::Sun, kWinter, nullptr);
    const double ra = velno::RadiansToHours(sun.ra);
    const double dec = RadiansToDegrees(sun.dec) + GetParam().northOfSunDegrees;
    const SunCheck check = CheckSunDistance(ra, dec, kWinter, GetParam().filter);
    EXPECT_EQ(check.verdict, GetParam().verdict);
    EXPECT_NEAR(check.distanceDegrees, GetParam().northOfSunDegrees, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SunCheckTable,
    ::testing::Values(Case{"TheSun", 0.0, false, SunVerdict::Refused},
                      Case{"TheSunWithAFilter", 0.0, true, SunVerdict::NearWithFilter},
                      Case{"JustInside", kSunSafetyDegrees - 0.1, false, SunVerdict::Refused},
                      Case{"JustOutside", kSunSafetyDegrees + 0.1, false, SunVerdict::Clear},
                      Case{"Far", 70.0, false, SunVerdict::Clear}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SunCheck, MercuryEightDegreesFromTheSunIsRefusedSayingHowFar) {
    if (!astro::SolarSystemAvailable()) {
        GTEST_SKIP() << "built without ERFA";
    }
    const double utc = MercuryNearTheSun();
    ASSERT_TRUE(std::isfinite(utc)) << "no such date found";
    const astro::RaDec mercury = astro::BodyOfDate(astro::Body::Mercury, utc, nullptr);
    const SunCheck check = CheckSunDistance(velno::RadiansToHours(mercury.ra),
                                            RadiansToDegrees(mercury.dec), utc, false);
    ASSERT_TRUE(check.Refused());
    const std::string text = SunCheckText(check, "give --yes-i-have-a-solar-filter");
    char distance[16];
    std::snprintf(distance, sizeof distance, "%.1f", check.distanceDegrees);
    EXPECT_NE(text.find(std::string("the target is ") + distance + " degrees from the Sun"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("--yes-i-have-a-solar-filter"), std::string::npos) << text;
}

TEST(SunCheck, APlaceThatCannotBeComputedIsNeverTakenForAFarOne) {
    if (!astro::SolarSystemAvailable()) {
        GTEST_SKIP() << "built without ERFA";
    }
    EXPECT_TRUE(CheckSunDistance(NAN, 10.0, kWinter, false).Refused());
}

}  // namespace
}  // namespace velno::apps
