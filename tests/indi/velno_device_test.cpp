// indi_velno_telescope under a real indiserver with simulator.drv, driven by
// INDI's command-line clients: connect, read, site, time, goto, sync,
// disconnect; options kept in INDI's configuration; drivers that do not load
// and options that are refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "message_watch.h"
#include "test_host.h"
#include "velno_device.h"

namespace velno::test {
namespace {

bool IsNumber(const std::string& text) {
    return !text.empty() &&
           (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+');
}

double HoursApart(double a, double b) {
    return std::fabs(std::remainder(a - b, 24.0));
}

class VelnoDeviceTest : public ::testing::Test {
  protected:
    TempDir scratch;
    VelnoDeviceServer device{scratch.path()};
    MessageWatch log{device.port(), kVelnoDevice};
};

TEST_F(VelnoDeviceTest, OffersItsOptionsBeforeConnecting) {
    EXPECT_EQ(device.Get("CONNECTION.CONNECT"), "Off");
    EXPECT_EQ(device.Get("VELNO_DRIVER.FILE"), "simulator.drv");
    EXPECT_EQ(device.Get("VELNO_PORT.COM"), "1");
    EXPECT_EQ(device.Get("DEVICE_PORT.PORT"), "");
    EXPECT_EQ(device.Get("DRIVER_INFO.DRIVER_EXEC"), "indi_velno_telescope");
}

TEST_F(VelnoDeviceTest, ReadsSetsSiteAndTimeGoesToAndSyncsThroughTheSimulatorDriver) {
    ASSERT_TRUE(device.Connect()) << log.Messages();
    EXPECT_TRUE(log.WaitFor("under the computer's control")) << log.Messages();

    // read: both positions, and the capabilities the driver answers
    ASSERT_TRUE(device.WaitFor("EQUATORIAL_EOD_COORD.RA", IsNumber));
    EXPECT_TRUE(IsNumber(device.Get("HORIZONTAL_COORD.ALT")));
    EXPECT_EQ(device.Get("ON_COORD_SET.SYNC"), "Off");  // defined: the driver syncs

    // site and time
    ASSERT_TRUE(device.Set("GEOGRAPHIC_COORD.LAT;LONG;ELEV=48.2;16.4;200"));
    EXPECT_TRUE(device.WaitForValue("GEOGRAPHIC_COORD._STATE", "Ok"));
    ASSERT_TRUE(device.Set("TIME_UTC.UTC;OFFSET=2026-12-16T08:00:00;1"));
    EXPECT_TRUE(device.WaitForValue("TIME_UTC._STATE", "Ok"));

    // goto a few degrees away, so that the slew is seen and ends soon
    const double ra = std::fmod(device.Number("EQUATORIAL_EOD_COORD.RA") + 0.4, 24.0);
    const double dec = device.Number("EQUATORIAL_EOD_COORD.DEC") - 8;
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra) + ";" +
                           std::to_string(dec)));
    EXPECT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Busy", 10)) << log.Messages();
    ASSERT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Ok", 60))
        << log.Messages() << device.ServerLog();
    EXPECT_LT(HoursApart(device.Number("EQUATORIAL_EOD_COORD.RA"), ra), 0.01);
    EXPECT_NEAR(device.Number("EQUATORIAL_EOD_COORD.DEC"), dec, 0.1);
    EXPECT_EQ(device.Evaluate("abs(\"Velno Telescope.EQUATORIAL_EOD_COORD.DEC\" - (" +
                              std::to_string(dec) + ")) < 0.1"),
              "1");

    // sync on the goto's target
    ASSERT_TRUE(device.Set("ON_COORD_SET.SYNC=On"));
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra) + ";" +
                           std::to_string(dec)));
    EXPECT_TRUE(log.WaitFor("Synced on the last goto's target")) << log.Messages();
    EXPECT_EQ(device.Get("EQUATORIAL_EOD_COORD._STATE"), "Ok");

    ASSERT_TRUE(device.Disconnect());
    EXPECT_EQ(device.Get("EQUATORIAL_EOD_COORD.RA"), "");  // deleted with the session
}

