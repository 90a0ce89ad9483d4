// Following a slew: the rate estimate, the two displays, and the watcher's
// ends (arrived, stopped short, gave up, lost the position, interrupted),
// driven by a stepped clock and scripted positions.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "angles.h"
#include "slew_watch.h"

namespace telescopectl {
namespace {

class SteppedClock : public Clock {
  public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 1000.0;
};

Equatorial AtDegrees(double raDegrees, double decDegrees) {
    return {DegreesToRadians(raDegrees), DegreesToRadians(decDegrees)};
}

TEST(AngularDistance, MeasuresAlongTheGreatCircle) {
    EXPECT_NEAR(AngularDistanceDegrees(AtDegrees(10, 0), AtDegrees(20, 0)), 10.0, 1e-9);
    EXPECT_NEAR(AngularDistanceDegrees(AtDegrees(0, 10), AtDegrees(0, -5)), 15.0, 1e-9);
    // An hour of RA near the pole is a short way.
    EXPECT_NEAR(AngularDistanceDegrees(AtDegrees(0, 89), AtDegrees(15, 89)), 0.2617, 1e-3);
    EXPECT_NEAR(AngularDistanceDegrees(AtDegrees(359.9, 0), AtDegrees(0.1, 0)), 0.2, 1e-9);
    EXPECT_NEAR(AngularDistanceDegrees(AtDegrees(5, 5), AtDegrees(5, 5)), 0.0, 1e-12);
}

TEST(RateEstimator, GivesTheTimeLeftFromTheShrinkingDistance) {
    RateEstimator rate(3.0);
    EXPECT_EQ(rate.SecondsLeft(), std::nullopt);
    rate.Add(0.0, 30.0);
    EXPECT_EQ(rate.SecondsLeft(), std::nullopt);
    rate.Add(1.0, 28.0);
    rate.Add(2.0, 26.0);
    ASSERT_TRUE(rate.Rate());
    EXPECT_NEAR(*rate.Rate(), 2.0, 1e-9);
    EXPECT_NEAR(*rate.SecondsLeft(), 13.0, 1e-9);
}

TEST(RateEstimator, FollowsTheRecentRateAndGivesNoneWhileNotApproaching) {
    RateEstimator rate(2.0);
    for (int t = 0; t <= 10; ++t) {
        rate.Add(t, 100.0 - t * 1.0);  // 1°/s
    }
    for (int t = 11; t <= 14; ++t) {
        rate.Add(t, 90.0 - (t - 10) * 4.0);  // then 4°/s
    }
    ASSERT_TRUE(rate.Rate());
    EXPECT_NEAR(*rate.Rate(), 4.0, 1e-9);
    for (int t = 15; t <= 20; ++t) {
        rate.Add(t, 74.0);  // standing still
    }
    EXPECT_EQ(rate.SecondsLeft(), std::nullopt);
}

TEST(ProgressDisplay, RedrawsOneLineOnATerminal) {
    std::ostringstream out;
    ProgressDisplay display(out, true);
    display.Update(0.0, 12.5, std::nullopt);
    display.Update(1.0, 10.0, 4.0);
    display.Finish("arrived");
    EXPECT_EQ(out.str(),
              "\r  12.500\xC2\xB0 to go   ETA --   (0 s)\033[K"
              "\r  10.000\xC2\xB0 to go   ETA 4 s   (1 s)\033[K"
              "\r\033[K  arrived\n");
}

TEST(ProgressDisplay, WritesAFewPlainLinesElsewhere) {
    std::ostringstream out;
    ProgressDisplay display(out, false, 5.0);
    for (int t = 0; t <= 12; ++t) {
        display.Update(t, 20.0 - t, 20.0 - t);
    }
    display.Finish("arrived");
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
    EXPECT_EQ(out.str().find('\033'), std::string::npos);
    EXPECT_EQ(out.str(),
              "  20.000\xC2\xB0 to go   ETA 20 s   (0 s)\n"
              "  15.000\xC2\xB0 to go   ETA 15 s   (5 s)\n"
              "  10.000\xC2\xB0 to go   ETA 10 s   (10 s)\n"
              "  arrived\n");
}

// A telescope that moves toward the target at a fixed rate from `start`,
// stopping at `stopAt` degrees from it.
struct ScriptedMount {
    SteppedClock& clock;
    double startDistance;
    double degreesPerSecond;
    double stopAt = 0.0;
    double failAfter = 1e9;  // seconds after which reads fail
    double start = clock.now;

