// telescopectl where the system will not say where the program is (no /proc
// in a chroot or sandbox): telescopectl_without_own_path is telescopectl
// with that look-up failing. Started from a folder holding a planted
// telescope-sim and drivers/, it runs none of them: the drivers and the
// simulator come from the installed folders only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "process_runner.h"

namespace telescopectl::test {
namespace {

namespace fs = std::filesystem;

constexpr double kHangGuardSeconds = 60.0;

class TelescopectlWithoutOwnPath : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/telescopectl-own-path-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(working() / "drivers");
        fs::create_directories(root_ / "config");
        // The planted programs and drivers leave the marker when they run.
        std::ofstream(working() / "telescope-sim")
            << "#!/bin/sh\n: > \"$VELNO_PLANTED_MARKER\"\nexit 1\n";
        fs::permissions(working() / "telescope-sim", fs::perms::owner_all);
        for (const char* name : {"simulator.drv", "lx200.drv", "planted.drv"}) {
            fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / "planted_library.so",
                          working() / "drivers" / name);
        }
        // The profile is named after the program, whose name is unknown too.
        std::ofstream(root_ / "config" / ".ini")
            << "[Telescope]\nDriver=planted.drv\nPort=1\n[Ports]\nCOM1=/dev/null\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path working() const { return root_ / "working"; }
    fs::path marker() const { return root_ / "planted-code-ran"; }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                         working().string(), TELESCOPECTL_WITHOUT_OWN_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProcessResult result = RunProcess(argv,
                                          {{"XDG_CONFIG_HOME", (root_ / "config").string()},
                                           {"VELNO_PLANTED_MARKER", marker().string()}},
                                          kHangGuardSeconds);
        EXPECT_FALSE(result.timedOut) << result.out << result.err;
        return result;
    }

    fs::path root_;
};

struct OwnPathCase {
    const char* name;
    std::vector<std::string> arguments;
};

class TelescopectlWithoutOwnPathRuns : public TelescopectlWithoutOwnPath,
                                       public ::testing::WithParamInterface<OwnPathCase> {};

TEST_P(TelescopectlWithoutOwnPathRuns, LoadsNothingFromTheWorkingFolder) {
    const ProcessResult result = Run(GetParam().arguments);
    EXPECT_FALSE(fs::exists(marker())) << "planted code ran:\n" << result.out << result.err;
    EXPECT_NE(result.exitCode, 0) << result.out << result.err;
    // What it names instead are the installed folders, never "drivers/...".
    EXPECT_EQ((result.out + result.err).find(" drivers/"), std::string::npos)
        << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TelescopectlWithoutOwnPathRuns,
    ::testing::Values(OwnPathCase{"SimulatorLx200", {"--simulator", "status"}},
                      OwnPathCase{"SimulatorNexStar", {"--simulator=nexstar", "status"}},
                      OwnPathCase{"DriverOfTheProfile", {"status"}},
                      OwnPathCase{"DriverNamed", {"--driver", "lx200.drv", "status"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telescopectl::test
