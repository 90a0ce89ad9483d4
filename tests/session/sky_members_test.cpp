// Motion beyond goto, tracking, pier side, home, the mount's site and clock:
// the library checks what a host passes before the driver sees it, tells
// "not supported" apart from a mount's refusal, and never hands a host an
// answer the contract rules out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "test_host.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

using Lines = std::vector<std::string>;

class SkyMembersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearFixtureEnvironment();
        host.InstallDriver("fixture_managed");
        host.InstallDriver("fixture_sky_managed");
        UseDriver("fixture_sky_managed.drv");
    }
    void TearDown() override {
        telescope.CloseCommSession();
        ClearFixtureEnvironment();
    }
    static void ClearFixtureEnvironment() {
        for (const char* name :
             {"VELNO_FIXTURE_RESULT", "VELNO_FIXTURE_RATES", "VELNO_FIXTURE_TRACKING_RATES",
              "VELNO_FIXTURE_VALUE", "VELNO_FIXTURE_REALS"}) {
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
        CTelescope& t = telescope;
        return {t.CanReportAxisRates(),   t.CanMoveAxis(),
                t.CanPulseGuide(),        t.CanReportPulseGuiding(),
                t.CanGetGuideRates(),     t.CanSetGuideRates(),
                t.CanGetTracking(),       t.CanSetTracking(),
                t.CanListTrackingRates(), t.CanGetTrackingRate(),
                t.CanSetTrackingRate(),   t.CanGetPierSide(),
                t.CanFindHome(),          t.CanReportAtHome(),
                t.CanGetSite(),           t.CanGetTime()};
    }
    // Every member once, with values that would pass; the answers in order.
    std::vector<int> CallEach() {
        CTelescope& t = telescope;
        double ranges[4];
        int rates[4];
        int count = 0, flag = 0;
        double a = 0, b = 0;
        return {t.AxisRates(0, ranges, 2, count),
                t.MoveAxis(0, 0.0),
                t.PulseGuide(VELNO_GUIDE_NORTH, 100),
                t.IsPulseGuiding(flag),
                t.GetGuideRates(a, b),
                t.SetGuideRates(0.004, 0.004),
                t.GetTracking(flag),
                t.SetTracking(1),
                t.TrackingRates(rates, 4, count),
                t.GetTrackingRate(flag),
                t.SetTrackingRate(VELNO_TRACK_SIDEREAL),
                t.GetPierSide(flag),
                t.FindHome(),
                t.IsAtHome(flag),
                t.GetSite(a, b, count),
                t.GetTime(a)};
    }

    TestHost host;
    CTelescope telescope;
};

std::vector<int> kSixteen(int value) {
    return std::vector<int>(16, value);
}

TEST_F(SkyMembersTest, WithoutTheEntryPointsEachSaysNotSupportedAndCallsNothing) {
    EXPECT_EQ(Capabilities(), kSixteen(0)) << "a fresh object";
    EXPECT_EQ(CallEach(), std::vector<int>(16, VELNO_NOT_SUPPORTED));
    UseDriver("fixture_managed.drv");
    Open();
    EXPECT_EQ(Capabilities(), kSixteen(0));
    EXPECT_EQ(CallEach(), std::vector<int>(16, VELNO_NOT_SUPPORTED));
    EXPECT_TRUE(host.TakeDriverLog().empty());
}

TEST_F(SkyMembersTest, EachReachesItsEntryPointWhileTheSessionIsOpen) {
    Open();
    EXPECT_EQ(Capabilities(), kSixteen(1));
    EXPECT_EQ(CallEach(), kSixteen(1));
    EXPECT_EQ(
        host.TakeDriverLog(),
        (Lines{"DriverAxisRates 0 16 50", "DriverMoveAxis 0 0 50", "DriverPulseGuide 0 100 50",
               "DriverIsPulseGuiding 50", "DriverGetGuideRates 50",
               "DriverSetGuideRates 0.004 0.004 50", "DriverGetTracking 50",
               "DriverSetTracking 1 50", "DriverTrackingRates 4 50", "DriverGetTrackingRate 50",
               "DriverTrackingRates 4 50", "DriverSetTrackingRate 0 50", "DriverGetPierSide 50",
               "DriverFindHome 50", "DriverIsAtHome 50", "DriverGetSite 50", "DriverGetTime 50"}));
    telescope.CloseCommSession();
    host.TakeDriverLog();
    EXPECT_EQ(Capabilities(), kSixteen(0)) << "they end with the session";
    EXPECT_EQ(CallEach(), std::vector<int>(16, VELNO_NOT_SUPPORTED));
    EXPECT_TRUE(host.TakeDriverLog().empty());
}

