// indi.drv end to end: CTelescope -> libvelno.so -> indi.drv -> libindi ->
// a real indiserver running indi_simulator_telescope on a loopback port.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "indi_server.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "serial_mount.h"
#include "test_host.h"
#include "velno/driver.h"
#include "velno/telescope.h"

#ifndef VELNO_INDI_DRIVER
#error "VELNO_INDI_DRIVER must name the built indi.drv"
#endif

namespace velno::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr const char* kSimulator = "Telescope Simulator";

// Hang guard for anything that should end within its time-out.
constexpr auto kGuard = 20s;
// Hang guard for a close that waits for a park.
constexpr auto kParkGuard = 90s;

template <typename Call>
auto WithinGuard(Call call, std::chrono::seconds guard = kGuard) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(guard) != std::future_status::ready) {
        ADD_FAILURE() << "call did not return within the hang guard";
        std::abort();  // a hung call cannot be abandoned safely
    }
    return result.get();
}

// The telescope's calls into the driver, each under the hang guard, named
// as CTelescope names them.
class GuardedTelescope {
  public:
    explicit GuardedTelescope(CTelescope& telescope) : telescope_(telescope) {}

    int OpenCommSession() {
        return WithinGuard([&] { return telescope_.OpenCommSession(); });
    }
    int CloseCommSession(std::chrono::seconds guard = kGuard) {
        return WithinGuard([&] { return telescope_.CloseCommSession(); }, guard);
    }
    int GetRADec(double& ra, double& dec) {
        return WithinGuard([&] { return telescope_.GetRADec(ra, dec); });
    }
    int SlewToRADec(double ra, double dec) {
        return WithinGuard([&] { return telescope_.SlewToRADec(ra, dec); });
    }
    int Sync() {
        return WithinGuard([&] { return telescope_.Sync(); });
    }
    int UpdatePosition(double latitude, double longitude, int utcOffsetMinutes) {
        return WithinGuard(
            [&] { return telescope_.UpdatePosition(latitude, longitude, utcOffsetMinutes); });
    }
    int UpdateTime() {
        return WithinGuard([&] { return telescope_.UpdateTime(); });
    }
    int AbortSlew() {
        return WithinGuard([&] { return telescope_.AbortSlew(); });
    }
    int IsSlewing(int& slewing) {
        return WithinGuard([&] { return telescope_.IsSlewing(slewing); });
    }
    int Park() {
        return WithinGuard([&] { return telescope_.Park(); });
    }
    int Unpark() {
        return WithinGuard([&] { return telescope_.Unpark(); });
    }

  private:
    CTelescope& telescope_;
};

// telescope-sim behind one of INDI's own serial mount drivers.
const SerialMountSetup kStandardLx200{
    "lx200", "indi_lx200generic", "Standard LX200", {"--latitude", "52", "--longitude", "13"}};
const SerialMountSetup kLx200Basic{
    "lx200", "indi_lx200basic", "LX200 Basic", {"--latitude", "52", "--longitude", "13"}};
const SerialMountSetup kSlowCelestronGps{
    "nexstar",
    "indi_celestron_gps",
    "Celestron GPS",
    {"--latitude", "52", "--longitude", "13", "--slew-rate", "0.5"}};

double AngleApart(double a, double b) {
    const double d = std::fabs(std::remainder(a - b, 2.0 * kPi));
    return d;
}

struct Settings {
    int port = 0;
    std::string device = kSimulator;
    int timeoutSeconds = 5;
    std::optional<bool> park = std::nullopt;  // unset: the driver's default
    std::optional<bool> unpark = std::nullopt;
};

std::string YesNo(const char* key, const std::optional<bool>& value) {
    return value ? std::string(key) + " = " + (*value ? "yes" : "no") + "\n" : "";
}

std::string Format(const Settings& settings) {
    return "host = 127.0.0.1\nport = " + std::to_string(settings.port) +
           "\ndevice = " + settings.device +
           "\ntimeout = " + std::to_string(settings.timeoutSeconds) + "\n" +
           YesNo("park", settings.park) + YesNo("unpark", settings.unpark);
}

class IndiBridgeTest : public ::testing::Test {
  protected:
    IndiBridgeTest() {
        fs::copy_file(VELNO_INDI_DRIVER, host.DriverFolder() / "indi.drv");
        host.profile[{"Telescope", "Driver"}] = "indi.drv";
        setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    }
    ~IndiBridgeTest() override { unsetenv("XDG_CONFIG_HOME"); }

    void WriteSettings(const Settings& settings) { WriteSettingsText(Format(settings)); }

