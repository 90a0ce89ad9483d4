// A build without ERFA: the bodies keep their names, but nothing has a place
// or an altitude, and nothing is ever said to rise.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "astro/horizon.h"
#include "astro/solar_system.h"
#include "sun_guard.h"

namespace velno::astro {
namespace {

TEST(SolarSystemWithoutErfa, SaysSoAndKeepsTheNames) {
    EXPECT_FALSE(SolarSystemAvailable());
    EXPECT_EQ(BodyByName("saturn"), Body::Saturn);
    EXPECT_STREQ(BodyName(Body::Moon), "Moon");
}

TEST(SolarSystemWithoutErfa, HasNoPlacesAltitudesOrRisings) {
    const Site site{0.8, 0.2, 100.0};
    const RaDec moon = BodyOfDate(Body::Moon, 1.8e9, &site);
    EXPECT_TRUE(std::isnan(moon.ra));
    EXPECT_TRUE(std::isnan(moon.dec));
    EXPECT_TRUE(std::isnan(AltitudeOfDate({1.0, 0.1}, 1.8e9, site)));
    EXPECT_FALSE(NextRising([](double) { return RaDec{1.0, 0.1}; }, 1.8e9, site));
}

// The programs' Sun check cannot run: it says so, and lets the goto go with
// that said rather than refuse every goto (see apps/common/sun_guard.h).
TEST(SolarSystemWithoutErfa, TheSunCheckSaysItCannotRun) {
    const apps::SunCheck check = apps::CheckSunDistance(17.7, -23.4, 1.8e9, false);
    EXPECT_EQ(check.verdict, apps::SunVerdict::Unchecked);
    EXPECT_FALSE(check.Refused());
    EXPECT_NE(apps::SunCheckText(check, "").find("not checked"), std::string::npos);
}

}  // namespace
}  // namespace velno::astro
