// indi_velno_telescope with lx200.drv and nexstar.drv against telescope-sim
// on a pseudo-terminal, under a real indiserver: connect, read, site, time,
// goto (the position reached is asked of the simulator itself afterwards),
// sync, disconnect; and telescopectl reaching it through indi.drv.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "message_watch.h"
#include "simulator_process.h"
#include "sun_targets.h"
#include "test_host.h"
#include "tests/sim/sim_process.h"
#include "velno_device.h"

#ifndef VELNO_TELESCOPECTL
#error "VELNO_TELESCOPECTL must name the built telescopectl"
#endif
#ifndef VELNO_SIM_EXECUTABLE
#error "VELNO_SIM_EXECUTABLE must name the built telescope-sim"
#endif

namespace velno::test {
namespace {

struct HoursDegrees {
    double ra;
    double dec;
};

// "HH:MM:SS#" or "sDD*MM:SS#" (any separators, seconds optional) in hours or
// degrees.
double Sexagesimal(const std::string& text) {
    double parts[3] = {0, 0, 0};
    int count = 0;
    std::string number;
    const bool negative = text.find('-') != std::string::npos;
    for (char c : text + "#") {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            number += c;
        } else if (!number.empty()) {
            if (count < 3) {
                parts[count++] = std::stod(number);
            }
            number.clear();
        }
    }
    const double value = parts[0] + parts[1] / 60 + parts[2] / 3600;
    return negative ? -value : value;
}

HoursDegrees Lx200Position(sim::test::PtyClient& client) {
    return {Sexagesimal(client.ExchangeUntilHash(":GR#")),
            Sexagesimal(client.ExchangeUntilHash(":GD#"))};
}

// "E": both axes as 16-bit fractions of a turn, in hexadecimal.
HoursDegrees NexStarPosition(sim::test::PtyClient& client) {
    const std::string reply = client.Exchange("E", 10);
    if (reply.size() != 10) {
        return {NAN, NAN};
    }
    const double ra = std::stoul(reply.substr(0, 4), nullptr, 16) / 65536.0 * 24.0;
    double dec = std::stoul(reply.substr(5, 4), nullptr, 16) / 65536.0 * 360.0;
    if (dec > 180) {
        dec -= 360;
    }
    return {ra, dec};
}

struct SimCase {
    const char* driverFile;
    const char* protocol;
    std::function<HoursDegrees(sim::test::PtyClient&)> position;
};

class VelnoDeviceSimTest : public ::testing::TestWithParam<SimCase> {
  protected:
    TempDir scratch;
    SimulatorProcess sim{VELNO_SIM_EXECUTABLE,
                         {"--protocol", GetParam().protocol, "--slew-rate", "20"}};
    VelnoDeviceServer device{scratch.path()};
    MessageWatch log{device.port(), kVelnoDevice};
};

TEST_P(VelnoDeviceSimTest, ConnectsReadsSetsGoesToSyncsAndDisconnects) {
    ASSERT_TRUE(device.Set(std::string("VELNO_DRIVER.FILE=") + GetParam().driverFile));
    ASSERT_TRUE(device.Set("VELNO_PORT.COM=7"));
    ASSERT_TRUE(device.Set("DEVICE_PORT.PORT=" + sim.DevicePath()));
    ASSERT_TRUE(device.Connect()) << log.Messages();

    // read
    const double ra0 = device.Number("EQUATORIAL_EOD_COORD.RA");
    const double dec0 = device.Number("EQUATORIAL_EOD_COORD.DEC");
    ASSERT_TRUE(std::isfinite(ra0) && std::isfinite(dec0)) << log.Messages();

    // site and time
    ASSERT_TRUE(device.Set("GEOGRAPHIC_COORD.LAT;LONG;ELEV=51.5;359.9;20"));
    EXPECT_TRUE(device.WaitForValue("GEOGRAPHIC_COORD._STATE", "Ok", 20)) << log.Messages();
    ASSERT_TRUE(device.Set("TIME_UTC.UTC;OFFSET=2026-12-16T08:00:00;0"));
    EXPECT_TRUE(device.WaitForValue("TIME_UTC._STATE", "Ok", 20)) << log.Messages();

    // goto a few degrees away
    const double ra = std::fmod(ra0 + 0.5, 24.0);
    const double dec = dec0 - 10;
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra) + ";" +
                           std::to_string(dec)));
    ASSERT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Ok", 60)) << log.Messages();

    // sync on the target
    ASSERT_TRUE(device.Set("ON_COORD_SET.SYNC=On"));
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra) + ";" +
                           std::to_string(dec)));
    EXPECT_TRUE(log.WaitFor("Synced on the last goto's target", 20)) << log.Messages();

    ASSERT_TRUE(device.Disconnect());

    // the simulator itself says where the mount points
    sim::test::PtyClient client(sim.DevicePath());
    ASSERT_TRUE(client.IsOpen());
    const HoursDegrees reached = GetParam().position(client);
    EXPECT_LT(std::fabs(std::remainder(reached.ra - ra, 24.0)), 0.01);
    EXPECT_NEAR(reached.dec, dec, 0.05);
}

