// The whole Alpaca chain, each link a real program or module:
//   telescopectl -> alpaca.drv -> velno-alpaca -> lx200.drv -> telescope-sim.
// telescopectl drives a goto and a sync; the simulated mount is then asked
// on its own line where it points, and its traffic log shows the commands
// that reached it, so nothing is taken on the chain's own word.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../app/process_runner.h"
#include "../drivers/mount_line.h"
#include "../drivers/simulator_process.h"
#include "alpaca_client.h"
#include "server_process.h"
#include "sun_targets.h"

#if !defined(TELESCOPECTL_PATH) || !defined(TELESCOPE_SIM_PATH)
#error "TELESCOPECTL_PATH and TELESCOPE_SIM_PATH must name the built programs"
#endif

namespace velno_alpaca::test {
namespace {

namespace fs = std::filesystem;
using telescopectl::test::ProcessResult;
using telescopectl::test::RunProcess;
using velno::test::MountLine;
using velno::test::SimulatorProcess;

constexpr double kHangGuardSeconds = 120.0;
constexpr double kArcsecond = 1.0 / 3600.0;
// The simulator's high-precision replies carry whole seconds (of time for
// RA); one more for the reads' rounding.
constexpr double kRaToleranceDegrees = 2.0 * 15.0 * kArcsecond;
constexpr double kDecToleranceDegrees = 2.0 * kArcsecond;

std::string FileText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

double AngleBetween(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

class AlpacaChain : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path bin = fs::path(TELESCOPECTL_PATH).parent_path();
        for (const char* driver : {"alpaca.drv", "lx200.drv"}) {
            if (!fs::exists(bin / "drivers" / driver)) {
                GTEST_SKIP() << driver << " is not built";
            }
        }
        trafficLog_ = fs::path(folder_.Path()) / "mount-traffic.log";
        // Ten times real time, so that the gotos are quick.
        sim_ = std::make_unique<SimulatorProcess>(
            TELESCOPE_SIM_PATH,
            std::vector<std::string>{"--protocol=lx200", "--precision=high", "--latitude=48",
                                     "--longitude=11.5", "--slew-rate=20", "--time-scale=10",
                                     "--log=" + trafficLog_.string()});

        // velno-alpaca's own settings: lx200.drv on the simulator's line.
        serverConfig_ = fs::path(folder_.Path()) / "server";
        fs::create_directories(serverConfig_);
        std::ofstream(serverConfig_ / "velno-alpaca.ini")
            << "[Telescope]\nDriver=lx200.drv\nPort=7\n[Ports]\nCOM7=" << sim_->DevicePath()
            << "\n";
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"--no-discovery"},
                                                  serverConfig_.string());

        // telescopectl's: alpaca.drv, pointed at that server.
        clientConfig_ = fs::path(folder_.Path()) / "client";
        fs::create_directories(clientConfig_ / "velno");
        std::ofstream(clientConfig_ / "telescopectl.ini") << "[Telescope]\nDriver=alpaca.drv\n";
        std::ofstream(clientConfig_ / "velno" / "alpaca.conf")
            << "host = 127.0.0.1\nport = " << server_->Port() << "\ndevice = 0\ntimeout = 10\n";
    }

    ProcessResult Telescopectl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TELESCOPECTL_PATH);
        ProcessResult result =
            RunProcess(arguments, {{"XDG_CONFIG_HOME", clientConfig_.string()}}, kHangGuardSeconds);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }

    // The simulator's own answer. telescopectl's session has ended, and
    // alpaca.drv's shutdown disconnected the device, so velno-alpaca has let
    // the line go.
    std::pair<double, double> PositionAtTheSimulator() {
        AlpacaClient client(server_->Port());
        const Answer connected = client.Get("connected");
        EXPECT_EQ(connected.Value(), false) << "alpaca.drv left the device connected";
        MountLine line(sim_->DevicePath());
        EXPECT_TRUE(line.IsOpen()) << "velno-alpaca still holds the simulator's line";
        const auto position = line.RaDecDegrees(true);
        EXPECT_TRUE(position.has_value());
        return position.value_or(std::make_pair(std::nan(""), std::nan("")));
    }

    TempFolder folder_;
    fs::path trafficLog_, serverConfig_, clientConfig_;
    std::unique_ptr<SimulatorProcess> sim_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(AlpacaChain, GotoAndSyncReachTheSimulatedMount) {
    // High in the sky at latitude 48 whatever the sidereal time.
    const ProcessResult slew = Telescopectl({"goto", "3h20m", "+70d30m"});
    ASSERT_EQ(slew.exitCode, 0) << slew.out << slew.err << server_->Output();
    auto [ra, dec] = PositionAtTheSimulator();
    EXPECT_LE(AngleBetween(ra, (3 + 20 / 60.0) * 15), kRaToleranceDegrees) << ra;
    EXPECT_NEAR(dec, 70.5, kDecToleranceDegrees);

    // A plate solve's sync, far from the goto's target.
    const ProcessResult sync = Telescopectl({"sync", "10h20m30s", "+35d15m"});
    ASSERT_EQ(sync.exitCode, 0) << sync.out << sync.err << server_->Output();
    std::tie(ra, dec) = PositionAtTheSimulator();
    EXPECT_LE(AngleBetween(ra, (10 + 20 / 60.0 + 30 / 3600.0) * 15), kRaToleranceDegrees) << ra;
    EXPECT_NEAR(dec, 35.25, kDecToleranceDegrees);

    // What reached the mount: a target, a goto, and a sync on a new target.
    const std::string traffic = FileText(trafficLog_);
    const auto slewAt = traffic.find(":MS#");
    const auto syncAt = traffic.find(":CM#");
    EXPECT_NE(slewAt, std::string::npos) << traffic;
    EXPECT_NE(syncAt, std::string::npos) << traffic;
    EXPECT_LT(slewAt, syncAt);
    EXPECT_NE(traffic.find(":Sr10:20:", slewAt), std::string::npos) << traffic;
}

