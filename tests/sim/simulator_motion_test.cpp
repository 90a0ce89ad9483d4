// simulator.drv's optional entry points through CTelescope: a slew reported
// while it runs and stopped on request, park at the celestial pole and
// unpark.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "sim/astro.h"
#include "simulator_session_fixture.h"
#include "velno/telescope.h"

namespace velno::sim {
namespace {

// Checks how a slew, an abort, a park and an unpark follow one another on a session that the
// shared fixture has already opened. Most tests start a motion, read the slewing state at once and
// then either stop it or wait for it to end. A final goto shows whether the mount is still parked,
// since a parked or parking mount answers 0. The speed tests reopen the session, because the time
// scale is taken at opening.
constexpr double kArcsecond = kPi / (180 * 3600);

using test::SimulatorMotionTest;

TEST_F(SimulatorMotionTest, OffersAllFour) {
    EXPECT_EQ(telescope.CanAbortSlew(), 1);
    EXPECT_EQ(telescope.CanReportSlewing(), 1);
    EXPECT_EQ(telescope.CanPark(), 1);
    EXPECT_EQ(telescope.CanUnpark(), 1);
}

// In 300 ms the mount covers about 1.2 of the 40 degrees, so nearly 39 remain, well over the 20
// asked for. A slew still running would add 2 degrees in the next half second. The arcsecond limit
// also needs tracking to go on, as a standing mount would drift by about five arcseconds.
TEST_F(SimulatorMotionTest, ReportsASlewAndStopsItWhereItIs) {
    EXPECT_FALSE(Slewing());
    const Equatorial start = ReadRaDec();
    // 40 degrees south of the zenith: ten seconds at 4 degrees/s.
    const Equatorial target{start.ra, start.dec - Radians(40)};
    ASSERT_EQ(telescope.SlewToRADec(target.ra, target.dec), 1);
    EXPECT_TRUE(Slewing());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(telescope.AbortSlew(), 1);
    EXPECT_FALSE(Slewing());
    const Equatorial stopped = ReadRaDec();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(Separation(ReadRaDec(), stopped), kArcsecond) << "the mount still moves";
    EXPECT_GT(Separation(stopped, target), Radians(20)) << "it went on to the target";
}

// One site and where its mount parks: azimuth 0 for the northern pole and 180 for the southern.
struct ParkCase {
    const char* name;
    double latitudeDegrees;
    double poleDegrees;  // the declination of the park position
    double azimuthDegrees;
};

class SimulatorPark : public SimulatorMotionTest, public ::testing::WithParamInterface<ParkCase> {};

TEST_P(SimulatorPark, ParksAtThePoleRefusesGotosAndUnparks) {
    const ParkCase& site = GetParam();
    ASSERT_EQ(telescope.UpdatePosition(Radians(site.latitudeDegrees), 0, 0), 1);
    // Two degrees from the pole, so the park slew is short.
    const double nearPole = site.poleDegrees - (site.poleDegrees > 0 ? 2 : -2);
    PlaceAt({ReadRaDec().ra, Radians(nearPole)});

    ASSERT_EQ(telescope.Park(), 1);
    EXPECT_TRUE(Slewing());
    EXPECT_EQ(telescope.SlewToRADec(1.0, Radians(nearPole)), 0) << "parking refuses gotos";
    ASSERT_TRUE(WaitUntilStill(10));
    EXPECT_NEAR(Degrees(ReadRaDec().dec), site.poleDegrees, 1e-6);
    double alt = 0, az = 0;
    ASSERT_EQ(telescope.GetAltAz(alt, az), 1);
    // The pole stands as high above the horizon as the site's latitude, so the southern site at
    // -33.87 expects 33.87.
    EXPECT_NEAR(Degrees(alt), std::fabs(site.latitudeDegrees), 0.01);
    EXPECT_NEAR(Degrees(SignedAngle(az - Radians(site.azimuthDegrees))), 0, 0.01);
    EXPECT_EQ(telescope.SlewToRADec(1.0, Radians(nearPole)), 0) << "parked refuses gotos";
    EXPECT_EQ(telescope.Sync(), 0) << "parked refuses syncs";
    EXPECT_EQ(telescope.Park(), 1) << "parking a parked mount";

    ASSERT_EQ(telescope.Unpark(), 1);
    // Two degrees from the pole a star never sets at either site, so the time of day cannot make
    // this goto fail. The earlier answers of 0 therefore come from the park alone.
    EXPECT_EQ(telescope.SlewToRADec(1.0, Radians(nearPole)), 1);
}

INSTANTIATE_TEST_SUITE_P(Sites, SimulatorPark,
                         ::testing::Values(ParkCase{"North", 51.4769, 90, 0},
                                           ParkCase{"South", -33.87, -90, 180}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimeScaleCase {
    const char* name;
    const char* value;  // of VELNO_SIMULATOR_TIME_SCALE when the session opens
    bool faster;
};

class SimulatorTimeScale : public SimulatorMotionTest,
                           public ::testing::WithParamInterface<TimeScaleCase> {
  protected:
    // The variable is removed here rather than in the test body, so it goes even when an assertion
    // ends the test early and later sessions run at normal speed.
    void TearDown() override {
        SimulatorMotionTest::TearDown();
        unsetenv("VELNO_SIMULATOR_TIME_SCALE");
    }
};

// 40 degrees at 4 degrees/s: ten seconds in real time, a fifth of a second
// fifty times faster; the session reads the scale when it opens.
TEST_P(SimulatorTimeScale, RunsSlewsFasterOnlyWhenAskedWithANumberFromOneTo1000) {
    // The fixture's session was opened before the variable was set and would keep its own speed.
    telescope.CloseCommSession();
    setenv("VELNO_SIMULATOR_TIME_SCALE", GetParam().value, 1);
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    const Equatorial start = ReadRaDec();
    ASSERT_EQ(telescope.SlewToRADec(start.ra, start.dec - Radians(40)), 1);
    // The three seconds lie between the two outcomes: 40 / (4 x 50) = 0.2 seconds when the scale
    // is accepted, 10 seconds when it is ignored. A scale of 5000, if it were taken, would end the
    // slew in 2 ms.
    EXPECT_EQ(WaitUntilStill(3), GetParam().faster);
}

INSTANTIATE_TEST_SUITE_P(Values, SimulatorTimeScale,
                         ::testing::Values(TimeScaleCase{"Fifty", "50", true},
                                           TimeScaleCase{"NotANumber", "fast", false},
                                           TimeScaleCase{"BelowRealTime", "0.5", false},
                                           TimeScaleCase{"BeyondTheLimit", "5000", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pole is about 38.5 degrees from the starting point, nearly ten seconds of travel, so the
// park is surely under way when it is stopped. The goto is accepted only if the abort also cleared
// the parking state.
TEST_F(SimulatorMotionTest, StoppingAParkAbandonsIt) {
    ASSERT_EQ(telescope.Park(), 1);  // from the zenith: a long way to the pole
    EXPECT_TRUE(Slewing());
    ASSERT_EQ(telescope.AbortSlew(), 1);
    EXPECT_FALSE(Slewing());
    const Equatorial here = ReadRaDec();
    EXPECT_EQ(telescope.SlewToRADec(here.ra, here.dec - Radians(1)), 1) << "still parked";
}

// Unpark has to end the travel as well as the parking state, so no separate abort is needed before
// the next goto.
TEST_F(SimulatorMotionTest, UnparkingAMountOnItsWayStopsIt) {
    ASSERT_EQ(telescope.Park(), 1);
    ASSERT_EQ(telescope.Unpark(), 1);
    EXPECT_FALSE(Slewing());
    const Equatorial here = ReadRaDec();
    EXPECT_EQ(telescope.SlewToRADec(here.ra, here.dec - Radians(1)), 1);
}

}  // namespace
}  // namespace velno::sim
