// lx200.drv end to end: CTelescope -> libvelno.so -> the real driver -> a
// pseudo-terminal -> a scripted fake telescope, one table of cases.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "driver_session.h"

namespace velno::test {
namespace {

// The connection check ends by asking the altitude once.
const Step kAltitudeProbe = {":GA#", "+45*00:00#"};
const std::vector<Step> kHighPrecisionMount = {
    {":GR#", "02:30:00#"}, kLx200ClockFormat, kAltitudeProbe};
const std::vector<Step> kLowPrecisionMountIgnoringU = {
    {":GR#", "02:30.0#"}, Silent(":U#"), {":GR#", "02:30.0#"}, kLx200ClockFormat, kAltitudeProbe};
const std::vector<Step> kLowPrecisionMountSwitching = {
    {":GR#", "02:30.0#"}, Silent(":U#"), {":GR#", "02:30:00#"}, kLx200ClockFormat, kAltitudeProbe};

struct Lx200Case {
    const char* name;
    std::vector<Step> connect;
    std::vector<Step> script;
    Operation operation;
    int expected;
    std::vector<std::string> sent;  // appear in this order on the line
    double first = 0.0;             // expected reads, radians
    double second = 0.0;
    const char* settings = "";  // lx200.conf
};

// Where the site cases put the telescope.
const Site kSite = {52.5 * kDegree, 13.4 * kDegree, 120};

class Lx200Session : public DriverSessionTest, public testing::WithParamInterface<Lx200Case> {};

TEST_P(Lx200Session, AnswersAsTheMountDoes) {
    const Lx200Case& c = GetParam();
    if (*c.settings != '\0') {
        WriteSettings("lx200.conf", c.settings);
    }
    UseDriver("lx200.drv");
    RunCase({c.connect, c.script, c.operation, c.expected, c.sent, c.first, c.second}, kSite);
}

const std::vector<Step> kSetSite = {{":Sg-13*24#", "1"}, {":St+52*30#", "1"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Lx200Session,
    testing::Values(
        // Connecting.
        Lx200Case{
            "OpensOnHighPrecisionMount", kHighPrecisionMount, {}, Operation::Open, 1, {":GR#"}},
        Lx200Case{"SwitchesLowPrecisionMountToHigh",
                  kLowPrecisionMountSwitching,
                  {},
                  Operation::Open,
                  1,
                  {":GR#", ":U#", ":GR#", ":GA#"}},
        Lx200Case{"StaysLowWhenSettingsSaySo",
                  {{":GR#", "02:30.0#"}, kLx200ClockFormat, kAltitudeProbe},
                  {{":GR#", "02:30.0#"}, {":Sr05:30.0#", "1"}, {":Sd-12*21#", "1"}, {":MS#", "0"}},
                  Operation::Slew,
                  1,
                  {":GR#", ":GR#", ":Sr05:30.0#", ":Sd-12*21#", ":MS#"},
                  0,
                  0,
                  "high_precision = no\n"},
        Lx200Case{"GarbledConnectReplyFailsToOpen",
                  {{":GR#", "hello#"}},
                  {},
                  Operation::Open,
                  0,
                  {":GR#"}},

        // Position reads.
        Lx200Case{"ReadsHighPrecision",
                  kHighPrecisionMount,
                  {{":GR#", "05:30:00#"}, {":GD#", "-12*20:44#"}},
                  Operation::ReadRaDec,
                  1,
                  {":GR#", ":GD#"},
                  82.5 * kDegree,
                  -(12.0 + 20.0 / 60 + 44.0 / 3600) * kDegree},
        Lx200Case{"ReadsLowPrecisionNegativeZero",
                  kLowPrecisionMountIgnoringU,
                  {{":GR#", "05:30.5#"}, {":GD#", "-00*30#"}},
                  Operation::ReadRaDec,
                  1,
                  {":GR#", ":GD#"},
                  82.625 * kDegree,
                  -0.5 * kDegree},
        Lx200Case{"ReadsHandboxDegreeByte",
                  kHighPrecisionMount,
                  {{":GR#", "23:59:59#"},
                   {":GD#",
                    "+45\xdf"
                    "15:00#"}},
                  Operation::ReadRaDec,
                  1,
                  {},
                  (23.0 + 59.0 / 60 + 59.0 / 3600) * 15.0 * kDegree,
                  45.25 * kDegree},
        Lx200Case{"ReadsAltAz",
                  kHighPrecisionMount,
                  {{":GA#", "-05*15:36#"}, {":GZ#", "123*45:00#"}},
                  Operation::ReadAltAz,
                  1,
                  {":GA#", ":GZ#"},
                  -5.26 * kDegree,
                  123.75 * kDegree},
        Lx200Case{"GarbledReplyFails",
                  kHighPrecisionMount,
                  {{":GR#", "xx:yy:zz#"}},
                  Operation::ReadRaDec,
                  0,
                  {":GR#"}},
        Lx200Case{"ShortReplyFails",
                  kHighPrecisionMount,
                  {{":GR#", "05:30#"}},
                  Operation::ReadRaDec,
                  0,
                  {":GR#"}},
        Lx200Case{"DeclinationOutOfRangeFails",
                  kHighPrecisionMount,
                  {{":GR#", "05:30:00#"}, {":GD#", "+95*00:00#"}},
                  Operation::ReadRaDec,
                  0,
                  {":GD#"}},
        // The mount speaks only when asked: bytes after a complete reply
        // are the start of another one, and the line is out of step.
        Lx200Case{"ReplyFollowedByMoreFails",
                  kHighPrecisionMount,
                  {{":GR#", "05:30:00#+10*00:00#"}, {":GD#", "-12*20:44#"}},
                  Operation::ReadRaDec,
                  0,
                  {":GR#"}},
        Lx200Case{"SilentTelescopeFailsAfterTheTimeOut",
                  kHighPrecisionMount,
                  {Silent(":GR#")},
                  Operation::ReadRaDec,
                  0,
                  {":GR#"}},

        // Slews.
        Lx200Case{
            "SlewsHighPrecision",
            kHighPrecisionMount,
            {{":GR#", "02:30:00#"}, {":Sr05:30:00#", "1"}, {":Sd-12*20:44#", "1"}, {":MS#", "0"}},
            Operation::Slew,
            1,
            {":Sr05:30:00#", ":Sd-12*20:44#", ":MS#"}},
        Lx200Case{"SlewsInTheFormTheMountIsIn",
                  kLowPrecisionMountIgnoringU,
                  {{":GR#", "02:30.0#"}, {":Sr05:30.0#", "1"}, {":Sd-12*21#", "1"}, {":MS#", "0"}},
                  Operation::Slew,
                  1,
                  {":Sr05:30.0#", ":Sd-12*21#", ":MS#"}},
        Lx200Case{"SlewBelowHorizonIsUnreachable",
                  kHighPrecisionMount,
                  {{":GR#", "02:30:00#"},
                   {":Sr", "1"},
                   {":Sd", "1"},
                   {":MS#", "1Object Below Horizon #"}},
                  Operation::Slew,
                  -1,
                  {":MS#"}},
        Lx200Case{
            "SlewAboveLimitIsUnreachable",
            kHighPrecisionMount,
            {{":GR#", "02:30:00#"}, {":Sr", "1"}, {":Sd", "1"}, {":MS#", "2Object Above Higher#"}},
            Operation::Slew,
            -1,
            {":MS#"}},
        Lx200Case{"RefusedTargetFails",
                  kHighPrecisionMount,
                  {{":GR#", "02:30:00#"}, {":Sr", "1"}, {":Sd", "0"}},
                  Operation::Slew,
                  0,
                  {":Sd-12*20:44#"}},
        Lx200Case{"GarbledSlewReplyFails",
                  kHighPrecisionMount,
                  {{":GR#", "02:30:00#"}, {":Sr", "1"}, {":Sd", "1"}, {":MS#", "?#"}},
                  Operation::Slew,
                  0,
                  {":MS#"}},
        Lx200Case{
            "SpaceAfterCommandLettersFromSettings",
            {{":GR#", "02:30:00#"}, kLx200ClockFormat, kAltitudeProbe},
            {{":GR#", "02:30:00#"}, {":Sr 05:30:00#", "1"}, {":Sd -12*20:44#", "1"}, {":MS#", "0"}},
            Operation::Slew,
            1,
            {":Sr 05:30:00#", ":Sd -12*20:44#", ":MS#"},
            0,
            0,
            "space_after_command = yes\n"},

        // Sync on the last target.
        Lx200Case{"SyncsOnTheLastTarget",
                  kHighPrecisionMount,
                  {{":GR#", "02:30:00#"},
                   {":Sr", "1"},
                   {":Sd", "1"},
                   {":MS#", "0"},
                   {":GR#", "05:29:00#"},
                   {":Sr05:30:00#", "1"},
                   {":Sd-12*20:44#", "1"},
                   {":CM#", " M31 EX GAL MAG 3.5 SZ178.0'#"}},
                  Operation::SlewThenSync,
                  1,
                  {":MS#", ":Sr05:30:00#", ":Sd-12*20:44#", ":CM#"}},
        Lx200Case{"SyncWithoutTargetFails", kHighPrecisionMount, {}, Operation::Sync, 0, {}},

        // Site and time.
        Lx200Case{"SetsSiteWestPositive",
                  kHighPrecisionMount,
                  kSetSite,
                  Operation::SetSite,
                  1,
                  {":Sg-13*24#", ":St+52*30#"}},
        Lx200Case{"RefusedSiteFails",
                  kHighPrecisionMount,
                  {{":Sg-13*24#", "0"}},
                  Operation::SetSite,
                  0,
                  {":Sg-13*24#"}},
        // A '1' followed by more is the start of a late reply ("12:30:00#"),
        // not the setter's answer.
        Lx200Case{"SetterAnswerFollowedByMoreFails",
                  kHighPrecisionMount,
                  {{":Sg-13*24#", "12:30:00#"}, {":St+52*30#", "1"}},
                  Operation::SetSite,
                  0,
                  {":Sg-13*24#"}},
        Lx200Case{"SetsTimeWithGivenZone",
                  kHighPrecisionMount,
                  Then(kSetSite, {{":SG-2.0#", "1"},
                                  {":SL", "1"},
                                  {":SC",
                                   "1Updating Planetary Data#                "
                                   "                #"}}),
                  Operation::SetSiteThenTime,
                  1,
                  {":SG-2.0#", ":SL", ":SC"}},
        Lx200Case{"DateAnsweredWithOneByteAlone",
                  kHighPrecisionMount,
                  Then(kSetSite, {{":SG-2.0#", "1"}, {":SL", "1"}, {":SC", "1"}}),
                  Operation::SetSiteThenTime,
                  1,
                  {":SC"}},
        Lx200Case{"RefusedDateFails",
                  kHighPrecisionMount,
                  Then(kSetSite, {{":SG-2.0#", "1"}, {":SL", "1"}, {":SC", "0"}}),
                  Operation::SetSiteThenTime,
                  0,
                  {":SC"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The clock commands carry the computer's clock: local time = UTC + the zone
// given by UpdatePosition, and ":SG" has the opposite sign.
TEST_F(DriverSessionTest, Lx200TimeIsTheComputersUtcPlusTheGivenZone) {
    UseDriver("lx200.drv");
    Script(kHighPrecisionMount);
    Script(Then(kSetSite, {{":SG+5.0#", "1"}, {":SL", "1"}, {":SC", "1##"}}));
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(telescope.UpdatePosition(52.5 * kDegree, 13.4 * kDegree, -300), 1);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(telescope.UpdateTime(), 1);
    const std::time_t after = std::time(nullptr);

    const std::string sent = scope.Received();
    const std::size_t time = sent.find(":SL");
    const std::size_t date = sent.find(":SC");
    ASSERT_NE(time, std::string::npos);
    ASSERT_NE(date, std::string::npos);
    int hour = 0, minute = 0, second = 0, month = 0, day = 0, year = 0;
    ASSERT_EQ(std::sscanf(sent.c_str() + time, ":SL%2d:%2d:%2d#", &hour, &minute, &second), 3);
    ASSERT_EQ(std::sscanf(sent.c_str() + date, ":SC%2d/%2d/%2d#", &month, &day, &year), 3);
    std::tm local{};
    local.tm_year = 100 + year;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    const std::time_t sentUtc = timegm(&local) + 5 * 3600;
    EXPECT_GE(sentUtc, before);
    EXPECT_LE(sentUtc, after);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A mount that ignores ":GA#" (several LX200 emulations do) is found out by
// one short question at the connection check: its Alt/Az reads then fail at
// once, and the next session no longer announces Alt/Az.
TEST_F(DriverSessionTest, Lx200MountIgnoringAltAzIsFoundOutOnceAtConnect) {
    UseDriver("lx200.drv");
    Script({{":GR#", "02:30:00#"}, kLx200ClockFormat, Silent(":GA#")});
    // The silent ":GA#" costs the line's trust: the probe comes first.
    Script({kLx200ClockFormat, {":GR#", "06:00:00#"}, {":GD#", "-20*00:00#"}});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Open(), 1);
    EXPECT_NE(telescope.CanGetAltAz(), 0);  // nothing was known before this connection
    double first = 0.0;
    double second = 0.0;
    EXPECT_EQ(telescope.GetAltAz(first, second), 0);
    EXPECT_EQ(telescope.GetRADec(first, second), 1);
    EXPECT_NEAR(first, 90.0 * kDegree, kArcsecond);
    EXPECT_NEAR(second, -20.0 * kDegree, kArcsecond);
    // The status of a telescopectl run: no time-out waited out anywhere.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kSessionTimeoutMs));
    EXPECT_EQ(Occurrences(scope.Received(), ":GA#"), 1u);
    EXPECT_EQ(Occurrences(scope.Received(), ":GZ#"), 0u);

    telescope.CloseCommSession();
    Script({{":GR#", "02:30:00#"}, kLx200ClockFormat, Silent(":GA#")});
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(telescope.CanGetAltAz(), 0);
}

// What was found is what the next session announces, both ways.
TEST_F(DriverSessionTest, Lx200AltAzIsAnnouncedAgainOnceTheMountAnswersIt) {
    UseDriver("lx200.drv");
    Script({{":GR#", "02:30:00#"}, kLx200ClockFormat, Silent(":GA#")});
    ASSERT_EQ(Open(), 1);
    telescope.CloseCommSession();
    Script({{":GR#", "02:30:00#"}, kLx200ClockFormat, kAltitudeProbe});
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(telescope.CanGetAltAz(), 0);  // as the last connection found
    telescope.CloseCommSession();
    Script({{":GR#", "02:30:00#"},
            kLx200ClockFormat,
            kAltitudeProbe,
            {":GA#", "+45*00:00#"},
            {":GZ#", "180*00:00#"}});
    ASSERT_EQ(Open(), 1);
    EXPECT_NE(telescope.CanGetAltAz(), 0);
    double first = 0.0;
    double second = 0.0;
    EXPECT_EQ(telescope.GetAltAz(first, second), 1);
    EXPECT_NEAR(first, 45.0 * kDegree, kArcsecond);
    EXPECT_NEAR(second, 180.0 * kDegree, kArcsecond);
}

}  // namespace
}  // namespace velno::test
