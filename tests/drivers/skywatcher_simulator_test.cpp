// skywatcher.drv end to end against telescope-sim's Sky-Watcher motor
// controller on a pseudo-terminal. The controller knows steps only, so the
// driver's whole sky model is on trial: what it reads back after a goto is
// checked against the target, and the steps the controller holds against
// the test's own reckoning of where that target stands.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver_session.h"
#include "file_text.h"
#include "mount_line.h"
#include "simulator_process.h"

namespace velno::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLatitude = 48.0;
constexpr double kLongitude = 11.5;
constexpr double kEquatorialSteps = 9024000;
constexpr double kAltAzSteps = 3628800;
// Where a goto has landed. The driver's final approach ends within 3 steps
// (0.4" on the equatorial model) of where the target is when tracking
// starts; aiming that start costs up to an exchange's length of sidereal
// motion (15"/s), and an exchange on this shared, loaded machine can take
// a few hundred milliseconds. 10" covers that with room; a wrong sign or
// sidereal time is off by degrees.
constexpr double kLandedDegrees = 10.0 / 3600.0;

double Wrap360(double degrees) {
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

/// Local mean sidereal time at the site, degrees (to well under 0.1 deg).
double LocalSiderealDegrees() {
    const double julianDate = std::time(nullptr) / 86400.0 + 2440587.5;
    return Wrap360(280.46061837 + 360.98564736629 * (julianDate - 2451545.0) + kLongitude);
}

double Separation(double ra1, double dec1, double ra2, double dec2) {
    const double d = kPi / 180.0;
    const double c = std::sin(dec1 * d) * std::sin(dec2 * d) +
                     std::cos(dec1 * d) * std::cos(dec2 * d) * std::cos((ra1 - ra2) * d);
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) / d;
}

/// A step count from the controller's "=XXXXXX\r" (low byte first, offset
/// 0x800000), the test's own decoding.
long StepsOf(const std::string& reply) {
    if (reply.size() != 8 || reply[0] != '=') {
        return 0x7FFFFFFF;
    }
    long value = 0;
    for (int byte = 2; byte >= 0; --byte) {
        value = value * 256 + std::stol(reply.substr(1 + 2 * byte, 2), nullptr, 16);
    }
    return value - 0x800000;
}

class SkyWatcherSession : public DriverSessionTest {
  protected:
    void Start(const std::vector<std::string>& simArguments) {
        std::vector<std::string> arguments = {"--protocol=skywatcher", "--time-scale=20", "--log",
                                              (settingsFolder.path() / "sim.log").string()};
        arguments.insert(arguments.end(), simArguments.begin(), simArguments.end());
        sim = std::make_unique<SimulatorProcess>(VELNO_SIM_EXECUTABLE, arguments);
        UseDriver("skywatcher.drv");
        host.profile[{"Ports", "COM7"}] = sim->DevicePath();
    }
    void TearDown() override {
        DriverSessionTest::TearDown();
        sim.reset();
    }

    bool OpenAtSite() {
        return Open() == 1 &&
               telescope.UpdatePosition(kLatitude * kDegree, kLongitude * kDegree, 60) == 1 &&
               telescope.UpdateTime() == 1;
    }

    bool Read(double& ra, double& dec) {
        double raRadians = 0.0;
        double decRadians = 0.0;
        if (telescope.GetRADec(raRadians, decRadians) != 1) {
            return false;
        }
        ra = raRadians / kDegree;
        dec = decRadians / kDegree;
        return true;
    }

    /// Polls the slewing state until it reads 0 (a hang guard of 60 s).
    bool Settles() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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

    /// The Dec (or altitude) axis target of the driver's last goto, from the
    /// simulator's traffic log.
    long LastSecondAxisTarget() const {
        const std::string log = FileText(settingsFolder.path() / "sim.log");
        const std::regex target(":S2([0-9A-F]{6})");
        long steps = 0x7FFFFFFF;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), target);
             it != std::sregex_iterator(); ++it) {
            steps = StepsOf("=" + (*it)[1].str() + "\r");
        }
        return steps;
    }

    std::unique_ptr<SimulatorProcess> sim;
};