// A plate-solve sync: simulator.drv syncs on any coordinates, so the device
// takes them and reports them as the position. (A driver that syncs only on
// its goto target is refused with a reason: velno_device_parts_tests.)
TEST_F(VelnoDeviceTest, SyncElsewhereThanTheLastGotoIsTakenWhereTheDriverCan) {
    ASSERT_TRUE(device.Connect());
    ASSERT_TRUE(device.Set("ON_COORD_SET.SYNC=On"));
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=3;10"));
    EXPECT_TRUE(log.WaitFor("Synced on RA 3.00000 h, Dec 10.0000 deg")) << log.Messages();
    EXPECT_TRUE(device.WaitFor("EQUATORIAL_EOD_COORD.RA", [](const std::string& ra) {
        return IsNumber(ra) && HoursApart(std::stod(ra), 3.0) < 0.001;
    })) << log.Messages();
    EXPECT_NEAR(device.Number("EQUATORIAL_EOD_COORD.DEC"), 10.0, 0.01);
    // Ok with the answer; the next poll of a mount that went nowhere says Idle.
    EXPECT_NE(device.Get("EQUATORIAL_EOD_COORD._STATE"), "Alert");
}

TEST_F(VelnoDeviceTest, AbortStopsAGotoWhereTheMountIs) {
    ASSERT_TRUE(device.Connect());
    // far enough that the slew lasts several seconds
    const double ra = std::fmod(device.Number("EQUATORIAL_EOD_COORD.RA") + 4, 24.0);
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra) + ";10"));
    ASSERT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Busy", 10));
    ASSERT_TRUE(device.Set("TELESCOPE_ABORT_MOTION.ABORT=On"));
    EXPECT_TRUE(log.WaitFor("Stopped.")) << log.Messages();
    EXPECT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Idle", 10));
    // the position a poll after the stop, and again two polls later
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double stoppedAt = device.Number("EQUATORIAL_EOD_COORD.DEC");
    EXPECT_GT(stoppedAt, 11);  // short of the target
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_NEAR(device.Number("EQUATORIAL_EOD_COORD.DEC"), stoppedAt, 0.01);  // stays there
}

TEST_F(VelnoDeviceTest, ParksRefusesGotosWhileParkedAndUnparks) {
    ASSERT_TRUE(device.Connect());
    ASSERT_TRUE(device.Set("TELESCOPE_PARK.PARK=On"));
    EXPECT_TRUE(device.WaitForValue("TELESCOPE_PARK._STATE", "Busy", 10));
    ASSERT_TRUE(device.WaitForValue("TELESCOPE_PARK.PARK", "On", 60)) << log.Messages();
    EXPECT_TRUE(device.WaitForValue("TELESCOPE_PARK._STATE", "Ok", 10));
    EXPECT_TRUE(log.WaitFor("Mount is parked")) << log.Messages();

    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=3;10"));
    EXPECT_TRUE(log.WaitFor("unpark the mount")) << log.Messages();

    ASSERT_TRUE(device.Set("TELESCOPE_PARK.UNPARK=On"));
    EXPECT_TRUE(device.WaitForValue("TELESCOPE_PARK.PARK", "Off", 10));
    EXPECT_TRUE(log.WaitFor("Mount is unparked")) << log.Messages();
}

TEST_F(VelnoDeviceTest, UnparkIsPassedOnWhenTheParkStateIsUnknown) {
    ASSERT_TRUE(device.Connect());
    ASSERT_TRUE(device.Set("TELESCOPE_PARK.UNPARK=On"));
    EXPECT_TRUE(log.WaitFor("Mount is unparked")) << log.Messages();
}

