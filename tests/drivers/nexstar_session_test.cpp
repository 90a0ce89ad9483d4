// nexstar.drv end to end: CTelescope -> libvelno.so -> the real driver -> a
// pseudo-terminal -> a scripted fake hand controller, one table of cases.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "driver_session.h"

namespace velno::test {
namespace {
using namespace std::string_literals;

const std::vector<Step> kVersion421 = {{"Kx", "x#"}, {"V", "\x04\x15#"s}};
const std::vector<Step> kVersion12 = {{"Kx", "x#"}, {"V", "\x01\x02#"s}};
const std::vector<Step> kVersion23 = {{"Kx", "x#"}, {"V", "\x02\x03#"s}};
const std::vector<Step> kSkyWatcher = {{"Kx", "x#"}, {"V", "030507#"}};
const std::vector<Step> kAlignedGoto = {{"J", "\x01#"s}, {"r3AAAAAAA,F7388D56", "#"}};

struct NexStarCase {
    const char* name;
    std::vector<Step> connect;
    std::vector<Step> script;
    Operation operation;
    int expected;
    std::vector<std::string> sent;
    double first = 0.0;  // expected reads, degrees (0 when the read fails)
    double second = 0.0;
};

// Where the site cases put the telescope.
const Site kSite = {-33.9 * kDegree, -118.5 * kDegree, -480};

class NexStarSession : public DriverSessionTest, public testing::WithParamInterface<NexStarCase> {};

TEST_P(NexStarSession, AnswersAsTheHandControllerDoes) {
    const NexStarCase& c = GetParam();
    UseDriver("nexstar.drv");
    RunCase({c.connect, c.script, c.operation, c.expected, c.sent, c.first * kDegree,
             c.second * kDegree},
            kSite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NexStarSession,
    testing::Values(
        // Connecting.
        NexStarCase{"OpensWithEchoAndVersion", kVersion421, {}, Operation::Open, 1, {"Kx", "V"}},
        NexStarCase{"WrongEchoFailsToOpen", {{"Kx", "y#"}}, {}, Operation::Open, 0, {"Kx"}},
        NexStarCase{"SilentControllerFailsToOpen", {Silent("Kx")}, {}, Operation::Open, 0, {"Kx"}},

        // Position reads: precise from 1.6 on, 16-bit before.
        NexStarCase{"ReadsPreciseRaDec",
                    kVersion421,
                    {{"e", "1AAAAA00,202D8200#"}},
                    Operation::ReadRaDec,
                    1,
                    {"e"},
                    37.499985694885,
                    45.249981880188},
        NexStarCase{"ReadsSkyWatcherPrecise",
                    kSkyWatcher,
                    {{"e", "1aaaaa00,202d8200#"}},
                    Operation::ReadRaDec,
                    1,
                    {"e"},
                    37.499985694885,
                    45.249981880188},
        NexStarCase{"OldControllerReads16Bit",
                    kVersion12,
                    {{"E", "1AAA,202D#"}},
                    Operation::ReadRaDec,
                    1,
                    {"E"},
                    37.496337890625,
                    45.2471923828125},
        NexStarCase{"ReadsNegativeDeclination",
                    kVersion421,
                    {{"e", "3AAAAA00,F7388D00#"}},
                    Operation::ReadRaDec,
                    1,
                    {"e"},
                    82.49998569488525,
                    -12.345607280731201},
        NexStarCase{"ReadsAzimuthFirstReply",
                    kVersion421,
                    {{"z", "57A4FA00,F7388D00#"}},
                    Operation::ReadAltAz,
                    1,
                    {"z"},
                    -12.345607280731201,
                    123.24999332427979},
        NexStarCase{"GarbledReadFails",
                    kVersion421,
                    {{"e", "1AAAAA00;202D8200#"}},
                    Operation::ReadRaDec,
                    0,
                    {"e"}},
        NexStarCase{"ShortReadFails",
                    kVersion421,
                    {{"e", "1AAAAA00,202D#"}},
                    Operation::ReadRaDec,
                    0,
                    {"e"}},

        // Gotos.
        NexStarCase{"SlewsPrecise",
                    kVersion421,
                    Then(kAlignedGoto, {{"L", "1#"}}),
                    Operation::Slew,
                    1,
                    {"J", "r3AAAAAAA,F7388D56", "L"}},
        NexStarCase{"OldControllerSlews16Bit",
                    kVersion12,
                    {{"J", "\x01#"s}, {"R3AAA,F738", "#"}, {"L", "1#"}},
                    Operation::Slew,
                    1,
                    {"R3AAA,F738"}},
        NexStarCase{"IgnoredGotoIsUnreachable",
                    kVersion421,
                    Then(kAlignedGoto, {{"L", "0#"}, {"e", "1AAAAA00,202D8200#"}}),
                    Operation::Slew,
                    -1,
                    {"L", "e"}},
        NexStarCase{"GotoAlreadyThereSucceeds",
                    kVersion421,
                    Then(kAlignedGoto, {{"L", "0#"}, {"e", "3AAAAA00,F7388D00#"}}),
                    Operation::Slew,
                    1,
                    {"L", "e"}},
        NexStarCase{
            "UnalignedMountFails", kVersion421, {{"J", "\x00#"s}}, Operation::Slew, 0, {"J"}},

        // Sync on the last target (firmware 4.10 and later).
        NexStarCase{"SyncsOnTheLastTarget",
                    kVersion421,
                    Then(kAlignedGoto, {{"L", "1#"}, {"s3AAAAAAA,F7388D56", "#"}}),
                    Operation::SlewThenSync,
                    1,
                    {"r3AAAAAAA,F7388D56", "s3AAAAAAA,F7388D56"}},
        NexStarCase{"SyncBefore410Fails",
                    kVersion23,
                    Then(kAlignedGoto, {{"L", "1#"}}),
                    Operation::SlewThenSync,
                    0,
                    {"L"}},

        // Site and time (firmware 2.3 and later), binary records.
        NexStarCase{"SetsSiteAsBinaryRecord",
                    kVersion421,
                    {{"W!6\x00\x01v\x1e\x00\x01"s, "#"}},
                    Operation::SetSite,
                    1,
                    {"W!6\x00\x01v\x1e\x00\x01"s}},
        NexStarCase{"SiteBefore23Fails", kVersion12, {}, Operation::SetSite, 0, {}},
        NexStarCase{"SetsTime", kVersion421, {{"H", "#"}}, Operation::SetTime, 1, {"H"}},
        NexStarCase{
            "GarbledTimeReplyFails", kVersion421, {{"H", "?"}}, Operation::SetTime, 0, {"H"}}),
    [](const auto& info) { return std::string(info.param.name); });

// "H" carries the computer's clock as local time in the zone given by
// UpdatePosition (whole hours east, signed byte), so local - zone = UTC.
TEST_F(DriverSessionTest, NexStarTimeRecordIsTheComputersUtcInTheGivenZone) {
    UseDriver("nexstar.drv");
    Script(kVersion421);
    Script({{"W", "#"}, {"H", "#"}});
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(telescope.UpdatePosition(-33.9 * kDegree, -118.5 * kDegree, -480), 1);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(telescope.UpdateTime(), 1);
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(scope.WaitForReceived(2 + 1 + 9 + 9));

    const std::string sent = scope.Received();
    const std::size_t at = sent.rfind('H');
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sent.size() - at, 9u);
    const auto byte = [&](int i) { return static_cast<unsigned char>(sent[at + 1 + i]); };
    EXPECT_EQ(static_cast<signed char>(byte(6)), -8);
    EXPECT_EQ(byte(7), 0);
    std::tm local{};
    local.tm_hour = byte(0);
    local.tm_min = byte(1);
    local.tm_sec = byte(2);
    local.tm_mon = byte(3) - 1;
    local.tm_mday = byte(4);
    local.tm_year = 100 + byte(5);
    const std::time_t sentUtc = timegm(&local) + 8 * 3600;
    EXPECT_GE(sentUtc, before);
    EXPECT_LE(sentUtc, after);
}

}  // namespace
}  // namespace velno::test