// What never reaches the driver, and what the driver is asked first. The
// fixture's axes move at 0.5 deg/s (fixed) or 1..4 deg/s; it tracks at the
// sidereal, lunar and solar rates.
TEST_F(SkyMembersTest, ValuesTheContractRulesOutAreRefusedBeforeTheDriverMoves) {
    Open();
    const double nan = std::nan("");
    const double inf = INFINITY;
    double ranges[2];
    int count = 0;
    struct Case {
        const char* what;
        std::function<int(CTelescope&)> call;
        Lines asked;
    };
    const Case cases[] = {
        {"third axis", [](CTelescope& t) { return t.MoveAxis(2, 1.0); }, {}},
        {"negative axis", [](CTelescope& t) { return t.MoveAxis(-1, 0.0); }, {}},
        {"NaN rate", [=](CTelescope& t) { return t.MoveAxis(0, nan); }, {}},
        {"infinite rate", [=](CTelescope& t) { return t.MoveAxis(1, -inf); }, {}},
        {"between the ranges",
         [](CTelescope& t) { return t.MoveAxis(0, 0.7); },
         {"DriverAxisRates 0 16 50"}},
        {"above the ranges",
         [](CTelescope& t) { return t.MoveAxis(1, -4.5); },
         {"DriverAxisRates 1 16 50"}},
        {"fifth direction", [](CTelescope& t) { return t.PulseGuide(4, 100); }, {}},
        {"negative pulse", [](CTelescope& t) { return t.PulseGuide(0, -1); }, {}},
        {"pulse over a minute",
         [](CTelescope& t) { return t.PulseGuide(0, VELNO_MAX_GUIDE_MS + 1); },
         {}},
        {"NaN guide rate", [=](CTelescope& t) { return t.SetGuideRates(nan, 0.004); }, {}},
        {"zero guide rate", [](CTelescope& t) { return t.SetGuideRates(0.004, 0.0); }, {}},
        {"unknown tracking rate", [](CTelescope& t) { return t.SetTrackingRate(4); }, {}},
        {"tracking rate the mount lacks",
         [](CTelescope& t) { return t.SetTrackingRate(3); },
         {"DriverTrackingRates 4 50"}},
        {"rates of a third axis",
         [&](CTelescope& t) { return t.AxisRates(2, ranges, 1, count); },
         {}},
        {"rates into no buffer",
         [&](CTelescope& t) { return t.AxisRates(0, nullptr, 1, count); },
         {}},
        {"tracking rates into no buffer",
         [&](CTelescope& t) { return t.TrackingRates(nullptr, 1, count); },
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(telescope), VELNO_INVALID_VALUE) << c.what;
        EXPECT_EQ(host.TakeDriverLog(), c.asked) << c.what;
    }
}

