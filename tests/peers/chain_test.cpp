// The whole chain a user runs: telescopectl -> indi.drv -> indiserver ->
// INDI's own LX200 driver -> telescope-sim, each a separate program, each
// step checked where it ends up, on the simulator's side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "process_runner.h"
#include "serial_mount.h"
#include "test_host.h"

namespace velno::test {
namespace {

namespace fs = std::filesystem;
using telescopectl::test::ProcessResult;
using telescopectl::test::RunProcess;

// Each chunk is searched by itself, so ^ and $ in a pattern mark the ends of one chunk, and a
// command split over two chunks would not match.
bool Sent(const SerialMount& mount, const char* pattern) {
    const std::regex command(pattern);
    for (const std::string& chunk : mount.SentChunks()) {
        if (std::regex_search(chunk, command)) {
            return true;
        }
    }
    return false;
}

// Each test gets its own scratch directory, mount and configuration; Run then starts telescopectl
// in that environment, and Sent looks at what reached the mount.
class Chain : public ::testing::Test {
  protected:
    void SetUp() override {
        // The mount comes first because indi.conf below needs its server's port.
        mount = std::make_unique<SerialMount>(
            scratch.path() / "mount",
            SerialMountSetup{"lx200",
                             "indi_lx200generic",
                             "Standard LX200",
                             {"--latitude", "52", "--longitude", "13", "--time-scale", "10"}});
        const fs::path config = scratch.path() / "config";
        fs::create_directories(config / "velno");
        fs::create_directories(scratch.path() / "home");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before telescopectl starts.
        std::ofstream(config / "telescopectl.ini") << "[Telescope]\nDriver=indi.drv\n";
        std::ofstream(config / "velno" / "indi.conf")
            << "host = 127.0.0.1\nport = " << mount->Server().port()
            << "\ndevice = Standard LX200\ntimeout = 20\n";
        // Both variables point into the scratch directory, which keeps the user's own settings out
        // of the run.
        environment = {{"XDG_CONFIG_HOME", config.string()},
                       {"HOME", (scratch.path() / "home").string()}};
    }

    // A timeout is recorded as a non-fatal failure and the result is still returned, so the
    // caller's checks go on and print the output.
    ProcessResult Run(const std::vector<std::string>& arguments, double guardSeconds) {
        std::vector<std::string> argv = {TELESCOPECTL_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProcessResult result = RunProcess(argv, environment, guardSeconds);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }

    // Declared before `mount` so that it is destroyed after it: the mount's directory outlives the
    // mount.
    TempDir scratch;
    std::unique_ptr<SerialMount> mount;
    std::map<std::string, std::string> environment;
};

TEST_F(Chain, StatusShowsWhereTheMountPoints) {
    ProcessResult status = Run({"status"}, 120);
    EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
    // telescope-sim starts at the zenith: Dec = the latitude.
    EXPECT_NE(status.out.find("(52.000\xC2\xB0)"), std::string::npos) << status.out;
    EXPECT_TRUE(Sent(*mount, "^:GD#$"));
    // Nothing parked the mount at the end of the session.
    EXPECT_FALSE(Sent(*mount, ":hP#"));
}

TEST_F(Chain, DemoSetsTimeAndSiteSlewsAndSyncs) {
    ProcessResult demo = Run({"demo"}, 280);
    EXPECT_EQ(demo.exitCode, 0) << demo.out << demo.err;
    EXPECT_NE(demo.out.find("The tour is over."), std::string::npos) << demo.out;
    EXPECT_TRUE(Sent(*mount, "^:SL ?\\d\\d:\\d\\d:\\d\\d#$")) << "time";
    EXPECT_TRUE(Sent(*mount, "^:SC ?\\d\\d/\\d\\d/\\d\\d#$")) << "date";
    // The simulator starts at latitude 52, so 51 degrees 28 minutes is not its own site repeated.
    // The separator may be '*', the byte DF or ':', and with no closing $ seconds may follow.
    EXPECT_TRUE(Sent(*mount, "^:St ?\\+?51[*\xDF:]28")) << "latitude of Greenwich";
    EXPECT_TRUE(Sent(*mount, "^:Sr ?\\d\\d:\\d\\d:\\d\\d#$")) << "goto target";
    // Sent searches all the chunks every time, so these checks show that each command was sent,
    // not in which order.
    EXPECT_TRUE(Sent(*mount, "^:MS#$")) << "goto";
    EXPECT_TRUE(Sent(*mount, "^:CM#$")) << "sync";
}

}  // namespace
}  // namespace velno::test
