// telescopectl run as a user runs it: a separate process, standard input
// not a terminal, a private configuration folder, and a hang guard on every
// run. A copy of the program sits in a temporary bin/ whose drivers/ holds
// the fixture drivers a test installs, as the library looks for drivers
// beside the executable.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "process_runner.h"

namespace telescopectl::test {
namespace {

namespace fs = std::filesystem;

constexpr double kHangGuardSeconds = 60.0;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Telescopectl : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/telescopectl-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "bin" / "drivers");
        fs::create_directories(config());
        fs::create_directories(root_ / "home");
        fs::copy_file(TELESCOPECTL_PATH, program());
        // The copy finds libvelno as the built program does: in ../lib.
        fs::create_directory_symlink(fs::path(TELESCOPECTL_PATH).parent_path() / "../lib",
                                     root_ / "lib");
        environment_ = {{"XDG_CONFIG_HOME", config().string()},
                        {"HOME", (root_ / "home").string()},
                        {"VELNO_FIXTURE_LOG", (root_ / "driver.log").string()},
                        {"VELNO_FIXTURE_ANSWERS", ""},
                        {"VELNO_FIXTURE_RESULT", ""}};
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path program() const { return root_ / "bin" / "telescopectl"; }
    fs::path config() const { return root_ / "config"; }

    void InstallFixture(const std::string& variant, const std::string& name) {
        fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / (variant + ".drv"),
                      root_ / "bin" / "drivers" / name);
    }

    ProcessResult Run(std::vector<std::string> arguments, const std::string& interruptAt = "",
                      const std::string& input = "") {
        arguments.insert(arguments.begin(), program().string());
        ProcessResult result =
            RunProcess(arguments, environment_, kHangGuardSeconds, interruptAt, input);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }

    bool ConfigFolderIsEmpty() const { return fs::is_empty(config()); }

    fs::path root_;
    std::map<std::string, std::string> environment_;
};