// INDI's network mode: the device reaches telescope-sim's TCP port through
// CONNECTION_MODE and DEVICE_ADDRESS, as INDI's own serial drivers do, and a
// goto arrives; an address that is no address is refused.
TEST(VelnoDeviceNetwork, ConnectsInNetworkModeAndGoes) {
    TempDir scratch;
    SimulatorProcess sim{VELNO_SIM_EXECUTABLE,
                         {"--protocol", "lx200", "--slew-rate", "20", "--tcp", "0"}};
    VelnoDeviceServer device{scratch.path()};
    MessageWatch log{device.port(), kVelnoDevice};
    const std::string address = sim.DevicePath();  // tcp://127.0.0.1:PORT
    const std::string port = address.substr(address.rfind(':') + 1);
    ASSERT_TRUE(device.Set("VELNO_DRIVER.FILE=lx200.drv"));
    ASSERT_TRUE(device.Set("VELNO_PORT.COM=7"));
    device.Set("DEVICE_ADDRESS.ADDRESS;PORT=127.0.0.1;99999");
    EXPECT_TRUE(log.WaitFor("refused: the port is a number from 1 to 65535", 20)) << log.Messages();
    ASSERT_TRUE(device.Set("CONNECTION_MODE.CONNECTION_TCP=On"));
    ASSERT_TRUE(device.Set("DEVICE_ADDRESS.ADDRESS;PORT=127.0.0.1;" + port));
    ASSERT_TRUE(device.WaitForValue("DEVICE_ADDRESS.PORT", port, 10));
    ASSERT_TRUE(device.Connect()) << log.Messages();
    const double ra0 = device.Number("EQUATORIAL_EOD_COORD.RA");
    const double dec0 = device.Number("EQUATORIAL_EOD_COORD.DEC");
    ASSERT_TRUE(std::isfinite(ra0) && std::isfinite(dec0)) << log.Messages();
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra0) + ";" +
                           std::to_string(dec0 - 5)));
    ASSERT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Ok", 60)) << log.Messages();
    EXPECT_NEAR(device.Number("EQUATORIAL_EOD_COORD.DEC"), dec0 - 5, 0.05);
    ASSERT_TRUE(device.Disconnect());
}

// A plate-solve sync on coordinates no goto went to: the simulator itself
// then reports them.
TEST_P(VelnoDeviceSimTest, SyncsOnAnyCoordinates) {
    ASSERT_TRUE(device.Set(std::string("VELNO_DRIVER.FILE=") + GetParam().driverFile));
    ASSERT_TRUE(device.Set("VELNO_PORT.COM=7"));
    ASSERT_TRUE(device.Set("DEVICE_PORT.PORT=" + sim.DevicePath()));
    ASSERT_TRUE(device.Connect()) << log.Messages();
    ASSERT_TRUE(device.Set("ON_COORD_SET.SYNC=On"));
    ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=7.25;-12.5"));
    EXPECT_TRUE(log.WaitFor("Synced on RA 7.25000 h, Dec -12.5000 deg", 20)) << log.Messages();
    ASSERT_TRUE(device.Disconnect());

    sim::test::PtyClient client(sim.DevicePath());
    ASSERT_TRUE(client.IsOpen());
    const HoursDegrees reached = GetParam().position(client);
    EXPECT_LT(std::fabs(std::remainder(reached.ra - 7.25, 24.0)), 0.01);
    EXPECT_NEAR(reached.dec, -12.5, 0.05);
}

