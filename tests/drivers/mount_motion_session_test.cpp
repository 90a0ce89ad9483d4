// Moves, guide pulses, tracking and pier side of lx200.drv and nexstar.drv
// end to end: CTelescope -> libvelno.so -> the real driver -> a
// pseudo-terminal -> a scripted fake telescope.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/motion_state.h"
#include "driver_session.h"
#include "velno/driver.h"

namespace velno::test {
namespace {
using namespace std::string_literals;
using std::chrono::milliseconds;
using velno::drivers::kSiderealDegreesPerSecond;

/// The motion members of the host's telescope object, as a host calls them.
struct Motion {
    // A reference to the fixture's telescope, which must outlive this object. The members can be
    // const because they change the telescope and not the reference.
    CTelescope& t;

    // The host's answer is passed on as it is: 1 when done, 0 when refused or failed,
    // VELNO_INVALID_VALUE for a rate the mount does not have.
    int Move(int axis, double rate) const { return t.MoveAxis(axis, rate); }
    int Pulse(int direction, int ms) const { return t.PulseGuide(direction, ms); }
    /// Whether a pulse runs (-1 when the driver could not tell).
    int Guiding() const {
        int guiding = -1;
        // The value counts only when the call itself succeeded. A failed read becomes -1 and
        // cannot pass for "no pulse runs".
        return t.IsPulseGuiding(guiding) == 1 ? guiding : -1;
    }
    /// Polls until no pulse runs; the time that took.
    milliseconds PollUntilGuideEnds() const {
        const auto start = std::chrono::steady_clock::now();
        // The loop also ends when the driver cannot tell (-1) or after ten seconds, so a pulse
        // that never ends fails the test instead of hanging it. Callers therefore check Guiding()
        // for 0 afterwards.
        while (Guiding() == 1 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(milliseconds(50));
        }
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    }
    int Slewing() const {
        int slewing = -1;
        return t.IsSlewing(slewing) == 1 ? slewing : -1;
    }
    // The target common to all goto cases. The scripts spell it out per protocol: 0x3AAAAAAA /
    // 2^32 * 24 h is 5.5 h, the same as ":Sr05:30:00#".
    int Slew() const { return t.SlewToRADec(kTargetRa, kTargetDec); }
    int Park() const { return t.Park(); }
    int Abort() const { return t.AbortSlew(); }
    int SetTracking(int on) const { return t.SetTracking(on); }
    int Tracking() const {
        int on = -1;
        return t.GetTracking(on) == 1 ? on : -1;
    }
    int SetTrackingRate(int rate) const { return t.SetTrackingRate(rate); }
    int TrackingRate() const {
        int rate = -1;
        return t.GetTrackingRate(rate) == 1 ? rate : -1;
    }
    int PierSide() const {
        int side = -2;
        // A failed read gives -2, which the cases without a pier side expect.
        return t.GetPierSide(side) == 1 ? side : -2;
    }
    /// The guide rates in sidereal multiples, or {-1, -1}.
    std::pair<double, double> GuideRates() const {
        double ra = 0.0;
        double dec = 0.0;
        if (t.GetGuideRates(ra, dec) != 1) {
            return {-1.0, -1.0};
        }
        // The driver interface speaks degrees per second; the cases compare sidereal multiples
        // such as 0.5, and they compare them exactly.
        return {ra / kSiderealDegreesPerSecond, dec / kSiderealDegreesPerSecond};
    }
    int SetGuideRates(double siderealMultiple) const {
        const double rate = siderealMultiple * kSiderealDegreesPerSecond;
        // Both axes get the same rate.
        return t.SetGuideRates(rate, rate);
    }
};

// What the driver asks while it connects. These steps must come first in the script, because
// Open() uses them up before a case makes its own calls.
const std::vector<Step> kLx200 = {{":GR#", "02:30:00#"}, kLx200ClockFormat, {":GA#", "+45*00:00#"}};
// One complete goto: the position is read, right ascension and declination are each accepted with
// "1", and the "0" after ":MS#" means that the slew has begun.
const std::vector<Step> kLx200Slew = {
    {":GR#", "02:30:00#"}, {":Sr05:30:00#", "1"}, {":Sd-12*20:44#", "1"}, {":MS#", "0"}};
// The version comes as two raw bytes, 0x04 and 0x15 = 21, so this mount has firmware 4.21. "Kx" is
// an echo check.
const std::vector<Step> kNexStar = {{"Kx", "x#"}, {"V", "\x04\x15#"s}};
// The same connection with firmware 2.2, for the case that must do without the motor controller's
// own guide command.
const std::vector<Step> kNexStar22 = {{"Kx", "x#"}, {"V", "\x02\x02#"s}};
// Parking at the northern site: aligned, tracking mode 2, the site, then a goto to azimuth 0. The
// altitude 0x22222222 / 2^32 * 360 is 48 degrees, the pole's height at latitude 48 N.
const std::vector<Step> kNexStarParks = {{"J", "\x01#"s},
                                         {"t", "\x02#"s},
                                         {"w", "0\x00\x00\x00\x0b\x1e\x00\x00#"s},
                                         {"b00000000,22222222", "#"}};
// The "L" answered with "1" follows the goto command and shows that the mount has started to move.
const std::vector<Step> kNexStarSlew = {{"J", "\x01#"s}, {"r3AAAAAAA,F7388D56", "#"}, {"L", "1#"}};

// Degrees, minutes, seconds and a hemisphere flag, first latitude, then longitude. '0' is the byte
// 48, and 0x0b with 0x1e is 11 degrees 30 minutes. The zeros inside need the s suffix.
const std::string kNorthSite = "0\x00\x00\x00\x0b\x1e\x00\x00#"s;  // 48 N 11.5 E
// '!' is 33 and '6' is 54 minutes, so 33.9 degrees, with flag 1 for south; 'v' is 118 and 0x1e is
// 30 minutes, with flag 1 for west.
const std::string kSouthSite = "!6\x00\x01v\x1e\x00\x01#"s;        // 33.9 S 118.5 W
const std::string kEastRate9 = "P\x02\x10\x25\x09\x00\x00\x00"s;
// The stop is the fixed-rate command with rate 0, whichever way the axis was moving.
const std::string kRaStop = "P\x02\x10\x24\x00\x00\x00\x00"s;

struct MotionCase {
    const char* name;
    const char* driver;
    std::vector<Step> connect;
    // Replies for the calls in act, queued behind the connection steps. LX200 commands that get no
    // reply need not appear here; sent checks them instead.
    std::vector<Step> script;
    std::function<void(const Motion&)> act;  // calls and checks their answers
    std::vector<std::string> sent;           // appear in this order on the line
    // Matched as parts of the whole traffic, so a prefix is enough: ":R" rules out each of the
    // speed commands, ":Mg" each pulse.
    std::vector<std::string> absent = {};    // never sent
};

class MountMotionSession : public DriverSessionTest,
                           public testing::WithParamInterface<MotionCase> {};

TEST_P(MountMotionSession, DrivesTheMountAsItsProtocolWants) {
    const MotionCase& c = GetParam();
    UseDriver(c.driver);
    // Both scripts are laid down before Open(), since the driver starts to talk during the
    // connection.
    Script(c.connect);
    Script(c.script);
    ASSERT_EQ(Open(), 1);
    const Motion motion{telescope};
    // The returned 0 carries no verdict; the checks are the expectations inside act.
    WithinSeconds(30, [&] {
        c.act(motion);
        return 0;
    });
    // Commands without a reply may still be on their way to the fake.
    scope.WaitForScriptDone(std::chrono::seconds(5));
    // A finished script does not cover unscripted commands such as ":Me#". The short wait lets the
    // last of them arrive, and gives a forbidden one the chance to show up before the search
    // below.
    std::this_thread::sleep_for(milliseconds(100));
    ExpectSentInOrder(c.sent);
    const std::string sent = scope.Received();
    for (const std::string& part : c.absent) {
        // std::string::find compares by length, so NexStar frames with zero bytes inside are
        // matched in full.
        EXPECT_EQ(sent.find(part), std::string::npos) << "sent: " << part << "\nall: " << sent;
    }
}

const double kGuide = 0.5 * kSiderealDegreesPerSecond;

// The case name becomes part of the test name, so it must be unique within the suite and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lx200, MountMotionSession,
    testing::Values(
        MotionCase{"MovesAtAHandboxSpeedAndStops",
                   "lx200.drv",
                   kLx200,
                   {{":D#", "#"}},
                   [](const Motion& m) {
                       // 1.5 degrees per second is the Find speed, hence ":RM#" before ":Me#". The
                       // speed has to be chosen first, because the move command does not carry
                       // one.
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 1.5), 1);
                       EXPECT_EQ(m.Slewing(), 1);  // the goto is over, the axis moves
                       // Rate 0 stops the axis in both directions, ":Qe#" and ":Qw#", so the stop
                       // does not depend on which way it was going.
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 0.0), 1);
                   },
                   {":RM#", ":Me#", ":D#", ":Qe#", ":Qw#"}},
        MotionCase{"RefusesASpeedItHasNot",
                   "lx200.drv",
                   kLx200,
                   {},
                   [](const Motion& m) {
                       // No fixed speed equals 1.0. The answer is VELNO_INVALID_VALUE and not 0,
                       // so a host can tell a wrong rate from a refusal by state, and neither a
                       // speed nor a move is sent.
                       EXPECT_EQ(m.Move(VELNO_AXIS_SECONDARY, 1.0), VELNO_INVALID_VALUE);
                   },
                   {},
                   {":Mn#", ":Ms#", ":R"}},
        MotionCase{"OneSpeedServesBothAxes",
                   "lx200.drv",
                   kLx200,
                   {},
                   [](const Motion& m) {
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, -8.0), 1);
                       // The mount has one speed setting for both axes. ":RM#" would also change
                       // the primary axis, which is already running at 8.0, so another speed is
                       // refused while the same one is allowed on the second axis.
                       EXPECT_EQ(m.Move(VELNO_AXIS_SECONDARY, 1.5), 0);
                       EXPECT_EQ(m.Move(VELNO_AXIS_SECONDARY, -8.0), 1);
                   },
                   {":RS#", ":Mw#", ":RS#", ":Ms#"},
                   {":RM#"}},
        MotionCase{"AGotoStopsTheMove",
                   "lx200.drv",
                   kLx200,
                   kLx200Slew,
                   [](const Motion& m) {
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 1.5), 1);
                       // The running move must be stopped before the goto sets its target, so
                       // ":Q#" stands between ":Me#" and ":Sr05:30:00#".
                       EXPECT_EQ(m.Slew(), 1);
                   },
                   {":Me#", ":Q#", ":Sr05:30:00#", ":MS#"}},
        MotionCase{"RefusesMotionDuringAGoto",
                   "lx200.drv",
                   kLx200,
                   Then(kLx200Slew, {{":D#", "\x7f#"}, {":D#", "\x7f#"}}),
                   [](const Motion& m) {
                       EXPECT_EQ(m.Slew(), 1);
                       // The move and the pulse each ask for the distance bars before they refuse,
                       // which is why the script holds two replies to ":D#", both still showing a
                       // bar.
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 1.5), 0);
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_NORTH, 500), 0);
                   },
                   {":MS#", ":D#", ":D#"},
                   {":Me#", ":Mg"}},
        MotionCase{"PulseGuidesWithTheMountsCommand",
                   "lx200.drv",
                   kLx200,
                   {{":GVP#", "Autostar#"}},
                   [](const Motion& m) {
                       // A mount that names its product gets the timed guide command. The name is
                       // scripted once for both pulses, so the driver must remember the answer.
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_NORTH, 300), 1);
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_WEST, 300), 1);  // both axes at once
                       EXPECT_EQ(m.Guiding(), 1);
                       // The wait starts after both pulses have gone out, so part of the 300 ms is
                       // already over; 200 ms leaves room for that. The mount ends such a pulse by
                       // itself, so no ":Q" may appear.
                       EXPECT_GE(m.PollUntilGuideEnds(), milliseconds(200));
                       EXPECT_EQ(m.Guiding(), 0);
                   },
                   {":GVP#", ":Mgn0300#", ":Mgw0300#"},
                   {":Q"}},
        MotionCase{"ClassicGuidesByATimedMove",
                   "lx200.drv",
                   kLx200,
                   {Silent(":GVP#"), kLx200ClockFormat},
                   [](const Motion& m) {
                       // Taken before the pulse is sent, so the time measured cannot come out
                       // shorter than the pulse itself.
                       const auto start = std::chrono::steady_clock::now();
                       // No product name, so the driver guides by hand: guide speed ":RG#", move
                       // ":Me#", and after 300 ms the stop in both directions. The clock format
                       // step answers the probe that follows the missing reply.
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_EAST, 300), 1);
                       EXPECT_EQ(m.Guiding(), 1);
                       m.PollUntilGuideEnds();
                       // The stop never goes out before the pulse's end.
                       EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
                       EXPECT_EQ(m.Guiding(), 0);
                   },
                   {":GVP#", ":RG#", ":Me#", ":Qe#", ":Qw#"},
                   {":Mg"}},
        MotionCase{"RefusesAGuideWhileAnAxisMoves",
                   "lx200.drv",
                   kLx200,
                   {},
                   [](const Motion& m) {
                       EXPECT_EQ(m.Move(VELNO_AXIS_SECONDARY, 1.5), 1);
                       // The pulse is for the other axis and is still refused: a move on either
                       // axis blocks guiding.
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_EAST, 500), 0);
                   },
                   {":Mn#"},
                   {":Mg", ":Me#"}},
        MotionCase{"ParkedRefusesMotion",
                   "lx200.drv",
                   kLx200,
                   {{":GVP#", "Autostar#"}, Silent(":hP#")},
                   [](const Motion& m) {
                       EXPECT_EQ(m.Park(), 1);
                       // Once parked, the move, the pulse and the tracking switch are refused
                       // without sending their commands; the script holds no replies past the park
                       // itself.
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 1.5), 0);
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_NORTH, 500), 0);
                       EXPECT_EQ(m.SetTracking(1), 0);
                   },
                   {":hP#"},
                   {":Me#", ":Mg", ":Te#"}},
        MotionCase{"AbortStopsMovesToo",
                   "lx200.drv",
                   kLx200,
                   {{":D#", "#"}},
                   [](const Motion& m) {
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 1.5), 1);
                       EXPECT_EQ(m.Abort(), 1);
                       // The same empty bar reply meant slewing while an axis was moving. It now
                       // gives 0, so the abort must also clear the driver's record of the move.
                       EXPECT_EQ(m.Slewing(), 0);
                   },
                   {":Me#", ":Q#", ":D#"}},
        MotionCase{"SwitchesTrackingWhereTheMountCan",
                   "lx200.drv",
                   kLx200,
                   {{":Td#", "1"}},
                   [](const Motion& m) {
                       // No query is scripted, so the answer is the driver's own record, which
                       // starts as tracking and follows the switch below.
                       EXPECT_EQ(m.Tracking(), 1);
                       EXPECT_EQ(m.SetTracking(0), 1);
                       EXPECT_EQ(m.Tracking(), 0);
                   },
                   {":Td#"}},
        MotionCase{"WithoutATrackingSwitchAsksOnce",
                   "lx200.drv",
                   kLx200,
                   {Silent(":Te#")},
                   [](const Motion& m) {
                       EXPECT_EQ(m.SetTracking(1), 0);
                       // After ":Te#" has gone unanswered the mount counts as having no tracking
                       // switch, so switching off fails as well and ":Td#" is never sent.
                       EXPECT_EQ(m.SetTracking(0), 0);
                   },
                   {":Te#"},
                   {":Td#"}},
        MotionCase{"SetsTrackingRates",
                   "lx200.drv",
                   kLx200,
                   {},
                   [](const Motion& m) {
                       // The rate is not read from the mount either: the driver begins with
                       // sidereal and then reports the last rate it set.
                       EXPECT_EQ(m.TrackingRate(), VELNO_TRACK_SIDEREAL);
                       EXPECT_EQ(m.SetTrackingRate(VELNO_TRACK_LUNAR), 1);
                       // King is an invalid value on this mount and must leave the accepted rate
                       // as it was.
                       EXPECT_EQ(m.SetTrackingRate(VELNO_TRACK_KING), VELNO_INVALID_VALUE);
                       EXPECT_EQ(m.SetTrackingRate(VELNO_TRACK_SOLAR), 1);
                       EXPECT_EQ(m.TrackingRate(), VELNO_TRACK_SOLAR);
                   },
                   {":TL#", ":TS#"}},
        MotionCase{"ReadsThePierSide",
                   "lx200.drv",
                   kLx200,
                   {{":pS#", "West#"}},
                   [](const Motion& m) { EXPECT_EQ(m.PierSide(), VELNO_PIER_WEST); },
                   {":pS#"}},
        MotionCase{"NoPierSideWhereUnanswered",
                   "lx200.drv",
                   kLx200,
                   {Silent(":pS#")},
                   [](const Motion& m) {
                       EXPECT_EQ(m.PierSide(), -2);
                       // Only one ":pS#" is scripted: after the first silence the driver keeps
                       // answering that it cannot tell.
                       EXPECT_EQ(m.PierSide(), -2);
                   },
                   {":pS#"}},
        // The late answer to ":pS#" comes before the probe's, in order, and
        // is not taken for the answer to ":Td#".
        MotionCase{"ALatePierSideIsNotTakenForTheNextAnswer",
                   "lx200.drv",
                   kLx200,
                   {Late(":pS#", "West#"), kLx200ClockFormat, {":Td#", "1"}},
                   [](const Motion& m) {
                       EXPECT_EQ(m.PierSide(), -2);
                       // After a missing reply the driver first sends the probe ":Gc#" and waits
                       // for its known answer. Whatever came before that is stale, so "West#" is
                       // dropped and the "1" belongs to ":Td#".
                       EXPECT_EQ(m.SetTracking(0), 1);
                       EXPECT_EQ(m.PierSide(), -2);  // none for the session
                   },
                   {":pS#", ":Gc#", ":Td#"}},
        MotionCase{"ReportsTheGuideSpeed",
                   "lx200.drv",
                   kLx200,
                   {},
                   [](const Motion& m) { EXPECT_EQ(m.GuideRates(), std::make_pair(0.5, 0.5)); },
                   {}}),
    [](const testing::TestParamInfo<MotionCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    NexStar, MountMotionSession,
    testing::Values(
        MotionCase{"MovesAtAFixedRateAndStops",
                   "nexstar.drv",
                   kNexStar,
                   {{kEastRate9, "#"}, {"L", "0#"}, {kRaStop, "#"}, {"L", "0#"}},
                   [](const Motion& m) {
                       // 3.0 degrees per second is exactly fixed rate 9, so the short fixed-rate
                       // frame is used.
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 3.0), 1);
                       // The goto flag reads 0, yet the answer is 1 because the axis is moving.
                       // After the stop the same flag gives 0.
                       EXPECT_EQ(m.Slewing(), 1);
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 0.0), 1);
                       EXPECT_EQ(m.Slewing(), 0);
                   },
                   {kEastRate9, "L", kRaStop, "L"}},
        MotionCase{
            "MovesAtAVariableRate",
            "nexstar.drv",
            kNexStar,
            // Looking east (4.21 in the north: "E" as it stands).
            {{"p", "E#"}, {"w", kNorthSite}, {"P\x03\x11\x07\x01\xe0\x00\x00"s, "#"}},
            [](const Motion& m) { EXPECT_EQ(m.Move(VELNO_AXIS_SECONDARY, -120.0 / 3600.0), 1); },
            {"p", "w", "P\x03\x11\x07\x01\xe0\x00\x00"s}},
        MotionCase{
            "MovesSouthTheOtherWayInTheNormalPointingState",
            "nexstar.drv",
            kNexStar,
            // Looking west: the pier side is east and south is the motor's positive way.
            {{"p", "W#"}, {"w", kNorthSite}, {"P\x03\x11\x06\x01\xe0\x00\x00"s, "#"}},
            [](const Motion& m) { EXPECT_EQ(m.Move(VELNO_AXIS_SECONDARY, -120.0 / 3600.0), 1); },
            {"p", "w", "P\x03\x11\x06\x01\xe0\x00\x00"s}},
        MotionCase{"RefusesMotionDuringAGoto",
                   "nexstar.drv",
                   kNexStar,
                   Then(kNexStarSlew, {{"L", "1#"}}),
                   [](const Motion& m) {
                       EXPECT_EQ(m.Slew(), 1);
                       // The move asks "L" once more, beyond the one that belongs to the goto, and
                       // is refused while the reply is still "1".
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 3.0), 0);
                   },
                   {"r3AAAAAAA,F7388D56", "L", "L"},
                   {kEastRate9}},
        MotionCase{"AGotoStopsTheMove",
                   "nexstar.drv",
                   kNexStar,
                   Then({{kEastRate9, "#"}, {kRaStop, "#"}}, kNexStarSlew),
                   [](const Motion& m) {
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 3.0), 1);
                       // The axis stop has to be answered with "#" before the goto begins; the
                       // goto's own steps follow it in the script.
                       EXPECT_EQ(m.Slew(), 1);
                   },
                   {kEastRate9, kRaStop, "r3AAAAAAA,F7388D56"}},
        MotionCase{"ParkedRefusesMotion",
                   "nexstar.drv",
                   kNexStar,
                   kNexStarParks,
                   [](const Motion& m) {
                       EXPECT_EQ(m.Park(), 1);
                       // Refused by the parked state: neither the fixed-rate frame nor the start
                       // of a declination pulse may go out.
                       EXPECT_EQ(m.Move(VELNO_AXIS_PRIMARY, 3.0), 0);
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_NORTH, 500), 0);
                   },
                   {"b00000000,22222222"},
                   {kEastRate9, "P\x03\x11\x26"s}},
        MotionCase{"GuidesThroughTheMotorController",
                   "nexstar.drv",
                   kNexStar,
                   {{"P\x01\x11\x47\x00\x00\x00\x01"s, "\x80#"s},
                    {"p", "E#"},
                    {"w", kNorthSite},
                    {"P\x03\x11\x26\x32\x1e\x00\x00"s, "#"}},
                   [](const Motion& m) {
                       // The guide rate is read first: 0x80 of 256 is 0.5, so the pulse runs at 50
                       // percent, 0x32. The 300 ms are 30 hundredths, 0x1e. The pier side and site
                       // are asked too, as they decide which way north turns the motor; here it
                       // stays positive.
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_NORTH, 300), 1);
                       EXPECT_EQ(m.Guiding(), 1);
                       m.PollUntilGuideEnds();
                       // The driver tells the pulse's end by time, and no stop frame is scripted
                       // since the motor controller ends the pulse on its own.
                       EXPECT_EQ(m.Guiding(), 0);
                   },
                   {"P\x01\x11\x47\x00\x00\x00\x01"s, "P\x03\x11\x26\x32\x1e\x00\x00"s}},
        MotionCase{"OldFirmwareGuidesByATimedMove",
                   "nexstar.drv",
                   kNexStar22,
                   {{"P\x03\x10\x07\x00\x1e\x00\x00"s, "#"}, {kRaStop, "#"}},
                   [](const Motion& m) {
                       const auto start = std::chrono::steady_clock::now();
                       // This firmware gets no guide command. East without known tracking is -0.5
                       // sidereal, 30 quarter arcseconds per second or 0x1e in the negative
                       // direction, and the driver must send the stop itself once the time is up.
                       EXPECT_EQ(m.Pulse(VELNO_GUIDE_EAST, 300), 1);
                       m.PollUntilGuideEnds();
                       EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
                       EXPECT_EQ(m.Guiding(), 0);
                   },
                   {"P\x03\x10\x07\x00\x1e\x00\x00"s, kRaStop},
                   {"P\x03\x10\x26"s}},
        MotionCase{"SwitchesTrackingOffAndBack",
                   "nexstar.drv",
                   kNexStar,
                   // Each switch reads the mode first.
                   {{"t", "\x02#"s},
                    {"t", "\x02#"s},
                    {"T\x00"s, "#"},
                    {"t", "\x00#"s},
                    {"t", "\x00#"s},
                    {"T\x02"s, "#"}},
                   [](const Motion& m) {
                       EXPECT_EQ(m.Tracking(), 1);
                       // Mode 2 is read just before switching off, so the driver knows what to
                       // return to.
                       EXPECT_EQ(m.SetTracking(0), 1);
                       EXPECT_EQ(m.Tracking(), 0);
                       // The mount now reports mode 0, which does not tell the hemisphere; the 2
                       // in the last command comes from the mode kept at the switch-off.
                       EXPECT_EQ(m.SetTracking(1), 1);  // EQ north again
                   },
                   {"t", "t", "T\x00"s, "t", "t", "T\x02"s}},
        MotionCase{"SetsLunarTrackingOnAnEquatorialMount",
                   "nexstar.drv",
                   kNexStar,
                   {{"t", "\x02#"s}, {"P\x03\x10\x06\xff\xfd\x00\x00"s, "#"}},
                   [](const Motion& m) {
                       // The tracking mode decides: 2 is equatorial north, so lunar goes to the
                       // right ascension motor as 0xfffd in the positive direction.
                       EXPECT_EQ(m.SetTrackingRate(VELNO_TRACK_LUNAR), 1);
                       // Answered from what the driver set; there is no scripted reply that would
                       // tell the rate.
                       EXPECT_EQ(m.TrackingRate(), VELNO_TRACK_LUNAR);
                   },
                   {"t", "P\x03\x10\x06\xff\xfd\x00\x00"s}},
        MotionCase{"AnAltAzMountTracksSiderealOnly",
                   "nexstar.drv",
                   kNexStar,
                   {{"t", "\x01#"s}},
                   [](const Motion& m) {
                       // Solar is a rate the driver knows, so this is a plain refusal (0) caused
                       // by mode 1, Alt/Az, and not an invalid value. Sidereal is what such a
                       // mount tracks already, so it succeeds without a motor command.
                       EXPECT_EQ(m.SetTrackingRate(VELNO_TRACK_SOLAR), 0);
                       EXPECT_EQ(m.SetTrackingRate(VELNO_TRACK_SIDEREAL), 1);
                   },
                   {"t"},
                   {"P\x03\x10\x06"s}},
        // "E": looking east, the pier west of the telescope; firmware before
        // 5.24 names it the wrong way round south of the equator.
        MotionCase{"ReadsThePierSide",
                   "nexstar.drv",
                   kNexStar,
                   {{"p", "E#"}, {"w", kNorthSite}},
                   [](const Motion& m) { EXPECT_EQ(m.PierSide(), VELNO_PIER_WEST); },
                   {"p", "w"}},
        MotionCase{"TurnsThePierSideBackSouthOfTheEquator",
                   "nexstar.drv",
                   kNexStar,
                   {{"p", "E#"}, {"w", kSouthSite}},
                   [](const Motion& m) { EXPECT_EQ(m.PierSide(), VELNO_PIER_EAST); },
                   {"p", "w"}},
        MotionCase{"ReadsAndSetsGuideRates",
                   "nexstar.drv",
                   kNexStar,
                   {{"P\x01\x10\x47\x00\x00\x00\x01"s, "\x80#"s},
                    {"P\x01\x11\x47\x00\x00\x00\x01"s, "\x40#"s},
                    {"P\x02\x10\x46\xc0\x00\x00\x00"s, "#"},
                    {"P\x02\x11\x46\xc0\x00\x00\x00"s, "#"}},
                   [](const Motion& m) {
                       // The replies are fractions of 256: 0x80 is 0.5 for the primary axis and
                       // 0x40 is 0.25 for the secondary.
                       EXPECT_EQ(m.GuideRates(), std::make_pair(0.5, 0.25));
                       // 0.75 * 256 = 192 = 0xc0, sent to each axis in its own frame.
                       EXPECT_EQ(m.SetGuideRates(0.75), 1);
                       // The rate queries are scripted once per axis, so this second read must
                       // come from the values just set.
                       EXPECT_EQ(m.GuideRates(), std::make_pair(0.75, 0.75));
                   },
                   {"P\x02\x10\x46\xc0"s, "P\x02\x11\x46\xc0"s}}),
    [](const testing::TestParamInfo<MotionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velno::test
