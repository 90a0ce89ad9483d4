// The Sky-Watcher motor controller: its frames and replies as tables, and
// axes that move at the commanded rates on a hand-set clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/skywatcher_codec.h"
#include "sim/skywatcher_server.h"

namespace velno::sim {
namespace {

namespace sw = skywatcher;
using namespace std::string_literals;

constexpr double kStart = 1.8e9;

TEST(SkyWatcherNumbers, TwentyFourBitsGoLowByteFirst) {
    EXPECT_EQ(sw::EncodeNumber24(0x3C2B1A), "1A2B3C");
    EXPECT_EQ(sw::DecodeNumber("1A2B3C"), 0x3C2B1Au);
    EXPECT_EQ(sw::DecodeNumber("1a2b3c"), 0x3C2B1Au);
    EXPECT_EQ(sw::EncodeNumber24(9024000), "00B289");  // 0x89B200, an EQ6-R's steps
    EXPECT_EQ(sw::EncodeNumber8(0x10), "10");
    EXPECT_EQ(sw::DecodeNumber("10"), 0x10u);
    EXPECT_EQ(sw::EncodePosition(0), "000080");
    EXPECT_EQ(sw::EncodePosition(-1), "FFFF7F");
    EXPECT_EQ(sw::DecodePosition("010080"), 1);
    EXPECT_EQ(sw::DecodePosition("FFFF7F"), -1);
    for (const char* bad : {"", "1", "12345", "1234567", "12G456", "0x1234"}) {
        EXPECT_EQ(sw::DecodeNumber(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(sw::DecodePosition("0080"), std::nullopt);
}

TEST(SkyWatcherFramer, CutsFramesFromColonToReturn) {
    sw::Framer framer;
    std::vector<std::string> frames;
    for (const std::string& chunk : {"xx:e"s, "1\r:j"s, "2\r\r:a:f1\r"s}) {
        for (std::string& frame : framer.Feed(chunk)) {
            frames.push_back(frame);
        }
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"e1", "j2", "f1"}));
}

struct FrameCase {
    const char* name;
    const char* frame;  // between ':' and CR
    const char* reply;
};

class SkyWatcherFrames : public testing::TestWithParam<FrameCase> {
  protected:
    ManualClock clock{kStart};
    sw::MotorController motors{clock, sw::EquatorialModel()};
    SkyWatcherServer server{motors};
};

// A fresh controller: the EQ6-R-like model, both axes stopped at 0x800000
// and not yet initialised.
TEST_P(SkyWatcherFrames, AnswersAsTheControllerDoes) {
    EXPECT_EQ(server.Receive(":"s + GetParam().frame + "\r"), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkyWatcherFrames,
    testing::Values(
        FrameCase{"Version", "e1", "=032723\r"}, FrameCase{"StepsPerRevolution", "a1", "=00B289\r"},
        FrameCase{"TimerFrequency", "b1", "=A7FD00\r"}, FrameCase{"HighSpeedRatio", "g1", "=10\r"},
        FrameCase{"StepsPerWorm", "s2", "=D5C300\r"}, FrameCase{"StatusAtPowerOn", "f1", "=100\r"},
        FrameCase{"PositionAtPowerOn", "j2", "=000080\r"}, FrameCase{"Initialise", "F3", "=\r"},
        FrameCase{"Mode", "G130", "=\r"}, FrameCase{"Period", "I1620000", "=\r"},
        FrameCase{"Target", "S1000090", "=\r"}, FrameCase{"SetPosition", "E2123456", "=\r"},
        FrameCase{"Stop", "K3", "=\r"}, FrameCase{"GuideRate", "P12", "=\r"},
        FrameCase{"UnknownCommand", "X1", "!0\r"},
        FrameCase{"ExtendedInquiryUnknown", "q1010000", "!0\r"}, FrameCase{"Empty", "", "!1\r"},
        FrameCase{"TooShort", "G10", "!1\r"}, FrameCase{"TooLong", "j11", "!1\r"},
        FrameCase{"NoHexDigit", "S10000G0", "!3\r"}, FrameCase{"NoAxis", "j4", "!3\r"},
        FrameCase{"QueryOfBothAxes", "j3", "!3\r"}, FrameCase{"NoSuchMode", "G150", "!3\r"},
        FrameCase{"NoSuchGuideRate", "P15", "!3\r"},
        FrameCase{"StartBeforeInitialise", "J1", "!4\r"}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

class SkyWatcherAxes : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(server.Receive(":F3\r"), "=\r"); }
    std::string Send(const std::string& frame) { return server.Receive(":" + frame + "\r"); }

    ManualClock clock{kStart};
    sw::MotorController motors{clock, sw::EquatorialModel()};
    SkyWatcherServer server{motors};
};

TEST_F(SkyWatcherAxes, SpeedModeStepsAtTheTimerRateOverThePeriod) {
    // 64935 ticks/s over 620 ticks a step: 104.7 steps/s, the EQ6-R's
    // sidereal rate.
    EXPECT_EQ(Send("G110"), "=\r");
    EXPECT_EQ(Send("I16C0200"), "=\r");  // 0x26C = 620
    EXPECT_EQ(Send("J1"), "=\r");
    EXPECT_EQ(Send("f1"), "=111\r");  // speed mode, forward, slow; running; initialised
    clock.Advance(100);
    EXPECT_EQ(Send("j1"), "=E92880\r");  // 0x8028E9: 10473 steps
    // Fast speed multiplies by the high-speed ratio; reverse runs back.
    EXPECT_EQ(Send("K1"), "=\r");
    EXPECT_EQ(Send("G131"), "=\r");
    EXPECT_EQ(Send("J1"), "=\r");
    EXPECT_EQ(Send("f1"), "=711\r");
    clock.Advance(1);
    EXPECT_EQ(Send("j1"), "=5E2280\r");  // 10473.4 - 1675.7 = 8798 steps
}

TEST_F(SkyWatcherAxes, GotoEndsAtTheTarget) {
    EXPECT_EQ(Send("G200"), "=\r");
    EXPECT_EQ(Send("S2" + sw::EncodePosition(100000)), "=\r");
    EXPECT_EQ(Send("J2"), "=\r");
    EXPECT_EQ(Send("f2"), "=411\r");  // goto, forward, fast; running; initialised
    clock.Advance(0.5);
    const std::string halfway = Send("j2");
    EXPECT_NE(halfway, "=" + sw::EncodePosition(100000) + "\r");
    EXPECT_NE(halfway, "=" + sw::EncodePosition(0) + "\r");
    clock.Advance(10);
    EXPECT_EQ(Send("j2"), "=" + sw::EncodePosition(100000) + "\r");
    EXPECT_EQ(Send("f2"), "=401\r");
}

TEST_F(SkyWatcherAxes, RefusesMotionSettingsWhileRunning) {
    EXPECT_EQ(Send("G200"), "=\r");
    EXPECT_EQ(Send("S2" + sw::EncodePosition(-900000)), "=\r");
    EXPECT_EQ(Send("J2"), "=\r");
    for (const char* frame : {"G200", "S2000080", "H2010000", "I2100000", "E2000080"}) {
        EXPECT_EQ(Send(frame), "!2\r") << frame;
    }
    EXPECT_EQ(Send("L2"), "=\r");
    EXPECT_EQ(Send("E2000080"), "=\r");
    EXPECT_EQ(Send("j2"), "=000080\r");
}

TEST_F(SkyWatcherAxes, TrackingRateChangesWhileRunning) {
    EXPECT_EQ(Send("G110"), "=\r");
    EXPECT_EQ(Send("I1" + sw::EncodeNumber24(620)), "=\r");
    EXPECT_EQ(Send("J1"), "=\r");
    EXPECT_EQ(Send("I1" + sw::EncodeNumber24(310)), "=\r");
}

}  // namespace
}  // namespace velno::sim
