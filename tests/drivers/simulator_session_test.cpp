// Each shipped serial driver end to end against telescope-sim on a
// pseudo-terminal, and on a TCP port through a tcp:// port mapping: open, read, site and time, slew
// and arrive, sync, a refused slew, close. The simulator models a real mount (finite slew rate,
// sidereal tracking, its own clock and site), so these runs check that the
// driver's conversions and sign conventions agree with the sky.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver_session.h"
#include "mount_line.h"
#include "simulator_process.h"

#ifndef VELNO_SIM_EXECUTABLE
#error "VELNO_SIM_EXECUTABLE must name the built telescope-sim"
#endif

namespace velno::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// The site the host gives: 48 N, 11.5 E, UTC+1.
constexpr double kLatitude = 48.0;
constexpr double kLongitude = 11.5;
constexpr int kUtcOffsetMinutes = 60;

double Wrap360(double degrees) {
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

/// Local mean sidereal time at the site, degrees (good to well under 0.1 deg).
double LocalSiderealDegrees(std::time_t utc) {
    const double julianDate = utc / 86400.0 + 2440587.5;
    return Wrap360(280.46061837 + 360.98564736629 * (julianDate - 2451545.0) + kLongitude);
}

/// Altitude and azimuth (north through east) of RA/Dec at the site, degrees.
void Horizontal(double raDegrees, double decDegrees, std::time_t utc, double& alt, double& az) {
    const double hourAngle = (LocalSiderealDegrees(utc) - raDegrees) * kDegree;
    const double dec = decDegrees * kDegree;
    const double lat = kLatitude * kDegree;
    const double sinAlt =
        std::sin(dec) * std::sin(lat) + std::cos(dec) * std::cos(lat) * std::cos(hourAngle);
    alt = std::asin(sinAlt) / kDegree;
    const double y = -std::cos(dec) * std::sin(hourAngle);
    const double x =
        std::sin(dec) * std::cos(lat) - std::cos(dec) * std::sin(lat) * std::cos(hourAngle);
    az = Wrap360(std::atan2(y, x) / kDegree);
}

/// The angle between two (longitude, latitude) points, degrees.
double Separation(double lon1, double lat1, double lon2, double lat2) {
    const double c =
        std::sin(lat1 * kDegree) * std::sin(lat2 * kDegree) +
        std::cos(lat1 * kDegree) * std::cos(lat2 * kDegree) * std::cos((lon1 - lon2) * kDegree);
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) / kDegree;
}

struct SimCase {
    const char* name;
    const char* driver;
    std::vector<std::string> simArguments;
    double toleranceDegrees;  // what the protocol's resolution allows
};

class SimulatorSession : public DriverSessionTest, public testing::WithParamInterface<SimCase> {
  protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        sim = std::make_unique<SimulatorProcess>(VELNO_SIM_EXECUTABLE, GetParam().simArguments);
        UseDriver(GetParam().driver);
        host.profile[{"Ports", "COM7"}] = sim->DevicePath();
    }
    void TearDown() override {
        DriverSessionTest::TearDown();
        sim.reset();
    }

    /// Reads RA/Dec in degrees.
    bool Read(double& ra, double& dec) {
        double raRadians = 0.0;
        double decRadians = 0.0;
        if (telescope.GetRADec(raRadians, decRadians) != 1) {
            return false;
        }
        EXPECT_GE(raRadians, 0.0);
        EXPECT_LT(raRadians, 2.0 * kPi);
        EXPECT_LE(std::fabs(decRadians), kPi / 2.0);
        ra = raRadians / kDegree;
        dec = decRadians / kDegree;
        return true;
    }

    std::unique_ptr<SimulatorProcess> sim;
};

