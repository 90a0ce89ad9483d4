// simulator.drv's motion through CTelescope, as a host uses it: the Can...
// members, a move at a rate, a guide pulse of 15 arcseconds, tracking and
// its rate, the pier side, home, and a parked mount that refuses every
// motion and stays parked. Motion runs 20 times faster than real time (the
// session reads the scale when it opens); every wait has a hang guard.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include "sim/astro.h"
#include "simulator_session_fixture.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace velno::sim {
namespace {

// Measures the mount's motions through an open CTelescope session by comparing positions before
// and after each one. The fixture sets the time scale, lets its base class open the session, and
// adds a general wait and a starting place away from the zenith. Moves at a rate are checked
// against elapsed time multiplied by the scale, while a guide pulse is checked against a fixed
// distance. The park test comes at the motions from the other side and expects each to be refused.
constexpr double kArcsecond = kPi / (180 * 3600);
constexpr double kTimeScale = 20;

class SimulatorSessionMotion : public test::SimulatorMotionTest {
  protected:
    // The variable comes first because the base class opens the session. TearDown goes the other
    // way round and closes the session before removing it.
    void SetUp() override {
        setenv("VELNO_SIMULATOR_TIME_SCALE", "20", 1);
        SimulatorMotionTest::SetUp();
    }
    void TearDown() override {
        SimulatorMotionTest::TearDown();
        unsetenv("VELNO_SIMULATOR_TIME_SCALE");
    }

    Equatorial Position() { return ReadRaDec(); }
    bool Guiding() {
        int guiding = -1;
        EXPECT_EQ(telescope.IsPulseGuiding(guiding), 1);
        return guiding == 1;
    }
    // Takes any condition, where the fixture's own wait knows only slewing. It gives false when
    // the time is up, so callers assert on the result.
    static bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // 20 degrees south of the zenith, east of the meridian, at once.
    void PlaceInTheSky() {
        const Equatorial zenith = Position();
        // A larger right ascension lies east of the meridian. NormalizeAngle brings a sum such as
        // 355 + 10 back to 5 degrees.
        PlaceAt({NormalizeAngle(zenith.ra + Radians(10)), zenith.dec - Radians(20)});
    }
};

TEST_F(SimulatorSessionMotion, OffersEveryMotionMember) {
    EXPECT_EQ(telescope.CanReportAxisRates(), 1);
    EXPECT_EQ(telescope.CanMoveAxis(), 1);
    EXPECT_EQ(telescope.CanPulseGuide(), 1);
    EXPECT_EQ(telescope.CanReportPulseGuiding(), 1);
    EXPECT_EQ(telescope.CanGetGuideRates(), 1);
    EXPECT_EQ(telescope.CanSetGuideRates(), 1);
    EXPECT_EQ(telescope.CanGetTracking(), 1);
    EXPECT_EQ(telescope.CanSetTracking(), 1);
    EXPECT_EQ(telescope.CanListTrackingRates(), 1);
    EXPECT_EQ(telescope.CanGetTrackingRate(), 1);
    EXPECT_EQ(telescope.CanSetTrackingRate(), 1);
    EXPECT_EQ(telescope.CanGetPierSide(), 1);
    EXPECT_EQ(telescope.CanFindHome(), 1);
    EXPECT_EQ(telescope.CanReportAtHome(), 1);
}

TEST_F(SimulatorSessionMotion, MovesAtARateInsideItsRangeAndRefusesOneBeyond) {
    double ranges[2 * VELNO_MAX_AXIS_RATES] = {};
    int count = 0;
    ASSERT_EQ(telescope.AxisRates(VELNO_AXIS_SECONDARY, ranges, VELNO_MAX_AXIS_RATES, count), 1);
    ASSERT_EQ(count, 1);
    // The range ends at 4 degrees a second, so this asks for 6.
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, ranges[1] * 1.5), VELNO_INVALID_VALUE);

    PlaceInTheSky();
    const Equatorial start = Position();
    // Taken before the move starts and read again after it stops, so the measured time covers the
    // whole move and slightly more. The 5 percent tolerance takes up the difference.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, -0.05), 1);
    EXPECT_TRUE(Slewing());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A rate of 0 stops the axis and ends the slewing state.
    ASSERT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, 0), 1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(Slewing());
    // The expected distance is 0.05 x 20 x 0.5 = 0.5 degrees for a move of exactly half a second.
    // The negative rate moves south, so the start comes first in the subtraction.
    EXPECT_NEAR(Degrees(start.dec - Position().dec) / (0.05 * kTimeScale * seconds), 1.0, 0.05);
}

