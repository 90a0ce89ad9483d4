// The servers' motion commands on a hand-set clock: each protocol's buttons,
// speeds, variable rates and guide pulses move the mount by rate x time on
// the axis they name, and stop when told (or, for a pulse, by themselves).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server_fixture.h"
#include "sim/lx200_server.h"
#include "sim/mount.h"
#include "sim/nexstar_server.h"

namespace velno::sim {
namespace {

using namespace std::string_literals;
using test::Exchange;
using test::kArcsecond;
using test::ServerTest;

constexpr double kSidereal = 15.0 * 1.00273790935;  // arcseconds per second

enum class Protocol { kLx200, kNexStar };

struct MotionCase {
    const char* name;
    Protocol protocol;
    std::vector<Exchange> start;
    double seconds;
    std::vector<Exchange> stop;
    double raArcseconds;  // the change each axis shows when it has stopped
    double decArcseconds;
};

class ServerMotionTest : public ServerTest {
  protected:
    std::unique_ptr<ProtocolServer> Server(Protocol protocol) {
        if (protocol == Protocol::kLx200) {
            return std::make_unique<Lx200Server>(mount);
        }
        return std::make_unique<NexStarServer>(mount);
    }
    static double RaArcseconds(const Equatorial& from, const Equatorial& to) {
        return SignedAngle(to.ra - from.ra) / kArcsecond;
    }
    static double DecArcseconds(const Equatorial& from, const Equatorial& to) {
        return (to.dec - from.dec) / kArcsecond;
    }
};

class ServerMoveTest : public ServerMotionTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(ServerMoveTest, MovesByRateTimesTimeAndStops) {
    const MotionCase& c = GetParam();
    ASSERT_TRUE(mount.Sync(At(40, 150)));
    const std::unique_ptr<ProtocolServer> server = Server(c.protocol);
    const Equatorial start = mount.Position();
    Converse(*server, c.start);
    clock.Advance(c.seconds);
    Converse(*server, c.stop);
    const Equatorial stopped = mount.Position();
    EXPECT_NEAR(RaArcseconds(start, stopped), c.raArcseconds, 0.01);
    EXPECT_NEAR(DecArcseconds(start, stopped), c.decArcseconds, 0.01);
    clock.Advance(30);
    EXPECT_LT(Separation(mount.Position(), stopped), kArcsecond / 100) << "still moving";
    EXPECT_FALSE(mount.IsMoving());
    EXPECT_FALSE(mount.IsPulseGuiding());
}

// A pass-through frame to the RA (0x10) or Dec (0x11) motor with a reply of
// no bytes: the handset answers '#'.
Exchange Motor(char motor, char message, std::string data) {
    std::string frame = "P"s + static_cast<char>(data.size() + 1) + motor + message + data;
    frame.resize(8, '\0');
    return {frame, "#"};
}

INSTANTIATE_TEST_SUITE_P(Commands, ServerMoveTest,
                         ::testing::Values(MotionCase{"Lx200NorthAtGuideSpeed",
                                                      Protocol::kLx200,
                                                      {{":RG#", ""}, {":Mn#", ""}},
                                                      10,
                                                      {{":Qn#", ""}},
                                                      0,
                                                      0.5 * kSidereal * 10},
                                           MotionCase{"Lx200EastAtCentering",
                                                      Protocol::kLx200,
                                                      {{":RC#:Me#", ""}},
                                                      5,
                                                      {{":Qe#", ""}},
                                                      16 * kSidereal * 5,
                                                      0},
                                           MotionCase{"Lx200WestAtFindStoppedByQ",
                                                      Protocol::kLx200,
                                                      {{":RM#", ""}, {":Mw#", ""}},
                                                      2,
                                                      {{":Q#", ""}},
                                                      -3600 * 2,
                                                      0},
                                           MotionCase{"Lx200SouthAtMax",
                                                      Protocol::kLx200,
                                                      {{":RS#", ""}, {":Ms#", ""}},
                                                      1,
                                                      {{":Qs#", ""}},
                                                      0,
                                                      -4 * 3600},
                                           MotionCase{"Lx200TwoSecondPulseNorth",
                                                      Protocol::kLx200,
                                                      {{":Mgn2000#", ""}},
                                                      3,
                                                      {},
                                                      0,
                                                      0.5 * kSidereal * 2},
                                           MotionCase{"Lx200PulsesOnBothAxes",
                                                      Protocol::kLx200,
                                                      {{":Mgw1500#:Mgs0250#", ""}},
                                                      2,
                                                      {},
                                                      -0.5 * kSidereal * 1.5,
                                                      -0.5 * kSidereal * 0.25},
                                           MotionCase{"NexStarNorthAtRate9",
                                                      Protocol::kNexStar,
                                                      {Motor(0x11, 0x24, "\x09")},
                                                      1,
                                                      {Motor(0x11, 0x24, "\x00"s)},
                                                      0,
                                                      4 * 3600},
                                           MotionCase{"NexStarWestAtRate5",
                                                      Protocol::kNexStar,
                                                      {Motor(0x10, 0x24, "\x05")},
                                                      2,
                                                      {Motor(0x10, 0x24, "\x00"s)},
                                                      -32 * kSidereal * 2,
                                                      0},
                                           MotionCase{"NexStarEastAtRate1",
                                                      Protocol::kNexStar,
                                                      {Motor(0x10, 0x25, "\x01")},
                                                      4,
                                                      {Motor(0x10, 0x25, "\x00"s)},
                                                      2 * kSidereal * 4,
                                                      0},
                                           MotionCase{"NexStarSouthAtThirtyArcsecondsVariable",
                                                      Protocol::kNexStar,
                                                      {Motor(0x11, 0x07, "\x00\x78"s)},
                                                      10,
                                                      {Motor(0x11, 0x07, "\x00\x00"s)},
                                                      0,
                                                      -300},
                                           MotionCase{"NexStarGuideNorthHalfSiderealTwoSeconds",
                                                      Protocol::kNexStar,
                                                      {Motor(0x11, 0x26, "\x32\xc8")},
                                                      3,
                                                      {},
                                                      0,
                                                      0.5 * kSidereal * 2},
                                           MotionCase{"NexStarGuideEastIsNegativeOnTheRaMotor",
                                                      Protocol::kNexStar,
                                                      {Motor(0x10, 0x26, "\xce\x64")},
                                                      3,
                                                      {},
                                                      0.5 * kSidereal,
                                                      0}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a meridian flip the Dec motor's positive way is south; the RA
// motor's stays west.
TEST_F(ServerMotionTest, NexStarDecMotorTurnsRoundWithThePointingSide) {
    NexStarServer server(mount);
    ASSERT_TRUE(mount.Sync(At(40, 210)));
    ASSERT_EQ(mount.Side(), PointingSide::kWest);
    Converse(server, {Motor(0x11, 0x24, "\x01"), Motor(0x10, 0x24, "\x01")});
    EXPECT_LT(mount.AxisRate(Axis::kDeclination), 0);
    EXPECT_LT(mount.AxisRate(Axis::kRightAscension), 0);
    Converse(server, {Motor(0x11, 0x24, "\x00"s), Motor(0x11, 0x26, "\x32\x64")});
    const Equatorial start = mount.Position();
    clock.Advance(2);
    EXPECT_NEAR(DecArcseconds(start, mount.Position()), -0.5 * kSidereal, 0.01);
}

TEST_F(ServerMotionTest, Lx200NewSpeedAppliesToTheButtonHeldDown) {
    ASSERT_TRUE(mount.Sync(At(40, 150)));
    Lx200Server server(mount);
    Converse(server, {{":RG#:Mn#", ""}});
    EXPECT_NEAR(mount.AxisRate(Axis::kDeclination), Mount::SiderealDegreesPerSecond() / 2, 1e-12);
    Converse(server, {{":RM#", ""}});
    EXPECT_DOUBLE_EQ(mount.AxisRate(Axis::kDeclination), 1.0);
    EXPECT_DOUBLE_EQ(mount.AxisRate(Axis::kRightAscension), 0.0);
}

TEST_F(ServerMotionTest, Lx200TrackingSwitchesOffAndOnKeepingItsRate) {
    Lx200Server server(mount);
    Converse(server, {{":TL#", ""},
                      {":Td#", "1"},
                      {":GT#", "00.0#"},
                      {":GW#", "PN1#"},
                      {":Te#", "1"},
                      {":GT#", "57.9#"},
                      {":AL#", ""},
                      {":Te#", "1"},
                      {":GT#", "00.0#"},
                      {":AP#", ""},
                      {":GT#", "57.9#"}});
    mount.Park();
    Converse(server, {{":Te#", "0"}, {":Td#", "0"}});
}

TEST_F(ServerMotionTest, Lx200PierSideChangesWhenAGotoCrossesTheMeridian) {
    Lx200Server server(mount);
    ASSERT_EQ(mount.Goto(At(40, 120)), GotoResult::kStarted);
    Converse(server, {{":pS#", "West#"}});  // looking east from the west side
    ASSERT_EQ(mount.Goto(At(40, 240)), GotoResult::kStarted);
    Converse(server, {{":pS#", "East#"}});
}

TEST_F(ServerMotionTest, Lx200IgnoresButtonsAndPulsesDuringAGotoAndWhileParked) {
    Lx200Server server(mount);
    ASSERT_EQ(mount.Goto(At(20, 200)), GotoResult::kStarted);
    Converse(server, {{":Mn#:Mge1000#", ""}});
    EXPECT_FALSE(mount.IsMoving());
    EXPECT_FALSE(mount.IsPulseGuiding());
    Converse(server, {{":hP#", ""}});
    clock.Advance(300);
    ASSERT_EQ(mount.GetParkState(), ParkState::kParked);
    Converse(server, {{":Ms#:Mgs0500#:hF#", ""}});
    EXPECT_FALSE(mount.IsMoving());
    EXPECT_FALSE(mount.IsPulseGuiding());
    EXPECT_EQ(mount.GetParkState(), ParkState::kParked);
}

TEST_F(ServerMotionTest, Lx200MalformedPulsesAreIgnored) {
    Lx200Server server(mount);
    Converse(server, {{":Mgx1000#:Mgn#:Mgn12a4#:Mgn123456#", ""}});
    EXPECT_FALSE(mount.IsPulseGuiding());
}

TEST_F(ServerMotionTest, Lx200FindsHome) {
    Lx200Server server(mount);
    Converse(server, {{":h?#", "0"}, {":hF#", ""}, {":h?#", "2"}});
    clock.Advance(60);
    Converse(server, {{":h?#", "1"}});
    EXPECT_NEAR(Degrees(mount.Position().dec), 90, 1e-9);
}

TEST_F(ServerMotionTest, NexStarReportsAPulseWhileItRuns) {
    NexStarServer server(mount);
    const std::string isGuidingDec = "P\x01\x11\x27\x00\x00\x00\x01"s;
    Converse(server,
             {{isGuidingDec, "\x00#"s}, Motor(0x11, 0x26, "\x9c\x64"), {isGuidingDec, "\x01#"s}});
    EXPECT_EQ(mount.IsPulseGuiding(Axis::kRightAscension), false);
    clock.Advance(1.01);
    Converse(server, {{isGuidingDec, "\x00#"s}});
}

TEST_F(ServerMotionTest, NexStarGuideRatesPerMotorInTwoHundredFiftyFifths) {
    NexStarServer server(mount);
    Converse(server, {{"P\x01\x10\x47\x00\x00\x00\x01"s, "\x80#"s},
                      Motor(0x11, 0x46, "\xff"),
                      {"P\x01\x11\x47\x00\x00\x00\x01"s, "\xff#"s},
                      {"P\x01\x10\x47\x00\x00\x00\x01"s, "\x80#"s}});
    EXPECT_DOUBLE_EQ(mount.GuideRate(Axis::kDeclination), Mount::SiderealDegreesPerSecond());
}

TEST_F(ServerMotionTest, NexStarVariableRateCodesSetTheTrackingRate) {
    NexStarServer server(mount);
    Converse(server, {Motor(0x10, 0x06, "\xff\xfd")});
    EXPECT_EQ(mount.Tracking(), TrackingRate::kLunar);
    Converse(server, {Motor(0x10, 0x06, "\xff\xfe")});
    EXPECT_EQ(mount.Tracking(), TrackingRate::kSolar);
    Converse(server, {Motor(0x10, 0x06, "\xff\xff")});
    EXPECT_EQ(mount.Tracking(), TrackingRate::kSidereal);
    EXPECT_FALSE(mount.IsMoving());
}

TEST_F(ServerMotionTest, NexStarRateZeroStopsAGotoAndOnlyItsOwnAxisOtherwise) {
    NexStarServer server(mount);
    ASSERT_TRUE(mount.Sync(At(40, 150)));
    Converse(server,
             {Motor(0x10, 0x24, "\x03"), Motor(0x11, 0x25, "\x03"), Motor(0x11, 0x24, "\x00"s)});
    EXPECT_NE(mount.AxisRate(Axis::kRightAscension), 0);
    EXPECT_EQ(mount.AxisRate(Axis::kDeclination), 0);
    Converse(server, {{"M", "#"}});
    EXPECT_FALSE(mount.IsMoving());
    ASSERT_EQ(mount.Goto(At(20, 200)), GotoResult::kStarted);
    Converse(server, {Motor(0x10, 0x24, "\x00"s)});
    EXPECT_FALSE(mount.IsSlewing());
}

}  // namespace
}  // namespace velno::sim