TEST_F(SkyWatcherSession, GotoLandsOnEitherSideOfTheMeridianAndTracks) {
    Start({});
    ASSERT_TRUE(OpenAtSite());
    struct Target {
        double hourAngle;     // degrees, negative east of the meridian
        long secondAxisSign;  // the Dec axis turns forward for the east, back for the west
    };
    for (const Target& target : {Target{-30.0, 1}, Target{25.0, -1}}) {
        const double ra = Wrap360(LocalSiderealDegrees() - target.hourAngle);
        const double dec = 20.0;
        ASSERT_EQ(telescope.SlewToRADec(ra * kDegree, dec * kDegree), 1);
        ASSERT_TRUE(Settles());
        double readRa = 0.0;
        double readDec = 0.0;
        ASSERT_TRUE(Read(readRa, readDec));
        EXPECT_LE(Separation(readRa, readDec, ra, dec), kLandedDegrees)
            << "hour angle " << target.hourAngle << ": " << readRa << ", " << readDec;
        // The side: a German mount keeps its counterweight down.
        EXPECT_GT(LastSecondAxisTarget() * target.secondAxisSign, 0);
        // Tracking holds the star.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(Read(readRa, readDec));
        EXPECT_LE(Separation(readRa, readDec, ra, dec), kLandedDegrees) << "it did not track";
    }
    // The steps the controller holds, against the test's own geometry:
    // Dec axis 90 - dec from the pole, towards the west for this target.
    ASSERT_EQ(telescope.CloseCommSession(), 1);
    MountLine line(sim->DevicePath());
    const double decAxisDegrees = StepsOf(line.Ask(":j2\r", 0, '\r')) * 360.0 / kEquatorialSteps;
    EXPECT_NEAR(decAxisDegrees, -(90.0 - 20.0), 0.01);
    const double raAxisDegrees = StepsOf(line.Ask(":j1\r", 0, '\r')) * 360.0 / kEquatorialSteps;
    EXPECT_NEAR(raAxisDegrees, 25.0 - 90.0, 0.2);  // hour angle - 90, our sidereal time is mean
    EXPECT_EQ(line.Ask(":f1\r", 0, '\r'), "=101\r") << "the motors were left running";
}

TEST_F(SkyWatcherSession, BelowTheHorizonIsRefused) {
    Start({});
    ASSERT_TRUE(OpenAtSite());
    const double ra = Wrap360(LocalSiderealDegrees() + 180.0);
    EXPECT_EQ(telescope.SlewToRADec(ra * kDegree, -60.0 * kDegree), -1);
}

TEST_F(SkyWatcherSession, SyncsOnTheLastTargetAndOnCoordinates) {
    Start({});
    ASSERT_TRUE(OpenAtSite());
    EXPECT_EQ(telescope.Sync(), 0) << "no goto yet";
    const double ra = Wrap360(LocalSiderealDegrees() + 10.0);
    ASSERT_EQ(telescope.SlewToRADec(ra * kDegree, 40.0 * kDegree), 1);
    ASSERT_TRUE(Settles());
    // The mount points a little off; the user centres the star and syncs.
    const double solvedRa = Wrap360(ra + 0.5);
    const double solvedDec = 40.3;
    ASSERT_EQ(telescope.SyncToRADec(solvedRa * kDegree, solvedDec * kDegree), 1);
    double readRa = 0.0;
    double readDec = 0.0;
    ASSERT_TRUE(Read(readRa, readDec));
    EXPECT_LE(Separation(readRa, readDec, solvedRa, solvedDec), kLandedDegrees);
    ASSERT_EQ(telescope.Sync(), 1);
    ASSERT_TRUE(Read(readRa, readDec));
    EXPECT_LE(Separation(readRa, readDec, ra, 40.0), kLandedDegrees);
    // The offset holds for the session: a goto elsewhere lands as read.
    const double other = Wrap360(LocalSiderealDegrees() - 15.0);
    ASSERT_EQ(telescope.SlewToRADec(other * kDegree, 30.0 * kDegree), 1);
    ASSERT_TRUE(Settles());
    ASSERT_TRUE(Read(readRa, readDec));
    EXPECT_LE(Separation(readRa, readDec, other, 30.0), kLandedDegrees);
    EXPECT_EQ(telescope.SyncToRADec(0.0, 91.0 * kDegree), 0);
}

