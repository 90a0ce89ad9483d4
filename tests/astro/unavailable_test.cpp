// A build without ERFA: the bodies keep their names, but nothing has a place
// or an altitude, and nothing is ever said to rise.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/horizon.h"
#include "astro/solar_system.h"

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

}  // namespace
}  // namespace velno::astro
