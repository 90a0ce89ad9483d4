// telescopectl's stop, park and unpark, Ctrl-C during a goto, the driver's
// slewing state in the slew watch, and J2000 coordinates, run as a separate
// process against fixture drivers (with and without the optional entry
// points) and against simulator.drv.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "angles.h"
#include "catalogue.h"
#include "catalogue_commands.h"
#include "process_runner.h"

namespace telescopectl::test {
namespace {

namespace fs = std::filesystem;

constexpr double kHangGuardSeconds = 60.0;

class TelescopectlMotion : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/telescopectl-motion-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "bin" / "drivers");
        fs::create_directories(root_ / "config");
        fs::copy_file(TELESCOPECTL_PATH, root_ / "bin" / "telescopectl");
        // The copy finds libvelno as the built program does: in ../lib.
        fs::create_directory_symlink(fs::path(TELESCOPECTL_PATH).parent_path() / "../lib",
                                     root_ / "lib");
        for (const char* variant : {"fixture_managed", "fixture_motion_managed"}) {
            fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / (std::string(variant) + ".drv"),
                          root_ / "bin" / "drivers" / (std::string(variant) + ".drv"));
        }
        environment_ = {{"XDG_CONFIG_HOME", (root_ / "config").string()},
                        {"HOME", root_.string()},
                        {"VELNO_FIXTURE_LOG", (root_ / "driver.log").string()},
                        {"VELNO_FIXTURE_ANSWERS", ""},
                        {"VELNO_FIXTURE_RESULT", ""},
                        {"VELNO_FIXTURE_SLEWING", ""}};
    }
    void TearDown() override { fs::remove_all(root_); }

    ProcessResult Run(const std::string& driver, std::vector<std::string> arguments,
                      const std::string& interruptAt = "") {
        arguments.insert(arguments.begin(),
                         {(root_ / "bin" / "telescopectl").string(), "--driver", driver});
        ProcessResult result = RunProcess(arguments, environment_, kHangGuardSeconds, interruptAt);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }
    std::vector<std::string> DriverLog() {
        std::vector<std::string> lines;
        std::ifstream in(root_ / "driver.log");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The index of the first line starting with `prefix`, or -1.
    int Find(const std::vector<std::string>& log, const std::string& prefix) {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(prefix, 0) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    bool InstallSimulatorDriver() {
#ifdef SIMULATOR_DRIVER_PATH
        fs::copy_file(SIMULATOR_DRIVER_PATH, root_ / "bin" / "drivers" / "simulator.drv");
        return true;
#else
        return false;
#endif
    }

    fs::path root_;
    std::map<std::string, std::string> environment_;
};

constexpr const char* kWith = "fixture_motion_managed.drv";
constexpr const char* kWithout = "fixture_managed.drv";

struct CommandCase {
    const char* name;
    const char* command;
    const char* entryPoint;  // as the fixture logs it, with the session's time-out
    const char* said;
};

class TelescopectlMotionCommand : public TelescopectlMotion,
                                  public ::testing::WithParamInterface<CommandCase> {};

TEST_P(TelescopectlMotionCommand, ReachesTheDriverWithTheSessionTimeOut) {
    const CommandCase& c = GetParam();
    ProcessResult result = Run(kWith, {c.command});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
    const auto log = DriverLog();
    const int call = Find(log, c.entryPoint);
    ASSERT_GE(call, 0) << "not called: " << c.entryPoint;
    EXPECT_EQ(log[call], std::string(c.entryPoint) + " 50");
    EXPECT_LT(call, Find(log, "DriverShutdown")) << "called after the session closed";
}

TEST_P(TelescopectlMotionCommand, WithoutTheEntryPointSaysTheTelescopeCannot) {
    const CommandCase& c = GetParam();
    ProcessResult result = Run(kWithout, {c.command});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(std::string("this telescope cannot ") + c.command), std::string::npos)
        << result.err;
    EXPECT_EQ(Find(DriverLog(), c.entryPoint), -1);
}