// The device program's own process: indiserver's one child.
pid_t DeviceProcess(pid_t server) {
    std::ifstream children("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A hang-up, SIGTERM or Ctrl-C of the device program while the mount slews
// (indiserver's terminal closed, the connection dropped): the mount is told
// to stop before the process ends, instead of being left moving.
TEST(VelnoDeviceEnds, SignalDuringAGotoStopsTheMount) {
    for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir scratch;
        const std::filesystem::path traffic = scratch.path() / "traffic.log";
        SimulatorProcess sim{
            VELNO_SIM_EXECUTABLE,
            {"--protocol", "lx200", "--slew-rate", "1", "--log", traffic.string()}};
        VelnoDeviceServer device{scratch.path() / "server"};
        MessageWatch log{device.port(), kVelnoDevice};
        ASSERT_TRUE(device.Set("VELNO_DRIVER.FILE=lx200.drv"));
        ASSERT_TRUE(device.Set("VELNO_PORT.COM=7"));
        ASSERT_TRUE(device.Set("DEVICE_PORT.PORT=" + sim.DevicePath()));
        ASSERT_TRUE(device.Connect()) << log.Messages();
        const double ra = device.Number("EQUATORIAL_EOD_COORD.RA");
        const double dec = device.Number("EQUATORIAL_EOD_COORD.DEC");
        ASSERT_TRUE(std::isfinite(ra) && std::isfinite(dec)) << log.Messages();
        // Thirty degrees at one degree a second.
        ASSERT_TRUE(device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra) + ";" +
                               std::to_string(dec - 30)));
        ASSERT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Busy", 20))
            << log.Messages();
        const pid_t program = DeviceProcess(device.server().pid());
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, signal), 0);

        bool stopped = false;
        for (int i = 0; i < 200 && !stopped; ++i) {
            stopped = FileText(traffic).find(":Q#") != std::string::npos;
            usleep(100 * 1000);
        }
        EXPECT_TRUE(stopped) << FileText(traffic) << device.ServerLog();
        // The session closed with the process, so the line is free again.
        bool free = false;
        for (int i = 0; i < 100 && !free; ++i) {
            free = kill(program, 0) != 0;
            usleep(100 * 1000);
        }
        ASSERT_TRUE(free) << "the device program did not end";
        sim::test::PtyClient client(sim.DevicePath());
        ASSERT_TRUE(client.IsOpen());
        EXPECT_EQ(client.ExchangeUntilHash(":D#"), "#") << "the mount still slews";
    }
}