TEST_F(VelnoDeviceTest, DriverThatDoesNotLoadLeavesTheDeviceDisconnectedWithAnError) {
    ASSERT_TRUE(device.Set("VELNO_DRIVER.FILE=missing.drv"));
    ASSERT_TRUE(device.Set("CONNECTION.CONNECT=On"));
    EXPECT_TRUE(log.WaitFor("[ERROR] Unable to load the telescope driver")) << log.Messages();
    EXPECT_TRUE(log.WaitFor("[ERROR] Reason: ")) << log.Messages();
    EXPECT_TRUE(log.WaitFor("missing.drv: cannot open shared object file")) << log.Messages();
    EXPECT_TRUE(log.WaitFor("Not connected")) << log.Messages();
    EXPECT_TRUE(device.WaitForValue("CONNECTION._STATE", "Alert", 10));
    EXPECT_EQ(device.Get("CONNECTION.CONNECT"), "Off");

    // the device program still serves: a good driver connects
    ASSERT_TRUE(device.Set("VELNO_DRIVER.FILE=simulator.drv"));
    EXPECT_TRUE(device.Connect()) << log.Messages();
}

TEST_F(VelnoDeviceTest, PortThatDoesNotOpenLeavesTheDeviceDisconnectedWithAnError) {
    ASSERT_TRUE(device.Set("VELNO_DRIVER.FILE=lx200.drv"));
    ASSERT_TRUE(device.Set("VELNO_PORT.COM=7"));
    ASSERT_TRUE(device.Set("DEVICE_PORT.PORT=/dev/velno-no-such-port"));
    ASSERT_TRUE(device.Set("CONNECTION.CONNECT=On"));
    EXPECT_TRUE(log.WaitFor("[ERROR] Unable to open COM7")) << log.Messages();
    EXPECT_TRUE(log.WaitFor("[ERROR] Reason: /dev/velno-no-such-port: No such file or directory"))
        << log.Messages();
    EXPECT_TRUE(device.WaitForValue("CONNECTION._STATE", "Alert", 10));
    EXPECT_EQ(device.Get("CONNECTION.CONNECT"), "Off");
}

struct RefusedOption {
    const char* assignment;
    const char* property;
    const char* kept;
};

TEST_F(VelnoDeviceTest, OptionsThatNameFilesElsewhereAreRefused) {
    const RefusedOption cases[] = {
        {"VELNO_DRIVER.FILE=../lx200.drv", "VELNO_DRIVER.FILE", "simulator.drv"},
        {"VELNO_DRIVER.FILE=/tmp/evil.drv", "VELNO_DRIVER.FILE", "simulator.drv"},
        {"VELNO_DRIVER.FILE=lx200.so", "VELNO_DRIVER.FILE", "simulator.drv"},
        {"DEVICE_PORT.PORT=/etc/passwd", "DEVICE_PORT.PORT", ""},
        {"DEVICE_PORT.PORT=/dev/../etc/passwd", "DEVICE_PORT.PORT", ""},
        {"VELNO_PORT.COM=0", "VELNO_PORT.COM", "1"},
        {"VELNO_PORT.COM=2.5", "VELNO_PORT.COM", "1"},
    };
    for (const RefusedOption& c : cases) {
        SCOPED_TRACE(c.assignment);
        ASSERT_TRUE(device.Set(c.assignment));
        EXPECT_TRUE(log.WaitFor("refused")) << log.Messages();
        EXPECT_EQ(device.Get(c.property), c.kept);
    }
}

// A link under /dev to a file (where any user may plant one) is no serial
// line, whatever its path says: the option is refused and nothing opened.
TEST_F(VelnoDeviceTest, PortDeviceThatIsALinkToAFileIsRefused) {
    const std::filesystem::path secret = scratch.path() / "secret";
    std::ofstream(secret) << "root:x:0:0\n";
    const std::filesystem::path planted = "/dev/shm/velno-device-test-" + std::to_string(getpid());
    std::error_code error;
    std::filesystem::create_symlink(secret, planted, error);
    if (error) {
        GTEST_SKIP() << "no writable /dev/shm here";
    }
    ASSERT_TRUE(device.Set("DEVICE_PORT.PORT=" + planted.string()));
    EXPECT_TRUE(log.WaitFor("refused")) << log.Messages();
    EXPECT_TRUE(log.WaitFor("serial line")) << log.Messages();
    EXPECT_EQ(device.Get("DEVICE_PORT.PORT"), "");
    std::filesystem::remove(planted);
    EXPECT_EQ(std::ifstream(secret).get(), 'r');
}