// The pulse's length is the mount's own, so the distance is exact however
// late the host asks.
TEST_F(SimulatorSessionMotion, ATwoSecondPulseAtHalfSiderealMovesFifteenArcsecondsNorth) {
    PlaceInTheSky();
    const Equatorial start = Position();
    ASSERT_EQ(telescope.PulseGuide(VELNO_GUIDE_NORTH, 2000), 1);
    EXPECT_TRUE(Guiding());
    ASSERT_TRUE(WaitFor([&] { return !Guiding(); }));
    const Equatorial after = Position();
    // Half the sidereal rate is 7.52 arcseconds a second, and two seconds of it make 15.04. The
    // time scale does not enter: it shortens the wait, not the distance.
    EXPECT_NEAR((after.dec - start.dec) / kArcsecond, 15.04, 0.01);
    // Right ascension stays put only if tracking goes on during the pulse.
    EXPECT_LT(std::fabs(SignedAngle(after.ra - start.ra)) / kArcsecond, 0.01);
}

TEST_F(SimulatorSessionMotion, TracksAtTheChosenRateAndSwitchesOff) {
    ASSERT_EQ(telescope.SetTrackingRate(VELNO_TRACK_SOLAR), 1);
    int rate = -1, tracking = -1;
    ASSERT_EQ(telescope.GetTrackingRate(rate), 1);
    EXPECT_EQ(rate, VELNO_TRACK_SOLAR);
    ASSERT_EQ(telescope.SetTracking(0), 1);
    ASSERT_EQ(telescope.GetTracking(tracking), 1);
    EXPECT_EQ(tracking, 0);
    EXPECT_EQ(telescope.SetTrackingRate(VELNO_TRACK_KING), VELNO_INVALID_VALUE) << "not listed";
}

// The side is read as soon as the goto is accepted, without waiting for arrival, so the expected
// side is that of the new target. The second goto is likewise sent without a wait for the first.
TEST_F(SimulatorSessionMotion, PierSideChangesAcrossTheMeridian) {
    const Equatorial zenith = Position();
    int side = -7;
    ASSERT_EQ(telescope.SlewToRADec(NormalizeAngle(zenith.ra + Radians(30)), Radians(30)), 1);
    ASSERT_EQ(telescope.GetPierSide(side), 1);
    EXPECT_EQ(side, VELNO_PIER_WEST) << "looking east";
    ASSERT_EQ(telescope.SlewToRADec(NormalizeAngle(zenith.ra - Radians(30)), Radians(30)), 1);
    ASSERT_EQ(telescope.GetPierSide(side), 1);
    EXPECT_EQ(side, VELNO_PIER_EAST) << "looking west";
}

TEST_F(SimulatorSessionMotion, FindsHomeAtThePoleAndLeavesItWithTheNextMove) {
    int atHome = -1;
    ASSERT_EQ(telescope.IsAtHome(atHome), 1);
    EXPECT_EQ(atHome, 0);
    ASSERT_EQ(telescope.FindHome(), 1);
    EXPECT_TRUE(Slewing());
    ASSERT_TRUE(WaitUntilStill(10));
    ASSERT_EQ(telescope.IsAtHome(atHome), 1);
    EXPECT_EQ(atHome, 1);
    EXPECT_NEAR(Degrees(Position().dec), 90, 1e-9);
    // Being at home ends when the move starts: the state is read at once, before the axis has gone
    // far from the pole.
    ASSERT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, -1), 1);
    ASSERT_EQ(telescope.IsAtHome(atHome), 1);
    EXPECT_EQ(atHome, 0);
}

// A rate of 0, which otherwise stops an axis, is refused here like any other rate. The pole is a
// single point whatever the right ascension, so the separation shows real movement away from it.
TEST_F(SimulatorSessionMotion, ParkedRefusesEveryMotionAndStaysParked) {
    ASSERT_EQ(telescope.Park(), 1);
    ASSERT_TRUE(WaitUntilStill(10));
    const Equatorial parked = Position();
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_PRIMARY, 1), 0);
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_PRIMARY, 0), 0);
    EXPECT_EQ(telescope.PulseGuide(VELNO_GUIDE_EAST, 1000), 0);
    EXPECT_EQ(telescope.FindHome(), 0);
    EXPECT_EQ(telescope.SetTracking(1), 0);
    EXPECT_FALSE(Slewing());
    EXPECT_FALSE(Guiding());
    EXPECT_LT(Separation(Position(), parked), kArcsecond);
    // At Greenwich a declination of 40 degrees never sets, its lowest altitude being 40 - (90 -
    // 51.48) = about 1.5 degrees. The refusal is therefore due to the park and not to the horizon.
    EXPECT_EQ(telescope.SlewToRADec(parked.ra, Radians(40)), 0) << "still parked";
}

}  // namespace
}  // namespace velno::sim
