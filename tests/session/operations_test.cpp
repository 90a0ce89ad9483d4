// The operations: gated by the capability fields, CommTimeout last, slew
// angles turned into degrees with the library's factor, results unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_host.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

// "%a" of a double, as the fixture driver logs it.
std::string Hex(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class OperationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VELNO_FIXTURE_ANSWERS");
        unsetenv("VELNO_FIXTURE_RESULT");
        unsetenv("VELNO_FIXTURE_WRITE_NOTHING");
        unsetenv("VELNO_FIXTURE_POSITION");
        host.InstallDriver("fixture_managed");
        host.profile[{"Telescope", "Driver"}] = "fixture_managed.drv";
        telescope.LoadDefaults();
    }
    void TearDown() override {
        telescope.CloseCommSession();
        unsetenv("VELNO_FIXTURE_ANSWERS");
        unsetenv("VELNO_FIXTURE_RESULT");
        unsetenv("VELNO_FIXTURE_WRITE_NOTHING");
        unsetenv("VELNO_FIXTURE_POSITION");
    }
    void Open() {
        ASSERT_EQ(telescope.OpenCommSession(), 1);
        host.TakeDriverLog();
    }
    std::string LastCall() {
        auto log = host.TakeDriverLog();
        return log.empty() ? std::string() : log.back();
    }

    TestHost host;
    CTelescope telescope;
};

TEST_F(OperationsTest, FreshObjectAnswersUnsupportedAndCallsNothing) {
    double a = 7.0, b = 8.0;
    EXPECT_EQ(telescope.GetRADec(a, b), 0);
    EXPECT_EQ(telescope.GetAltAz(a, b), 0);
    EXPECT_EQ(a, 7.0);
    EXPECT_EQ(b, 8.0);
    EXPECT_EQ(telescope.SlewToRADec(1, 1), -1);
    EXPECT_EQ(telescope.Sync(), 0);
    EXPECT_EQ(telescope.UpdatePosition(1, 2, 3), 0);
    EXPECT_EQ(telescope.UpdateTime(), 0);
    EXPECT_TRUE(host.TakeDriverLog().empty());
}

TEST_F(OperationsTest, EachOperationReachesItsEntryPointWithCommTimeoutLast) {
    Open();
    double a = 0, b = 0;
    EXPECT_EQ(telescope.GetRADec(a, b), 1);
    EXPECT_EQ(LastCall(), "DriverGetRADec 50");
    EXPECT_EQ(telescope.GetAltAz(a, b), 1);
    EXPECT_EQ(LastCall(), "DriverGetAltAz 50");
    EXPECT_EQ(telescope.Sync(), 1);
    EXPECT_EQ(LastCall(), "DriverSync 50");
    EXPECT_EQ(telescope.UpdateTime(), 1);
    EXPECT_EQ(LastCall(), "DriverSetTime 50");
    EXPECT_EQ(telescope.UpdatePosition(0.75, -2.5, -300), 1);
    EXPECT_EQ(LastCall(), "DriverSetPosition " + Hex(0.75) + " " + Hex(-2.5) + " -300 50");
}

TEST_F(OperationsTest, SlewAnglesAreMultipliedByTheLibrarysFactor) {
    Open();
    const double factor = FromBits(0x404CA5DC1A63C1F5ull);
    struct {
        double radians;
        double degrees;
    } cases[] = {{1.0, factor},
                 {M_PI, 179.99999999999994},
                 {M_PI / 2, 89.99999999999997},
                 {-0.5, -0.5 * factor}};
    for (const auto& c : cases) {
        EXPECT_EQ(telescope.SlewToRADec(c.radians, c.radians), 1);
        EXPECT_EQ(LastCall(), "DriverSlewRADec " + Hex(c.degrees) + " " + Hex(c.degrees) + " 50");
    }
}

TEST_F(OperationsTest, PositionIsCopiedWhateverTheDriverReturns) {
    setenv("VELNO_FIXTURE_RESULT", "0", 1);
    Open();
    double ra = 9, dec = 9;
    EXPECT_EQ(telescope.GetRADec(ra, dec), 0);
    EXPECT_EQ(ra, 1.5);
    EXPECT_EQ(dec, -0.25);
}