TEST_P(SimulatorSession, WorksTheMountFromOpenToClose) {
    const double tolerance = GetParam().toleranceDegrees;
    ASSERT_EQ(Open(), 1);

    double ra = 0.0;
    double dec = 0.0;
    ASSERT_TRUE(Read(ra, dec));

    // Site and time: afterwards the mount's Alt/Az of where it points must
    // agree with our own reckoning for that site and the computer's clock.
    ASSERT_EQ(
        telescope.UpdatePosition(kLatitude * kDegree, kLongitude * kDegree, kUtcOffsetMinutes), 1);
    ASSERT_EQ(telescope.UpdateTime(), 1);

    // A target high in the sky: 20 deg east of the meridian, 15 deg south of
    // the zenith.
    const double targetRa = Wrap360(LocalSiderealDegrees(std::time(nullptr)) + 20.0);
    const double targetDec = kLatitude - 15.0;
    ASSERT_EQ(telescope.SlewToRADec(targetRa * kDegree, targetDec * kDegree), 1);

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double distance = 360.0;
    while (std::chrono::steady_clock::now() < giveUp) {
        ASSERT_TRUE(Read(ra, dec));
        distance = Separation(ra, dec, targetRa, targetDec);
        if (distance <= tolerance) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LE(distance, tolerance) << "did not arrive: " << ra << ", " << dec;

    double altRadians = 0.0;
    double azRadians = 0.0;
    ASSERT_EQ(telescope.GetAltAz(altRadians, azRadians), 1);
    double alt = 0.0;
    double az = 0.0;
    Horizontal(targetRa, targetDec, std::time(nullptr), alt, az);
    // Our sidereal time is the mean one and ignores precession to the date;
    // a wrong zone sign or longitude sign would be off by many degrees.
    EXPECT_LE(Separation(azRadians / kDegree, altRadians / kDegree, az, alt), 1.0)
        << "mount alt/az " << altRadians / kDegree << ", " << azRadians / kDegree << "; expected "
        << alt << ", " << az;

    // Sync while a slew to a second target runs: the mount then points at
    // that target at once.
    const double secondRa = Wrap360(targetRa - 40.0);
    ASSERT_EQ(telescope.SlewToRADec(secondRa * kDegree, targetDec * kDegree), 1);
    ASSERT_EQ(telescope.Sync(), 1);
    ASSERT_TRUE(Read(ra, dec));
    EXPECT_LE(Separation(ra, dec, secondRa, targetDec), tolerance);

    // Below the horizon: 12 h from the meridian, far south.
    const double lowRa = Wrap360(LocalSiderealDegrees(std::time(nullptr)) + 180.0);
    EXPECT_EQ(telescope.SlewToRADec(lowRa * kDegree, -60.0 * kDegree), -1);

    EXPECT_EQ(telescope.CloseCommSession(), 1);
    EXPECT_EQ(telescope.IsConnected(), 0);
}

TEST_P(SimulatorSession, SyncsOnAnyCoordinatesAndTheMountPointsThere) {
    const double tolerance = GetParam().toleranceDegrees;
    ASSERT_EQ(Open(), 1);
    // Not where the mount points, and no goto this session: a plate solve.
    const double solvedRa = 154.3;
    const double solvedDec = -21.7;
    ASSERT_EQ(telescope.SyncToRADec(solvedRa * kDegree, solvedDec * kDegree), 1);
    double ra = 0.0;
    double dec = 0.0;
    ASSERT_TRUE(Read(ra, dec));
    EXPECT_LE(Separation(ra, dec, solvedRa, solvedDec), tolerance) << ra << ", " << dec;
    EXPECT_EQ(telescope.Sync(), 0) << "the sync on a goto target has no target still";
    // Out of range: nothing is synced.
    EXPECT_EQ(telescope.SyncToRADec(0.0, 91.0 * kDegree), 0);
    EXPECT_EQ(telescope.CloseCommSession(), 1);

    // The simulator's own answer, asked on its line after the session.
    MountLine line(sim->DevicePath());
    ASSERT_TRUE(line.IsOpen());
    const auto position = line.RaDecDegrees(std::string(GetParam().driver) == "lx200.drv");
    ASSERT_TRUE(position.has_value());
    EXPECT_LE(Separation(position->first, position->second, solvedRa, solvedDec), tolerance)
        << position->first << ", " << position->second;
}

TEST_P(SimulatorSession, ParkedMountRefusesASyncOnCoordinates) {
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(telescope.Park(), 1);
    EXPECT_EQ(telescope.SyncToRADec(1.0, 0.5), 0);
    EXPECT_EQ(telescope.CloseCommSession(), 1);
}

/// Polls the slewing state until it reads 0; false when it did not within
/// `seconds` or could not be asked.
bool SettlesWithin(CTelescope& telescope, int seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < giveUp) {
        int slewing = -1;
        if (telescope.IsSlewing(slewing) != 1) {
            return false;
        }
        if (slewing == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

TEST_P(SimulatorSession, StopsParksAndUnparks) {
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(
        telescope.UpdatePosition(kLatitude * kDegree, kLongitude * kDegree, kUtcOffsetMinutes), 1);
    ASSERT_EQ(telescope.UpdateTime(), 1);

    // A goto far enough to take a while at 4 deg/s, stopped on its way.
    const double targetRa = Wrap360(LocalSiderealDegrees(std::time(nullptr)) + 60.0);
    ASSERT_EQ(telescope.SlewToRADec(targetRa * kDegree, 10.0 * kDegree), 1);
    int slewing = -1;
    ASSERT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 1);
    ASSERT_EQ(telescope.AbortSlew(), 1);
    ASSERT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 0);
    double ra = 0.0;
    double dec = 0.0;
    double raLater = 0.0;
    double decLater = 0.0;
    ASSERT_TRUE(Read(ra, dec));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(Read(raLater, decLater));
    EXPECT_LE(Separation(ra, dec, raLater, decLater), 0.05) << "it moves on after the stop";
    EXPECT_GT(Separation(ra, dec, targetRa, 10.0), 1.0) << "it was not stopped on its way";

    // Park: on its way it slews; there it points at the pole above the
    // northern horizon and refuses gotos.
    ASSERT_EQ(telescope.Park(), 1);
    EXPECT_TRUE(SettlesWithin(telescope, 90)) << "the park did not arrive";
    double alt = 0.0;
    double az = 0.0;
    ASSERT_EQ(telescope.GetAltAz(alt, az), 1);
    EXPECT_NEAR(alt / kDegree, kLatitude, 0.1);
    EXPECT_LE(std::fmin(az / kDegree, 360.0 - az / kDegree), 0.1);
    EXPECT_EQ(telescope.SlewToRADec(targetRa * kDegree, 10.0 * kDegree), 0);
    EXPECT_EQ(telescope.Park(), 1) << "parking a parked mount";

    if (telescope.CanUnpark() == 1) {
        ASSERT_EQ(telescope.Unpark(), 1);
        EXPECT_EQ(telescope.SlewToRADec(targetRa * kDegree, 10.0 * kDegree), 1);
        EXPECT_EQ(telescope.AbortSlew(), 1);
    }
    EXPECT_EQ(telescope.CloseCommSession(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SimulatorSession,
    testing::Values(
        SimCase{"Lx200", "lx200.drv", {"--protocol=lx200", "--slew-rate=20"}, 1.0 / 60.0},
        SimCase{"Lx200StartingInLowPrecision",
                "lx200.drv",
                {"--protocol=lx200", "--precision=low", "--slew-rate=20"},
                1.0 / 60.0},
        SimCase{"NexStar", "nexstar.drv", {"--protocol=nexstar", "--slew-rate=20"}, 1.0 / 60.0},
        // The same drivers on a mount on the network: the port is mapped to
        // the simulator's TCP address.
        SimCase{"Lx200OverTcp",
                "lx200.drv",
                {"--protocol=lx200", "--slew-rate=20", "--tcp=0"},
                1.0 / 60.0},
        SimCase{"NexStarOverTcp",
                "nexstar.drv",
                {"--protocol=nexstar", "--slew-rate=20", "--tcp=0"},
                1.0 / 60.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::test