// Discovery over IPv6: the server listens on IPv6 loopback only, so the
// telescope is reached only through the server's IPv6 answer (its IPv4
// answer names a port nobody listens on over IPv4).
TEST(AlpacaDiscovery, AlpacaDrvFindsAServerOnIpv6Loopback) {
    const fs::path bin = fs::path(TELESCOPECTL_PATH).parent_path();
    if (!fs::exists(bin / "drivers" / "alpaca.drv") ||
        !fs::exists(bin / "drivers" / "simulator.drv")) {
        GTEST_SKIP() << "alpaca.drv or simulator.drv is not built";
    }
    TempFolder folder;
    const fs::path serverConfig = fs::path(folder.Path()) / "server";
    fs::create_directories(serverConfig);
    std::unique_ptr<ServerProcess> server;
    try {
        server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--driver", "simulator.drv"}, serverConfig.string(),
            std::map<std::string, std::string>{}, "", "::1");
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    ASSERT_NE(server->Output().find("IPv4 and IPv6"), std::string::npos) << server->Output();

    const fs::path clientConfig = fs::path(folder.Path()) / "client";
    fs::create_directories(clientConfig / "velno");
    std::ofstream(clientConfig / "telescopectl.ini") << "[Telescope]\nDriver=alpaca.drv\n";
    std::ofstream(clientConfig / "velno" / "alpaca.conf")
        << "discovery = yes\ndiscovery_port = " << server->DiscoveryPort() << "\ntimeout = 10\n";
    const ProcessResult status =
        RunProcess({TELESCOPECTL_PATH, "status"}, {{"XDG_CONFIG_HOME", clientConfig.string()}},
                   kHangGuardSeconds);
    EXPECT_FALSE(status.timedOut);
    EXPECT_EQ(status.exitCode, 0) << status.out << status.err << server->Output();
    EXPECT_NE(status.out.find("RA"), std::string::npos) << status.out;
}

// The slews a client asks for keep away from the Sun: refused before the
// library is called (InvalidOperation, saying how far), so no goto reaches
// the mount; a target far enough goes through.
class AlpacaNearTheSun : public AlpacaChain,
                         public ::testing::WithParamInterface<velno::test::SunTarget> {};

TEST_P(AlpacaNearTheSun, SlewsAreHeldToTheDistance) {
    const velno::test::SunTarget& target = GetParam();
    AlpacaClient client(server_->Port());
    ASSERT_EQ(client.Put("connected", "Connected=true").ErrorNumber(), 0) << server_->Output();
    const std::string coordinates = "RightAscension=" + std::to_string(target.raHours) +
                                    "&Declination=" + std::to_string(target.decDegrees);
    const Answer slew = client.Put("slewtocoordinatesasync", coordinates);
    if (target.refused) {
        EXPECT_EQ(slew.ErrorNumber(), 0x40B) << slew.json.dump();
        EXPECT_NE(slew.ErrorMessage().find("degrees from the Sun"), std::string::npos)
            << slew.ErrorMessage();
        // The same target set first, then slewed to.
        ASSERT_EQ(client
                      .Put("targetrightascension",
                           "TargetRightAscension=" + std::to_string(target.raHours))
                      .ErrorNumber(),
                  0);
        ASSERT_EQ(
            client
                .Put("targetdeclination", "TargetDeclination=" + std::to_string(target.decDegrees))
                .ErrorNumber(),
            0);
        EXPECT_EQ(client.Put("slewtotargetasync").ErrorNumber(), 0x40B);
        EXPECT_EQ(FileText(trafficLog_).find(":MS#"), std::string::npos) << FileText(trafficLog_);
    } else {
        // Below this site's horizon the mount itself may refuse; the goto
        // reached it all the same.
        EXPECT_NE(slew.ErrorNumber(), 0x40B) << slew.json.dump();
        EXPECT_NE(FileText(trafficLog_).find(":MS#"), std::string::npos) << FileText(trafficLog_);
    }
    client.Put("abortslew");
    client.Put("connected", "Connected=false");
}

INSTANTIATE_TEST_SUITE_P(Targets, AlpacaNearTheSun,
                         ::testing::ValuesIn(velno::test::SunTargetsNow()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velno_alpaca::test
