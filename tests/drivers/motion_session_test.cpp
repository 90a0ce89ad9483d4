// Stop, slewing state, park, unpark and the sync on given coordinates of
// lx200.drv and nexstar.drv end to
// end: CTelescope -> libvelno.so -> the real driver -> a pseudo-terminal ->
// a scripted fake telescope, one table of cases over both drivers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver_session.h"

namespace velno::test {
namespace {
using namespace std::string_literals;

// lx200.drv: the connection check ends by asking the altitude once.
const std::vector<Step> kLx200 = {{":GR#", "02:30:00#"}, kLx200ClockFormat, {":GA#", "+45*00:00#"}};
const std::vector<Step> kAutostarParks = {{":GVP#", "Autostar#"}, Silent(":hP#")};
const std::vector<Step> kLx200Slew = {
    {":GR#", "02:30:00#"}, {":Sr05:30:00#", "1"}, {":Sd-12*20:44#", "1"}, {":MS#", "0"}};

// nexstar.drv: firmware 4.21; 2.2 lacks "t" and "w".
const std::vector<Step> kNexStar = {{"Kx", "x#"}, {"V", "\x04\x15#"s}};
const std::vector<Step> kNexStar22 = {{"Kx", "x#"}, {"V", "\x02\x02#"s}};
const std::string kNorthSite = "0\x00\x00\x00\x0b\x1e\x00\x00#"s;  // 48 N 11.5 E
const std::string kSouthSite = "!6\x00\x01v\x1e\x00\x01#"s;        // 33.9 S 118.5 W
// Park at 48 N: tracking was EQ north, then an Alt/Az goto to the pole.
const std::vector<Step> kNexStarParks = {
    {"J", "\x01#"s}, {"t", "\x02#"s}, {"w", kNorthSite}, {"b00000000,22222222", "#"}};
const std::vector<Step> kNexStarSlew = {{"J", "\x01#"s}, {"r3AAAAAAA,F7388D56", "#"}, {"L", "1#"}};

struct MotionCase {
    const char* name;
    const char* driver;
    std::vector<Step> connect;
    std::vector<Step> script;
    Operation operation;
    int expected;
    std::vector<std::string> sent;         // appear in this order on the line
    std::vector<std::string> absent = {};  // never sent
    int slewing = 0;                       // the state read, for the slewing reads
};

class MotionSession : public DriverSessionTest, public testing::WithParamInterface<MotionCase> {};

TEST_P(MotionSession, ReachesTheMountAsItsProtocolWants) {
    const MotionCase& c = GetParam();
    UseDriver(c.driver);
    Script(c.connect);
    Script(c.script);
    ASSERT_EQ(Open(), 1);
    double first = 0.0;
    double second = 0.0;
    EXPECT_EQ(WithinSeconds(20, [&] { return Perform(c.operation, {}, first, second); }),
              c.expected);
    // Commands without a reply may still be on their way to the fake.
    scope.WaitForScriptDone(std::chrono::seconds(5));
    ExpectSentInOrder(c.sent);
    const std::string sent = scope.Received();
    for (const std::string& part : c.absent) {
        EXPECT_EQ(sent.find(part), std::string::npos) << "sent: " << part << "\nall: " << sent;
    }
    if (ReadsSlewing(c.operation)) {
        EXPECT_EQ(first, c.slewing);
    }
}

std::string ClassicBars(const std::string& bars) {
    return bars + std::string(32 - bars.size(), ' ') + "#";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotionSession,
    testing::Values(
        // lx200.drv: ":Q#" has no reply.
        MotionCase{"Lx200StopsWithQ",
                   "lx200.drv",
                   kLx200,
                   {Silent(":Q#")},
                   Operation::AbortSlew,
                   1,
                   {":Q#"}},
        // The distance bars, Autostar style and classic style.
        MotionCase{"Lx200SlewsWhileABarShows",
                   "lx200.drv",
                   kLx200,
                   {{":D#", "\x7F#"}},
                   Operation::IsSlewing,
                   1,
                   {":D#"},
                   {},
                   1},
        MotionCase{"Lx200DoneWhenNoBarShows",
                   "lx200.drv",
                   kLx200,
                   {{":D#", "#"}},
                   Operation::IsSlewing,
                   1,
                   {":D#"},
                   {},
                   0},
        MotionCase{"Lx200ClassicBarsSlewing",
                   "lx200.drv",
                   kLx200,
                   {{":D#", ClassicBars("||||")}},
                   Operation::IsSlewing,
                   1,
                   {":D#"},
                   {},
                   1},
        MotionCase{"Lx200ClassicSpacesDone",
                   "lx200.drv",
                   kLx200,
                   {{":D#", ClassicBars("")}},
                   Operation::IsSlewing,
                   1,
                   {":D#"},
                   {},
                   0},
        // A late position reply is no distance bar.
        MotionCase{"Lx200CoordinatesAreNoBars",
                   "lx200.drv",
                   kLx200,
                   {{":D#", "02:30:00#"}},
                   Operation::IsSlewing,
                   0,
                   {":D#"}},
        // Park: only a mount that names its product has ":hP#".
        MotionCase{"Lx200ParksAMountThatNamesItself",
                   "lx200.drv",
                   kLx200,
                   kAutostarParks,
                   Operation::Park,
                   1,
                   {":GVP#", ":hP#"}},
        MotionCase{"Lx200ClassicCannotPark",
                   "lx200.drv",
                   kLx200,
                   {Silent(":GVP#")},
                   Operation::Park,
                   0,
                   {":GVP#"},
                   {":hP#"}},
        MotionCase{"Lx200ParkIsUnderWayWhileBarsShow",
                   "lx200.drv",
                   kLx200,
                   Then(kAutostarParks, {{":D#", "\x7F#"}}),
                   Operation::ParkThenIsSlewing,
                   1,
                   {":hP#", ":D#"},
                   {},
                   1},
        MotionCase{"Lx200ParkedRefusesGotos",
                   "lx200.drv",
                   kLx200,
                   kAutostarParks,
                   Operation::ParkThenSlew,
                   0,
                   {":hP#"},
                   {":Sr", ":MS#"}},
        MotionCase{"Lx200ParkedRefusesSyncs",
                   "lx200.drv",
                   kLx200,
                   Then(kLx200Slew, kAutostarParks),
                   Operation::ParkThenSync,
                   0,
                   {":MS#", ":hP#"},
                   {":CM#"}},
        // A sync on coordinates: target, then ":CM#", and no goto.
        MotionCase{"Lx200SyncsOnAnyCoordinates",
                   "lx200.drv",
                   kLx200,
                   {{":GR#", "02:30:00#"},
                    {":Sr10:17:12#", "1"},
                    {":Sd+35*30:00#", "1"},
                    {":CM#", "Coordinates     matched         #"}},
                   Operation::SyncOnPosition,
                   1,
                   {":Sr10:17:12#", ":Sd+35*30:00#", ":CM#"},
                   {":MS#"}},
        MotionCase{"Lx200SyncOnCoordinatesRefusedTargetSendsNoCM",
                   "lx200.drv",
                   kLx200,
                   {{":GR#", "02:30:00#"}, {":Sr10:17:12#", "0"}},
                   Operation::SyncOnPosition,
                   0,
                   {":Sr10:17:12#"},
                   {":CM#"}},
        MotionCase{"Lx200ParkedRefusesSyncsOnCoordinates",
                   "lx200.drv",
                   kLx200,
                   kAutostarParks,
                   Operation::ParkThenSyncOnPosition,
                   0,
                   {":hP#"},
                   {":Sr", ":CM#"}},
        MotionCase{"Lx200StoppedParkFreesGotos",
                   "lx200.drv",
                   kLx200,
                   Then(kAutostarParks, Then({Silent(":Q#")}, kLx200Slew)),
                   Operation::ParkAbortThenSlew,
                   1,
                   {":hP#", ":Q#", ":MS#"}},

        // nexstar.drv: cancel goto "M", goto in progress "L".
        MotionCase{"NexStarStopsWithM",
                   "nexstar.drv",
                   kNexStar,
                   {{"M", "#"}},
                   Operation::AbortSlew,
                   1,
                   {"M"}},
        MotionCase{"NexStarStopUnansweredFails",
                   "nexstar.drv",
                   kNexStar,
                   {Silent("M")},
                   Operation::AbortSlew,
                   0,
                   {"M"}},
        MotionCase{"NexStarGotoInProgress",
                   "nexstar.drv",
                   kNexStar,
                   {{"L", "1#"}},
                   Operation::IsSlewing,
                   1,
                   {"L"},
                   {},
                   1},
        MotionCase{"NexStarNoGoto",
                   "nexstar.drv",
                   kNexStar,
                   {{"L", "0#"}},
                   Operation::IsSlewing,
                   1,
                   {"L"},
                   {},
                   0},
        MotionCase{"NexStarGarbledFlagIsNoAnswer",
                   "nexstar.drv",
                   kNexStar,
                   {{"L", "7#"}},
                   Operation::IsSlewing,
                   0,
                   {"L"}},
        // Park: the hand controller has none; an Alt/Az goto to the pole,
        // tracking off on arrival.
        MotionCase{"NexStarParksWithAnAltAzGotoToThePole",
                   "nexstar.drv",
                   kNexStar,
                   kNexStarParks,
                   Operation::Park,
                   1,
                   {"J", "t", "w", "b00000000,22222222"},
                   {"T"}},
        MotionCase{"NexStarParksSouthOfTheEquatorFacingSouth",
                   "nexstar.drv",
                   kNexStar,
                   {{"J", "\x01#"s}, {"t", "\x03#"s}, {"w", kSouthSite}, {"b80000000,", "#"}},
                   Operation::Park,
                   1,
                   {"b80000000,181B4E81"}},
        MotionCase{"NexStarBefore23CannotPark",
                   "nexstar.drv",
                   kNexStar22,
                   {},
                   Operation::Park,
                   0,
                   {},
                   {"b"}},
        MotionCase{"NexStarUnalignedCannotPark",
                   "nexstar.drv",
                   kNexStar,
                   {{"J", "\x00#"s}},
                   Operation::Park,
                   0,
                   {"J"},
                   {"b"}},
        MotionCase{"NexStarKeepsTrackingOnTheWay",
                   "nexstar.drv",
                   kNexStar,
                   Then(kNexStarParks, {{"L", "1#"}}),
                   Operation::ParkThenIsSlewing,
                   1,
                   {"b00000000,22222222", "L"},
                   {"T"},
                   1},
        MotionCase{"NexStarStopsTrackingOnArrival",
                   "nexstar.drv",
                   kNexStar,
                   Then(kNexStarParks, {{"L", "0#"}, {"T\x00"s, "#"}}),
                   Operation::ParkThenIsSlewing,
                   1,
                   {"b00000000,22222222", "L", "T\x00"s},
                   {},
                   0},
        MotionCase{"NexStarParkedRefusesGotos",
                   "nexstar.drv",
                   kNexStar,
                   kNexStarParks,
                   Operation::ParkThenSlew,
                   0,
                   {"b00000000,22222222"},
                   {"r"}},
        // A sync on coordinates: the precise "s" (firmware 4.10+), no goto.
        MotionCase{"NexStarSyncsOnAnyCoordinatesPrecisely",
                   "nexstar.drv",
                   kNexStar,
                   {{"s6DB97530,193E93E9", "#"}},
                   Operation::SyncOnPosition,
                   1,
                   {"s6DB97530,193E93E9"},
                   {"r", "J"}},
        MotionCase{"NexStarBefore410CannotSync",
                   "nexstar.drv",
                   kNexStar22,
                   {},
                   Operation::SyncOnPosition,
                   0,
                   {},
                   {"s", "S"}},
        MotionCase{"NexStarParkedRefusesSyncsOnCoordinates",
                   "nexstar.drv",
                   kNexStar,
                   kNexStarParks,
                   Operation::ParkThenSyncOnPosition,
                   0,
                   {"b00000000,22222222"},
                   {"s"}},
        MotionCase{"NexStarUnparkResumesTheModeBeforeThePark",
                   "nexstar.drv",
                   kNexStar,
                   Then(kNexStarParks, {{"L", "0#"}, {"T\x00"s, "#"}, {"T\x02"s, "#"}}),
                   Operation::ParkArriveThenUnpark,
                   1,
                   {"T\x00"s, "T\x02"s}},
        MotionCase{"NexStarUnparkOfATrackingMountChangesNothing",
                   "nexstar.drv",
                   kNexStar,
                   {{"t", "\x01#"s}},
                   Operation::Unpark,
                   1,
                   {"t"},
                   {"T"}},
        // Parked in an earlier session: not tracking; EQ south by the site.
        MotionCase{"NexStarUnparkOfAStillMountTracksForItsHemisphere",
                   "nexstar.drv",
                   kNexStar,
                   {{"t", "\x00#"s}, {"w", kSouthSite}, {"T\x03"s, "#"}},
                   Operation::Unpark,
                   1,
                   {"t", "w", "T\x03"s}},
        MotionCase{"NexStarStoppedParkFreesGotos",
                   "nexstar.drv",
                   kNexStar,
                   Then(kNexStarParks, Then({{"M", "#"}}, kNexStarSlew)),
                   Operation::ParkAbortThenSlew,
                   1,
                   {"b00000000,22222222", "M", "r3AAAAAAA,F7388D56"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Not every LX200 compatible has the distance bars: once ":D#" has gone
// unanswered, the driver says at once that it cannot tell, without asking.
TEST_F(DriverSessionTest, Lx200AsksTheDistanceBarsOnlyUntilTheyGoUnanswered) {
    UseDriver("lx200.drv");
    Script(kLx200);
    Script({Silent(":D#")});
    ASSERT_EQ(Open(), 1);
    int slewing = -1;
    EXPECT_EQ(WithinSeconds(15, [&] { return telescope.IsSlewing(slewing); }), 0);
    EXPECT_EQ(slewing, 0);
    EXPECT_EQ(WithinSeconds(1, [&] { return telescope.IsSlewing(slewing); }), 0);
    const std::string sent = scope.Received();
    EXPECT_EQ(sent.find(":D#"), sent.rfind(":D#")) << sent;
}

// A classic LX200 does not name its product and has no park: asked once.
TEST_F(DriverSessionTest, Lx200AsksForTheProductOnlyOnce) {
    UseDriver("lx200.drv");
    Script(kLx200);
    Script({Silent(":GVP#")});
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(WithinSeconds(15, [&] { return telescope.Park(); }), 0);
    EXPECT_EQ(WithinSeconds(1, [&] { return telescope.Park(); }), 0);
    const std::string sent = scope.Received();
    EXPECT_EQ(sent.find(":GVP#"), sent.rfind(":GVP#")) << sent;
}

// LX200 has no unpark command: lx200.drv offers no unpark at all, so a host
// can tell before it parks.
TEST_F(DriverSessionTest, Lx200OffersStopSlewingAndParkButNoUnpark) {
    UseDriver("lx200.drv");
    Script(kLx200);
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(telescope.CanAbortSlew(), 1);
    EXPECT_EQ(telescope.CanReportSlewing(), 1);
    EXPECT_EQ(telescope.CanPark(), 1);
    EXPECT_EQ(telescope.CanUnpark(), 0);
}

// ":Q#" has no reply: it goes out even while the line has not gone quiet
// after a missing reply (a regain first would wait out the chatter and then
// send nothing at all).
TEST_F(DriverSessionTest, Lx200StopGoesOutWhileTheLineStillTalks) {
    UseDriver("lx200.drv");
    Script(kLx200);
    Script({Silent(":D#"), Silent(":Q#")});
    ASSERT_EQ(Open(), 1);
    int slewing = -1;
    ASSERT_EQ(WithinSeconds(15, [&] { return telescope.IsSlewing(slewing); }), 0);
    std::atomic<bool> talking{true};
    std::thread chatter([&] {
        while (talking && scope.Send("x")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int stopped = WithinSeconds(15, [&] { return telescope.AbortSlew(); });
    talking = false;
    chatter.join();
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(scope.WaitForScriptDone(std::chrono::seconds(5))) << scope.Received();
}

TEST_F(DriverSessionTest, NexStarOffersAllFour) {
    UseDriver("nexstar.drv");
    Script(kNexStar);
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(telescope.CanAbortSlew(), 1);
    EXPECT_EQ(telescope.CanReportSlewing(), 1);
    EXPECT_EQ(telescope.CanPark(), 1);
    EXPECT_EQ(telescope.CanUnpark(), 1);
}

// A stop goes out at once even when the line is not trusted after a late
// reply: the echo check that follows shows the hand controller took it.
TEST_F(DriverSessionTest, NexStarStopGoesOutBeforeTheLineIsQuiet) {
    UseDriver("nexstar.drv");
    Script(kNexStar);
    Script({Late("L", "1#"), {"M", "#"}, {"Ka", "a#"}});
    ASSERT_EQ(Open(), 1);
    int slewing = -1;
    EXPECT_EQ(WithinSeconds(15, [&] { return telescope.IsSlewing(slewing); }), 0);
    EXPECT_EQ(WithinSeconds(15, [&] { return telescope.AbortSlew(); }), 1);
    ExpectSentInOrder({"L", "M", "Ka"});
}

}  // namespace
}  // namespace velno::test
