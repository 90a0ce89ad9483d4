// simulator.drv end to end through CTelescope, as a host uses it: open,
// read the position, set site and time, slew and arrive, sync, close.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "sim/astro.h"
#include "sim/clock.h"
#include "test_host.h"
#include "velno/telescope.h"

#ifndef SIMULATOR_DRIVER_PATH
#error "SIMULATOR_DRIVER_PATH must name the built simulator.drv"
#endif

namespace velno::sim {
namespace {

// Runs a whole session through CTelescope against a copy of the driver placed in a test host's
// driver folder. SetUp names the driver in the profile and loads the defaults, and each test opens
// the session itself so that it can change the profile first. Positions are in radians throughout,
// and slews run in real time, so the tests poll the position until it comes within an arcminute of
// the target.
constexpr double kArcminute = kPi / (180 * 60);

class SimulatorDriverTest : public ::testing::Test {
  protected:
    // The copy and the profile entry have to be in place before LoadDefaults, which takes the
    // driver's name from the profile.
    void SetUp() override {
        std::filesystem::copy_file(SIMULATOR_DRIVER_PATH, host.DriverFolder() / "simulator.drv");
        host.profile[{"Telescope", "Driver"}] = "simulator.drv";
        telescope.LoadDefaults();
    }
    void TearDown() override { telescope.CloseCommSession(); }