TEST_F(SkyMembersTest, RatesInsideARangeAndStopsReachTheDriver) {
    Open();
    struct {
        int axis;
        double rate;
        Lines asked;
    } cases[] = {
        {0, 0.0, {"DriverMoveAxis 0 0 50"}},  // a stop needs no rates
        {0, -0.5, {"DriverAxisRates 0 16 50", "DriverMoveAxis 0 -0.5 50"}},
        {1, 4.0, {"DriverAxisRates 1 16 50", "DriverMoveAxis 1 4 50"}},
        {1, -1.0, {"DriverAxisRates 1 16 50", "DriverMoveAxis 1 -1 50"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telescope.MoveAxis(c.axis, c.rate), 1) << c.rate;
        EXPECT_EQ(host.TakeDriverLog(), c.asked) << c.rate;
    }
    EXPECT_EQ(telescope.PulseGuide(VELNO_GUIDE_WEST, VELNO_MAX_GUIDE_MS), 1);
    EXPECT_EQ(telescope.PulseGuide(VELNO_GUIDE_EAST, 0), 1);
}

TEST_F(SkyMembersTest, RangesAreCopiedUpToTheCallersRoom) {
    setenv("VELNO_FIXTURE_RATES", "0.1:0.1,0.5:0.5,1:8", 1);
    Open();
    double ranges[4] = {-1, -1, -1, -1};
    int count = -1;
    ASSERT_EQ(telescope.AxisRates(1, ranges, 2, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::vector<double>(ranges, ranges + 4), (std::vector<double>{0.1, 0.1, 0.5, 0.5}));
    ASSERT_EQ(telescope.AxisRates(1, ranges, 0, count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(telescope.MoveAxis(1, 8.0), 1) << "the range past the caller's room still counts";
}

// A driver's answer a host could take for a reading is a failed call that
// leaves the host's variables alone.
TEST_F(SkyMembersTest, AnswersTheContractRulesOutFail) {
    struct {
        const char* variable;
        const char* value;
        std::function<int(CTelescope&)> call;
    } cases[] = {
        {"VELNO_FIXTURE_VALUE", "7",
         [](CTelescope& t) {
             int s = 5;
             int r = t.GetPierSide(s);
             return s == 5 ? r : 99;
         }},
        {"VELNO_FIXTURE_VALUE", "4",
         [](CTelescope& t) {
             int s = 5;
             int r = t.GetTrackingRate(s);
             return s == 5 ? r : 99;
         }},
        {"VELNO_FIXTURE_RATES", "2:1",
         [](CTelescope& t) {
             double g[2];
             int n = 0;
             return t.AxisRates(0, g, 1, n);
         }},
        {"VELNO_FIXTURE_RATES", "nan:1",
         [](CTelescope& t) {
             double g[2];
             int n = 0;
             return t.AxisRates(0, g, 1, n);
         }},
        {"VELNO_FIXTURE_RATES", "0:0",
         [](CTelescope& t) {
             double g[2];
             int n = 0;
             return t.AxisRates(0, g, 1, n);
         }},
        {"VELNO_FIXTURE_RATES", "-1:1", [](CTelescope& t) { return t.MoveAxis(0, 0.5); }},
        {"VELNO_FIXTURE_TRACKING_RATES", "0,7",
         [](CTelescope& t) {
             int r[4];
             int n = 0;
             return t.TrackingRates(r, 4, n);
         }},
        {"VELNO_FIXTURE_TRACKING_RATES", "",
         [](CTelescope& t) {
             int r[4];
             int n = 0;
             return t.TrackingRates(r, 4, n);
         }},
        {"VELNO_FIXTURE_TRACKING_RATES", "0,1,2,3,0",
         [](CTelescope& t) { return t.SetTrackingRate(0); }},
        {"VELNO_FIXTURE_REALS", "nan,0.004",
         [](CTelescope& t) {
             double a = 5, b = 5;
             int r = t.GetGuideRates(a, b);
             return a == 5 && b == 5 ? r : 99;
         }},
        {"VELNO_FIXTURE_REALS", "-0.004,0.004",
         [](CTelescope& t) {
             double a = 5, b = 5;
             return t.GetGuideRates(a, b);
         }},
        {"VELNO_FIXTURE_REALS", "1.6,0,0",
         [](CTelescope& t) {
             double a = 5, b = 5;
             int o = 5;
             int r = t.GetSite(a, b, o);
             return a == 5 && o == 5 ? r : 99;
         }},
        {"VELNO_FIXTURE_REALS", "0.9,inf,0",
         [](CTelescope& t) {
             double a, b;
             int o;
             return t.GetSite(a, b, o);
         }},
        {"VELNO_FIXTURE_REALS", "0.9,0.1,1500",
         [](CTelescope& t) {
             double a, b;
             int o;
             return t.GetSite(a, b, o);
         }},
        {"VELNO_FIXTURE_REALS", "inf",
         [](CTelescope& t) {
             double s = 5;
             int r = t.GetTime(s);
             return s == 5 ? r : 99;
         }},
        {"VELNO_FIXTURE_REALS", "-3",
         [](CTelescope& t) {
             double s;
             return t.GetTime(s);
         }},
    };
    for (const auto& c : cases) {
        setenv(c.variable, c.value, 1);
        Open();
        EXPECT_EQ(c.call(telescope), 0) << c.variable << "=" << c.value;
        telescope.CloseCommSession();
        ClearFixtureEnvironment();
    }
}

TEST_F(SkyMembersTest, ReadingsPassAndResultsAreOneOrZero) {
    setenv("VELNO_FIXTURE_VALUE", "-1", 1);
    Open();
    int side = 3;
    EXPECT_EQ(telescope.GetPierSide(side), 1);
    EXPECT_EQ(side, VELNO_PIER_UNKNOWN);
    int flag = 3;
    EXPECT_EQ(telescope.GetTracking(flag), 1);
    EXPECT_EQ(flag, 1) << "any nonzero answer is yes";
    double latitude = 0, longitude = 0, utc = 0;
    int offset = 0;
    EXPECT_EQ(telescope.GetSite(latitude, longitude, offset), 1);
    EXPECT_EQ(std::vector<double>({latitude, longitude, double(offset)}),
              (std::vector<double>{0.9, 0.2, 60}));
    EXPECT_EQ(telescope.GetTime(utc), 1);
    EXPECT_EQ(utc, 1797552000.0);
    EXPECT_EQ(telescope.SetTracking(5), 1);
    EXPECT_EQ(host.TakeDriverLog().back(), "DriverSetTracking 1 50") << "on is 1";
    telescope.CloseCommSession();
    for (const char* result : {"7", "-1", "-2", "0"}) {
        setenv("VELNO_FIXTURE_RESULT", result, 1);
        Open();
        EXPECT_EQ(telescope.FindHome(), std::atoi(result) > 0 ? 1 : 0) << result;
        EXPECT_EQ(telescope.MoveAxis(0, 0.0), std::atoi(result) > 0 ? 1 : 0) << result;
        telescope.CloseCommSession();
    }
}

}  // namespace
}  // namespace velno::test