TEST_P(TelescopectlMotionCommand, RefusalIsAFailure) {
    const CommandCase& c = GetParam();
    environment_["VELNO_FIXTURE_RESULT"] = "0";
    ProcessResult result = Run(kWith, {c.command});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(std::string("did not accept the ") + c.command), std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, TelescopectlMotionCommand,
                         ::testing::Values(CommandCase{"Stop", "stop", "DriverAbortSlew",
                                                       "Stop: the telescope was stopped"},
                                           CommandCase{"Park", "park", "DriverPark", "  parked"},
                                           CommandCase{"Unpark", "unpark", "DriverUnpark",
                                                       "Unparked"}),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer holds a signal back until the process next enters a call
// it watches; the other builds run these.
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "signal delivery is deferred under ThreadSanitizer"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

TEST_F(TelescopectlMotion, ParkWaitsWhileTheDriverSaysItSlewsAndCtrlCStopsIt) {
    SKIP_UNDER_TSAN();
    environment_["VELNO_FIXTURE_SLEWING"] = "1";
    ProcessResult result = Run(kWith, {"park"}, "Parking");
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    // The fixture says it slews whatever it is told, and telescopectl says so.
    EXPECT_NE(result.out.find("Ctrl-C: the telescope was told to stop but still reports a slew "
                              "before the session closed"),
              std::string::npos)
        << result.out;
    const auto log = DriverLog();
    EXPECT_GE(Find(log, "DriverIsSlewing 50"), 0);
    EXPECT_LT(Find(log, "DriverAbortSlew 50"), Find(log, "DriverShutdown"));
}

TEST_F(TelescopectlMotion, CtrlCDuringGotoStopsTheTelescopeBeforeTheSessionCloses) {
    SKIP_UNDER_TSAN();
    environment_["VELNO_FIXTURE_SLEWING"] = "0";  // what it says once stopped
    ProcessResult result = Run(kWith, {"goto", "5:35:17", "-5:23:28"}, "to go");
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    EXPECT_NE(result.out.find("stopped: interrupted"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Ctrl-C: the telescope was stopped before the session closed"),
              std::string::npos)
        << result.out;
    const auto log = DriverLog();
    const int stop = Find(log, "DriverAbortSlew 50");
    ASSERT_GE(stop, 0);
    EXPECT_GT(stop, Find(log, "DriverSlewRADec"));
    EXPECT_LT(stop, Find(log, "DriverShutdown"));
}

TEST_F(TelescopectlMotion, CtrlCDuringGotoWithADriverThatCannotStopSaysSo) {
    SKIP_UNDER_TSAN();
    ProcessResult result = Run(kWithout, {"goto", "5:35:17", "-5:23:28"}, "to go");
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    EXPECT_NE(result.out.find("may still be moving: its driver cannot stop a slew"),
              std::string::npos)
        << result.out;
}

// The fixture always reads 1.5 rad, -0.25 rad: a goto there is at the target
// at once. A driver that says it is still slewing has not arrived.
TEST_F(TelescopectlMotion, GotoHasNotArrivedWhileTheDriverSaysItSlews) {
    const std::vector<std::string> there = {"--timeout", "1", "goto", "85.94366926962348d",
                                            "-14.3239448783"};
    environment_["VELNO_FIXTURE_SLEWING"] = "1";
    ProcessResult slewing = Run(kWith, there);
    EXPECT_EQ(slewing.exitCode, 1) << slewing.out << slewing.err;
    EXPECT_NE(slewing.out.find("gave up waiting after 1 s"), std::string::npos) << slewing.out;
    environment_["VELNO_FIXTURE_SLEWING"] = "0";
    ProcessResult done = Run(kWith, there);
    EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
    EXPECT_NE(done.out.find("arrived"), std::string::npos) << done.out;
}

// The RA and Dec in degrees of "DriverSlewRADec <ra> <dec> <timeout>".
// The two angles of the first logged call of `entryPoint` (a name and a space).
bool LoggedDegrees(const std::vector<std::string>& log, const std::string& entryPoint, double& ra,
                   double& dec) {
    for (const std::string& line : log) {
        if (line.rfind(entryPoint, 0) == 0) {
            char* end = nullptr;
            ra = std::strtod(line.c_str() + entryPoint.size(), &end);
            dec = std::strtod(end, nullptr);
            return true;
        }
    }
    return false;
}

bool SlewDegrees(const std::vector<std::string>& log, double& ra, double& dec) {
    return LoggedDegrees(log, "DriverSlewRADec ", ra, dec);
}

TEST_F(TelescopectlMotion, GotoJ2000SlewsToThePositionOfDate) {
    if (!CatalogueConversionAvailable()) {
        GTEST_SKIP() << "built without ERFA";
    }
    // M42, the Orion Nebula, J2000.
    const Equatorial m42 = {HoursToRadians(5 + 35 / 60.0 + 17.3 / 3600.0),
                            DegreesToRadians(-(5 + 23 / 60.0 + 28 / 3600.0))};
    const double before = UtcSecondsNow();
    ProcessResult result =
        Run(kWith, {"--timeout", "0", "goto", "--j2000", "5h35m17.3s", "-5d23m28s"});
    const Equatorial expected = CatalogueToDate(m42, before);
    EXPECT_NE(result.out.find("J2000    05h35m17.3s"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("JNow"), std::string::npos) << result.out;
    double ra = 0, dec = 0;
    ASSERT_TRUE(SlewDegrees(DriverLog(), ra, dec));
    // A minute of clock between the two conversions moves a star by 1e-6".
    const Equatorial sent = {DegreesToRadians(ra), DegreesToRadians(dec)};
    EXPECT_LT(AngularDistanceDegrees(sent, expected), 1e-6);
    EXPECT_GT(AngularDistanceDegrees(sent, m42), 0.3) << "the J2000 position was sent as it was";
}

TEST_F(TelescopectlMotion, SyncOnCoordinatesReachesTheDriversSyncOnAPosition) {
    ProcessResult result = Run(kWith, {"sync", "6h", "45"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Synced: the telescope takes these coordinates"), std::string::npos)
        << result.out;
    const auto log = DriverLog();
    double ra = 0, dec = 0;
    ASSERT_TRUE(LoggedDegrees(log, "DriverSyncRADec ", ra, dec));
    EXPECT_NEAR(ra, 90.0, 1e-9);
    EXPECT_NEAR(dec, 45.0, 1e-9);
    EXPECT_EQ(Find(log, "DriverSync "), -1) << "the sync on the target was used as well";
}

TEST_F(TelescopectlMotion, SyncWithoutCoordinatesStillSyncsOnTheTarget) {
    ProcessResult result = Run(kWith, {"sync"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto log = DriverLog();
    EXPECT_GE(Find(log, "DriverSync 50"), 0);
    EXPECT_EQ(Find(log, "DriverSyncRADec"), -1);
}

TEST_F(TelescopectlMotion, SyncOnCoordinatesFailsWithADriverThatSyncsOnlyOnItsTarget) {
    ProcessResult result = Run(kWithout, {"sync", "6h", "45"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("did not accept the sync on these coordinates"), std::string::npos)
        << result.err;
    EXPECT_EQ(Find(DriverLog(), "DriverSync"), -1) << "a sync on the old target is no answer";
}

TEST_F(TelescopectlMotion, SyncOnCoordinatesRefusedIsAFailure) {
    environment_["VELNO_FIXTURE_RESULT"] = "0";
    ProcessResult result = Run(kWith, {"sync", "6h", "45"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_EQ(result.out.find("Synced"), std::string::npos) << result.out;
}

TEST_F(TelescopectlMotion, SyncJ2000SyncsOnThePositionOfDate) {
    if (!CatalogueConversionAvailable()) {
        GTEST_SKIP() << "built without ERFA";
    }
    const Equatorial m42 = {HoursToRadians(5 + 35 / 60.0 + 17.3 / 3600.0),
                            DegreesToRadians(-(5 + 23 / 60.0 + 28 / 3600.0))};
    const double before = UtcSecondsNow();
    ProcessResult result = Run(kWith, {"sync", "--j2000", "5h35m17.3s", "-5d23m28s"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("J2000    05h35m17.3s"), std::string::npos) << result.out;
    double ra = 0, dec = 0;
    ASSERT_TRUE(LoggedDegrees(DriverLog(), "DriverSyncRADec ", ra, dec));
    const Equatorial sent = {DegreesToRadians(ra), DegreesToRadians(dec)};
    EXPECT_LT(AngularDistanceDegrees(sent, CatalogueToDate(m42, before)), 1e-6);
}

TEST_F(TelescopectlMotion, StatusShowsJ2000BesideJNow) {
    if (!CatalogueConversionAvailable()) {
        GTEST_SKIP() << "built without ERFA";
    }
    ProcessResult result = Run(kWithout, {"status"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const Equatorial j2000 = DateToCatalogue({1.5, -0.25}, UtcSecondsNow());
    const std::string line =
        FormatRightAscension(RadiansToHours(j2000.raRadians)).substr(0, 6);  // "05h42m"
    const size_t jnow = result.out.find("   JNow\n");
    const size_t catalogue = result.out.find("   J2000\n");
    ASSERT_NE(jnow, std::string::npos) << result.out;
    ASSERT_NE(catalogue, std::string::npos) << result.out;
    EXPECT_LT(jnow, catalogue);
    EXPECT_NE(result.out.find("         " + line, jnow), std::string::npos) << result.out;
}

TEST_F(TelescopectlMotion, StatusSaysWhatTheDriverOffersAndWhetherItSlews) {
    environment_["VELNO_FIXTURE_SLEWING"] = "1";
    ProcessResult with = Run(kWith, {"status"});
    EXPECT_EQ(with.exitCode, 0) << with.err;
    EXPECT_NE(with.out.find("Slewing  yes\n"), std::string::npos) << with.out;
    EXPECT_NE(with.out.find("stop: yes   report slewing: yes   park: yes   unpark: yes"),
              std::string::npos)
        << with.out;
    ProcessResult without = Run(kWithout, {"status"});
    EXPECT_EQ(without.out.find("Slewing"), std::string::npos) << without.out;
    EXPECT_NE(without.out.find("stop: no   report slewing: no   park: no   unpark: no"),
              std::string::npos)
        << without.out;
}

TEST_F(TelescopectlMotion, RefusedGotoMentionsUnparkWhereTheDriverCanUnpark) {
    environment_["VELNO_FIXTURE_RESULT"] = "0";
    ProcessResult with = Run(kWith, {"goto", "5h", "5d"});
    EXPECT_EQ(with.exitCode, 1);
    EXPECT_NE(with.out.find("`telescopectl unpark` first"), std::string::npos) << with.out;
    ProcessResult without = Run(kWithout, {"goto", "5h", "5d"});
    EXPECT_EQ(without.exitCode, 1);
    EXPECT_EQ(without.out.find("unpark"), std::string::npos) << without.out;
}

// --- simulator.drv: the in-process simulated mount ------------------------

TEST_F(TelescopectlMotion, SimulatorParksStopsAndUnparks) {
    if (!InstallSimulatorDriver()) {
        GTEST_SKIP() << "simulator.drv is not built";
    }
    // The park slew (from the zenith to the pole) at twenty times real time.
    environment_["VELNO_SIMULATOR_TIME_SCALE"] = "20";
    ProcessResult park = Run("simulator.drv", {"park"});
    EXPECT_EQ(park.exitCode, 0) << park.out << park.err;
    EXPECT_NE(park.out.find("  parked"), std::string::npos) << park.out;
    ProcessResult stop = Run("simulator.drv", {"stop"});
    EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_NE(stop.out.find("Stop: the telescope was stopped"), std::string::npos) << stop.out;
    ProcessResult unpark = Run("simulator.drv", {"unpark"});
    EXPECT_EQ(unpark.exitCode, 0) << unpark.out << unpark.err;
}

TEST_F(TelescopectlMotion, SimulatorStopsOnCtrlCDuringAGoto) {
    SKIP_UNDER_TSAN();
    if (!InstallSimulatorDriver()) {
        GTEST_SKIP() << "simulator.drv is not built";
    }
    // From the zenith of Greenwich to the celestial equator on the meridian
    // is 51 degrees: some 13 s at the simulator's 4 degrees/s.
    ProcessResult status = Run("simulator.drv", {"status"});
    const size_t at = status.out.find("RA/Dec   ");
    ASSERT_NE(at, std::string::npos) << status.out;
    const std::string ra = status.out.substr(at + 9, status.out.find(' ', at + 9) - at - 9);
    ProcessResult result = Run("simulator.drv", {"goto", ra, "0"}, "to go");
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    // "was stopped": after the stop the simulated mount itself reports that
    // it no longer slews.
    EXPECT_NE(result.out.find("Ctrl-C: the telescope was stopped before the session closed"),
              std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace telescopectl::test