    Equatorial ReadRaDec() {
        // Outside the range of a right ascension, so a value left unwritten fails the range checks
        // that follow.
        double ra = -1, dec = -1;
        EXPECT_EQ(telescope.GetRADec(ra, dec), 1);
        return {ra, dec};
    }
    // Polls until the telescope stands within an arcminute of `target`;
    // false after `seconds` (the hang guard).
    bool WaitForArrival(const Equatorial& target, double seconds) {
        // The steady clock keeps the limit right when the system time is changed during the wait.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            // Arrival is judged by position alone, so a mount that stops short of the target runs
            // into the time limit and gives false.
            if (Separation(ReadRaDec(), target) < kArcminute) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    test::TestHost host;
    CTelescope telescope;
};

TEST_F(SimulatorDriverTest, OpensWithoutAPortAndOffersEverything) {
    host.profile[{"Telescope", "Port"}] = "99";  // no such port: none is opened
    // Loaded again because SetUp read the profile before the port was changed.
    telescope.LoadDefaults();
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_EQ(telescope.IsConnected(), 1);
    EXPECT_NE(telescope.m_bNoSerialPort, 0);
    EXPECT_EQ(telescope.CanGetRADec(), 1);
    EXPECT_EQ(telescope.CanGetAltAz(), 1);
    EXPECT_EQ(telescope.CanSlew(), 1);
    EXPECT_EQ(telescope.CanSync(), 1);
    EXPECT_EQ(telescope.CanSetTime(), 1);
    EXPECT_EQ(telescope.CanSetPos(), 1);
    EXPECT_EQ(telescope.CloseCommSession(), 1);
    EXPECT_EQ(telescope.IsConnected(), 0);
}

// The zenith's declination equals the site's latitude, which is why 51.4769 is expected. Azimuth
// is only checked for its range, since at the zenith it has no definite value.
TEST_F(SimulatorDriverTest, ReadsRadiansOfAMountAtTheZenith) {
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    const Equatorial position = ReadRaDec();
    EXPECT_GE(position.ra, 0);
    EXPECT_LT(position.ra, kTwoPi);
    EXPECT_NEAR(Degrees(position.dec), 51.4769, 0.01);  // default site: Greenwich
    double alt = 0, az = 0;
    ASSERT_EQ(telescope.GetAltAz(alt, az), 1);
    EXPECT_NEAR(Degrees(alt), 90, 0.1);
    EXPECT_GE(az, 0);
    EXPECT_LT(az, kTwoPi);
}

TEST_F(SimulatorDriverTest, SiteAndTimeGovernTheAltAzOfARaDec) {
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    const Site munich{Radians(48.0), Radians(11.5)};
    ASSERT_EQ(telescope.UpdatePosition(munich.latitude, munich.longitude, 60), 1);
    ASSERT_EQ(telescope.UpdateTime(), 1);
    const Equatorial position = ReadRaDec();
    double alt = 0, az = 0;
    ASSERT_EQ(telescope.GetAltAz(alt, az), 1);
    // Worked out here from the position read, so the driver's answer is compared with the site and
    // time given to it. The sky needs about 12 seconds to turn 0.05 degrees, which leaves room for
    // the moments between the readings.
    const Horizontal expected = ToHorizontal(position, munich, SystemClock().NowUtc());
    EXPECT_NEAR(Degrees(alt), Degrees(expected.alt), 0.05);
    // Azimuths of 359.99 and 0.01 degrees are 0.02 apart; a plain difference would give nearly
    // 360.
    EXPECT_NEAR(Degrees(SignedAngle(az - expected.az)), 0, 0.05);
}

TEST_F(SimulatorDriverTest, RefusesASiteThatIsNoPlace) {
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_EQ(telescope.UpdatePosition(Radians(95), 0, 0), 0);
    // NaN compares false with any limit, so a check written as "greater than the maximum" would
    // let it through.
    EXPECT_EQ(telescope.UpdatePosition(0, std::nan(""), 0), 0);
    EXPECT_EQ(telescope.UpdatePosition(0, 0, 24 * 60), 0);
}

TEST_F(SimulatorDriverTest, SlewsInRealTimeArrivesAndSyncs) {
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    ASSERT_EQ(telescope.UpdatePosition(Radians(48.0), Radians(11.5), 60), 1);
    const Equatorial start = ReadRaDec();
    // 8 degrees south of where the mount points: 2 s at 4 degrees/s.
    const Equatorial target{start.ra, start.dec - Radians(8)};
    ASSERT_EQ(telescope.SlewToRADec(target.ra, target.dec), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Equatorial underway = ReadRaDec();
    // Half a second at 4 degrees a second is about 2 degrees; asking for 0.5 leaves room for a
    // slow start, yet fails if the mount waits or has not moved.
    EXPECT_GT(Separation(underway, start), Radians(0.5));  // it moved meanwhile
    EXPECT_TRUE(WaitForArrival(target, 10));

    EXPECT_EQ(telescope.Sync(), 1);
    EXPECT_LT(Separation(ReadRaDec(), target), kArcminute);
}

// Two refusals are told apart: -1 for a real position that cannot be reached, 0 for numbers that
// are no position. On the meridian the altitude is 90 - latitude + declination, here 90 - 48 - 60
// = -18 degrees. Neither call may move the mount.
TEST_F(SimulatorDriverTest, SlewBelowTheHorizonIsRefusedAsUnreachable) {
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    ASSERT_EQ(telescope.UpdatePosition(Radians(48.0), Radians(11.5), 60), 1);
    const Equatorial start = ReadRaDec();
    // On the meridian 60 degrees south of the equator: 18 degrees below.
    EXPECT_EQ(telescope.SlewToRADec(start.ra, Radians(-60)), -1);
    EXPECT_EQ(telescope.SlewToRADec(start.ra, Radians(100)), 0);  // no position
    EXPECT_LT(Separation(ReadRaDec(), start), kArcminute);
}

// Closing has to drop both the slew target and the mount's place. After the slew the declination
// is about 47.48 degrees, so reading 51.4769 in the second session shows a mount back at its
// starting point.
TEST_F(SimulatorDriverTest, SyncNeedsATargetAndSessionsStartAfresh) {
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_EQ(telescope.Sync(), 0);  // no slew target given yet
    const Equatorial start = ReadRaDec();
    const Equatorial target{start.ra, start.dec - Radians(4)};
    ASSERT_EQ(telescope.SlewToRADec(target.ra, target.dec), 1);
    EXPECT_TRUE(WaitForArrival(target, 10));
    ASSERT_EQ(telescope.CloseCommSession(), 1);

    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_EQ(telescope.Sync(), 0);
    EXPECT_NEAR(Degrees(ReadRaDec().dec), 51.4769, 0.01);
}

}  // namespace
}  // namespace velno::sim
