// skywatcher.drv's bytes and sky, without a line: the protocol's frames and
// replies as tables, and the sky model against positions reckoned here
// independently with ERFA.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "skywatcher/sky_model.h"
#include "skywatcher/skywatcher_protocol.h"
#include "skywatcher/skywatcher_settings.h"

namespace velno::skywatcher {
namespace {

constexpr double kArcsecondDegrees = 1.0 / 3600.0;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr double kEq6Steps = 9024000;

TEST(SkyWatcherProtocol, CommandsAndNumbers) {
    EXPECT_EQ(CommandText('j', Axis::kFirst), ":j1\r");
    EXPECT_EQ(CommandText('S', Axis::kSecond, EncodePosition(-1)), ":S2FFFF7F\r");
    EXPECT_EQ(EncodeNumber(0x3C2B1A), "1A2B3C");
    EXPECT_EQ(DecodeNumber("1a2b3c"), 0x3C2B1Au);
    EXPECT_EQ(DecodeNumber("10"), 0x10u);
    EXPECT_EQ(DecodePosition("000080"), 0);
    EXPECT_EQ(DecodePosition("E92880"), 10473);
    EXPECT_EQ(DecodePosition("0080"), std::nullopt);
    EXPECT_EQ(DecodeNumber("12G456"), std::nullopt);
    EXPECT_EQ(MotionData(Motion::kSlowGoto, true), "21");
}

struct ReplyCase {
    const char* name;
    const char* text;
    bool parses;
    bool ok;
    const char* data;
    int error;
};

class SkyWatcherReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(SkyWatcherReplies, ReadAsTheControllerSendsThem) {
    const ReplyCase& c = GetParam();
    const std::optional<Reply> reply = ParseReply(c.text);
    ASSERT_EQ(reply.has_value(), c.parses);
    if (reply) {
        EXPECT_EQ(reply->ok, c.ok);
        EXPECT_EQ(reply->data, c.data);
        EXPECT_EQ(reply->error, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkyWatcherReplies,
    testing::Values(ReplyCase{"Empty", "=\r", true, true, "", -1},
                    ReplyCase{"Position", "=000080\r", true, true, "000080", -1},
                    ReplyCase{"Status", "=101\r", true, true, "101", -1},
                    ReplyCase{"UnknownCommand", "!0\r", true, false, "", 0},
                    ReplyCase{"Length", "!1\r", true, false, "", 1},
                    ReplyCase{"NotStopped", "!2\r", true, false, "", 2},
                    ReplyCase{"InvalidCharacter", "!3\r", true, false, "", 3},
                    ReplyCase{"NotInitialised", "!4\r", true, false, "", 4},
                    ReplyCase{"Sleeping", "!5\r", true, false, "", 5},
                    ReplyCase{"PecTraining", "!7\r", true, false, "", 7},
                    ReplyCase{"NoPecData", "!8\r", true, false, "", 8},
                    ReplyCase{"NoReturn", "=000080", false, false, "", -1},
                    ReplyCase{"Lx200", "12:34:56#", false, false, "", -1},
                    ReplyCase{"NotHex", "=00x080\r", false, false, "", -1},
                    ReplyCase{"ErrorLetter", "!A\r", false, false, "", -1}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(SkyWatcherProtocol, VersionAndStatus) {
    const std::optional<Version> version = ParseVersion("032723");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 3);
    EXPECT_EQ(version->minor, 0x27);
    EXPECT_EQ(version->mountCode, 0x23);
    EXPECT_FALSE(IsAltAzMountCode(0x23));
    EXPECT_TRUE(IsAltAzMountCode(0xA5));
    const std::optional<Status> status = ParseStatus("711");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->speedMode && status->reverse && status->fast && status->running &&
                status->initialised);
    const std::optional<Status> stopped = ParseStatus("400");
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->speedMode || stopped->running || stopped->initialised);
    EXPECT_EQ(ParseStatus("40"), std::nullopt);
}

TEST(SkyWatcherSettings, ReadsTheMountAndTheLineSpeed) {
    const LoadedSettings good = SettingsFromMap({{"mount", "AltAz"}, {"baud", "115200"}});
    EXPECT_EQ(good.settings.mount, MountSetting::kAltAz);
    EXPECT_EQ(good.settings.baud, 115200);
    EXPECT_TRUE(good.problems.empty());
    const LoadedSettings bad = SettingsFromMap({{"mount", "dobson"}, {"baud", "4800"}});
    EXPECT_EQ(bad.settings.mount, MountSetting::kAuto);
    EXPECT_EQ(bad.settings.baud, 9600);
    EXPECT_EQ(bad.problems.size(), 2u);
}

// ---- the sky, against ERFA ------------------------------------------------

/// POSIX seconds of a UTC calendar instant, through ERFA's own calendar.
double Utc(int year, int month, int day, int hour, int minute, double second) {
    double d1 = 0, d2 = 0;
    eraDtf2d("UTC", year, month, day, hour, minute, second, &d1, &d2);
    return ((d1 - 2440587.5) + d2) * 86400.0;
}

/// Local apparent sidereal time, degrees, reckoned here: ERFA's Greenwich
/// mean sidereal time plus its equation of the equinoxes.
double ErfaLocalSidereal(double utc, double eastLongitude) {
    const double jd = utc / 86400.0;
    const double utc1 = 2440587.5;
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    eraUtctai(utc1, jd, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    const double gst = eraGmst06(utc1, jd, tt1, tt2) + eraEe06a(tt1, tt2);
    return std::fmod(gst / kRadiansPerDegree + eastLongitude + 720.0, 360.0);
}

struct StarCase {
    const char* name;
    double latitude, longitude;
    double utc;
    double raDegrees, decDegrees;
};

class SkyModelAgainstErfa : public testing::TestWithParam<StarCase> {};

// A goto's encoder steps for a German mount, reckoned twice: by the driver's
// model and here from the hour angle with the mount's geometry written out
// (the Dec axis turns 90 - |dec| off the pole, towards the side that keeps
// the counterweight down; the RA axis stands at the hour angle +- 90 deg).
TEST_P(SkyModelAgainstErfa, GotoStepsAgreeWithinAnArcsecond) {
    const StarCase& c = GetParam();
    const SiteDegrees site{c.latitude, c.longitude};
    const double lst = ErfaLocalSidereal(c.utc, c.longitude);
    EXPECT_NEAR(LocalSiderealDegrees(site, c.utc), lst, 0.01 * kArcsecondDegrees);

    const double hourAngle = std::remainder(lst - c.raDegrees, 360.0);
    const bool south = c.latitude < 0;
    const double s = south ? -1 : 1;
    const bool east = hourAngle < 0;
    const double expectedFirst = std::remainder(s * (hourAngle + (east ? 90.0 : -90.0)), 360.0);
    const double expectedSecond = (east ? 1 : -1) * (90.0 - s * c.decDegrees);

    const EquatorialGeometry geometry(south);
    const AxisAngles axes =
        geometry.AxesFor(std::remainder(LocalSiderealDegrees(site, c.utc) - c.raDegrees, 360.0),
                         c.decDegrees, EquatorialGeometry::SideFor(hourAngle));
    const double steps = kEq6Steps / 360.0;
    EXPECT_NEAR(std::round(axes.first * steps), std::round(expectedFirst * steps),
                kArcsecondDegrees * steps);
    EXPECT_NEAR(std::round(axes.second * steps), std::round(expectedSecond * steps),
                kArcsecondDegrees * steps);

    // And back: the steps read as the star.
    double readHourAngle = 0, readDec = 0;
    geometry.HourAngleOf(axes, readHourAngle, readDec);
    EXPECT_NEAR(std::remainder(readHourAngle - hourAngle, 360.0), 0, 1e-9);
    EXPECT_NEAR(readDec, c.decDegrees, 1e-9);

    // Alt-az: the driver's horizontal place against ERFA's.
    double az = 0, alt = 0;
    eraHd2ae(hourAngle * kRadiansPerDegree, c.decDegrees * kRadiansPerDegree,
             c.latitude * kRadiansPerDegree, &az, &alt);
    const Horizontal horizontal = HorizontalOf({c.raDegrees, c.decDegrees}, site, c.utc);
    EXPECT_NEAR(horizontal.altDegrees, alt / kRadiansPerDegree, kArcsecondDegrees / 10);
    EXPECT_NEAR(std::remainder(horizontal.azDegrees - az / kRadiansPerDegree, 360.0), 0,
                kArcsecondDegrees / 10);
    const Place back = PlaceOf(horizontal, site, c.utc);
    EXPECT_NEAR(std::remainder(back.raDegrees - c.raDegrees, 360.0), 0, 1e-7);
    EXPECT_NEAR(back.decDegrees, c.decDegrees, 1e-7);
}

// Apparent places of date, near enough to the stars named.
INSTANTIATE_TEST_SUITE_P(
    Stars, SkyModelAgainstErfa,
    testing::Values(
        StarCase{"VegaFromMunichEast", 48.137, 11.575, Utc(2026, 12, 18, 16, 0, 0), 279.40, 38.80},
        StarCase{"VegaFromMunichWest", 48.137, 11.575, Utc(2026, 7, 1, 1, 30, 0), 279.40, 38.80},
        StarCase{"SiriusFromSydney", -33.87, 151.21, Utc(2026, 1, 15, 12, 0, 0), 101.45, -16.74},
        StarCase{"CanopusFromSydneyWest", -33.87, 151.21, Utc(2026, 3, 1, 12, 0, 0), 96.0, -52.70},
        StarCase{"PolarisFromQuito", -0.18, -78.47, Utc(2027, 5, 5, 3, 3, 3), 38.0, 89.35}),
    [](const testing::TestParamInfo<StarCase>& info) { return std::string(info.param.name); });

TEST(SkyModel, SidesKeepTheCounterweightDown) {
    EXPECT_EQ(EquatorialGeometry::SideFor(-30), PointingSide::kEast);
    EXPECT_EQ(EquatorialGeometry::SideFor(30), PointingSide::kWest);
    const EquatorialGeometry north(false);
    // Either side reads back as the same star.
    for (const PointingSide side : {PointingSide::kEast, PointingSide::kWest}) {
        double hourAngle = 0, dec = 0;
        north.HourAngleOf(north.AxesFor(-10, 45, side), hourAngle, dec);
        EXPECT_NEAR(hourAngle, -10, 1e-9);
        EXPECT_NEAR(dec, 45, 1e-9);
        EXPECT_EQ(EquatorialGeometry::SideOf(north.AxesFor(-10, 45, side)), side);
    }
    // Home: the pole.
    double hourAngle = 0, dec = 0;
    north.HourAngleOf({0, 0}, hourAngle, dec);
    EXPECT_EQ(dec, 90);
    EquatorialGeometry(true).HourAngleOf({0, 0}, hourAngle, dec);
    EXPECT_EQ(dec, -90);
}

}  // namespace
}  // namespace velno::skywatcher
