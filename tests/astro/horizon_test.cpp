// Altitudes from a site and the next rising: against a published sidereal
// time, a published rising, and the geometry of the crossing itself.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/horizon.h"
#include "astro/solar_system.h"
#include "astro_test_support.h"

namespace velno::astro {
namespace {

using namespace test;

// Meeus, Astronomical Algorithms (2nd ed.), example 12.b: on 1987 April 10
// at 0h UT the apparent sidereal time at Greenwich is 13h10m46.1351s.
const double kMeeusInstant = UtcSeconds(1987, 4, 10, 0.0);
const double kMeeusSiderealTime = HoursToRadians(13, 10, 46.1351);

struct AltitudeCase {
    const char* name;
    double latitude;
    double longitude;
    double hourAngle;  // at the site, west positive
    double dec;
    double expectedAltitude;
};

// A place on the equator six hours from the meridian is on the horizon from
// every latitude, and there the altitude changes fastest with the hour angle
// (cos(latitude) times 15" per second of time): 0.3" is 0.03 s of sidereal
// time. On the meridian the altitude is 90 deg minus |latitude - dec|; the
// pole of date stands at the latitude.
const AltitudeCase kAltitudeCases[] = {
    {"setting point, Greenwich meridian", 45 * kDegree, 0.0, 6 * kHour, 0.0, 0.0},
    {"rising point, 100 deg east", 30 * kDegree, 100 * kDegree, -6 * kHour, 0.0, 0.0},
    {"setting point, 70 deg west, south", -33 * kDegree, -70 * kDegree, 6 * kHour, 0.0, 0.0},
    {"meridian, north of zenith", 40 * kDegree, 10 * kDegree, 0.0, 60 * kDegree, 70 * kDegree},
    {"meridian, south of zenith", 40 * kDegree, -120 * kDegree, 0.0, -20 * kDegree, 30 * kDegree},
    {"lower culmination", 60 * kDegree, 25 * kDegree, 12 * kHour, 45 * kDegree, 15 * kDegree},
    {"pole of date", 52 * kDegree, 13 * kDegree, 3 * kHour, 90 * kDegree, 52 * kDegree},
    {"nadir", 0.0, 0.0, 12 * kHour, 0.0, -90 * kDegree},
};

class AltitudeOfDateTest : public ::testing::TestWithParam<AltitudeCase> {};

TEST_P(AltitudeOfDateTest, FollowsThePublishedSiderealTime) {
    const auto& row = GetParam();
    const double localSiderealTime = kMeeusSiderealTime + row.longitude;
    const RaDec place{eraAnp(localSiderealTime - row.hourAngle), row.dec};
    const Site site{row.latitude, row.longitude, 0.0};
    EXPECT_NEAR(AltitudeOfDate(place, kMeeusInstant, site), row.expectedAltitude, 0.3 * kArcsecond);
}

INSTANTIATE_TEST_SUITE_P(Table, AltitudeOfDateTest, ::testing::ValuesIn(kAltitudeCases));

// A fixed place of date whose hour angle at `start` from `site` is
// `hourAngle`: built on ERFA's sidereal time (checked above).
RaDec PlaceAtHourAngle(double hourAngle, double dec, double start, const Site& site) {
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    eraUtctai(2440587.5, start / 86400.0, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    const double siderealTime = eraGst06a(2440587.5, start / 86400.0, tt1, tt2);
    return {eraAnp(siderealTime + site.longitude - hourAngle), dec};
}

struct RisingCase {
    const char* name;
    double latitude;
    double hourAngleAtStart;
    double dec;
    double horizon;
    double searchSeconds;
    bool rises;
};

const RisingCase kRisingCases[] = {
    {"equator star from the equator", 0.0, 8 * kHour, 0.0, 0.0, 2 * 86400.0, true},
    {"about to rise", 40 * kDegree, -6.8 * kHour, 10 * kDegree, 0.0, 2 * 86400.0, true},
    {"up now: sets first, then rises", 40 * kDegree, -1 * kHour, 10 * kDegree, 0.0, 2 * 86400.0,
     true},
    {"southern star from the south", -35 * kDegree, 11 * kHour, -50 * kDegree, 0.0, 2 * 86400.0,
     true},
    {"below a refracted horizon", 50 * kDegree, 10 * kHour, 5 * kDegree, -34 * kArcminute,
     2 * 86400.0, true},
    {"grazes the horizon once a day", 50 * kDegree, 0.0, -39 * kDegree, 0.0, 2 * 86400.0, true},
    {"never rises here", 50 * kDegree, 0.0, -60 * kDegree, 0.0, 2 * 86400.0, false},
    {"never sets here, so never rises", 50 * kDegree, 0.0, 60 * kDegree, 0.0, 2 * 86400.0, false},
    {"rises only after the span", 0.0, 7 * kHour, 0.0, 0.0, 3600.0, false},
    {"no span at all", 0.0, -6.5 * kHour, 0.0, 0.0, 0.0, false},
    {"negative span", 0.0, -6.5 * kHour, 0.0, 0.0, -600.0, false},
};

class NextRisingTest : public ::testing::TestWithParam<RisingCase> {};

// At the returned instant the object is on the horizon (an object rises at
// most 15" per second of time, and the search ends within a second), was
// below it a minute before and is above it a minute after.
TEST_P(NextRisingTest, ReturnsTheCrossingOrNothing) {
    const auto& row = GetParam();
    const Site site{row.latitude, 20 * kDegree, 100.0};
    const double start = UtcSeconds(2026, 12, 17, 20.0);
    const RaDec place = PlaceAtHourAngle(row.hourAngleAtStart, row.dec, start, site);
    const auto fixed = [place](double) { return place; };
    const auto rising = NextRising(fixed, start, site, row.horizon, row.searchSeconds);
    ASSERT_EQ(rising.has_value(), row.rises);
    if (!rising) {
        return;
    }
    EXPECT_GT(*rising, start);
    EXPECT_LE(*rising, start + row.searchSeconds);
    EXPECT_NEAR(AltitudeOfDate(place, *rising, site), row.horizon, 16 * kArcsecond);
    EXPECT_LT(AltitudeOfDate(place, *rising - 60, site), row.horizon);
    EXPECT_GT(AltitudeOfDate(place, *rising + 60, site), row.horizon);
}

INSTANTIATE_TEST_SUITE_P(Table, NextRisingTest, ::testing::ValuesIn(kRisingCases));

// An object up at the start rises only after it has set: later than its
// setting, which for a star 10 deg north seen from 40 deg north is 7h06m of
// hour angle after the meridian.
TEST(NextRising, AnObjectUpNowRisesAfterItSets) {
    const Site site{40 * kDegree, 20 * kDegree, 100.0};
    const double start = UtcSeconds(2026, 12, 17, 20.0);
    const RaDec place = PlaceAtHourAngle(-1 * kHour, 10 * kDegree, start, site);
    ASSERT_GT(AltitudeOfDate(place, start, site), 0.0);
    const auto rising = NextRising([place](double) { return place; }, start, site);
    ASSERT_TRUE(rising);
    EXPECT_GT(*rising, start + 8 * 3600.0);
    EXPECT_LT(*rising, start + 24 * 3600.0);
}

// Meeus, Astronomical Algorithms (2nd ed.), example 15.a: Venus rises at
// Boston (42deg20' N, 71deg05' W) on 1988 March 20 at 12h25m UT, for the
// standard altitude -0deg34' (refraction at the horizon). His rising is
// interpolated from daily places to a fraction of a minute; one minute
// allowed.
TEST(NextRising, VenusAtBostonRisesAtThePublishedTime) {
    const Site boston{DegreesToRadians('+', 42, 20, 0), DegreesToRadians('-', 71, 5, 0), 0.0};
    const auto venus = [&boston](double t) { return BodyOfDate(Body::Venus, t, &boston); };
    const auto rising =
        NextRising(venus, UtcSeconds(1988, 3, 20, 6.0), boston, -34 * kArcminute, 86400.0);
    ASSERT_TRUE(rising);
    EXPECT_NEAR(*rising, UtcSeconds(1988, 3, 20, 12 + 25.0 / 60), 60.0);
}

// The Moon moves a degree an hour against the stars and its parallax
// changes as it rises; the search follows it.
TEST(NextRising, TheTopocentricMoonIsOnTheHorizonAtItsRising) {
    const Site site{48.2 * kDegree, 16.37 * kDegree, 200.0};
    const auto moon = [&site](double t) { return BodyOfDate(Body::Moon, t, &site); };
    const double start = UtcSeconds(2026, 12, 17, 0.0);
    const auto rising = NextRising(moon, start, site);
    ASSERT_TRUE(rising);
    EXPECT_NEAR(AltitudeOfDate(moon(*rising), *rising, site), 0.0, 16 * kArcsecond);
    EXPECT_LT(AltitudeOfDate(moon(*rising - 60), *rising - 60, site), 0.0);
}

}  // namespace
}  // namespace velno::astro