TEST_F(SkyWatcherSession, AbortsParksAndUnparks) {
    Start({});
    ASSERT_TRUE(OpenAtSite());
    const double ra = Wrap360(LocalSiderealDegrees() + 60.0);
    ASSERT_EQ(telescope.SlewToRADec(ra * kDegree, 10.0 * kDegree), 1);
    int slewing = -1;
    ASSERT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 1);
    ASSERT_EQ(telescope.AbortSlew(), 1);
    ASSERT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 0);
    double readRa = 0.0;
    double readDec = 0.0;
    ASSERT_TRUE(Read(readRa, readDec));
    EXPECT_GT(Separation(readRa, readDec, ra, 10.0), 1.0) << "it was not stopped on its way";

    // Home: the pole, counterweight down.
    ASSERT_EQ(telescope.Park(), 1);
    ASSERT_TRUE(Settles());
    ASSERT_TRUE(Read(readRa, readDec));
    EXPECT_NEAR(readDec, 90.0, 1e-3);
    EXPECT_EQ(telescope.SlewToRADec(ra * kDegree, 10.0 * kDegree), 0) << "parked";
    EXPECT_EQ(telescope.SyncToRADec(ra * kDegree, 10.0 * kDegree), 0) << "parked";
    EXPECT_EQ(telescope.Park(), 1) << "parking a parked mount";
    ASSERT_EQ(telescope.Unpark(), 1);
    ASSERT_EQ(telescope.SlewToRADec(ra * kDegree, 10.0 * kDegree), 1);
    ASSERT_TRUE(Settles());
    ASSERT_TRUE(Read(readRa, readDec));
    EXPECT_LE(Separation(readRa, readDec, ra, 10.0), kLandedDegrees);
}

class AltAzSession : public SkyWatcherSession, public testing::WithParamInterface<double> {};

// Hour angles east of the meridian, degrees; the second target crosses the
// south, where the azimuth axis passes from 180 to -180 deg, while it is
// followed: the axis must go on, not round.
TEST_P(AltAzSession, GoesToATargetAndFollowsIt) {
    Start({"--mount=altaz"});
    ASSERT_TRUE(OpenAtSite());
    const double ra = Wrap360(LocalSiderealDegrees() + GetParam());
    ASSERT_EQ(telescope.SlewToRADec(ra * kDegree, 35.0 * kDegree), 1);
    ASSERT_TRUE(Settles());
    double readRa = 0.0;
    double readDec = 0.0;
    ASSERT_TRUE(Read(readRa, readDec));
    EXPECT_LE(Separation(readRa, readDec, ra, 35.0), kLandedDegrees);
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(Read(readRa, readDec));
        // Followed between reads by rates aimed 10 s ahead: within a few
        // steps (0.36" each) of the star.
        EXPECT_LE(Separation(readRa, readDec, ra, 35.0), kLandedDegrees) << "it did not follow";
    }
    ASSERT_EQ(telescope.CloseCommSession(), 1);
    MountLine line(sim->DevicePath());
    EXPECT_GT(StepsOf(line.Ask(":j2\r", 0, '\r')) * 360.0 / kAltAzSteps, 0.0)
        << "above the horizon";
    EXPECT_LT(std::fabs(StepsOf(line.Ask(":j1\r", 0, '\r')) * 360.0 / kAltAzSteps), 360.0)
        << "the azimuth axis went round";
}

INSTANTIATE_TEST_SUITE_P(HourAngles, AltAzSession, testing::Values(40.0, 0.02));

class NotAMotorController : public SkyWatcherSession,
                            public testing::WithParamInterface<const char*> {};

TEST_P(NotAMotorController, IsRefusedWithAMessage) {
    sim = std::make_unique<SimulatorProcess>(VELNO_SIM_EXECUTABLE,
                                             std::vector<std::string>{GetParam()});
    UseDriver("skywatcher.drv");
    host.profile[{"Ports", "COM7"}] = sim->DevicePath();
    EXPECT_EQ(WithinSeconds(20, [&] { return Open(); }), 0);
    bool named = false;
    for (const ShownMessage& message : host.messages) {
        named = named || message.text.find("does not answer as a Sky-Watcher motor controller") !=
                             std::string::npos;
    }
    EXPECT_TRUE(named);
}

INSTANTIATE_TEST_SUITE_P(Mounts, NotAMotorController,
                         testing::Values("--protocol=nexstar", "--protocol=lx200"));

}  // namespace
}  // namespace velno::test
