// The mount's motion beyond gotos on a hand-set clock: manual moves cover
// rate x time, guide pulses move one axis by the guide rate for their
// length, gotos and parks exclude them as on a real mount, the pointing side
// follows the meridian, and home is found and left.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mount_fixture.h"
#include "sim/astro.h"
#include "sim/mount.h"
#include "test_time.h"

namespace velno::sim {
namespace {

using test::Utc;

// Orders motions from a Mount, moves its clock forward by hand and compares the position with the
// one read before, so every expected distance can be worked out from rate and time. Many tests
// start with PlaceInTheSky, which gives a resting, tracking mount, and then measure with
// RaArcseconds and DecArcseconds. Orders answer with a result code at once; whether a motion is
// still running is asked separately through IsMoving, IsPulseGuiding and IsSlewing. Positions are
// in radians, and this constant is one arcsecond in that unit.
constexpr double kArcsecond = kPi / (180 * 3600);
// The sky turns slightly more than once in a solar day, which makes about 15.041 arcseconds per
// second of clock time.
constexpr double kSiderealArcsecondsPerSecond = 15.0 * 1.00273790935;

class MountMotionTest : public test::MountTest {
  protected:
    // Arcseconds the right ascension and declination changed since `from`.
    static double RaArcseconds(const Equatorial& from, const Equatorial& to) {
        // SignedAngle keeps a step across 0 h small instead of nearly a full turn. The result is
        // the turn of the axis, not shortened by the declination; eastward is positive.
        return SignedAngle(to.ra - from.ra) / kArcsecond;
    }
    static double DecArcseconds(const Equatorial& from, const Equatorial& to) {
        return (to.dec - from.dec) / kArcsecond;
    }
    // At rest 30 degrees up in the south-east, tracking at the sidereal rate.
    void PlaceInTheSky() {
        // Sync sets the position at once without a slew, so no clock time passes here. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(mount.Sync(At(30, 150)));
        ASSERT_EQ(mount.Tracking(), TrackingRate::kSidereal);
    }
};

struct MoveCase {
    const char* name;
    Axis axis;
    // Positive turns east or north, negative west or south.
    double degreesPerSecond;
    double seconds;
    TrackingRate tracking;
};

// The parameter comes in through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would add that base a second time.
class ManualMoveTest : public MountMotionTest, public ::testing::WithParamInterface<MoveCase> {};

// The axis turns at the rate on top of whatever the tracking does: with
// tracking off the sky's drift adds to the right ascension's change.
TEST_P(ManualMoveTest, CoversRateTimesTimeOnThatAxisOnly) {
    const MoveCase& c = GetParam();
    PlaceInTheSky();
    ASSERT_TRUE(mount.SetTracking(c.tracking));
    const Equatorial start = mount.Position();
    ASSERT_EQ(mount.MoveAxis(c.axis, c.degreesPerSecond), MotionResult::kStarted);
    EXPECT_TRUE(mount.IsMoving());
    EXPECT_FALSE(mount.IsSlewing()) << "a move is no goto";
    EXPECT_DOUBLE_EQ(mount.AxisRate(c.axis), c.degreesPerSecond);
    clock.Advance(c.seconds);
    // A rate of 0 is the order to stop the axis, and it too is answered with kStarted.
    ASSERT_EQ(mount.MoveAxis(c.axis, 0), MotionResult::kStarted);
    EXPECT_FALSE(mount.IsMoving());
    const Equatorial stopped = mount.Position();

    // Degrees per second times 3600 gives arcseconds per second. EastAtCentering turns 240
    // arcseconds a second, so 2400 in its ten seconds.
    const double travel = c.degreesPerSecond * 3600 * c.seconds;
    // In EastWithTrackingOff the move makes 1800 arcseconds in five seconds and the sky's turn
    // adds about 75.2, so about 1875.2 are expected. The drift is purely in right ascension, and
    // the declination check leaves it out.
    const double drift =
        c.tracking == TrackingRate::kOff ? kSiderealArcsecondsPerSecond * c.seconds : 0;
    const bool ra = c.axis == Axis::kRightAscension;
    EXPECT_NEAR(RaArcseconds(start, stopped), (ra ? travel : 0) + drift, 1e-3);
    EXPECT_NEAR(DecArcseconds(start, stopped), ra ? 0 : travel, 1e-3);

    clock.Advance(60);  // stopped: only the tracking (or its absence) counts
    EXPECT_NEAR(DecArcseconds(stopped, mount.Position()), 0, 1e-6);
    EXPECT_NEAR(RaArcseconds(stopped, mount.Position()),
                c.tracking == TrackingRate::kOff ? kSiderealArcsecondsPerSecond * 60 : 0, 1e-3);
}

// The rows cover both axes in both directions. The 2.0 of NorthAtMax equals the fixture's slew
// rate, the fastest a move may be.
INSTANTIATE_TEST_SUITE_P(
    Moves, ManualMoveTest,
    ::testing::Values(
        MoveCase{"EastAtCentering", Axis::kRightAscension, 16 * 15 / 3600.0, 10,
                 TrackingRate::kSidereal},
        MoveCase{"WestAtFind", Axis::kRightAscension, -1.0, 3, TrackingRate::kSidereal},
        MoveCase{"NorthAtMax", Axis::kDeclination, 2.0, 4, TrackingRate::kSidereal},
        MoveCase{"SouthAtGuide", Axis::kDeclination, -0.5 * 15 / 3600.0, 20,
                 TrackingRate::kSidereal},
        MoveCase{"EastWithTrackingOff", Axis::kRightAscension, 0.1, 5, TrackingRate::kOff}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MountMotionTest, BothAxesMoveAtOnceAndTheDeclinationStopsAtThePole) {
    // Two degrees short of the pole: after one second the declination is 89, and after six it
    // would be 94 if it were not held at 90.
    ASSERT_TRUE(mount.Sync({Radians(40), Radians(88)}));
    ASSERT_EQ(mount.MoveAxis(Axis::kDeclination, 1.0), MotionResult::kStarted);
    ASSERT_EQ(mount.MoveAxis(Axis::kRightAscension, -0.5), MotionResult::kStarted);
    clock.Advance(1);
    EXPECT_NEAR(Degrees(mount.Position().dec), 89, 1e-9);
    EXPECT_NEAR(Degrees(mount.Position().ra), 39.5, 1e-9);
    clock.Advance(5);
    EXPECT_NEAR(Degrees(mount.Position().dec), 90, 1e-12);
}

TEST_F(MountMotionTest, RefusesRatesItCannotTurnAt) {
    // The fixture's limit of 2 degrees a second holds for the size of the rate, so -3.0 is refused
    // like 2.5. Values that are not finite get the same answer.
    for (double rate : {2.5, -3.0, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(mount.MoveAxis(Axis::kDeclination, rate), MotionResult::kInvalid) << rate;
    }
    EXPECT_FALSE(mount.IsMoving());
}

// ConformU's measure: the guided axis moves rate x time within an
// arcsecond, the other not at all.
TEST_F(MountMotionTest, TwoSecondPulseAtHalfSiderealMovesFifteenArcsecondsInDeclination) {
    PlaceInTheSky();
    const Equatorial start = mount.Position();
    // No rate has been set, so this is the default: half the sidereal rate, about 7.52 arcseconds
    // a second.
    EXPECT_NEAR(mount.GuideRate(Axis::kDeclination), Mount::SiderealDegreesPerSecond() / 2, 1e-15);
    ASSERT_EQ(mount.PulseGuide(GuideDirection::kNorth, 2.0), MotionResult::kStarted);
    EXPECT_TRUE(mount.IsPulseGuiding());
    EXPECT_TRUE(mount.IsPulseGuiding(Axis::kDeclination));
    EXPECT_FALSE(mount.IsPulseGuiding(Axis::kRightAscension));
    clock.Advance(1.0);
    EXPECT_NEAR(DecArcseconds(start, mount.Position()), 7.52, 0.01) << "half way";
    clock.Advance(1.5);  // past the end: the pulse stopped by itself
    EXPECT_FALSE(mount.IsPulseGuiding());
    // 2.5 seconds have passed, but only the pulse's own two count: 2 x 7.52 = 15.04.
    EXPECT_NEAR(DecArcseconds(start, mount.Position()), 15.04, 0.01);
    EXPECT_NEAR(RaArcseconds(start, mount.Position()), 0, 1e-6);
}

struct PulseCase {
    const char* name;
    GuideDirection direction;
    // Each is -1, 0 or 1 and multiplies the distance expected on its axis; 0 demands that the axis
    // stays still.
    double raSign, decSign;
};

class PulseDirectionTest : public MountMotionTest,
                           public ::testing::WithParamInterface<PulseCase> {};

TEST_P(PulseDirectionTest, EastIncreasesRightAscensionNorthDeclination) {
    PlaceInTheSky();
    // Different rates show that each axis uses its own: 15 x 4 = 60 arcseconds in right ascension,
    // 5 x 4 = 20 in declination. Both lie below the sidereal rate, which is the upper limit.
    ASSERT_TRUE(mount.SetGuideRate(Axis::kRightAscension, 15 / 3600.0));
    ASSERT_TRUE(mount.SetGuideRate(Axis::kDeclination, 5 / 3600.0));
    const Equatorial start = mount.Position();
    ASSERT_EQ(mount.PulseGuide(GetParam().direction, 4.0), MotionResult::kStarted);
    // Well past the pulse's four seconds, so a pulse that failed to end would overshoot.
    clock.Advance(10);
    EXPECT_NEAR(RaArcseconds(start, mount.Position()), GetParam().raSign * 60, 1e-3);
    EXPECT_NEAR(DecArcseconds(start, mount.Position()), GetParam().decSign * 20, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Directions, PulseDirectionTest,
                         ::testing::Values(PulseCase{"North", GuideDirection::kNorth, 0, 1},
                                           PulseCase{"South", GuideDirection::kSouth, 0, -1},
                                           PulseCase{"East", GuideDirection::kEast, 1, 0},
                                           PulseCase{"West", GuideDirection::kWest, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MountMotionTest, PulsesOnBothAxesRunTogetherAndATrackingChangeKeepsThem) {
    PlaceInTheSky();
    const Equatorial start = mount.Position();
    // The west pulse runs from second 0 to 3 and the south pulse from 1 to 2. The tracking order
    // falls at second 1 and must lose neither the distance already covered nor the time still to
    // run.
    ASSERT_EQ(mount.PulseGuide(GuideDirection::kWest, 3.0), MotionResult::kStarted);
    clock.Advance(1);
    ASSERT_EQ(mount.PulseGuide(GuideDirection::kSouth, 1.0), MotionResult::kStarted);
    ASSERT_TRUE(mount.SetTracking(TrackingRate::kSidereal));  // a new resting point
    clock.Advance(0.5);
    EXPECT_TRUE(mount.IsPulseGuiding(Axis::kRightAscension));
    EXPECT_TRUE(mount.IsPulseGuiding(Axis::kDeclination));
    clock.Advance(5);
    // Both axes guide at the default half rate, so three seconds west make about -22.56 arcseconds
    // and one second south about -7.52.
    const double half = kSiderealArcsecondsPerSecond / 2;
    EXPECT_NEAR(RaArcseconds(start, mount.Position()), -3 * half, 1e-3);
    EXPECT_NEAR(DecArcseconds(start, mount.Position()), -1 * half, 1e-3);
}

TEST_F(MountMotionTest, GuideRatesAreKeptPerAxisWithinTheSiderealRate) {
    EXPECT_TRUE(mount.SetGuideRate(Axis::kRightAscension, Mount::SiderealDegreesPerSecond()));
    EXPECT_TRUE(mount.SetGuideRate(Axis::kDeclination, 0.25 * Mount::SiderealDegreesPerSecond()));
    // The sidereal rate is about 0.00418 degrees a second, so 0.01 is too fast. A refused rate
    // leaves the earlier one in force, as the two reads below show.
    EXPECT_FALSE(mount.SetGuideRate(Axis::kDeclination, 0.01));
    EXPECT_FALSE(mount.SetGuideRate(Axis::kDeclination, -0.001));
    EXPECT_FALSE(mount.SetGuideRate(Axis::kDeclination, std::nan("")));
    EXPECT_DOUBLE_EQ(mount.GuideRate(Axis::kRightAscension), Mount::SiderealDegreesPerSecond());
    EXPECT_DOUBLE_EQ(mount.GuideRate(Axis::kDeclination), 0.25 * Mount::SiderealDegreesPerSecond());
    // The length of a pulse has to be finite and not negative.
    EXPECT_EQ(mount.PulseGuide(GuideDirection::kNorth, -1), MotionResult::kInvalid);
    EXPECT_EQ(mount.PulseGuide(GuideDirection::kNorth, HUGE_VAL), MotionResult::kInvalid);
}

TEST_F(MountMotionTest, APulseAtAGuideRateOfZeroRunsItsTimeWithoutMoving) {
    PlaceInTheSky();
    ASSERT_TRUE(mount.SetGuideRate(Axis::kDeclination, 0));
    const Equatorial start = mount.Position();
    ASSERT_EQ(mount.PulseGuide(GuideDirection::kSouth, 1.0), MotionResult::kStarted);
    clock.Advance(0.5);
    EXPECT_TRUE(mount.IsPulseGuiding());
    // Exactly at its end, one second after the start, the pulse already counts as over.
    clock.Advance(0.5);
    EXPECT_FALSE(mount.IsPulseGuiding());
    EXPECT_LT(Separation(mount.Position(), start), kArcsecond / 1000);
}

TEST_F(MountMotionTest, APulseIsRefusedOnAnAxisMovedByHandAndAMoveEndsAPulse) {
    PlaceInTheSky();
    ASSERT_EQ(mount.MoveAxis(Axis::kRightAscension, 0.01), MotionResult::kStarted);
    // The refusal is per axis: right ascension is being moved by hand, while the declination still
    // accepts the pulse on the next line.
    EXPECT_EQ(mount.PulseGuide(GuideDirection::kEast, 1), MotionResult::kMoving);
    EXPECT_EQ(mount.PulseGuide(GuideDirection::kNorth, 1), MotionResult::kStarted);
    // Here the order is reversed: the move is accepted and takes the axis over from the running
    // pulse.
    ASSERT_EQ(mount.MoveAxis(Axis::kDeclination, 0.02), MotionResult::kStarted);
    EXPECT_FALSE(mount.IsPulseGuiding());
}

// What a goto, an abort and a park do to motion by hand and by pulses.
TEST_F(MountMotionTest, AGotoStopsMovesAndPulsesAndRefusesNewOnesUntilItArrives) {
    PlaceInTheSky();
    ASSERT_EQ(mount.MoveAxis(Axis::kRightAscension, 0.5), MotionResult::kStarted);
    ASSERT_EQ(mount.PulseGuide(GuideDirection::kNorth, 5), MotionResult::kStarted);
    // Worked out for the present moment. As a place among the stars it stays valid during the
    // slew, and tracking holds it afterwards.
    const Equatorial target = At(50, 200);
    ASSERT_EQ(mount.Goto(target), GotoResult::kStarted);
    EXPECT_FALSE(mount.IsMoving());
    EXPECT_FALSE(mount.IsPulseGuiding());
    EXPECT_EQ(mount.MoveAxis(Axis::kDeclination, 0.5), MotionResult::kSlewing);
    EXPECT_EQ(mount.PulseGuide(GuideDirection::kSouth, 1), MotionResult::kSlewing);
    // At 2 degrees a second this is enough for any goto, since not even a full turn takes longer
    // than 180 seconds.
    clock.Advance(200);
    EXPECT_LT(Separation(mount.Position(), target), kArcsecond) << "nothing added to the goto";
    EXPECT_EQ(mount.MoveAxis(Axis::kDeclination, 0.5), MotionResult::kStarted);
}

TEST_F(MountMotionTest, StopEndsMovesAndPulsesWhereTheyAre) {
    PlaceInTheSky();
    ASSERT_EQ(mount.MoveAxis(Axis::kDeclination, 1.0), MotionResult::kStarted);
    ASSERT_EQ(mount.PulseGuide(GuideDirection::kEast, 10), MotionResult::kStarted);
    clock.Advance(2);
    // Read before Stop, so the later comparison also catches a jump caused by stopping. Had the
    // move gone on, 30 seconds at 1 degree a second would carry the axis far away.
    const Equatorial here = mount.Position();
    mount.Stop();
    EXPECT_FALSE(mount.IsMoving());
    EXPECT_FALSE(mount.IsPulseGuiding());
    clock.Advance(30);
    EXPECT_LT(Separation(mount.Position(), here), kArcsecond / 1000);
    EXPECT_EQ(mount.Tracking(), TrackingRate::kSidereal) << "tracking is left as it was";
}

TEST_F(MountMotionTest, ParkedRefusesEveryMotionAndStaysParked) {
    mount.Park();
    // The answer is kParked and not kSlewing, although the mount is still travelling to its park
    // position.
    EXPECT_EQ(mount.MoveAxis(Axis::kDeclination, 1), MotionResult::kParked) << "on its way";
    clock.Advance(200);
    ASSERT_EQ(mount.GetParkState(), ParkState::kParked);
    const Equatorial parked = mount.Position();
    EXPECT_EQ(mount.MoveAxis(Axis::kRightAscension, 1), MotionResult::kParked);
    // Even the order to stop an axis is refused while parked.
    EXPECT_EQ(mount.MoveAxis(Axis::kDeclination, 0), MotionResult::kParked);
    EXPECT_EQ(mount.PulseGuide(GuideDirection::kSouth, 1), MotionResult::kParked);
    EXPECT_EQ(mount.Guide(Axis::kRightAscension, 0.001, 1), MotionResult::kParked);
    EXPECT_EQ(mount.FindHome(), MotionResult::kParked);
    // Stop has nothing to halt here and must not release the mount from park.
    mount.Stop();
    clock.Advance(60);
    EXPECT_EQ(mount.GetParkState(), ParkState::kParked);
    EXPECT_FALSE(mount.IsMoving());
    EXPECT_FALSE(mount.IsPulseGuiding());
    EXPECT_LT(Separation(mount.Position(), parked), kArcsecond);
}

// A German mount looks at the sky east of the meridian from the west side of
// its pier and the other way round: each goto chooses the side of its
// target, and a target across the meridian flips it.
TEST_F(MountMotionTest, PointingSideFlipsWhenAGotoCrossesTheMeridian) {
    // Azimuths below 180 degrees are east of the meridian, those above it west. The side is
    // checked before the clock moves, because it changes when the goto is accepted and not when it
    // arrives.
    ASSERT_EQ(mount.Goto(At(40, 120)), GotoResult::kStarted);
    EXPECT_EQ(mount.Side(), PointingSide::kEast);
    clock.Advance(200);
    ASSERT_EQ(mount.Goto(At(40, 240)), GotoResult::kStarted);
    EXPECT_EQ(mount.Side(), PointingSide::kWest);
    clock.Advance(200);
    // Five degrees of azimuth short of the meridian, so the three hours below, about 45 degrees of
    // the sky's turn, carry the mount well past it.
    ASSERT_EQ(mount.Goto(At(40, 175)), GotoResult::kStarted);
    EXPECT_EQ(mount.Side(), PointingSide::kEast);
    // Tracking across the meridian does not flip it; a manual move neither.
    clock.Advance(3 * 3600);
    ASSERT_EQ(mount.MoveAxis(Axis::kRightAscension, 0.5), MotionResult::kStarted);
    clock.Advance(4);
    EXPECT_EQ(mount.Side(), PointingSide::kEast);
}

TEST_F(MountMotionTest, FindsHomeAtThePoleAndLeavesItWithTheNextMotion) {
    PlaceInTheSky();
    // Finding home is a slew like any other, and AtHome becomes true only on arrival.
    ASSERT_EQ(mount.FindHome(), MotionResult::kStarted);
    EXPECT_TRUE(mount.IsSlewing());
    EXPECT_FALSE(mount.AtHome());
    clock.Advance(200);
    EXPECT_TRUE(mount.AtHome());
    EXPECT_NEAR(Degrees(mount.Position().dec), 90, 1e-9);
    // The celestial pole stands as high as the site's latitude.
    EXPECT_NEAR(Degrees(mount.AltAz().alt), 52.5, 1e-6);
    // Home and park both lie at the pole here, but home leaves the mount unparked and tracking, so
    // it can be moved again without Unpark.
    EXPECT_EQ(mount.GetParkState(), ParkState::kUnparked);
    EXPECT_EQ(mount.Tracking(), TrackingRate::kSidereal);
    ASSERT_EQ(mount.PulseGuide(GuideDirection::kSouth, 1), MotionResult::kStarted);
    // The clock has not moved since the pulse was ordered: accepting a motion is enough to leave
    // home.
    EXPECT_FALSE(mount.AtHome());
}

TEST_F(MountMotionTest, MovesAndPulsesRunFasterWithTheTimeScale) {
    MountSettings fastSettings = Settings();
    fastSettings.timeScale = 10;
    // Shares the fixture's clock, so one Advance moves real time for both mounts, and this one
    // runs ten times as much motion.
    Mount fast(clock, fastSettings);
    ASSERT_TRUE(fast.Sync(At(30, 150)));
    const Equatorial start = fast.Position();
    ASSERT_EQ(fast.MoveAxis(Axis::kDeclination, 0.1), MotionResult::kStarted);
    ASSERT_EQ(fast.PulseGuide(GuideDirection::kEast, 2.0), MotionResult::kStarted);
    clock.Advance(0.1);
    // 0.1 second of clock time is one second of motion: 0.1 degree, or 360 arcseconds.
    EXPECT_NEAR(DecArcseconds(start, fast.Position()), 360, 1e-3);
    EXPECT_TRUE(fast.IsPulseGuiding());
    clock.Advance(0.2);
    EXPECT_FALSE(fast.IsPulseGuiding()) << "two seconds of mount time are a fifth of one";
    // The clock stands at 0.3 seconds, three seconds of motion, but the pulse stopped after two: 2
    // x 7.52 = 15.04 arcseconds, one second's worth of the full sidereal rate.
    EXPECT_NEAR(RaArcseconds(start, fast.Position()), kSiderealArcsecondsPerSecond, 1e-3);
}

}  // namespace
}  // namespace velno::sim
