// telescopectl's stop, park, unpark, sync on coordinates and Ctrl-C during a
// goto, run as a separate process against telescope-sim through lx200.drv and
// nexstar.drv. Each case then asks the simulator itself, on its own line,
// whether the mount really stopped, parked, tracks again or points there.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../drivers/mount_line.h"
#include "../drivers/simulator_process.h"
#include "process_runner.h"

namespace telescopectl::test {
namespace {

namespace fs = std::filesystem;
using velno::test::MountLine;

constexpr double kHangGuardSeconds = 120.0;
constexpr double kLatitude = 48.0;  // where the simulator stands

struct Protocol {
    const char* name;  // telescope-sim's --protocol
    const char* driver;
};

class TelescopectlOnSimulator : public ::testing::TestWithParam<Protocol> {
  protected:
    void SetUp() override {
        const fs::path bin = fs::path(TELESCOPECTL_PATH).parent_path();
        if (!fs::exists(bin / "telescope-sim") ||
            !fs::exists(bin / "drivers" / GetParam().driver)) {
            GTEST_SKIP() << "telescope-sim or " << GetParam().driver << " is not built";
        }
        char pattern[] = "/tmp/telescopectl-sim-motion-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        config_ = pattern;
        sim_ = std::make_unique<velno::test::SimulatorProcess>(
            (bin / "telescope-sim").string(),
            std::vector<std::string>{std::string("--protocol=") + GetParam().name, "--latitude=48",
                                     "--longitude=11.5",
                                     "--slew-rate=" + std::to_string(SlewRate()),
                                     "--time-scale=" + std::to_string(TimeScale()),
                                     "--log=" + (config_ / "traffic.log").string()});
        std::ofstream(config_ / "telescopectl.ini")
            << "[Telescope]\nDriver=" << GetParam().driver
            << "\nPort=7\n[Ports]\nCOM7=" << sim_->DevicePath() << "\n";
    }
    /// Real time, so that a goto is still under way when a test stops it.
    virtual int TimeScale() const { return 1; }
    /// Degrees per second.
    virtual int SlewRate() const { return 5; }
    void TearDown() override {
        sim_.reset();
        if (!config_.empty()) {
            fs::remove_all(config_);
        }
    }
    ProcessResult Run(std::vector<std::string> arguments, const std::string& interruptAt = "") {
        arguments.insert(arguments.begin(), TELESCOPECTL_PATH);
        ProcessResult result = RunProcess(arguments, {{"XDG_CONFIG_HOME", config_.string()}},
                                          kHangGuardSeconds, interruptAt);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }
    bool Lx200() const { return std::string(GetParam().name) == "lx200"; }
    /// Everything that crossed the simulator's line so far.
    std::string Traffic() const {
        std::ifstream log(config_ / "traffic.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    }
    /// Whether the simulator was told to stop a slew (LX200's :Q#, NexStar's M).
    bool SimulatorWasStopped() const {
        return Traffic().find(Lx200() ? ":Q#" : "client -> mount \"M") != std::string::npos;
    }

    /// The simulator's own answer to "are you slewing?".
    bool SimulatorSlews(MountLine& line) {
        return Lx200() ? line.Ask(":D#") != "#" : line.Ask("L") != "0#";
    }
    /// The simulator's tracking, as its protocol reports it.
    bool SimulatorTracks(MountLine& line) {
        if (Lx200()) {
            const std::string status = line.Ask(":GW#");  // mount, T/N, alignment
            return status.size() == 4 && status[1] == 'T';
        }
        return line.Ask("t") != std::string("\0#", 2);
    }
    /// The simulator's altitude in degrees (NaN when unread).
    double SimulatorAltitude(MountLine& line) {
        if (Lx200()) {
            const std::string alt = line.Ask(":GA#");  // sDD*MM:SS#
            if (alt.size() != 10) {
                return std::nan("");
            }
            const double value = std::stoi(alt.substr(1, 2)) + std::stoi(alt.substr(4, 2)) / 60.0 +
                                 std::stoi(alt.substr(7, 2)) / 3600.0;
            return alt[0] == '-' ? -value : value;
        }
        const std::string axes = line.Ask("z");  // AAAAAAAA,LLLLLLLL#
        if (axes.size() != 18) {
            return std::nan("");
        }
        const double turn = std::strtoul(axes.substr(9, 8).c_str(), nullptr, 16) / 4294967296.0;
        return turn > 0.5 ? (turn - 1.0) * 360.0 : turn * 360.0;
    }
    fs::path config_;
    std::unique_ptr<velno::test::SimulatorProcess> sim_;
};

// Parking waits for the whole slew to the pole (half a turn of the azimuth
// axis on NexStar): ten times real time.
class TelescopectlParksOnSimulator : public TelescopectlOnSimulator {
  protected:
    int TimeScale() const override { return 10; }
};

TEST_P(TelescopectlParksOnSimulator, ParkLeavesTheMountAtThePoleNotTracking) {
    ProcessResult park = Run({"park"});
    EXPECT_EQ(park.exitCode, 0) << park.out << park.err;
    EXPECT_NE(park.out.find("  parked"), std::string::npos) << park.out;

    MountLine line(sim_->DevicePath());
    ASSERT_TRUE(line.IsOpen());
    EXPECT_FALSE(SimulatorSlews(line));
    EXPECT_FALSE(SimulatorTracks(line));
    EXPECT_NEAR(SimulatorAltitude(line), kLatitude, 0.1);
}

TEST_P(TelescopectlParksOnSimulator, UnparkAfterParkTracksAgainWhereTheDriverCan) {
    ASSERT_EQ(Run({"park"}).exitCode, 0);
    ProcessResult unpark = Run({"unpark"});
    MountLine line(sim_->DevicePath());
    ASSERT_TRUE(line.IsOpen());
    if (Lx200()) {
        // LX200 has no unpark: lx200.drv does not offer one.
        EXPECT_NE(unpark.exitCode, 0) << unpark.out << unpark.err;
        EXPECT_FALSE(SimulatorTracks(line));
        return;
    }
    EXPECT_EQ(unpark.exitCode, 0) << unpark.out << unpark.err;
    EXPECT_TRUE(SimulatorTracks(line));
}

// A goto started by someone else on the line (the hand controller, another
// program) is stopped by "telescopectl stop".
TEST_P(TelescopectlOnSimulator, StopStopsAGotoUnderWay) {
    {
        MountLine line(sim_->DevicePath());
        ASSERT_TRUE(line.IsOpen());
        if (Lx200()) {
            // RA three hours east of where it points, at the same Dec.
            const std::string ra = line.Ask(":GR#");
            ASSERT_EQ(ra.size(), 9u) << ra;
            const int hours = (std::stoi(ra.substr(0, 2)) + 3) % 24;
            char target[16];
            std::snprintf(target, sizeof target, ":Sr%02d%s", hours, ra.substr(2).c_str());
            ASSERT_EQ(line.Ask(std::string(target), 1), "1");
            ASSERT_EQ(line.Ask(":Sd+30*00:00#", 1), "1");
            ASSERT_EQ(line.Ask(":MS#", 1), "0");
        } else {
            ASSERT_EQ(line.Ask("b40000000,0E38E38E"), "#");  // az 90, alt 20
        }
        ASSERT_TRUE(SimulatorSlews(line)) << "the goto did not start";
    }
    ProcessResult stop = Run({"stop"});
    EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_NE(stop.out.find("Stop: the telescope was stopped"), std::string::npos) << stop.out;

    MountLine line(sim_->DevicePath());
    ASSERT_TRUE(line.IsOpen());
    EXPECT_FALSE(SimulatorSlews(line));
    EXPECT_TRUE(SimulatorTracks(line)) << "a stop leaves the tracking as it was";
}

// A plate-solve sync: the simulator then reports the given position.
TEST_P(TelescopectlOnSimulator, SyncOnCoordinatesMovesTheMountsPositionThere) {
    ProcessResult sync = Run({"sync", "10h20m30s", "+35d15m"});
    EXPECT_EQ(sync.exitCode, 0) << sync.out << sync.err;
    EXPECT_NE(sync.out.find("Synced: the telescope takes these coordinates"), std::string::npos)
        << sync.out;

    MountLine line(sim_->DevicePath());
    ASSERT_TRUE(line.IsOpen());
    const auto position = line.RaDecDegrees(Lx200());
    ASSERT_TRUE(position.has_value());
    // The simulator tracks, so RA/Dec stay where the sync put them; one
    // arcsecond of protocol resolution and the reads' rounding.
    EXPECT_NEAR(position->first, (10 + 20 / 60.0 + 30 / 3600.0) * 15.0, 2.0 / 3600.0 * 15.0);
    EXPECT_NEAR(position->second, 35.25, 2.0 / 3600.0);
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer holds a signal back until the process next enters a call
// it watches; the other builds run this.
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "signal delivery is deferred under ThreadSanitizer"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

TEST_P(TelescopectlOnSimulator, CtrlCDuringAGotoLeavesTheMountStill) {
    SKIP_UNDER_TSAN();
    // Far from where the simulator starts (the zenith): the pole's
    // neighbourhood, some 40 degrees away.
    ProcessResult result = Run({"goto", "0h", "80"}, "to go");
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    EXPECT_NE(result.out.find("Ctrl-C: the telescope was stopped before the session closed"),
              std::string::npos)
        << result.out;

    MountLine line(sim_->DevicePath());
    ASSERT_TRUE(line.IsOpen());
    EXPECT_FALSE(SimulatorSlews(line));
}

struct EndingSignal {
    const char* name;
    int number;
};

// A slow mount, so that the goto is still under way when its output's reader
// goes away: the progress lines come every 5 s.
class TelescopectlOnSlowSimulator : public TelescopectlOnSimulator {
  protected:
    int SlewRate() const override { return 1; }
};

// A hang-up (the terminal closed, the connection dropped) and SIGTERM during
// a goto stop the mount and close the session, as Ctrl-C does.
TEST_P(TelescopectlOnSimulator, HangUpAndTerminationDuringAGotoLeaveTheMountStill) {
    SKIP_UNDER_TSAN();
    for (const EndingSignal signal : {EndingSignal{"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}}) {
        SCOPED_TRACE(signal.name);
        ProcessResult result = RunProcess({TELESCOPECTL_PATH, "goto", "0h", "80"},
                                          {{"XDG_CONFIG_HOME", config_.string()}},
                                          kHangGuardSeconds, "to go", "", false, {}, signal.number);
        EXPECT_FALSE(result.timedOut) << result.out << result.err;
        EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
        EXPECT_TRUE(SimulatorWasStopped()) << Traffic();
        MountLine line(sim_->DevicePath());
        ASSERT_TRUE(line.IsOpen());
        EXPECT_FALSE(SimulatorSlews(line));
    }
}

// `telescopectl goto ... | head -1`: the reader goes after the first line;
// the next progress line cannot be written, and the goto ends as at Ctrl-C
// instead of the process dying of SIGPIPE with the mount moving.
TEST_P(TelescopectlOnSlowSimulator, OutputReaderGoingAwayStopsTheGoto) {
    ProcessResult result = RunProcess(
        {"/bin/sh", "-c", "{ \"$0\" goto 0h 80; echo \"exit status $?\" >&2; } | head -1",
         TELESCOPECTL_PATH},
        {{"XDG_CONFIG_HOME", config_.string()}}, kHangGuardSeconds);
    EXPECT_FALSE(result.timedOut) << result.out << result.err;
    EXPECT_NE(result.err.find("exit status 130"), std::string::npos) << result.out << result.err;
    EXPECT_TRUE(SimulatorWasStopped()) << Traffic();
    MountLine line(sim_->DevicePath());
    ASSERT_TRUE(line.IsOpen());
    EXPECT_FALSE(SimulatorSlews(line));
}

const auto kDrivers =
    ::testing::Values(Protocol{"lx200", "lx200.drv"}, Protocol{"nexstar", "nexstar.drv"});
const auto kDriverName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Drivers, TelescopectlOnSimulator, kDrivers, kDriverName);
INSTANTIATE_TEST_SUITE_P(Drivers, TelescopectlParksOnSimulator, kDrivers, kDriverName);
INSTANTIATE_TEST_SUITE_P(Drivers, TelescopectlOnSlowSimulator, kDrivers, kDriverName);

}  // namespace
}  // namespace telescopectl::test