TEST(VelnoDeviceOptions, AreKeptInIndisConfigurationAcrossRestarts) {
    TempDir scratch;
    {
        VelnoDeviceServer first(scratch.path());
        ASSERT_TRUE(first.Set("VELNO_DRIVER.FILE=nexstar.drv"));
        ASSERT_TRUE(first.Set("VELNO_PORT.COM=9"));
        ASSERT_TRUE(first.Set("DEVICE_PORT.PORT=/dev/ttyUSB3"));
        ASSERT_TRUE(first.WaitForValue("DEVICE_PORT._STATE", "Ok", 10));
    }
    VelnoDeviceServer second(scratch.path());
    // defined with the defaults first, then set from the configuration
    EXPECT_TRUE(second.WaitForValue("VELNO_DRIVER.FILE", "nexstar.drv", 10));
    EXPECT_TRUE(second.WaitForValue("VELNO_PORT.COM", "9", 10));
    EXPECT_TRUE(second.WaitForValue("DEVICE_PORT.PORT", "/dev/ttyUSB3", 10));
}

// Processes whose program is `program`, found by their executable's path.
std::vector<pid_t> ProcessesRunning(const std::filesystem::path& program) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe == program) {
            found.push_back(static_cast<pid_t>(std::atol(entry.path().filename().c_str())));
        }
    }
    return found;
}

// A driver stuck in a call: the device gives the call up after a bounded
// time with an error, still answers its clients, fails the next driver call
// at once, and ends when indiserver goes.
TEST(VelnoDeviceStuckDriver, CallIsGivenUpTheDeviceAnswersAndEndsWithTheServer) {
    TempDir scratch;
    const auto bin = scratch.path() / "bin";
    std::filesystem::create_directories(bin / "drivers");
    std::filesystem::copy_file(VELNO_INDI_DEVICE, bin / "indi_velno_telescope");
    // The copy finds libvelno as the built program does: in ../lib.
    std::filesystem::create_directory_symlink(
        std::filesystem::path(VELNO_INDI_DEVICE).parent_path() / "../lib", scratch.path() / "lib");
    std::filesystem::copy_file(std::filesystem::path(VELNO_FIXTURE_DIR) / "fixture_managed.drv",
                               bin / "drivers" / "stuck.drv");
    setenv("VELNO_FIXTURE_HANG", "DriverGetRADec", 1);
    auto device =
        std::make_unique<VelnoDeviceServer>(scratch.path() / "home", bin / "indi_velno_telescope");
    unsetenv("VELNO_FIXTURE_HANG");
    MessageWatch log{device->port(), kVelnoDevice};
    ASSERT_TRUE(device->Set("VELNO_DRIVER.FILE=stuck.drv"));
    ASSERT_TRUE(device->Set("CONNECTION.CONNECT=On"));
    EXPECT_TRUE(log.WaitFor("did not return from reading the position within 10 s", 60))
        << log.Messages();
    // Still serving: an option is taken and read back at once.
    ASSERT_TRUE(device->Set("VELNO_PORT.COM=5"));
    EXPECT_TRUE(device->WaitForValue("VELNO_PORT.COM", "5", 5));
    // The next driver call fails at once, saying why.
    ASSERT_TRUE(device->Set("EQUATORIAL_EOD_COORD.RA;DEC=3;20"));
    EXPECT_TRUE(log.WaitFor("still stuck in an earlier call", 5)) << log.Messages();

    const std::vector<pid_t> running = ProcessesRunning(bin / "indi_velno_telescope");
    ASSERT_EQ(running.size(), 1u);
    kill(device->server().pid(), SIGKILL);  // the server alone goes
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ProcessesRunning(bin / "indi_velno_telescope").empty();
    }
    EXPECT_TRUE(ended) << "the device outlived indiserver";
}

}  // namespace
}  // namespace velno::test