    std::optional<Equatorial> Read() const {
        const double t = clock.now - start;
        if (t >= failAfter) {
            return std::nullopt;
        }
        double distance = startDistance - degreesPerSecond * t;
        if (distance < stopAt) {
            distance = stopAt;
        }
        return AtDegrees(100.0, 20.0 + distance);  // along the meridian toward the target
    }
};

struct WatchCase {
    const char* name;
    double startDistance;
    double rate;
    double stopAt;
    double failAfter;
    double giveUpSeconds;
    int interruptAfterReads;  // -1: never
    SlewOutcome expected;
    const char* endLine;
};

class Watch : public ::testing::TestWithParam<WatchCase> {};

TEST_P(Watch, EndsAsTheTelescopeBehaves) {
    const WatchCase& c = GetParam();
    SteppedClock clock;
    ScriptedMount mount{clock, c.startDistance, c.rate, c.stopAt, c.failAfter};
    int reads = 0;
    WatchLimits limits;
    limits.giveUpSeconds = c.giveUpSeconds;
    SlewWatch watch{[&] {
                        ++reads;
                        return mount.Read();
                    },
                    [&] { return c.interruptAfterReads >= 0 && reads >= c.interruptAfterReads; },
                    clock,
                    limits,
                    {}};
    std::ostringstream out;
    ProgressDisplay display(out, false);
    const SlewResult result = WatchSlew(AtDegrees(100.0, 20.0), watch, display);
    EXPECT_EQ(result.outcome, c.expected) << out.str();
    const std::string end = EndLine(result, limits);
    EXPECT_NE(end.find(c.endLine), std::string::npos) << end;
    // However it ended, the watch ended within its limit (plus one poll).
    EXPECT_LE(result.elapsedSeconds, c.giveUpSeconds + limits.pollSeconds);
}

const WatchCase kWatchCases[] = {
    {"Arrives", 30.0, 3.0, 0.0, 1e9, 300, -1, SlewOutcome::Arrived, "arrived"},
    {"AlreadyThere", 0.01, 0.0, 0.0, 1e9, 300, -1, SlewOutcome::Arrived, "arrived"},
    {"StopsShort", 30.0, 3.0, 2.0, 1e9, 300, -1, SlewOutcome::Stopped,
     "stopped: the telescope has not moved for 10 s, 2.000\xC2\xB0 from the target"},
    {"NeverMoves", 30.0, 0.0, 0.0, 1e9, 300, -1, SlewOutcome::Stopped, "has not moved"},
    {"TooSlow", 180.0, 0.1, 0.0, 1e9, 20, -1, SlewOutcome::GaveUp,
     "stopped: gave up waiting after 20 s"},
    {"LosesThePosition", 30.0, 3.0, 0.0, 2.0, 300, -1, SlewOutcome::ReadFailed,
     "did not report its position"},
    {"NoPositionAtAll", 30.0, 3.0, 0.0, 0.0, 300, -1, SlewOutcome::ReadFailed,
     "an unknown distance"},
    {"Interrupted", 30.0, 3.0, 0.0, 1e9, 300, 3, SlewOutcome::Interrupted, "stopped: interrupted"},
};

INSTANTIATE_TEST_SUITE_P(Ends, Watch, ::testing::ValuesIn(kWatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With a driver that reports its slew: `slewingFrom` to `slewingUntil`
// seconds it says "slewing", before and after "not slewing".
struct StateCase {
    const char* name;
    double rate;
    double stopAt;
    double slewingFrom;
    double slewingUntil;
    SlewState otherwise;
    SlewOutcome expected;
    double elapsedAtLeast;
    double elapsedAtMost;
    const char* endLine;
};

class WatchWithSlewState : public ::testing::TestWithParam<StateCase> {};

TEST_P(WatchWithSlewState, TheDriversWordDecides) {
    const StateCase& c = GetParam();
    SteppedClock clock;
    ScriptedMount mount{clock, 30.0, c.rate, c.stopAt};
    WatchLimits limits;
    limits.giveUpSeconds = 60;
    SlewWatch watch{[&] { return mount.Read(); }, [] { return false; }, clock, limits,
                    [&] {
                        const double t = clock.now - mount.start;
                        return t >= c.slewingFrom && t < c.slewingUntil ? SlewState::Slewing
                                                                        : c.otherwise;
                    }};
    std::ostringstream out;
    ProgressDisplay display(out, false);
    const SlewResult result = WatchSlew(AtDegrees(100.0, 20.0), watch, display);
    EXPECT_EQ(result.outcome, c.expected) << out.str();
    EXPECT_GE(result.elapsedSeconds, c.elapsedAtLeast);
    EXPECT_LE(result.elapsedSeconds, c.elapsedAtMost);
    EXPECT_NE(EndLine(result, limits).find(c.endLine), std::string::npos)
        << EndLine(result, limits);
}

// A fast mount arrives between two reads of one poll: the slew is over when
// the driver is asked, and the position read after that is where it ended.
TEST(WatchWithSlewState, AMountArrivingBetweenTheReadsHasArrived) {
    SteppedClock clock;
    WatchLimits limits;
    bool arrived = false;
    int stateReads = 0;
    SlewWatch watch{[&] { return AtDegrees(100.0, arrived ? 20.0 : 22.0); }, [] { return false; },
                    clock, limits,
                    [&] {
                        arrived = ++stateReads >= 3;
                        return arrived ? SlewState::NotSlewing : SlewState::Slewing;
                    }};
    std::ostringstream out;
    ProgressDisplay display(out, false);
    const SlewResult result = WatchSlew(AtDegrees(100.0, 20.0), watch, display);
    EXPECT_EQ(result.outcome, SlewOutcome::Arrived) << EndLine(result, limits);
}

const StateCase kStateCases[] = {
    // 30 degrees at 3 degrees/s: there after 10 s, when the slew ends.
    {"Arrives", 3.0, 0.0, 0, 10, SlewState::NotSlewing, SlewOutcome::Arrived, 10, 10.5, "arrived"},
    // Near the target after 10 s but settling until 14 s: not arrived before.
    {"ArrivesWhenTheSlewEnds", 3.0, 0.0, 0, 14, SlewState::NotSlewing, SlewOutcome::Arrived, 14,
     14.5, "arrived"},
    // Stops 2 degrees short at 9.33 s and says so: no 10 s of stillness needed.
    {"EndsShort", 3.0, 2.0, 0, 9.4, SlewState::NotSlewing, SlewOutcome::Ended, 9.4, 10,
     "stopped: the telescope ended its slew 2.000\xC2\xB0 from the target"},
    // Barely moves, but says it slews: never taken for stopped.
    {"SlowButSlewing", 0.0001, 0.0, 0, 1e9, SlewState::NotSlewing, SlewOutcome::GaveUp, 60, 60.5,
     "gave up"},
    // Says "not slewing" before its slew has begun: that is not an end.
    {"LateToStart", 3.0, 0.0, 2, 10, SlewState::NotSlewing, SlewOutcome::Arrived, 10, 10.5,
     "arrived"},
    // Cannot tell: positions decide, as without the driver's word.
    {"CannotTell", 3.0, 2.0, 0, 0, SlewState::Unknown, SlewOutcome::Stopped, 19, 20.5,
     "has not moved for 10 s"},
};

INSTANTIATE_TEST_SUITE_P(States, WatchWithSlewState, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telescopectl
