// The mount model on a hand-set clock: slews take time and arrive, tracking
// keeps the right ascension, alt/az match a published worked example, the
// horizon refuses gotos, and the mount keeps its own time and site.
#include <gtest/gtest.h>

#include <cmath>

#include "mount_fixture.h"
#include "sim/astro.h"
#include "sim/civil_time.h"
#include "sim/mount.h"
#include "test_time.h"

namespace velno::sim {
namespace {

using test::MountTest;
using test::Utc;

// Takes the fixture's Mount through gotos, syncs, stops, tracking rates and parking, then checks
// the coordinate and calendar functions by themselves. A goto or park returns at once and runs
// only as the test advances the clock, so the usual course is to order, advance and compare.
// Positions are mostly compared by their separation on the sky, which does not suffer from right
// ascension wrapping at a full turn. Angles are in radians, and Degrees and Radians convert at the
// edges.
constexpr double kArcsecond = kPi / (180 * 3600);

TEST_F(MountTest, PowersUpAtTheZenith) {
    // Only the altitude is checked, since the azimuth has no meaning at the zenith.
    EXPECT_NEAR(Degrees(mount.AltAz().alt), 90.0, 1e-6);
    EXPECT_FALSE(mount.IsSlewing());
}

TEST_F(MountTest, SlewTakesTimeAtTheSlewRateAndArrives) {
    const Equatorial start = mount.Position();
    const Equatorial target = At(40, 200);
    // The mount starts at the zenith and the target is 40 degrees high, so this is about 50
    // degrees.
    const double distance = Degrees(Separation(start, target));
    ASSERT_EQ(mount.Goto(target), GotoResult::kStarted);
    EXPECT_TRUE(mount.IsSlewing());

    clock.Advance(1.0);
    // After one second neither axis has moved more than the rate allows.
    EXPECT_LE(Degrees(std::fabs(mount.Position().dec - start.dec)), 2.0 + 1e-9);
    // SignedAngle is needed because the right ascension may pass 0 h on the way, where the plain
    // difference would be almost a full turn.
    EXPECT_LE(Degrees(std::fabs(SignedAngle(mount.Position().ra - start.ra))), 2.0 + 1e-9);
    EXPECT_LT(Degrees(Separation(mount.Position(), target)), distance);

    clock.Advance(200.0);  // more than 360 degrees / 2 degrees per second
    EXPECT_FALSE(mount.IsSlewing());
    EXPECT_LT(Separation(mount.Position(), target), kArcsecond);
}

TEST_F(MountTest, RightAscensionTakesTheShortWayRound) {
    const Equatorial start = mount.Position();
    // Normalised because the start may be less than 10 degrees, and the difference would then be
    // negative. The long way would be 350 degrees and take 175 seconds, so arriving within five
    // proves the direction.
    const Equatorial target{NormalizeAngle(start.ra - Radians(10)), start.dec};
    ASSERT_EQ(mount.Goto(target), GotoResult::kStarted);
    clock.Advance(5.0);  // 10 degrees at 2 degrees per second
    EXPECT_FALSE(mount.IsSlewing());
    EXPECT_LT(Separation(mount.Position(), target), kArcsecond);
}

TEST_F(MountTest, TrackingKeepsRightAscensionWhileAltAzChange) {
    ASSERT_EQ(mount.Goto(At(45, 120)), GotoResult::kStarted);
    clock.Advance(300);
    // Read after the goto has arrived, so that only tracking is at work during the following hour.
    const Equatorial before = mount.Position();
    const Horizontal altAzBefore = mount.AltAz();
    clock.Advance(3600);
    EXPECT_LT(Separation(mount.Position(), before), kArcsecond);
    // An hour of the Earth's turn moves the object by several degrees.
    EXPECT_GT(Degrees(std::fabs(mount.AltAz().az - altAzBefore.az)), 5.0);
}

TEST_F(MountTest, RefusesTargetsBelowTheHorizonAndStaysPut) {
    const Equatorial before = mount.Position();
    EXPECT_EQ(mount.Goto(At(-5, 10)), GotoResult::kBelowHorizon);
    EXPECT_FALSE(mount.IsSlewing());
    EXPECT_LT(Separation(mount.Position(), before), kArcsecond);
}

TEST_F(MountTest, RefusesWhatIsNoPosition) {
    // A declination past the pole and one that is not a number are answered with kInvalid, apart
    // from kBelowHorizon, which is for real positions that are out of reach.
    EXPECT_EQ(mount.Goto({0, Radians(91)}), GotoResult::kInvalid);
    EXPECT_EQ(mount.Goto({std::nan(""), 0}), GotoResult::kInvalid);
    EXPECT_FALSE(mount.Sync({0, Radians(-90.5)}));
}

TEST_F(MountTest, SyncSetsThePositionAndEndsASlew) {
    ASSERT_EQ(mount.Goto(At(30, 90)), GotoResult::kStarted);
    clock.Advance(1);
    // Far from where the slew was heading. If the slew went on after the sync, the minute below
    // would carry the mount away from here.
    const Equatorial synced{Radians(100), Radians(20)};
    ASSERT_TRUE(mount.Sync(synced));
    EXPECT_FALSE(mount.IsSlewing());
    clock.Advance(60);
    EXPECT_LT(Separation(mount.Position(), synced), kArcsecond);
}

TEST_F(MountTest, StopHaltsASlewWhereItIs) {
    ASSERT_EQ(mount.Goto(At(20, 180)), GotoResult::kStarted);
    clock.Advance(2);
    const Equatorial halfway = mount.Position();
    mount.Stop();
    // Long enough for the whole slew, about 70 degrees in declination, so a Stop without effect
    // would end at the target and fail the comparison.
    clock.Advance(100);
    EXPECT_FALSE(mount.IsSlewing());
    EXPECT_LT(Separation(mount.Position(), halfway), kArcsecond);
}

struct RateCase {
    const char* name;
    TrackingRate rate;
    double driftDegreesPerHour;  // eastward drift of the right ascension
};

class TrackingRateTest : public MountTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(TrackingRateTest, RightAscensionDriftsByWhatTheRateLeavesOfTheSkysTurn) {
    // Right ascension 100 degrees leaves room for an hour's drift of some 15 degrees, and the
    // declination must stay at 20 throughout.
    const Equatorial start{Radians(100), Radians(20)};
    ASSERT_TRUE(mount.Sync(start));
    ASSERT_TRUE(mount.SetTracking(GetParam().rate));
    EXPECT_EQ(mount.Tracking(), GetParam().rate);
    clock.Advance(3600);
    EXPECT_NEAR(Degrees(SignedAngle(mount.Position().ra - start.ra)),
                GetParam().driftDegreesPerHour, 1e-6);
    EXPECT_NEAR(Degrees(mount.Position().dec), 20, 1e-9);
}

// The expected drift is the sky's turn, 15.0411 degrees an hour, less the mount's own. Off leaves
// all of it and solar 0.0411. The lunar rate is 360 x 3600 / 89428 = 14.4921 degrees an hour and
// leaves about 0.549.
INSTANTIATE_TEST_SUITE_P(Rates, TrackingRateTest,
                         ::testing::Values(RateCase{"Sidereal", TrackingRate::kSidereal, 0},
                                           RateCase{"Off", TrackingRate::kOff, 15 * 1.00273790935},
                                           RateCase{"Solar", TrackingRate::kSolar,
                                                    15 * 0.00273790935},
                                           // The Moon comes round every 24 h 50 m 28 s.
                                           RateCase{"Lunar", TrackingRate::kLunar,
                                                    15 * 1.00273790935 - 360 * 3600 / 89428.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MountTest, ARateChangeStartsFromWhereTheMountIsNow) {
    ASSERT_TRUE(mount.Sync({Radians(100), Radians(20)}));
    ASSERT_TRUE(mount.SetTracking(TrackingRate::kOff));
    clock.Advance(3600);
    // By now the mount has drifted about 15 degrees from where it was synced. Going back to the
    // sidereal rate must hold this place, neither returning to the old one nor adding the drift
    // again.
    const Equatorial stopped = mount.Position();
    ASSERT_TRUE(mount.SetTracking(TrackingRate::kSidereal));
    clock.Advance(3600);
    EXPECT_LT(Separation(mount.Position(), stopped), kArcsecond);
}

TEST_F(MountTest, ParkStopsAtThePoleWithTrackingOffUntilUnparked) {
    // A rate other than the default, so that finding it again after Unpark shows it was
    // remembered.
    ASSERT_TRUE(mount.SetTracking(TrackingRate::kLunar));
    mount.Park();
    EXPECT_EQ(mount.GetParkState(), ParkState::kParking);
    EXPECT_EQ(mount.Tracking(), TrackingRate::kLunar);
    clock.Advance(200);
    ASSERT_EQ(mount.GetParkState(), ParkState::kParked);
    // Tracking goes off on arrival; on the way, as checked above, the mount still reports the old
    // rate.
    EXPECT_EQ(mount.Tracking(), TrackingRate::kOff);
    EXPECT_NEAR(Degrees(mount.AltAz().alt), 52.5, 1e-6);
    EXPECT_EQ(mount.Side(), PointingSide::kWest);

    // Parked: nothing moves it, nothing changes its rate.
    EXPECT_EQ(mount.Goto(At(40, 90)), GotoResult::kParked);
    // Both kinds of goto name the reason, while Sync and SetTracking can only answer false.
    EXPECT_EQ(mount.GotoHorizontal({Radians(40), Radians(90)}), GotoResult::kParked);
    EXPECT_FALSE(mount.Sync({Radians(10), Radians(10)}));
    EXPECT_FALSE(mount.SetTracking(TrackingRate::kSidereal));
    // Stop cancels a park that is under way but does not undo a finished one.
    mount.Stop();
    EXPECT_EQ(mount.GetParkState(), ParkState::kParked);

    clock.Advance(3600);
    const Equatorial parked = mount.Position();
    ASSERT_TRUE(mount.Unpark());
    // The mount is no longer parked, so there is nothing left to undo and the second call returns
    // false.
    EXPECT_FALSE(mount.Unpark());
    EXPECT_EQ(mount.Tracking(), TrackingRate::kLunar);
    EXPECT_LT(Separation(mount.Position(), parked), kArcsecond);
    EXPECT_EQ(mount.Goto(At(40, 90)), GotoResult::kStarted);
}

TEST_F(MountTest, StopOnTheWayToParkLeavesTheMountUnparkedAndTracking) {
    // Due south at 20 degrees altitude the declination is about -17.5, some 107 degrees from the
    // pole. That is nearly a minute of slewing, so the mount is still on its way two seconds
    // later.
    ASSERT_TRUE(mount.Sync(At(20, 180)));
    mount.Park();
    // Unpark does not cancel a park under way; Stop, further down, does.
    EXPECT_FALSE(mount.Unpark());
    clock.Advance(2);
    mount.Stop();
    EXPECT_EQ(mount.GetParkState(), ParkState::kUnparked);
    EXPECT_EQ(mount.Tracking(), TrackingRate::kSidereal);
    const Equatorial halted = mount.Position();
    // Ten minutes would show both a park that went on and a mount left without tracking.
    clock.Advance(600);
    EXPECT_LT(Separation(mount.Position(), halted), kArcsecond);
}

TEST_F(MountTest, ParksAtTheSouthPoleSouthOfTheEquator) {
    // Must come before Park: the sign of the latitude decides which pole the mount goes to. At the
    // north pole it would point 33.9 degrees below this site's horizon.
    ASSERT_TRUE(mount.SetSite({Radians(-33.9), Radians(151.2)}));
    mount.Park();
    clock.Advance(300);
    EXPECT_NEAR(Degrees(mount.Position().dec), -90, 1e-9);
    EXPECT_NEAR(Degrees(mount.AltAz().alt), 33.9, 1e-6);
}

TEST_F(MountTest, HorizontalGotoRefusesTheGroundAndWhatIsNoDirection) {
    // One degree below the horizon is a real direction that is merely out of reach, whereas 91
    // degrees is no altitude at all, hence the two different results.
    EXPECT_EQ(mount.GotoHorizontal({Radians(-1), Radians(90)}), GotoResult::kBelowHorizon);
    EXPECT_EQ(mount.GotoHorizontal({Radians(91), Radians(90)}), GotoResult::kInvalid);
    EXPECT_EQ(mount.GotoHorizontal({std::nan(""), 0}), GotoResult::kInvalid);
    EXPECT_FALSE(mount.IsSlewing());
}

TEST_F(MountTest, KeepsItsOwnTimeWhileSlewsKeepRealTime) {
    // Same clock, same settings, same goto. Only the other mount gets a new time, so any
    // difference between the two comes from SetNow.
    Mount twin(clock, Settings());
    const Equatorial target = At(50, 250);
    ASSERT_EQ(mount.Goto(target), GotoResult::kStarted);
    ASSERT_EQ(twin.Goto(target), GotoResult::kStarted);
    clock.Advance(1);

    const double mountTime = Utc(2030, 1, 2, 3, 4, 5);
    mount.SetNow(mountTime);
    EXPECT_NEAR(mount.Now(), mountTime, 1e-6);
    clock.Advance(10);
    // The new time goes on running with the clock: ten seconds later it reads ten seconds more.
    EXPECT_NEAR(mount.Now(), mountTime + 10, 1e-6);
    // Setting the clock neither restarted nor jumped the slew.
    EXPECT_TRUE(mount.IsSlewing());
    EXPECT_LT(Separation(mount.Position(), twin.Position()), kArcsecond / 1000);
}

// What a time scale speeds up: each case starts a motion on a mount at real
// time and on one ten times faster, on clocks of their own.
struct ScaledMotionCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table may not capture anything. It hands
    // over the target even to motions that have no use for it, such as Park.
    void (*start)(Mount& mount, const Equatorial& target);
};

class TimeScaleTest : public MountTest, public ::testing::WithParamInterface<ScaledMotionCase> {};

TEST_P(TimeScaleTest, MotionRunsThatManyTimesFasterWhileTheClockKeepsRealTime) {
    constexpr double kScale = 10;
    MountSettings fastSettings = Settings();
    fastSettings.timeScale = kScale;
    // Starts at the same instant as the fixture's clock, so both mounts begin under the same sky
    // and at the same position.
    ManualClock fastClock(clock.NowUtc());
    Mount fast(fastClock, fastSettings);
    const Equatorial target = At(30, 150);
    GetParam().start(mount, target);
    GetParam().start(fast, target);

    for (int step = 0; step < 6; ++step) {
        // 25 seconds at real time and 2.5 seconds at ten times the speed are the same amount of
        // motion, so the mounts must agree after each step and not only at the end.
        clock.Advance(kScale * 2.5);
        fastClock.Advance(2.5);
        EXPECT_LT(Separation(fast.Position(), mount.Position()), kArcsecond / 1000) << step;
        EXPECT_EQ(fast.IsSlewing(), mount.IsSlewing()) << step;
        EXPECT_EQ(fast.GetParkState(), mount.GetParkState()) << step;
    }
    // After six steps this clock is 15 seconds on. A scaled time would read 150.
    EXPECT_NEAR(fast.Now(), fastClock.NowUtc(), 1e-6) << "the mount's time is not scaled";
}

INSTANTIATE_TEST_SUITE_P(
    Motions, TimeScaleTest,
    ::testing::Values(ScaledMotionCase{"Goto", [](Mount& m, const Equatorial& t) { m.Goto(t); }},
                      ScaledMotionCase{"Park", [](Mount& m, const Equatorial&) { m.Park(); }},
                      ScaledMotionCase{"DriftWithTrackingOff",
                                       [](Mount& m, const Equatorial& t) {
                                           m.Sync(t);
                                           m.SetTracking(TrackingRate::kOff);
                                       }},
                      ScaledMotionCase{"DriftAtTheLunarRate",
                                       [](Mount& m, const Equatorial& t) {
                                           m.Sync(t);
                                           m.SetTracking(TrackingRate::kLunar);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MountTest, ATimeScaleThatIsNoPositiveNumberMeansRealTime) {
    // Zero would freeze the motion, a negative scale would run it backwards, and the other two
    // give no usable position, so Checked puts 1.0 in their place.
    for (double scale : {0.0, -2.0, std::nan(""), HUGE_VAL}) {
        MountSettings settings = Settings();
        settings.timeScale = scale;
        EXPECT_EQ(Mount::Checked(settings).timeScale, 1.0) << scale;
    }
}

TEST_F(MountTest, SiteIsCheckedAndLongitudeWrapped) {
    EXPECT_FALSE(mount.SetSite({Radians(91), 0}));
    EXPECT_FALSE(mount.SetSite({0, std::nan("")}));
    // 241.5 degrees east is the same meridian as 241.5 - 360 = -118.5, the form GetSite returns.
    ASSERT_TRUE(mount.SetSite({Radians(-33.9), Radians(241.5)}));
    EXPECT_NEAR(Degrees(mount.GetSite().latitude), -33.9, 1e-9);
    EXPECT_NEAR(Degrees(mount.GetSite().longitude), -118.5, 1e-9);
}

// Meeus, Astronomical Algorithms (2nd ed.), example 13.b: Venus seen from the
// U.S. Naval Observatory on 1987 April 10 at 19:21:00 UT. Apparent place
// 23h09m16.641s -6d43m11.61s; Meeus finds altitude 15.1249 degrees and
// azimuth 68.0337 degrees counted from the south westward (248.0337 from
// north through east). ERFA with UT1 = UTC agrees to a few arcseconds.
TEST(AstroTest, MatchesThePublishedWorkedExample) {
    // Longitudes count positive to the east, so this western site is negative. The minus stands
    // before the whole sum so that minutes and seconds take the sign as well.
    const Site washington{Radians(38 + 55 / 60.0 + 17 / 3600.0),
                          -Radians(77 + 3 / 60.0 + 56 / 3600.0)};
    const Equatorial venus{Radians(15 * (23 + 9 / 60.0 + 16.641 / 3600.0)),
                           -Radians(6 + 43 / 60.0 + 11.61 / 3600.0)};
    const double when = Utc(1987, 4, 10, 19, 21, 0);
    const Horizontal seen = ToHorizontal(venus, washington, when);
    // 0.002 degrees is about 7 arcseconds, room enough for the small effects that separate the
    // model from the printed result.
    EXPECT_NEAR(Degrees(seen.alt), 15.1249, 0.002);
    EXPECT_NEAR(Degrees(seen.az), 248.0337, 0.002);

    // The way back uses the same site and instant, so the model's own errors cancel and the limit
    // can be far tighter than against the book.
    const Equatorial back = ToEquatorial(seen, washington, when);
    EXPECT_LT(Separation(back, venus), kArcsecond / 100);
}

// Meeus example 12.a: apparent sidereal time at Greenwich on 1987 April 10,
// 0h UT, is 13h10m46.1351s.
TEST(AstroTest, GreenwichSiderealTimeMatchesThePublishedValue) {
    const double gast = GreenwichSiderealTime(Utc(1987, 4, 10, 0, 0, 0));
    // Hours of sidereal time times 15 give degrees. The check below multiplies degrees by 240 to
    // get back to seconds of time, as 86400 / 360 = 240.
    const double expected = Radians(15 * (13 + 10 / 60.0 + 46.1351 / 3600.0));
    // UT1 - UTC was about -0.2 s then; allow half a second of time.
    EXPECT_NEAR(Degrees(SignedAngle(gast - expected)) * 240, 0, 0.5);
}

TEST(AstroTest, ThePoleStandsAtTheLatitudeDueNorth) {
    const Site site{Radians(48.0), Radians(11.5)};
    // At declination 90 the right ascension makes no difference, so both the 123 degrees and the
    // instant are free choices.
    const Horizontal pole = ToHorizontal({Radians(123), Radians(90)}, site, 1.8e9);
    EXPECT_NEAR(Degrees(pole.alt), 48.0, 1e-9);
    // Due north may come out as a hair under 360 degrees, which SignedAngle turns into a tiny
    // negative angle.
    EXPECT_NEAR(Degrees(SignedAngle(pole.az)), 0.0, 1e-6);
}

struct CivilCase {
    const char* name;
    CivilTime time;
    // Counted from the start of 1970 in UTC and negative before it.
    double seconds;
};

class CivilTimeTest : public ::testing::TestWithParam<CivilCase> {};

TEST_P(CivilTimeTest, ConvertsBothWays) {
    const CivilCase& c = GetParam();
    EXPECT_DOUBLE_EQ(SecondsFromCivil(c.time), c.seconds);
    // The way back starts from the table's seconds and not from the result above, so an error in
    // one direction cannot hide one in the other.
    const CivilTime back = CivilFromSeconds(c.seconds);
    EXPECT_EQ(back.year, c.time.year);
    EXPECT_EQ(back.month, c.time.month);
    EXPECT_EQ(back.day, c.time.day);
    EXPECT_EQ(back.hour, c.time.hour);
    EXPECT_EQ(back.minute, c.time.minute);
    EXPECT_NEAR(back.second, c.time.second, 1e-6);
}

// One second before the epoch must become 23:59:59 of the day before, which needs rounding down
// and not towards zero. 2100 is divisible by 100 but not by 400 and has no 29 February, so a wrong
// leap rule would put that row one day off.
INSTANTIATE_TEST_SUITE_P(
    Dates, CivilTimeTest,
    ::testing::Values(CivilCase{"Epoch", {1970, 1, 1, 0, 0, 0}, 0},
                      CivilCase{"BeforeEpoch", {1969, 12, 31, 23, 59, 59}, -1},
                      CivilCase{"LeapDay", {2024, 2, 29, 12, 0, 0}, 1709208000},
                      CivilCase{"CenturyNoLeap", {2100, 3, 1, 0, 0, 0}, 4107542400},
                      CivilCase{"FactSheetTime", {2026, 12, 15, 20, 15, 30}, 1797365730}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CivilTimeValidity, RefusesDaysThatDoNotExist) {
    EXPECT_TRUE(IsValidCivil({2024, 2, 29, 0, 0, 0}));
    // The same day as above in a year that is not a leap year, so the check has to take the year
    // into account.
    EXPECT_FALSE(IsValidCivil({2026, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(IsValidCivil({2026, 4, 31, 0, 0, 0}));
    EXPECT_FALSE(IsValidCivil({2026, 13, 1, 0, 0, 0}));
    // Midnight at the end of a day is written as hour 0 of the next; hour 24 is refused.
    EXPECT_FALSE(IsValidCivil({2026, 1, 1, 24, 0, 0}));
}

}  // namespace
}  // namespace velno::sim