// A velno host reaching this device through indi.drv: telescopectl ->
// indi.drv -> indiserver -> indi_velno_telescope -> lx200.drv -> telescope-sim.
TEST(VelnoDeviceRoundTrip, TelescopectlThroughIndiDrvGoesToTheSimulatedMount) {
    TempDir scratch;
    SimulatorProcess sim{VELNO_SIM_EXECUTABLE, {"--protocol", "lx200", "--slew-rate", "20"}};
    VelnoDeviceServer device{scratch.path() / "server"};
    ASSERT_TRUE(device.Set("VELNO_DRIVER.FILE=lx200.drv"));
    ASSERT_TRUE(device.Set("VELNO_PORT.COM=7"));
    ASSERT_TRUE(device.Set("DEVICE_PORT.PORT=" + sim.DevicePath()));
    ASSERT_TRUE(device.WaitForValue("DEVICE_PORT.PORT", sim.DevicePath(), 10));

    // telescopectl's saved profile names indi.drv; indi.drv's settings name
    // the server and the device
    const std::filesystem::path config = scratch.path() / "config";
    std::filesystem::create_directories(config / "velno");
    std::ofstream(config / "telescopectl.ini") << "[Telescope]\nDriver=indi.drv\nPort=1\n";
    std::ofstream(config / "velno" / "indi.conf")
        << "host = 127.0.0.1\nport = " << device.port()
        << "\ndevice = Velno Telescope\ntimeout = 20\npark = no\n";
    const std::string command = "XDG_CONFIG_HOME='" + config.string() + "' '" + VELNO_TELESCOPECTL +
                                "' goto 14h40m00s +45:00:00 2>&1";
    std::string output;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        status = pclose(pipe);
    }
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("arrived"), std::string::npos) << output;

    // telescopectl's session is over, so indi.drv has let go of the device
    ASSERT_TRUE(device.WaitForValue("CONNECTION.CONNECT", "Off", 20));
    sim::test::PtyClient client(sim.DevicePath());
    ASSERT_TRUE(client.IsOpen());
    const HoursDegrees reached = Lx200Position(client);
    EXPECT_NEAR(reached.ra, 14 + 40.0 / 60, 0.01);
    EXPECT_NEAR(reached.dec, 45, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Drivers, VelnoDeviceSimTest,
                         ::testing::Values(SimCase{"lx200.drv", "lx200", Lx200Position},
                                           SimCase{"nexstar.drv", "nexstar", NexStarPosition}),
                         [](const auto& info) { return std::string(info.param.protocol); });

// Gotos a client sends keep away from the Sun: with TRACK and with SLEW the
// device refuses, saying how far, and no goto reaches the mount, until the
// client declares a solar filter; a target far enough goes through.
class VelnoDeviceNearTheSun : public ::testing::TestWithParam<SunTarget> {
  protected:
    std::string Traffic() const {
        std::ifstream file(scratch.path() / "mount.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool GotoReachedTheMount(double seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (Traffic().find(":MS#") == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    bool SendGoto(const char* mode) const {
        return device.Set(std::string("ON_COORD_SET.") + mode + "=On") &&
               device.Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(GetParam().raHours) +
                          ";" + std::to_string(GetParam().decDegrees));
    }

    TempDir scratch;
    SimulatorProcess sim{VELNO_SIM_EXECUTABLE,
                         {"--protocol", "lx200", "--slew-rate", "20",
                          "--log=" + (scratch.path() / "mount.log").string()}};
    VelnoDeviceServer device{scratch.path()};
    MessageWatch log{device.port(), kVelnoDevice};
};

TEST_P(VelnoDeviceNearTheSun, GotosAreHeldToTheDistance) {
    ASSERT_TRUE(device.Set("VELNO_DRIVER.FILE=lx200.drv"));
    ASSERT_TRUE(device.Set("VELNO_PORT.COM=7"));
    ASSERT_TRUE(device.Set("DEVICE_PORT.PORT=" + sim.DevicePath()));
    ASSERT_TRUE(device.Connect()) << log.Messages();
    ASSERT_TRUE(device.Set("VELNO_SOLAR_FILTER.NONE=On"));  // Connect() declares one
    if (!GetParam().refused) {
        ASSERT_TRUE(SendGoto("TRACK"));
        EXPECT_TRUE(GotoReachedTheMount(30)) << log.Messages() << Traffic();
        return;
    }
    for (const char* mode : {"TRACK", "SLEW"}) {
        ASSERT_TRUE(SendGoto(mode));
        EXPECT_TRUE(device.WaitForValue("EQUATORIAL_EOD_COORD._STATE", "Alert", 20))
            << log.Messages();
    }
    EXPECT_TRUE(log.WaitFor("degrees from the Sun", 20)) << log.Messages();
    EXPECT_FALSE(GotoReachedTheMount(1)) << Traffic();
    // Declared: the same goto goes.
    ASSERT_TRUE(device.Set("VELNO_SOLAR_FILTER.FITTED=On"));
    ASSERT_TRUE(SendGoto("TRACK"));
    EXPECT_TRUE(GotoReachedTheMount(30)) << log.Messages() << Traffic();
}

INSTANTIATE_TEST_SUITE_P(Targets, VelnoDeviceNearTheSun, ::testing::ValuesIn(SunTargetsNow()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velno::test
