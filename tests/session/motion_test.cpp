// The optional entry points (stop, slewing state, park, unpark, sync on given
// coordinates): found by
// name at binding with no message when missing, reached only while their
// driver is loaded, with the session's time-out last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "fake_telescope.h"
#include "test_host.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

class MotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearFixtureEnvironment();
        for (const char* variant :
             {"fixture_managed", "fixture_motion_managed", "fixture_park_only", "fixture_motion"}) {
            host.InstallDriver(variant);
        }
        UseDriver("fixture_motion_managed.drv");
    }
    void TearDown() override {
        telescope.CloseCommSession();
        ClearFixtureEnvironment();
    }
    static void ClearFixtureEnvironment() {
        for (const char* name :
             {"VELNO_FIXTURE_RESULT", "VELNO_FIXTURE_SLEWING", "VELNO_FIXTURE_WRITE_NOTHING"}) {
            unsetenv(name);
        }
    }
    void UseDriver(const std::string& file) {
        host.profile[{"Telescope", "Driver"}] = file;
        telescope.LoadDefaults();
    }
    void Open() {
        ASSERT_EQ(telescope.OpenCommSession(), 1);
        host.TakeDriverLog();
    }
    std::vector<int> Capabilities() {
        return {telescope.CanAbortSlew(), telescope.CanReportSlewing(), telescope.CanPark(),
                telescope.CanUnpark()};
    }
    // Every member that would reach the driver; `slewing` must stay as it is.
    void ExpectUnsupportedAndNothingCalled() {
        int slewing = 7;
        EXPECT_EQ(telescope.AbortSlew(), 0);
        EXPECT_EQ(telescope.IsSlewing(slewing), 0);
        EXPECT_EQ(slewing, 7);
        EXPECT_EQ(telescope.Park(), 0);
        EXPECT_EQ(telescope.Unpark(), 0);
        EXPECT_EQ(telescope.SyncToRADec(1.0, 0.5), 0);
        EXPECT_TRUE(host.TakeDriverLog().empty());
    }

    TestHost host;
    CTelescope telescope;
};

const std::vector<int> kNone = {0, 0, 0, 0};
const std::vector<int> kAll = {1, 1, 1, 1};

TEST_F(MotionTest, FreshObjectCanDoNoneOfThem) {
    EXPECT_EQ(Capabilities(), kNone);
    ExpectUnsupportedAndNothingCalled();
}

TEST_F(MotionTest, DriverWithoutThemOpensWithoutAMessageAndAnswersUnsupported) {
    UseDriver("fixture_managed.drv");
    Open();
    EXPECT_EQ(Capabilities(), kNone);
    ExpectUnsupportedAndNothingCalled();
    ASSERT_EQ(host.messages.size(), 1u) << "only the under-control message";
    EXPECT_EQ(host.messages[0].text, kUnderControl);
}

TEST_F(MotionTest, EachReachesItsEntryPointWithTheSessionTimeOut) {
    // Driver-managed: DriverInitConnection got 0, the operations get 50.
    Open();
    EXPECT_EQ(Capabilities(), kAll);
    setenv("VELNO_FIXTURE_SLEWING", "1", 1);
    int slewing = 0;
    EXPECT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 1);
    EXPECT_EQ(telescope.AbortSlew(), 1);
    EXPECT_EQ(telescope.Park(), 1);
    EXPECT_EQ(telescope.Unpark(), 1);
    EXPECT_EQ(telescope.SyncToRADec(0.0, 0.0), 1);
    EXPECT_EQ(host.TakeDriverLog(),
              (std::vector<std::string>{"DriverIsSlewing 50", "DriverAbortSlew 50", "DriverPark 50",
                                        "DriverUnpark 50", "DriverSyncRADec 0x0p+0 0x0p+0 50"}));
    EXPECT_EQ(host.messages.size(), 1u);
}

// The sync on coordinates has its own answer: a program asks the library
// whether the loaded driver has it, never the driver module.
TEST_F(MotionTest, CanSyncToRADecFollowsTheLoadedDriver) {
    EXPECT_EQ(telescope.CanSyncToRADec(), 0);
    UseDriver("fixture_managed.drv");
    Open();
    EXPECT_EQ(telescope.CanSyncToRADec(), 0);
    telescope.CloseCommSession();
    UseDriver("fixture_motion_managed.drv");
    Open();
    EXPECT_EQ(telescope.CanSyncToRADec(), 1);
    telescope.CloseCommSession();
    EXPECT_EQ(telescope.CanSyncToRADec(), 0) << "ends with the session";
}

