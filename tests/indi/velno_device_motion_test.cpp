// indi_velno_telescope's motion beyond goto under a real indiserver with
// simulator.drv, driven by INDI's command-line clients as a guider and a
// hand paddle would: timed guide pulses (what PHD2 and Ekos send), the
// direction buttons at a slew rate, guide rates, tracking and pier side.
// The motion is measured on the reported position, not on the commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "message_watch.h"
#include "test_host.h"
#include "velno_device.h"

namespace velno::test {
namespace {

constexpr double kArcsecondsPerDegree = 3600.0;

class VelnoDeviceMotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(device.Connect()) << log.Messages();
        ASSERT_TRUE(device.WaitFor("EQUATORIAL_EOD_COORD.DEC",
                                   [](const std::string& v) { return !v.empty(); }));
    }
    // The declination as INDI's clients read it, to the full precision the
    // device sends.
    double Declination() { return device.Number("EQUATORIAL_EOD_COORD.DEC"); }

    TempDir scratch;
    VelnoDeviceServer device{scratch.path()};
    MessageWatch log{device.port(), kVelnoDevice};
};

// A 2 s pulse north at the guide rate (0.5x sidereal) moves the mount
// 15" in declination; the property is Busy while it runs and Idle after
// (libindi's GuideComplete), as a guider waits for.
TEST_F(VelnoDeviceMotionTest, TimedGuidePulseMovesDeclinationByRateTimesTime) {
    EXPECT_NEAR(device.Number("GUIDE_RATE.GUIDE_RATE_NS"), 0.5, 0.01);
    const double before = Declination();
    ASSERT_TRUE(device.Set("TELESCOPE_TIMED_GUIDE_NS.TIMED_GUIDE_N;TIMED_GUIDE_S=2000;0"));
    EXPECT_TRUE(device.WaitForValue("TELESCOPE_TIMED_GUIDE_NS._STATE", "Busy", 2))
        << log.Messages();
    ASSERT_TRUE(device.WaitForValue("TELESCOPE_TIMED_GUIDE_NS._STATE", "Idle", 10))
        << log.Messages();
    // A poll or two for the position to follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const double moved = (Declination() - before) * kArcsecondsPerDegree;
    // 0.5 x 15.041"/s x 2 s; the slack is the readings' rounding and the
    // pulse's start and end on a loaded machine.
    EXPECT_NEAR(moved, 15.04, 2.0);
}

TEST_F(VelnoDeviceMotionTest, DirectionButtonMovesWhilePressedAndStopsWhenReleased) {
    ASSERT_TRUE(device.Set("TELESCOPE_SLEW_RATE.SLEW_CENTERING=On")) << log.Messages();
    const double before = Declination();
    ASSERT_TRUE(device.Set("TELESCOPE_MOTION_NS.MOTION_SOUTH=On")) << log.Messages();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(device.Set("TELESCOPE_MOTION_NS.MOTION_SOUTH=Off")) << log.Messages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const double stopped = Declination();
    EXPECT_LT(stopped, before - 0.005) << "moved south" << log.Messages();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_NEAR(Declination(), stopped, 1.0 / kArcsecondsPerDegree) << "and stays stopped";
}

TEST_F(VelnoDeviceMotionTest, TrackingSwitchesAndPierSideIsReported) {
    ASSERT_TRUE(device.Set("TELESCOPE_TRACK_STATE.TRACK_OFF=On")) << log.Messages();
    EXPECT_TRUE(device.WaitForValue("TELESCOPE_TRACK_STATE.TRACK_OFF", "On", 5));
    ASSERT_TRUE(device.Set("TELESCOPE_TRACK_MODE.TRACK_LUNAR=On")) << log.Messages();
    EXPECT_TRUE(device.WaitForValue("TELESCOPE_TRACK_MODE._STATE", "Ok", 5)) << log.Messages();
    EXPECT_TRUE(device.WaitFor("TELESCOPE_PIER_SIDE.PIER_EAST",
                               [](const std::string& v) { return v == "On" || v == "Off"; }))
        << log.Messages();
}

TEST_F(VelnoDeviceMotionTest, ParkedMountTakesNoGuidePulse) {
    ASSERT_TRUE(device.Set("TELESCOPE_PARK.PARK=On"));
    ASSERT_TRUE(device.WaitForValue("TELESCOPE_PARK._STATE", "Ok", 60)) << log.Messages();
    ASSERT_TRUE(device.Set("TELESCOPE_TIMED_GUIDE_NS.TIMED_GUIDE_N;TIMED_GUIDE_S=500;0"));
    EXPECT_TRUE(device.WaitForValue("TELESCOPE_TIMED_GUIDE_NS._STATE", "Alert", 5))
        << log.Messages();
    EXPECT_EQ(device.Get("TELESCOPE_PARK.PARK"), "On");
}

}  // namespace
}  // namespace velno::test