    void WriteSettingsText(const std::string& text) {
        const fs::path file = scratch.path() / "config" / "velno" / "indi.conf";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    IndiServer& StartServer() {
        server = std::make_unique<IndiServer>(scratch.path() / "server");
        return *server;
    }

    // A session on indi_simulator_telescope with the driver's defaults.
    IndiServer& OpenOnTheSimulator() {
        IndiServer& indi = StartServer();
        WriteSettings({indi.port()});
        Open();
        return indi;
    }

    SerialMount& StartSerialMount(const SerialMountSetup& setup) {
        serialMount = std::make_unique<SerialMount>(scratch.path() / setup.protocol, setup);
        return *serialMount;
    }

    // Settings that reach `mount`'s device through its server.
    static Settings SettingsFor(SerialMount& mount, int timeoutSeconds = 10) {
        return {mount.Server().port(), mount.Device(), timeoutSeconds};
    }

    void Open() {
        telescope.LoadDefaults();
        ASSERT_EQ(guarded.OpenCommSession(), 1);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0],
                  (ShownMessage{LibraryStringTable(IDS_UNDER_CONTROL), MessageIcon::Information}));
        host.messages.clear();
    }

    // Reads until the declination is within `tolerance` of `dec`.
    bool ArrivesAt(double ra, double dec, double tolerance) {
        const auto deadline = std::chrono::steady_clock::now() + 40s;
        while (std::chrono::steady_clock::now() < deadline) {
            double r = 0;
            double d = 0;
            if (guarded.GetRADec(r, d) == 1 && AngleApart(r, ra) < tolerance &&
                std::fabs(d - dec) < tolerance) {
                return true;
            }
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // Polls IsSlewing until it reports `wanted` (and answers 1 each time).
    bool SlewingBecomes(int wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            int slewing = -1;
            if (guarded.IsSlewing(slewing) != 1) {
                return false;
            }
            if (slewing == wanted) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    TempDir scratch;
    TestHost host;
    std::unique_ptr<IndiServer> server;
    std::unique_ptr<SerialMount> serialMount;
    CTelescope telescope;
    GuardedTelescope guarded{telescope};
};

TEST_F(IndiBridgeTest, OpensReadsSlewsSyncsSetsSiteAndTimeAndCloses) {
    IndiServer& indi = OpenOnTheSimulator();

    // What the simulator offers (it has no HORIZONTAL_COORD).
    EXPECT_EQ(telescope.CanGetRADec(), 1);
    EXPECT_EQ(telescope.CanGetAltAz(), 0);
    EXPECT_EQ(telescope.CanSlew(), 1);
    EXPECT_EQ(telescope.CanSync(), 1);
    EXPECT_EQ(telescope.CanSetPos(), 1);
    EXPECT_EQ(telescope.CanSetTime(), 1);
    EXPECT_EQ(telescope.IsConnected(), 1);

    // Site: 118.5 degrees west is INDI's 241.5 east.
    EXPECT_EQ(guarded.UpdatePosition(34.2 * kDegree, -118.5 * kDegree, -480), 1);
    EXPECT_NEAR(std::stod(indi.GetProperty("Telescope Simulator.GEOGRAPHIC_COORD.LAT")), 34.2,
                1e-6);
    EXPECT_NEAR(std::stod(indi.GetProperty("Telescope Simulator.GEOGRAPHIC_COORD.LONG")), 241.5,
                1e-6);

    // Time: the computer's UTC with the offset just given (-8 h).
    EXPECT_EQ(guarded.UpdateTime(), 1);
    EXPECT_NEAR(std::stod(indi.GetProperty("Telescope Simulator.TIME_UTC.OFFSET")), -8.0, 1e-9);

    // The simulator starts at the pole.
    double ra = -1;
    double dec = -1;
    ASSERT_EQ(guarded.GetRADec(ra, dec), 1);
    EXPECT_NEAR(dec, kPi / 2, 1e-6);
    EXPECT_GE(ra, 0.0);
    EXPECT_LT(ra, 2 * kPi);

    // A short goto (80 degrees north), then the mount tracks there.
    const double targetRa = 2.0 * 15.0 * kDegree;  // 2 h
    const double targetDec = 80.0 * kDegree;
    EXPECT_EQ(guarded.SlewToRADec(targetRa, targetDec), 1);
    EXPECT_NEAR(std::stod(indi.GetProperty("Telescope Simulator.TARGET_EOD_COORD.RA")), 2.0, 1e-6);
    EXPECT_TRUE(ArrivesAt(targetRa, targetDec, 0.01)) << "never arrived";

    // Sync declares the last target to be where the mount points.
    EXPECT_EQ(guarded.Sync(), 1);
    ASSERT_EQ(guarded.GetRADec(ra, dec), 1);
    EXPECT_NEAR(dec, targetDec, 1e-4);
    EXPECT_LT(AngleApart(ra, targetRa), 1e-3);

    EXPECT_EQ(guarded.CloseCommSession(), 1);
    EXPECT_TRUE(host.messages.empty());
    // The driver switched the device on, so it switched it off again.
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.CONNECTION.CONNECT"), "Off");
}

// A plate-solve sync: ON_COORD_SET SYNC with coordinates no goto went to.
TEST_F(IndiBridgeTest, SyncsOnAnyCoordinates) {
    IndiServer& indi = StartServer();
    WriteSettings({indi.port()});
    Open();
    const double solvedRa = 5.5 * 15.0 * kDegree;
    const double solvedDec = 63.25 * kDegree;
    EXPECT_EQ(WithinGuard([&] { return telescope.SyncToRADec(solvedRa, solvedDec); }), 1);
    EXPECT_TRUE(ArrivesAt(solvedRa, solvedDec, 1e-3)) << "the sync did not take";
    EXPECT_EQ(telescope.Sync(), 0) << "no goto this session: nothing to sync on";
    EXPECT_EQ(telescope.SyncToRADec(0.0, 1.6), 0) << "beyond the pole";
    EXPECT_EQ(WithinGuard([&] { return telescope.CloseCommSession(); }), 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(IndiBridgeTest, FindsTheFirstTelescopeWhenNoDeviceIsNamed) {
    IndiServer& indi = StartServer();
    Settings settings{indi.port()};
    settings.device = "";
    WriteSettings(settings);
    Open();
    double ra = 0;
    double dec = 0;
    EXPECT_EQ(guarded.GetRADec(ra, dec), 1);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

TEST_F(IndiBridgeTest, ParksButLeavesADeviceConnectedThatItFoundConnected) {
    IndiServer& indi = StartServer();
    Settings settings{indi.port()};
    settings.park = true;
    settings.timeoutSeconds = 15;
    WriteSettings(settings);
    // Another client has the device on already, and parks where it points,
    // so the park is quick.
    ASSERT_TRUE(indi.SetProperty("Telescope Simulator.CONNECTION.CONNECT=On"));
    ASSERT_TRUE(indi.SetProperty("Telescope Simulator.TELESCOPE_PARK_OPTION.PARK_CURRENT=On"));
    Open();
    EXPECT_EQ(guarded.CloseCommSession(kParkGuard), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.CONNECTION.CONNECT"), "On");
}

// Polls indi_getprop until `path` reads `value`.
bool Reads(const IndiServer& indi, const std::string& path, const std::string& value) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (indi.GetProperty(path) == value) {
            return true;
        }
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

// Another client parks the simulator where it points (a park that ends at
// once) and keeps the device connected.
void ParkWhereItPoints(const IndiServer& indi) {
    ASSERT_TRUE(indi.SetProperty("Telescope Simulator.CONNECTION.CONNECT=On"));
    ASSERT_TRUE(indi.SetProperty("Telescope Simulator.TELESCOPE_PARK_OPTION.PARK_CURRENT=On"));
    ASSERT_TRUE(indi.SetProperty("Telescope Simulator.TELESCOPE_PARK.PARK=On"));
    ASSERT_TRUE(Reads(indi, "Telescope Simulator.TELESCOPE_PARK._STATE", "Ok"));
}

TEST_F(IndiBridgeTest, ClosingLeavesTheMountUnparkedUnlessAsked) {
    IndiServer& indi = StartServer();
    WriteSettings({indi.port()});  // no "park" entry: the default
    ASSERT_TRUE(indi.SetProperty("Telescope Simulator.CONNECTION.CONNECT=On"));
    Open();
    double ra = 0;
    double dec = 0;
    EXPECT_EQ(guarded.GetRADec(ra, dec), 1);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.PARK"), "Off");
}

TEST_F(IndiBridgeTest, OpeningUnparksAParkedMountSoThatItSlews) {
    IndiServer& indi = StartServer();
    WriteSettings({indi.port()});
    ParkWhereItPoints(indi);
    Open();
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.UNPARK"), "On");
    EXPECT_EQ(guarded.SlewToRADec(2.0 * 15.0 * kDegree, 80 * kDegree), 1);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

TEST_F(IndiBridgeTest, OpeningLeavesAParkedMountParkedWhenUnparkingIsNotAllowed) {
    IndiServer& indi = StartServer();
    Settings settings{indi.port()};
    settings.unpark = false;
    WriteSettings(settings);
    ParkWhereItPoints(indi);
    Open();
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.PARK"), "On");
    // The device refuses to move a parked mount.
    EXPECT_EQ(guarded.SlewToRADec(2.0 * 15.0 * kDegree, 80 * kDegree), 0);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// INDI's LX200 drivers cannot unpark ("UnParking is not supported"): the
// session opens all the same and reads the mount.
TEST_F(IndiBridgeTest, OpensOnAParkedMountThatCannotUnpark) {
    SerialMount& mount = StartSerialMount(kStandardLx200);
    ASSERT_TRUE(mount.Set("CONNECTION.CONNECT=On"));
    ASSERT_TRUE(Reads(mount.Server(), "Standard LX200.CONNECTION._STATE", "Ok"));
    ASSERT_TRUE(mount.Set("TELESCOPE_PARK.PARK=On"));
    ASSERT_TRUE(Reads(mount.Server(), "Standard LX200.TELESCOPE_PARK._STATE", "Ok"));
    WriteSettings(SettingsFor(mount));
    Open();
    double ra = 0;
    double dec = 0;
    EXPECT_EQ(guarded.GetRADec(ra, dec), 1);
    EXPECT_EQ(mount.Get("TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// The simulator parks from the pole to its park position in several
// seconds, longer than the configured time-out: the driver waits while the
// mount moves and switches the device off only once it is parked.
TEST_F(IndiBridgeTest, AParkAskedForIsWaitedForBeforeDisconnecting) {
    IndiServer& indi = StartServer();
    Settings settings{indi.port()};
    settings.park = true;
    settings.timeoutSeconds = 2;
    WriteSettings(settings);
    Open();
    EXPECT_EQ(guarded.CloseCommSession(kParkGuard), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.CONNECTION.CONNECT"), "Off");
    // Connected again, the simulator reports what it last recorded.
    ASSERT_TRUE(indi.SetProperty("Telescope Simulator.CONNECTION.CONNECT=On"));
    EXPECT_TRUE(Reads(indi, "Telescope Simulator.TELESCOPE_PARK.PARK", "On"));
}

// INDI's serial drivers define the position as RA 0 h, Dec 0 deg and read
// the mount only at their first poll; telescope-sim starts at the zenith,
// Dec = the latitude.
TEST_F(IndiBridgeTest, FirstReadingIsTheMountsPositionNotThePlaceholder) {
    SerialMount& mount = StartSerialMount(kStandardLx200);
    WriteSettings(SettingsFor(mount));
    Open();
    double ra = 0;
    double dec = 0;
    ASSERT_EQ(guarded.GetRADec(ra, dec), 1);
    EXPECT_NEAR(dec, 52.0 * kDegree, 0.01);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// INDI's Celestron driver answers a sync with the old position (state Ok)
// and reads the synced one only at its next poll, which can come later than
// the session's time-out (telescope-sim as built here leaves the driver's
// pier-side question unanswered, so each poll waits 5 s).
TEST_F(IndiBridgeTest, SyncThroughASlowDriverSucceeds) {
    SerialMount& mount = StartSerialMount(kSlowCelestronGps);
    WriteSettings(SettingsFor(mount, 30));
    Open();
    double ra = 0;
    double dec = 0;
    ASSERT_EQ(guarded.GetRADec(ra, dec), 1);
    // A slow goto 10 degrees south, stopped on its way, then a sync on its
    // target: the mount is told it points there although it does not.
    const double targetDec = dec - 10.0 * kDegree;
    guarded.SlewToRADec(ra, targetDec);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(mount.Set("TELESCOPE_ABORT_MOTION.ABORT=On"));
    EXPECT_EQ(guarded.Sync(), 1);
    EXPECT_TRUE(ArrivesAt(ra, targetDec, 0.01)) << "the sync did not take";
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

double SimulatorDec(const IndiServer& indi) {
    return std::stod(indi.GetProperty("Telescope Simulator.EQUATORIAL_EOD_COORD.DEC"));
}

TEST_F(IndiBridgeTest, ReportsAGotoAsSlewingUntilItArrives) {
    OpenOnTheSimulator();
    EXPECT_EQ(telescope.CanAbortSlew(), 1);
    EXPECT_EQ(telescope.CanReportSlewing(), 1);
    EXPECT_EQ(telescope.CanPark(), 1);
    EXPECT_EQ(telescope.CanUnpark(), 1);
    int slewing = -1;
    EXPECT_EQ(guarded.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 0);

    const double targetRa = 2.0 * 15.0 * kDegree;
    const double targetDec = 70.0 * kDegree;
    ASSERT_EQ(guarded.SlewToRADec(targetRa, targetDec), 1);
    EXPECT_TRUE(SlewingBecomes(1));
    EXPECT_TRUE(SlewingBecomes(0));
    // Once it reports the goto over, the mount is there.
    double ra = 0;
    double dec = 0;
    ASSERT_EQ(guarded.GetRADec(ra, dec), 1);
    EXPECT_NEAR(dec, targetDec, 0.01);
    EXPECT_LT(AngleApart(ra, targetRa), 0.01);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// The simulator slews from the pole to the equator over many seconds; the
// abort leaves it where it was, far from the target, and it stays there.
TEST_F(IndiBridgeTest, AbortStopsAGotoOnItsWay) {
    IndiServer& indi = OpenOnTheSimulator();
    ASSERT_EQ(guarded.SlewToRADec(6.0 * 15.0 * kDegree, 0.0), 1);
    ASSERT_TRUE(SlewingBecomes(1));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(guarded.AbortSlew(), 1);
    int slewing = -1;
    EXPECT_EQ(guarded.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 0);
    const double stoppedAt = SimulatorDec(indi);
    EXPECT_GT(stoppedAt, 10.0) << "the goto was not stopped on its way";
    std::this_thread::sleep_for(3s);
    EXPECT_NEAR(SimulatorDec(indi), stoppedAt, 0.01) << "the mount went on moving";
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_ABORT_MOTION._STATE"), "Ok");
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

TEST_F(IndiBridgeTest, ParkReturnsAtOnceIsReportedAsASlewAndUnparkFreesTheMount) {
    IndiServer& indi = OpenOnTheSimulator();
    // The simulator parks from the pole to its park position in several
    // seconds: Park returns as it starts.
    ASSERT_EQ(guarded.Park(), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK._STATE"), "Busy");
    EXPECT_TRUE(SlewingBecomes(1));
    // Asking again while it parks does not stop the park.
    EXPECT_EQ(guarded.Park(), 1);
    EXPECT_TRUE(SlewingBecomes(0));
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK._STATE"), "Ok");
    // Parked: parking again answers 1, slews are refused.
    EXPECT_EQ(guarded.Park(), 1);
    EXPECT_EQ(guarded.SlewToRADec(2.0 * 15.0 * kDegree, 80 * kDegree), 0);

    EXPECT_EQ(guarded.Unpark(), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.UNPARK"), "On");
    EXPECT_EQ(guarded.Unpark(), 1);  // not parked: nothing to do
    EXPECT_EQ(guarded.SlewToRADec(2.0 * 15.0 * kDegree, 80 * kDegree), 1);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

TEST_F(IndiBridgeTest, UnparkDuringAParkStopsIt) {
    IndiServer& indi = OpenOnTheSimulator();
    ASSERT_EQ(guarded.Park(), 1);
    EXPECT_EQ(guarded.Unpark(), 1);
    int slewing = -1;
    EXPECT_EQ(guarded.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 0);
    EXPECT_NE(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(guarded.SlewToRADec(2.0 * 15.0 * kDegree, 80 * kDegree), 1);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// Through INDI's LX200 driver the stop reaches the mount as ":Q#".
TEST_F(IndiBridgeTest, AbortReachesASerialMount) {
    SerialMount& mount = StartSerialMount(kStandardLx200);
    WriteSettings(SettingsFor(mount));
    Open();
    double ra = 0;
    double dec = 0;
    ASSERT_EQ(guarded.GetRADec(ra, dec), 1);
    ASSERT_EQ(guarded.SlewToRADec(ra, dec - 40.0 * kDegree), 1);
    EXPECT_EQ(guarded.AbortSlew(), 1);
    const auto sent = mount.SentChunks();
    EXPECT_NE(std::find(sent.begin(), sent.end(), ":Q#"), sent.end());
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// A device without TELESCOPE_PARK (INDI's "LX200 Basic"): park and unpark
// answer 0, the other two work.
TEST_F(IndiBridgeTest, ParkAndUnparkAnswerZeroForADeviceThatCannotPark) {
    SerialMount& mount = StartSerialMount(kLx200Basic);
    WriteSettings(SettingsFor(mount));
    Open();
    ASSERT_EQ(mount.Get("TELESCOPE_PARK.PARK"), "");
    EXPECT_EQ(guarded.Park(), 0);
    EXPECT_EQ(guarded.Unpark(), 0);
    int slewing = -1;
    EXPECT_EQ(guarded.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 0);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// INDI's LX200 drivers refuse to unpark: Unpark answers 0.
TEST_F(IndiBridgeTest, UnparkAnswersZeroWhenTheDeviceRefuses) {
    SerialMount& mount = StartSerialMount(kStandardLx200);
    Settings settings = SettingsFor(mount);
    settings.unpark = false;
    WriteSettings(settings);
    Open();
    ASSERT_EQ(guarded.Park(), 1);
    ASSERT_TRUE(SlewingBecomes(0));
    EXPECT_EQ(mount.Get("TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(guarded.Unpark(), 0);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

TEST_F(IndiBridgeTest, ServerKilledMidSessionFailsOperationsAndCloseReturns) {
    IndiServer& indi = OpenOnTheSimulator();
    indi.Kill();

    // More than one round: the first writes to the dead connection may go
    // out before the driver learns of its end, and later ones must neither
    // hang nor raise SIGPIPE in the host.
    for (int round = 0; round < 3; ++round) {
        double ra = 7;
        double dec = 7;
        EXPECT_EQ(guarded.GetRADec(ra, dec), 0);
        EXPECT_EQ(guarded.SlewToRADec(1.0, 0.5), 0);
        EXPECT_EQ(guarded.Sync(), 0);
        EXPECT_EQ(guarded.UpdatePosition(0.5, 0.2, 60), 0);
        EXPECT_EQ(guarded.UpdateTime(), 0);
        EXPECT_EQ(guarded.AbortSlew(), 0);
        int slewing = 7;
        EXPECT_EQ(guarded.IsSlewing(slewing), 0);
        EXPECT_EQ(slewing, 0);
        EXPECT_EQ(guarded.Park(), 0);
        EXPECT_EQ(guarded.Unpark(), 0);
    }
    EXPECT_EQ(guarded.CloseCommSession(), 1);
    EXPECT_TRUE(host.messages.empty());
}

// Nobody at a terminal: DriverConfig only says where the settings live.
TEST_F(IndiBridgeTest, ConfigWithoutATerminalNamesTheSettingsFile) {
    void* module = dlopen((host.DriverFolder() / "indi.drv").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto config = reinterpret_cast<void (*)(void*)>(dlsym(module, "DriverConfig"));
    ASSERT_NE(config, nullptr);
    const int savedStdin = dup(STDIN_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    ::testing::internal::CaptureStdout();
    config(module);
    const std::string said = ::testing::internal::GetCapturedStdout();
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(null);
    dlclose(module);
    EXPECT_NE(said.find((scratch.path() / "config" / "velno" / "indi.conf").string()),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(scratch.path() / "config" / "velno" / "indi.conf"));
}

// At a terminal: DriverConfig asks for each setting, refuses a bad one
// until it is corrected, and saves the file a later session reads.
TEST_F(IndiBridgeTest, ConfigAtATerminalAsksAndSaves) {
    int terminal = -1;
    int controller = -1;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    const std::string answers = "192.168.7.7\n70000\n7700\n-\n\nyes\nno\n";
    ASSERT_EQ(write(controller, answers.data(), answers.size()),
              static_cast<ssize_t>(answers.size()));
    void* module = dlopen((host.DriverFolder() / "indi.drv").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto config = reinterpret_cast<void (*)(void*)>(dlsym(module, "DriverConfig"));
    ASSERT_NE(config, nullptr);
    const int savedStdin = dup(STDIN_FILENO);
    dup2(terminal, STDIN_FILENO);
    ::testing::internal::CaptureStdout();
    config(module);
    const std::string said = ::testing::internal::GetCapturedStdout();
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(terminal);
    close(controller);
    dlclose(module);
    EXPECT_NE(said.find("not accepted"), std::string::npos) << said;
    std::ifstream file(scratch.path() / "config" / "velno" / "indi.conf");
    const std::string saved((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("host = 192.168.7.7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("port = 7700\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("device = \n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("timeout = 10\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("park = yes\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("unpark = no\n"), std::string::npos) << saved;
}

int ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::atoi(line.c_str() + 8);
        }
    }
    return -1;
}

// A module unloaded while it holds a server connection (no DriverShutdown,
// as when a host exits mid-session) must stop libindi's listener thread
// first, or the thread would run on in unmapped code.
TEST_F(IndiBridgeTest, UnloadingWithoutShutdownStopsTheListenerThread) {
    IndiServer& indi = StartServer();
    WriteSettings({indi.port()});
    // A sanitizer's runtime starts a helper thread of its own at the first
    // thread the process makes; let that happen before counting.
    std::thread([] {}).join();
    const int threadsBefore = ThreadsOfThisProcess();
    void* module = dlopen((host.DriverFolder() / "indi.drv").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto query = reinterpret_cast<int (*)(int)>(dlsym(module, "DriverQuery"));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(WithinGuard([&] { return query(0); }), 1);
    EXPECT_GT(ThreadsOfThisProcess(), threadsBefore);
    EXPECT_EQ(WithinGuard([&] { return dlclose(module); }), 0);
    // The module is really gone (nothing pins it in memory) ...
    EXPECT_EQ(dlopen((host.DriverFolder() / "indi.drv").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // ... and took libindi's listener thread with it.
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
}

// Motion beyond goto on the simulator. It starts at the pole, its primary
// axis six hours from the meridian: a sync puts it anywhere at once.
constexpr double kSiderealDegreesPerSecond = 360.0 / 86164.0905;
constexpr double kArcsecond = kDegree / 3600.0;

class IndiMotionTest : public IndiBridgeTest {
  protected:
    // Syncs to `hoursWest` of the meridian at `decDegrees`. The first call
    // learns the sidereal time: at the pole the simulator reports
    // RA = LST - 6 h.
    void SyncWestOfMeridian(double hoursWest, double decDegrees) {
        if (!lst_) {
            double ra = 0;
            double dec = 0;
            ASSERT_EQ(guarded.GetRADec(ra, dec), 1);
            ASSERT_NEAR(dec, kPi / 2, 1e-6);
            lst_ = ra + 6.0 * 15.0 * kDegree;
        }
        const double target = std::fmod(*lst_ - hoursWest * 15.0 * kDegree + 4 * kPi, 2 * kPi);
        ASSERT_EQ(WithinGuard([&] { return telescope.SyncToRADec(target, decDegrees * kDegree); }),
                  1);
    }
    double Dec() {
        double ra = 0;
        double dec = 0;
        EXPECT_EQ(guarded.GetRADec(ra, dec), 1);
        return dec;
    }
    int Slewing() {
        int slewing = -1;
        EXPECT_EQ(guarded.IsSlewing(slewing), 1);
        return slewing;
    }
    int PierSide() {
        int side = -7;
        EXPECT_EQ(WithinGuard([&] { return telescope.GetPierSide(side); }), 1);
        return side;
    }
    int Move(int axis, double rate) {
        return WithinGuard([&] { return telescope.MoveAxis(axis, rate); });
    }

  private:
    std::optional<double> lst_;
};

TEST_F(IndiMotionTest, OffersTheSimulatorsFourStepsAsFixedSpeeds) {
    OpenOnTheSimulator();
    for (int axis : {VELNO_AXIS_PRIMARY, VELNO_AXIS_SECONDARY}) {
        double ranges[2 * VELNO_MAX_AXIS_RATES] = {};
        int count = 0;
        ASSERT_EQ(WithinGuard([&] {
                      return telescope.AxisRates(axis, ranges, VELNO_MAX_AXIS_RATES, count);
                  }),
                  1);
        const double expected[] = {kSiderealDegreesPerSecond, 0.5, 2.5, 6.0};
        ASSERT_EQ(count, 4);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(ranges[2 * i], expected[i], 1e-12);
            EXPECT_EQ(ranges[2 * i], ranges[2 * i + 1]);
        }
    }
    EXPECT_EQ(Move(VELNO_AXIS_SECONDARY, 1.0), VELNO_INVALID_VALUE) << "between two steps";
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// A move at the centering step covers its speed times its time (the
// simulator moves in 250 ms polls: a few tenths of a degree of slack), is
// reported as slewing while it runs, and stops where it was stopped.
TEST_F(IndiMotionTest, MovesAtAStepAndStops) {
    IndiServer& indi = OpenOnTheSimulator();
    SyncWestOfMeridian(1.0, 20.0);
    const double startDec = Dec();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Move(VELNO_AXIS_SECONDARY, 0.5), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_SLEW_RATE.2x"), "On")
        << "INDI 1.9 names its four steps 1x..4x";
    EXPECT_EQ(Slewing(), 1);
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(Move(VELNO_AXIS_SECONDARY, 0.0), 1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Slewing(), 0);
    std::this_thread::sleep_for(600ms);  // the last poll's move has landed
    const double stoppedDec = Dec();
    EXPECT_NEAR((stoppedDec - startDec) / kDegree, 0.5 * seconds, 0.35) << "north is +Dec";
    std::this_thread::sleep_for(1s);
    EXPECT_NEAR(Dec(), stoppedDec, 1e-4) << "the axis went on moving";

    // South at the guide step: Dec falls.
    ASSERT_EQ(Move(VELNO_AXIS_SECONDARY, -kSiderealDegreesPerSecond), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_MOTION_NS.MOTION_SOUTH"), "On");
    // The step is one for both axes: the other axis cannot move at another.
    EXPECT_EQ(Move(VELNO_AXIS_PRIMARY, 6.0), 0);
    // A goto stops the move before it starts.
    ASSERT_EQ(guarded.SlewToRADec(2.0 * 15.0 * kDegree, 80 * kDegree), 1);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_MOTION_NS._STATE"), "Idle");
    EXPECT_EQ(Move(VELNO_AXIS_PRIMARY, 6.0), 0) << "a move during a goto is refused";
    EXPECT_EQ(guarded.AbortSlew(), 1);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// A 2 s pulse north at the simulator's guide rate (0.5x sidereal) moves
// 15 arcseconds; it is reported while it runs and ended after.
TEST_F(IndiMotionTest, AGuidePulseIsReportedWhileItRunsAndEndedAfter) {
    OpenOnTheSimulator();
    double raRate = 0;
    double decRate = 0;
    ASSERT_EQ(WithinGuard([&] { return telescope.GetGuideRates(raRate, decRate); }), 1);
    EXPECT_NEAR(raRate, 0.5 * kSiderealDegreesPerSecond, 1e-12);
    EXPECT_NEAR(decRate, 0.5 * kSiderealDegreesPerSecond, 1e-12);
    SyncWestOfMeridian(1.0, 20.0);
    const double startDec = Dec();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(WithinGuard([&] { return telescope.PulseGuide(VELNO_GUIDE_NORTH, 2000); }), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the pulse must return at once";
    int guiding = 0;
    EXPECT_EQ(WithinGuard([&] { return telescope.IsPulseGuiding(guiding); }), 1);
    EXPECT_EQ(guiding, 1);
    EXPECT_EQ(Move(VELNO_AXIS_SECONDARY, 0.5), 0) << "a move on the axis that guides";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (guiding == 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(WithinGuard([&] { return telescope.IsPulseGuiding(guiding); }), 1);
    }
    EXPECT_EQ(guiding, 0);
    // Reported as running for most of its length: INDI's simulator ends a
    // pulse on its own timer, a little early under a slow build. The
    // distance below is the measure.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
    std::this_thread::sleep_for(600ms);
    EXPECT_NEAR((Dec() - startDec) / kArcsecond, 15.04, 1.0);

    // Guide rates are the device's GUIDE_RATE, within its bounds (0..1x).
    const double faster = 0.8 * kSiderealDegreesPerSecond;
    EXPECT_EQ(WithinGuard([&] { return telescope.SetGuideRates(faster, faster); }), 1);
    ASSERT_EQ(WithinGuard([&] { return telescope.GetGuideRates(raRate, decRate); }), 1);
    EXPECT_NEAR(decRate, faster, 1e-12);
    const double tooFast = 2.0 * kSiderealDegreesPerSecond;
    EXPECT_EQ(WithinGuard([&] { return telescope.SetGuideRates(tooFast, tooFast); }), 0);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

TEST_F(IndiMotionTest, TracksOnAndOffAtTheRatesTheSimulatorHas) {
    IndiServer& indi = OpenOnTheSimulator();
    int rates[VELNO_MAX_TRACKING_RATES] = {};
    int count = 0;
    ASSERT_EQ(WithinGuard(
                  [&] { return telescope.TrackingRates(rates, VELNO_MAX_TRACKING_RATES, count); }),
              1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(rates[0], VELNO_TRACK_SIDEREAL);
    EXPECT_EQ(rates[1], VELNO_TRACK_LUNAR);
    EXPECT_EQ(rates[2], VELNO_TRACK_SOLAR);
    for (int on : {1, 0, 1}) {
        EXPECT_EQ(WithinGuard([&] { return telescope.SetTracking(on); }), 1);
        int tracking = -1;
        EXPECT_EQ(WithinGuard([&] { return telescope.GetTracking(tracking); }), 1);
        EXPECT_EQ(tracking, on);
        EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_TRACK_STATE.TRACK_ON"),
                  on ? "On" : "Off");
    }
    EXPECT_EQ(WithinGuard([&] { return telescope.SetTrackingRate(VELNO_TRACK_LUNAR); }), 1);
    int rate = -1;
    EXPECT_EQ(WithinGuard([&] { return telescope.GetTrackingRate(rate); }), 1);
    EXPECT_EQ(rate, VELNO_TRACK_LUNAR);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_TRACK_MODE.TRACK_LUNAR"), "On");
    EXPECT_EQ(WithinGuard([&] { return telescope.SetTrackingRate(VELNO_TRACK_KING); }),
              VELNO_INVALID_VALUE)
        << "the simulator has no King rate";
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// INDI's PIER_EAST (1) and PIER_WEST (0) are velno's VELNO_PIER_EAST (0) and
// VELNO_PIER_WEST (1): the same states. The simulator is a German mount
// that looks west from east of the pier, and flips for the east sky.
TEST_F(IndiMotionTest, ReportsThePierSideByItsMeaning) {
    OpenOnTheSimulator();
    SyncWestOfMeridian(1.0, 20.0);
    auto becomes = [&](int wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (PierSide() != wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        return PierSide() == wanted;
    };
    EXPECT_TRUE(becomes(VELNO_PIER_EAST));
    SyncWestOfMeridian(-1.0, 20.0);
    EXPECT_TRUE(becomes(VELNO_PIER_WEST));
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// INDI 1.9.9's simulator has no TELESCOPE_HOME; the driver exports the
// entry points and answers 0 for a device without one.
TEST_F(IndiMotionTest, FindHomeAnswersZeroWhereTheDeviceHasNoHome) {
    OpenOnTheSimulator();
    EXPECT_EQ(telescope.CanFindHome(), 1);
    EXPECT_EQ(WithinGuard([&] { return telescope.FindHome(); }), 0);
    int atHome = -1;
    EXPECT_EQ(WithinGuard([&] { return telescope.IsAtHome(atHome); }), 0);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// A parked mount refuses every motion and stays parked.
TEST_F(IndiMotionTest, AParkedMountRefusesMotion) {
    IndiServer& indi = OpenOnTheSimulator();
    ASSERT_EQ(guarded.Park(), 1);
    ASSERT_TRUE(SlewingBecomes(0));
    ASSERT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK._STATE"), "Ok");
    EXPECT_EQ(Move(VELNO_AXIS_PRIMARY, 0.5), 0);
    EXPECT_EQ(WithinGuard([&] { return telescope.PulseGuide(VELNO_GUIDE_EAST, 500); }), 0);
    EXPECT_EQ(WithinGuard([&] { return telescope.SetTracking(1); }), 0);
    EXPECT_EQ(indi.GetProperty("Telescope Simulator.TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

// Openings that must fail with the no-response message, promptly.
struct FailingOpening {
    const char* name;
    bool serverRunning;
    std::string (*settings)(int port);
};

void PrintTo(const FailingOpening& opening, std::ostream* out) {
    *out << opening.name;
}

class IndiOpeningFailsTest : public IndiBridgeTest,
                             public ::testing::WithParamInterface<FailingOpening> {};

const FailingOpening kFailingOpenings[] = {
    {"ServerAbsent", false,
     [](int port) {
         return Format({port, kSimulator, 3, false});
     }},
    {"DeviceNameWrong", true,
     [](int port) {
         return Format({port, "No Such Mount", 2, false});
     }},
    {"PortOutOfRange", true,
     [](int) { return std::string("port = 70000\ndevice = Telescope Simulator\n"); }},
    {"HostWithShellCharacters", true,
     [](int port) { return "host = 127.0.0.1;touch x\nport = " + std::to_string(port) + "\n"; }},
};

TEST_P(IndiOpeningFailsTest, ShowsNoResponseAndOpensNothing) {
    const int port = GetParam().serverRunning ? StartServer().port() : FreeLoopbackPort();
    WriteSettingsText(GetParam().settings(port));
    telescope.LoadDefaults();
    EXPECT_EQ(guarded.OpenCommSession(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              (ShownMessage{LibraryStringTable(IDS_NO_RESPONSE), MessageIcon::Error}));
    EXPECT_EQ(telescope.IsConnected(), 0);
    double ra = 0;
    double dec = 0;
    EXPECT_EQ(guarded.GetRADec(ra, dec), 0);
    EXPECT_EQ(guarded.CloseCommSession(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, IndiOpeningFailsTest, ::testing::ValuesIn(kFailingOpenings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::test