TEST_F(Telescopectl, HelpDocumentsCommandsAndExitCodes) {
    ProcessResult result = Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Usage: telescopectl"), std::string::npos);
    EXPECT_NE(result.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

TEST_F(Telescopectl, VersionNamesTheProgram) {
    ProcessResult result = Run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.rfind("telescopectl ", 0), 0u) << result.out;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class TelescopectlUsage : public Telescopectl, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(TelescopectlUsage, ExitsTwoWithAMessageAndTouchesNothing) {
    ProcessResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(std::string("telescopectl: ") + GetParam().message),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(ConfigFolderIsEmpty());
    EXPECT_FALSE(fs::exists(root_ / "driver.log")) << "no driver may be loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Errors, TelescopectlUsage,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command"},
        UsageCase{"UnknownCommand", {"fly"}, "unknown command"},
        UsageCase{"BadRightAscension", {"goto", "25h", "0"}, "bad right ascension"},
        UsageCase{"MissingDeclination", {"goto", "5h"}, "usage: telescopectl goto"},
        UsageCase{"BadPort", {"--port", "COM1", "status"}, "bad port"},
        UsageCase{"DriverOutsideTheFolder", {"--driver", "../x.drv", "status"}, "bad driver"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Telescopectl, StatusWithADriverForThisRunOnly) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    ProcessResult result = Run({"--driver", "fixture_managed.drv", "status"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The fixture reports RA 1.5 rad, Dec -0.25 rad, Alt 0.5 rad, Az 2.5 rad.
    EXPECT_NE(result.out.find("RA/Dec   05h43m46.5s (85.944\xC2\xB0)   -14\xC2\xB0"
                              "19'26\""),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("alt +28\xC2\xB0"
                              "38'52\""),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("az 143\xC2\xB0"
                              "14'22\""),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("slew: yes"), std::string::npos) << result.out;
    EXPECT_TRUE(ConfigFolderIsEmpty()) << "--driver must not write the saved settings";
    EXPECT_NE(ReadAll(root_ / "driver.log").find("DriverShutdown"), std::string::npos)
        << "the session was not closed";
}

// At a terminal the library's default host waits for Enter after each
// message; telescopectl prints the message with its kind and goes on.
struct TerminalCase {
    const char* name;
    bool installDriver;
    const char* kind;
    int exitCode;
};

class TelescopectlAtATerminal : public Telescopectl,
                                public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(TelescopectlAtATerminal, PrintsTheLibrarysMessageAndGoesOn) {
    if (GetParam().installDriver) {
        InstallFixture("fixture_managed", "fixture_managed.drv");
    }
    ProcessResult result =
        RunProcess({program().string(), "--driver", "fixture_managed.drv", "status"}, environment_,
                   20.0, "", "", true);
    EXPECT_FALSE(result.timedOut) << "telescopectl waited at its terminal: " << result.err;
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find(std::string("[telescope ") + GetParam().kind + "]"),
              std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Messages, TelescopectlAtATerminal,
                         ::testing::Values(TerminalCase{"UnderControl", true, "information", 0},
                                           TerminalCase{"DriverMissing", false, "error", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// --driver chooses the driver for one run; the driver still finds its own
// settings where the user keeps them.
TEST_F(Telescopectl, DriverForThisRunReadsTheUsersDriverSettings) {
#ifndef VELNO_INDI_DRIVER
    GTEST_SKIP() << "indi.drv is not built";
#else
    fs::copy_file(VELNO_INDI_DRIVER, root_ / "bin" / "drivers" / "indi.drv");
    const fs::path settings = config() / "velno" / "indi.conf";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "colour = blue\n";
    ProcessResult result = Run({"--driver", "indi.drv", "status"});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find(settings.string() + ": line 1: unknown setting"), std::string::npos)
        << result.err;
#endif
}

TEST_F(Telescopectl, StatusWithTheSavedSettings) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    std::ofstream(config() / "telescopectl.ini") << "[Telescope]\nDriver=fixture_managed.drv\n";
    ProcessResult result = Run({"status"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("05h43m46.5s"), std::string::npos) << result.out;
}

TEST_F(Telescopectl, FreshMachineWithoutTheDefaultDriverExitsThreeWithAHint) {
    ProcessResult result = Run({"status"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("Unable to load the telescope driver"), std::string::npos)
        << result.err;
    // The loader's reason, under the message.
    EXPECT_NE(result.err.find("lx200.drv\nreason: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("lx200.drv on COM1"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("telescopectl configure"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--simulator"), std::string::npos) << result.err;
}

TEST_F(Telescopectl, PortForThisRunKeepsTheSavedPortMappings) {
    InstallFixture("fixture", "fixture.drv");
    const std::string saved = "[Ports]\nCOM7=" + (root_ / "no-such-tty").string() + "\n";
    std::ofstream(config() / "telescopectl.ini") << saved;
    ProcessResult result = Run({"--driver", "fixture.drv", "--port", "7", "status"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("Unable to open COM7\nreason: " + (root_ / "no-such-tty").string() +
                              ": No such file or directory\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("fixture.drv on COM7"), std::string::npos) << result.err;
    EXPECT_EQ(ReadAll(config() / "telescopectl.ini"), saved) << "the saved settings changed";
}

TEST_F(Telescopectl, ConfigureWithoutATerminalEndsAndReportsTheSettings) {
    ProcessResult result = Run({"configure"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Settings: lx200.drv on COM1"), std::string::npos) << result.out;
}

TEST_F(Telescopectl, ConfigureSavesTheChoiceThatLaterRunsUse) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    ProcessResult configure = Run({"configure"}, "", "1\no\n");
    EXPECT_EQ(configure.exitCode, 0) << configure.err;
    EXPECT_NE(configure.out.find("Settings: fixture_managed.drv"), std::string::npos)
        << configure.out;
    EXPECT_NE(ReadAll(config() / "telescopectl.ini").find("Driver=fixture_managed.drv"),
              std::string::npos);
    ProcessResult status = Run({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("05h43m46.5s"), std::string::npos) << status.out;
}

TEST_F(Telescopectl, GotoArrivesWhereTheTelescopeReports) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    // 1.5 rad and -0.25 rad, where the fixture always reads.
    ProcessResult result =
        Run({"--driver", "fixture_managed.drv", "goto", "85.94366926962348d", "-14.3239448783"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("arrived"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << "no redrawing into a pipe";
    EXPECT_NE(ReadAll(root_ / "driver.log").find("DriverSlewRADec"), std::string::npos);
}

TEST_F(Telescopectl, GotoThatNeverArrivesGivesUpAtTheLimit) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    ProcessResult result =
        Run({"--driver", "fixture_managed.drv", "--timeout", "1", "goto", "5:35:17", "-5:23:28"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("stopped: gave up waiting after 1 s"), std::string::npos)
        << result.out;
}

TEST_F(Telescopectl, CtrlCDuringGotoClosesTheSession) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime holds a signal back until the process next
    // enters one of the calls it watches, which a telescopectl sleeping
    // between position reads may not do in time; the other builds run this.
    GTEST_SKIP() << "signal delivery is deferred under ThreadSanitizer";
#endif
    InstallFixture("fixture_managed", "fixture_managed.drv");
    ProcessResult result =
        Run({"--driver", "fixture_managed.drv", "goto", "5:35:17", "-5:23:28"}, "to go");
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    EXPECT_NE(result.out.find("stopped: interrupted"), std::string::npos) << result.out;
    EXPECT_NE(ReadAll(root_ / "driver.log").find("DriverShutdown"), std::string::npos)
        << "the session was not closed";
}

struct FailureCase {
    const char* name;
    std::map<std::string, std::string> fixture;
    std::vector<std::string> command;
    const char* message;
};

class TelescopectlFailure : public Telescopectl,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TelescopectlFailure, ExitsOneAndSaysWhat) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    for (const auto& [name, value] : GetParam().fixture) {
        environment_[name] = value;
    }
    std::vector<std::string> arguments = {"--driver", "fixture_managed.drv"};
    arguments.insert(arguments.end(), GetParam().command.begin(), GetParam().command.end());
    ProcessResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(GetParam().message), std::string::npos)
        << result.out << result.err;
    EXPECT_NE(ReadAll(root_ / "driver.log").find("DriverShutdown"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TelescopectlFailure,
    ::testing::Values(
        FailureCase{"SlewRefused",
                    {{"VELNO_FIXTURE_RESULT", "-1"}},
                    {"goto", "5h", "5d"},
                    "refused the target"},
        FailureCase{"SlewFailed",
                    {{"VELNO_FIXTURE_RESULT", "0"}},
                    {"goto", "5h", "5d"},
                    "did not accept the slew"},
        FailureCase{
            "CannotSlew", {{"VELNO_FIXTURE_ANSWERS", "3=0"}}, {"goto", "5h", "5d"}, "cannot slew"},
        FailureCase{
            "StatusReadFails", {{"VELNO_FIXTURE_RESULT", "0"}}, {"status"}, "(the read failed)"},
        FailureCase{"StatusNotANumber",
                    {{"VELNO_FIXTURE_POSITION", "nan,inf"}},
                    {"status"},
                    "(the read failed)"},
        FailureCase{"StatusOutOfRange",
                    {{"VELNO_FIXTURE_POSITION", "7.0,-2.0"}},
                    {"status"},
                    "(the read failed)"},
        FailureCase{
            "SyncFails", {{"VELNO_FIXTURE_RESULT", "0"}}, {"sync"}, "did not accept the sync"},
        FailureCase{
            "TimeFails", {{"VELNO_FIXTURE_RESULT", "0"}}, {"time"}, "did not accept the time"},
        FailureCase{
            "CannotSetTime", {{"VELNO_FIXTURE_ANSWERS", "4=0"}}, {"time"}, "cannot set its clock"},
        FailureCase{"SiteFails",
                    {{"VELNO_FIXTURE_RESULT", "0"}},
                    {"site", "51N", "0E"},
                    "did not accept the site"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Telescopectl, SiteHandsTheLibraryRadiansAndMinutes) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    ProcessResult result = Run({"--driver", "fixture_managed.drv", "site", "45N", "90W", "-5"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // pi/4 and -pi/2 as the fixture logs them (%a), and -300 minutes.
    EXPECT_NE(ReadAll(root_ / "driver.log")
                  .find("DriverSetPosition 0x1.921fb54442d18p-1 -0x1.921fb54442d18p+0 -300"),
              std::string::npos)
        << ReadAll(root_ / "driver.log");
    EXPECT_NE(result.out.find("Site set: 45\xC2\xB0"
                              "00'00\"N  090\xC2\xB0"
                              "00'00\"W"),
              std::string::npos)
        << result.out;
}

TEST_F(Telescopectl, SimulatorFallsBackToTheInProcessDriver) {
    // No telescope-sim beside this copy; a driver-managed fixture stands in
    // for simulator.drv.
    InstallFixture("fixture_managed", "simulator.drv");
    ProcessResult result = Run({"--simulator", "status"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("using the in-process simulator driver simulator.drv"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("05h43m46.5s"), std::string::npos) << result.out;
    EXPECT_TRUE(ConfigFolderIsEmpty()) << "--simulator must not write the saved settings";
}

TEST_F(Telescopectl, SimulatorMissingAltogetherExitsThree) {
    ProcessResult result = Run({"--simulator", "status"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("no simulator is installed"), std::string::npos) << result.err;
}

// A stand-in for telescope-sim: a shell script beside the copied program.
void InstallFakeSimulator(const fs::path& bin, const std::string& body) {
    const fs::path script = bin / "telescope-sim";
    std::ofstream(script) << "#!/bin/sh\n" << body;
    fs::permissions(script, fs::perms::owner_all);
}

bool ProcessIsGone(const std::string& pidText) {
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    return kill(pid, 0) != 0 && errno == ESRCH;
}

TEST_F(Telescopectl, SimulatorThatEndsEarlyIsReportedWithItsMessages) {
    InstallFakeSimulator(root_ / "bin", "echo 'no pseudo-terminal for you' >&2\nexit 1\n");
    ProcessResult result = Run({"--simulator", "status"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("did not start: it ended before printing a device path"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("no pseudo-terminal for you"), std::string::npos) << result.err;
}

TEST_F(Telescopectl, SimulatorIsStartedWithItsProtocolAndEndedWithTheRun) {
    // It prints a device that is no telescope, then would serve for ever.
    environment_["FAKE_SIM_DIR"] = root_.string();
    InstallFakeSimulator(root_ / "bin",
                         "echo $$ > \"$FAKE_SIM_DIR/pid\"\necho \"$@\" > \"$FAKE_SIM_DIR/args\"\n"
                         "echo /dev/null\nexec sleep 1000\n");
    ProcessResult result = Run({"--simulator", "nexstar", "status"});
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_NE(result.err.find("nexstar.drv on COM99 (the simulator at /dev/null)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadAll(root_ / "args"), "--protocol nexstar\n");
    const std::string pid = ReadAll(root_ / "pid");
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(ProcessIsGone(pid)) << "the simulator outlived telescopectl";
    EXPECT_TRUE(ConfigFolderIsEmpty());
}

// --- against the real simulator, once it is built beside telescopectl -----

class WithSimulator : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path bin = fs::path(TELESCOPECTL_PATH).parent_path();
        if (!fs::exists(bin / "telescope-sim") || !fs::exists(bin / "drivers" / "lx200.drv")) {
            GTEST_SKIP() << "telescope-sim or lx200.drv is not built";
        }
        char pattern[] = "/tmp/telescopectl-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        config_ = pattern;
        // The simulator telescopectl starts slews twenty times faster than
        // real time, so that the demo's tour and a goto arrive in seconds.
        environment_ = {{"XDG_CONFIG_HOME", config_.string()},
                        {"VELNO_SIMULATOR_TIME_SCALE", "20"}};
    }
    void TearDown() override {
        if (!config_.empty()) {
            EXPECT_TRUE(fs::is_empty(config_)) << "the simulator run wrote the saved settings";
            fs::remove_all(config_);
        }
    }
    ProcessResult Run(std::vector<std::string> arguments, double guard = 120.0) {
        arguments.insert(arguments.begin(), TELESCOPECTL_PATH);
        ProcessResult result = RunProcess(arguments, environment_, guard);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }
    fs::path config_;
    std::map<std::string, std::string> environment_;
};

TEST_F(WithSimulator, StatusOverLx200) {
    ProcessResult result = Run({"--simulator", "status"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("RA/Dec   "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("(the read failed)"), std::string::npos) << result.out;
}

TEST_F(WithSimulator, StatusOverNexStar) {
    if (!fs::exists(fs::path(TELESCOPECTL_PATH).parent_path() / "drivers" / "nexstar.drv")) {
        GTEST_SKIP() << "nexstar.drv is not built";
    }
    ProcessResult result = Run({"--simulator", "nexstar", "status"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("(the read failed)"), std::string::npos) << result.out;
}

// --trace records this run's line: the driver's commands and the
// simulator's replies, and the saved settings stay as they were.
TEST_F(WithSimulator, TraceRecordsTheLine) {
    const fs::path trace = config_.parent_path() / (config_.filename().string() + ".trace");
    ProcessResult result = Run({"--simulator", "--trace", trace.string(), "status"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string text = ReadAll(trace);
    fs::remove(trace);
    EXPECT_EQ(text.rfind("# wire trace of COM99 (", 0), 0u) << text;
    EXPECT_NE(text.find(" > \":GR#\" | 3a 47 52 23\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" < \""), std::string::npos) << text;
}

TEST_F(WithSimulator, DemoRunsToTheEnd) {
    ProcessResult result = Run({"--simulator", "demo"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("arrived"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("The tour is over."), std::string::npos) << result.out;
}

TEST_F(WithSimulator, GotoNearTheCurrentPositionArrives) {
    ProcessResult status = Run({"--simulator", "status"});
    std::smatch match;
    std::regex position(R"(RA/Dec   (\S+) \(\S+\)   ([+-]\d+)\S+ \(([-0-9.]+))");
    ASSERT_TRUE(std::regex_search(status.out, match, position)) << status.out;
    const double dec = std::stod(match[3].str());
    const std::string target = std::to_string(dec > 0 ? dec - 5.0 : dec + 5.0);
    ProcessResult result = Run({"--simulator", "goto", match[1].str(), target});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("arrived"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace telescopectl::test
