// simulator.drv's motion entry points called as the library calls them (the
// module loaded, a session opened), for what the library's checks would
// hide: the ranges it reports, guide rates set both or neither, a rate kept
// while tracking is off, and how a goto and an abort exclude motion. The
// session's own tests (simulator_session_motion_test.cpp) measure the
// motion through CTelescope. Motion runs 20 times faster than real time.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "sim/astro.h"
#include "velno/driver.h"

#ifndef SIMULATOR_DRIVER_PATH
#error "SIMULATOR_DRIVER_PATH must name the built simulator.drv"
#endif

namespace velno::sim {
namespace {

// Calls the driver's exported functions directly, loading the module and connecting anew for each
// test. SetUp sets the time scale, loads and connects; Entry then finds a function by name, and
// small helpers wrap the calls that the tests share. Angles change unit on the way: a position is
// read in radians but a goto takes degrees, so Slew converts and Position does not. The tests
// place the mount, start motions and read the state back through the same exported functions.
constexpr double kArcsecond = kPi / (180 * 3600);
constexpr int kTimeout = 50;
// Has to equal the number SetUp puts in the environment, because the expected drift is multiplied
// by it.
constexpr double kTimeScale = 20;

class SimulatorDriverMotion : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the connection is made, since the session takes its scale when it opens.
        setenv("VELNO_SIMULATOR_TIME_SCALE", "20", 1);
        module = dlopen(SIMULATOR_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        ASSERT_EQ(Entry<DriverInitConnectionFn>("DriverInitConnection")(kTimeout), 1);
    }
    // Runs even when an assertion in SetUp failed, so the handle may be null here. The shutdown
    // has to come before dlclose, which may unmap the code it runs.
    void TearDown() override {
        if (module) {
            Entry<DriverShutdownFn>("DriverShutdown")();
            dlclose(module);
        }
        unsetenv("VELNO_SIMULATOR_TIME_SCALE");
    }
    // The caller names the function type and nothing checks it against the export, so it has to
    // match the declaration in velno/driver.h. A missing entry is recorded with EXPECT because the
    // ASSERT macros cannot be used in a function that returns a value.
    template <typename Function>
    Function Entry(const char* name) {
        auto entry = reinterpret_cast<Function>(dlsym(module, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }

    Equatorial Position() {
        double ra = 0, dec = 0;
        EXPECT_EQ(Entry<DriverGetRADecFn>("DriverGetRADec")(&ra, &dec, kTimeout), 1);
        return {ra, dec};
    }
    int Answer(const char* name) {
        using Query = int (*)(int*, int);
        // Neither 0 nor 1, so an entry that reports success without writing its answer cannot pass
        // for a yes or a no.
        int value = -7;
        EXPECT_EQ(Entry<Query>(name)(&value, kTimeout), 1) << name;
        return value;
    }
    bool Slewing() { return Answer("DriverIsSlewing") == 1; }
    bool Guiding() { return Answer("DriverIsPulseGuiding") == 1; }
    int MoveAxis(int axis, double degreesPerSecond) {
        return Entry<DriverMoveAxisFn>("DriverMoveAxis")(axis, degreesPerSecond, kTimeout);
    }
    int PulseGuide(int direction, int milliseconds) {
        return Entry<DriverPulseGuideFn>("DriverPulseGuide")(direction, milliseconds, kTimeout);
    }
    int Slew(const Equatorial& target) {
        return Entry<DriverSlewRADecFn>("DriverSlewRADec")(Degrees(target.ra), Degrees(target.dec),
                                                           kTimeout);
    }
    // A position at an altitude and azimuth (degrees) at Greenwich now.
    static Equatorial At(double altitude, double azimuth) {
        // Uses the computer's clock and the Greenwich site; no test here sets a site, so the
        // driver's default applies and the two agree.
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return ToEquatorial({Radians(altitude), Radians(azimuth)},
                            Site{Radians(51.4769), Radians(-0.0005)}, now);
    }
    // Puts the mount at `position` at once: a goto stopped and a sync.
    void PlaceAt(const Equatorial& position) {
        ASSERT_EQ(Slew(position), 1);
        ASSERT_EQ(Entry<DriverSyncFn>("DriverSync")(kTimeout), 1);
    }

    void* module = nullptr;
};

// Ranges come as pairs of minimum and maximum in degrees per second, so the buffer holds two
// doubles for each range. One pair of 0 and 4 means that any speed up to the slew rate is offered.
TEST_F(SimulatorDriverMotion, OffersOneRangeUpToTheSlewRateOnEachAxis) {
    auto axisRates = Entry<DriverAxisRatesFn>("DriverAxisRates");
    for (int axis : {VELNO_AXIS_PRIMARY, VELNO_AXIS_SECONDARY}) {
        double ranges[2 * VELNO_MAX_AXIS_RATES] = {};
        int count = -1;
        ASSERT_EQ(axisRates(axis, ranges, VELNO_MAX_AXIS_RATES, &count, kTimeout), 1);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(ranges[0], 0.0);
        EXPECT_EQ(ranges[1], 4.0);
    }
}

// The sidereal rate is about 15.04 arcseconds a second, or 0.00418 degrees a second, so 0.01 is
// too fast while 0.001 would do. The bad value is tried in each place: a driver that stored the
// good one before checking the other would read back 0.001 instead of 0.002 or 0.003.
TEST_F(SimulatorDriverMotion, GuideRatesAreSetTogetherOrNotAtAll) {
    auto set = Entry<DriverSetGuideRatesFn>("DriverSetGuideRates");
    auto get = Entry<DriverGetGuideRatesFn>("DriverGetGuideRates");
    ASSERT_EQ(set(0.002, 0.003, kTimeout), 1);
    EXPECT_EQ(set(0.001, 0.01, kTimeout), 0) << "beyond the sidereal rate";
    EXPECT_EQ(set(0.01, 0.001, kTimeout), 0);
    double ra = 0, dec = 0;
    ASSERT_EQ(get(&ra, &dec, kTimeout), 1);
    EXPECT_DOUBLE_EQ(ra, 0.002);
    EXPECT_DOUBLE_EQ(dec, 0.003);
}

TEST_F(SimulatorDriverMotion, TrackingSwitchesAndKeepsItsRate) {
    auto setTracking = Entry<DriverSetTrackingFn>("DriverSetTracking");
    auto setRate = Entry<DriverSetTrackingRateFn>("DriverSetTrackingRate");
    int rates[VELNO_MAX_TRACKING_RATES] = {};
    int count = 0;
    ASSERT_EQ(Entry<DriverTrackingRatesFn>("DriverTrackingRates")(rates, VELNO_MAX_TRACKING_RATES,
                                                                  &count, kTimeout),
              1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(rates[0], VELNO_TRACK_SIDEREAL);
    EXPECT_EQ(Answer("DriverGetTracking"), 1);
    ASSERT_EQ(setTracking(0, kTimeout), 1);
    EXPECT_EQ(Answer("DriverGetTracking"), 0);
    // Chosen while tracking is off, and expected again after tracking is switched on and the King
    // rate has been refused in between.
    ASSERT_EQ(setRate(VELNO_TRACK_LUNAR, kTimeout), 1);
    EXPECT_EQ(setRate(VELNO_TRACK_KING, kTimeout), 0);
    EXPECT_EQ(Answer("DriverGetTracking"), 0) << "a rate does not switch tracking on";
    ASSERT_EQ(setTracking(1, kTimeout), 1);
    EXPECT_EQ(Answer("DriverGetTrackingRate"), VELNO_TRACK_LUNAR);

    // The Moon falls behind the stars by about 0.55 arcseconds a second.
    PlaceAt(At(30, 150));
    const Equatorial start = Position();
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The real elapsed time is used because a sleep may last longer than asked.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The mount turns more slowly than the stars, so its right ascension grows. SignedAngle keeps
    // the difference small when it passes from 360 degrees to 0.
    const double drift = SignedAngle(Position().ra - start.ra) / kArcsecond;
    // Sidereal minus lunar rate: 15.041 - 14.492 = 0.549 arcseconds a second. Twenty times faster
    // for half a second gives about 5.5 arcseconds.
    const double lunarDrift = 15 * 1.00273790935 - 1296000.0 / 89428.0;
    EXPECT_NEAR(drift / (lunarDrift * kTimeScale * seconds), 1.0, 0.1);
}

TEST_F(SimulatorDriverMotion, AGotoStopsMovesAndRefusesThemAndAbortStopsEverything) {
    PlaceAt(At(30, 150));
    ASSERT_EQ(MoveAxis(VELNO_AXIS_PRIMARY, 0.5), 1);
    // Even at 20 times the speed this pulse would last about 250 ms, so when Guiding() is false
    // right after the goto, the goto ended it.
    ASSERT_EQ(PulseGuide(VELNO_GUIDE_SOUTH, 5000), 1);
    // The two places are about 69 degrees apart, so at 4 x 20 = 80 degrees a second the goto is
    // still running when the move and the pulse are refused.
    ASSERT_EQ(Slew(At(60, 250)), 1);
    EXPECT_FALSE(Guiding());
    EXPECT_EQ(MoveAxis(VELNO_AXIS_SECONDARY, 0.5), 0);
    EXPECT_EQ(PulseGuide(VELNO_GUIDE_EAST, 100), 0);
    ASSERT_EQ(Entry<DriverAbortSlewFn>("DriverAbortSlew")(kTimeout), 1);
    // Accepted again at once, which shows that the abort ended the goto and its refusals. The
    // second abort then has a move and a pulse to stop.
    ASSERT_EQ(MoveAxis(VELNO_AXIS_SECONDARY, 0.5), 1);
    ASSERT_EQ(PulseGuide(VELNO_GUIDE_EAST, 5000), 1);
    ASSERT_EQ(Entry<DriverAbortSlewFn>("DriverAbortSlew")(kTimeout), 1);
    EXPECT_FALSE(Slewing());
    EXPECT_FALSE(Guiding());
    EXPECT_EQ(Answer("DriverGetTracking"), 1) << "an abort leaves tracking on";
}

}  // namespace
}  // namespace velno::sim