TEST_F(OperationsTest, DriverThatWritesNothingHandsBackZeros) {
    setenv("VELNO_FIXTURE_WRITE_NOTHING", "1", 1);
    Open();
    double alt = 9, az = 9;
    telescope.GetAltAz(alt, az);
    EXPECT_EQ(alt, 0.0);
    EXPECT_EQ(az, 0.0);
}

TEST_F(OperationsTest, DriverResultsPassUnchanged) {
    for (const char* result : {"7", "-5", "0"}) {
        setenv("VELNO_FIXTURE_RESULT", result, 1);
        Open();
        const int expected = std::stoi(result);
        double a, b;
        EXPECT_EQ(telescope.GetRADec(a, b), expected);
        EXPECT_EQ(telescope.SlewToRADec(0, 0), expected);
        EXPECT_EQ(telescope.Sync(), expected);
        telescope.CloseCommSession();
    }
}

// What a driver writes as a position, and whether a read that the driver
// reports as done is taken (radians; RA and azimuth 0..2pi, a full turn
// included; Dec and altitude -pi/2..pi/2).
struct PositionCase {
    const char* name;
    const char* written;  // "first,second" in strtod's forms
    bool radecTaken;
    bool altazTaken;
};

const PositionCase kPositionCases[] = {
    {"Ordinary", "1.5,0.25", true, true},
    {"SouthernDeclinationNegativeAzimuth", "1.5,-0.25", true, false},
    {"NotANumberFirst", "nan,0.5", false, false},
    {"NotANumberSecond", "0.5,nan", false, false},
    {"Infinity", "inf,0.5", false, false},
    {"MinusInfinity", "0.5,-inf", false, false},
    {"Huge", "1e300,0.5", false, false},
    {"FullTurnIsZero", "6.283185307179586,1.0", true, false},
    {"PastAFullTurn", "6.3,1.0", false, false},
    {"NegativeTurnAngle", "-0.1,0.5", false, true},
    {"ElevationAtThePole", "1.0,1.5707963267948966", true, true},
    {"ElevationAtThePoleRoundedUp", "1.0,1.5707963267948968", true, true},
    {"ElevationPastThePole", "1.0,1.58", false, true},
    {"ElevationBelowTheSouthPole", "1.0,-1.58", false, false},
    {"MinusZero", "-0.0,-0.0", true, true},
};

TEST_F(OperationsTest, ReadThatIsNoPositionFails) {
    for (const PositionCase& c : kPositionCases) {
        SCOPED_TRACE(c.name);
        setenv("VELNO_FIXTURE_POSITION", c.written, 1);
        Open();
        double first = 0, second = 0;
        EXPECT_EQ(telescope.GetRADec(first, second), c.radecTaken ? 1 : 0);
        EXPECT_EQ(telescope.GetAltAz(first, second), c.altazTaken ? 1 : 0);
        telescope.CloseCommSession();
    }
}

TEST_F(OperationsTest, UnsupportedCapabilityIsNotCalledEvenWhenExported) {
    setenv("VELNO_FIXTURE_ANSWERS", "3=0,6=0", 1);
    Open();
    EXPECT_EQ(telescope.SlewToRADec(1, 1), -1);
    EXPECT_EQ(telescope.Sync(), 0);
    EXPECT_TRUE(host.TakeDriverLog().empty());
}

TEST_F(OperationsTest, AfterClosingNothingReachesTheUnloadedDriver) {
    Open();
    telescope.CloseCommSession();
    host.TakeDriverLog();
    double a = 3, b = 4;
    EXPECT_EQ(telescope.CanGetRADec(), 1);   // the answers stay...
    EXPECT_EQ(telescope.GetRADec(a, b), 0);  // ...but the driver is gone
    EXPECT_EQ(a, 3);
    EXPECT_EQ(telescope.SlewToRADec(1, 1), -1);
    EXPECT_EQ(telescope.Sync(), 0);
    EXPECT_EQ(telescope.UpdatePosition(1, 1, 1), 0);
    EXPECT_EQ(telescope.UpdateTime(), 0);
    EXPECT_TRUE(host.TakeDriverLog().empty());
}

}  // namespace
}  // namespace velno::test