TEST_F(MotionTest, ResultsPassUnchanged) {
    for (const char* result : {"7", "-5", "0"}) {
        setenv("VELNO_FIXTURE_RESULT", result, 1);
        Open();
        const int expected = std::atoi(result);
        int slewing = 3;
        EXPECT_EQ(telescope.AbortSlew(), expected);
        EXPECT_EQ(telescope.IsSlewing(slewing), expected);
        EXPECT_EQ(slewing, 0) << "the driver's answer is copied whatever it returned";
        EXPECT_EQ(telescope.Park(), expected);
        EXPECT_EQ(telescope.Unpark(), expected);
        EXPECT_EQ(telescope.SyncToRADec(1.0, 0.5), expected);
        telescope.CloseCommSession();
    }
}

// The same factor as SlewToRADec, so a sync lands exactly where a goto to the
// same radians would.
TEST_F(MotionTest, SyncAnglesAreTurnedIntoDegreesAsSlewAnglesAre) {
    Open();
    struct {
        double ra, dec;
        const char* logged;
    } cases[] = {{1.0, -0.5, "DriverSyncRADec 0x1.ca5dc1a63c1f5p+5 -0x1.ca5dc1a63c1f5p+4 50"},
                 {M_PI, M_PI / 2, "DriverSyncRADec 0x1.67ffffffffffep+7 0x1.67ffffffffffep+6 50"}};
    for (const auto& c : cases) {
        EXPECT_EQ(telescope.SyncToRADec(c.ra, c.dec), 1);
        EXPECT_EQ(host.TakeDriverLog(), std::vector<std::string>{c.logged});
    }
}

TEST_F(MotionTest, DriverThatWritesNoSlewingStateHandsBackZero) {
    setenv("VELNO_FIXTURE_WRITE_NOTHING", "1", 1);
    Open();
    int slewing = 9;
    EXPECT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 0);
}

TEST_F(MotionTest, SerialSessionIsReachedWithTheSessionTimeOutToo) {
    FakeTelescope fake;
    host.profile[{"Telescope", "Port"}] = "7";
    host.profile[{"Ports", "COM7"}] = fake.SlavePath();
    UseDriver("fixture_motion.drv");
    Open();
    EXPECT_EQ(telescope.Park(), 1);
    EXPECT_EQ(host.TakeDriverLog(), std::vector<std::string>{"DriverPark 50"});
}

TEST_F(MotionTest, EachIsItsOwnCapability) {
    UseDriver("fixture_park_only.drv");
    Open();
    EXPECT_EQ(Capabilities(), (std::vector<int>{0, 0, 1, 0}));
    int slewing = 4;
    EXPECT_EQ(telescope.IsSlewing(slewing), 0);
    EXPECT_EQ(slewing, 4);
    EXPECT_EQ(telescope.Unpark(), 0);
    EXPECT_EQ(telescope.AbortSlew(), 0);
    EXPECT_TRUE(host.TakeDriverLog().empty());
    EXPECT_EQ(telescope.Park(), 1);
    EXPECT_EQ(host.TakeDriverLog(), std::vector<std::string>{"DriverPark 50"});
}

TEST_F(MotionTest, NothingIsReachedAfterTheSessionCloses) {
    Open();
    telescope.CloseCommSession();
    host.TakeDriverLog();
    EXPECT_EQ(Capabilities(), kNone);
    ExpectUnsupportedAndNothingCalled();
}

TEST_F(MotionTest, NextSessionWithADriverWithoutThemForgetsTheEarlierOnes) {
    Open();
    telescope.CloseCommSession();
    UseDriver("fixture_managed.drv");
    Open();
    EXPECT_EQ(Capabilities(), kNone);
    ExpectUnsupportedAndNothingCalled();
}

TEST_F(MotionTest, FailedBindingLeavesNothingReachable) {
    Open();
    telescope.CloseCommSession();
    UseDriver("no_such_driver.drv");
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    host.TakeDriverLog();
    EXPECT_EQ(Capabilities(), kNone);
    ExpectUnsupportedAndNothingCalled();
}

}  // namespace
}  // namespace velno::test
