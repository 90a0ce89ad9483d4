// INDI's own mount drivers move and guide telescope-sim: the direction
// buttons at a chosen speed and timed guide pulses, measured at the
// simulator. A move covers the speed times the time between the start and
// stop commands as the simulator's traffic log timed them; a 2 s pulse at
// half the sidereal rate moves 15 arcseconds in declination. The Celestron
// driver also reads the pier side, which a goto across the meridian changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "serial_mount.h"
#include "test_host.h"

namespace velno::test {
namespace {

using namespace std::chrono_literals;

constexpr double kSiderealDegreesPerSecond = 15.0 * 1.00273790935 / 3600;

struct MotionPeer {
    const char* name;
    SerialMountSetup setup;
    const char* slewRate;            // the TELESCOPE_SLEW_RATE element chosen
    double degreesPerSecond;         // the simulator's speed for it
    const char* moveStart;           // the command that starts the move north
    const char* moveStop;            // ... and stops it
    const char* guideNorth;          // a 2 s guide pulse north
    bool readsRightAscensionFinely;  // to the arcsecond (LX200: 15 arcseconds)
    bool reportsPierSide;
};

void PrintTo(const MotionPeer& peer, std::ostream* out) {
    *out << peer.name;
}

// The site of telescope-sim as the peers run it: 52 N 13 E, real time.
const std::vector<std::string> kSimArguments = {"--latitude", "52", "--longitude", "13"};

const MotionPeer kMotionPeers[] = {
    // INDI's "2x" of four LX200 speeds is centering (:RC#): 16x sidereal.
    {"Lx200Standard",
     {"lx200", "indi_lx200generic", "Standard LX200", kSimArguments},
     "2x",
     16 * kSiderealDegreesPerSecond,
     "^:Mn#$",
     "^:Qn#$",
     "^:Mgn2000#$",
     false,
     false},
    // The Celestron driver's "3x" is hand-controller rate 3: 8x sidereal.
    // Looking east of the meridian its north is the Dec motor's positive
    // way (0x24); it guides with the motor's own pulses (0x26).
    {"CelestronGps",
     {"nexstar", "indi_celestron_gps", "Celestron GPS", kSimArguments},
     "3x",
     8 * kSiderealDegreesPerSecond,
     "^P\\x02\\x11\\x24\\x03",
     "^P\\x02\\x11[\\x24\\x25]\\x00",
     "^P\\x03\\x11\\x26\\x32\\xC8",
     true,
     true},
};

// Seconds since midnight UTC of a traffic-log line's time stamp
// ("2026-12-18T07:29:05.096Z client -> mount ...").
std::optional<double> LineTime(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT(\d\d):(\d\d):(\d\d\.\d+)Z )");
    std::smatch parts;
    if (!std::regex_search(line, parts, stamp)) {
        return std::nullopt;
    }
    return std::stoi(parts[1]) * 3600.0 + std::stoi(parts[2]) * 60.0 + std::stod(parts[3]);
}

class PeerMotionTest : public ::testing::TestWithParam<MotionPeer> {
  protected:
    void SetUp() override {
        mount = std::make_unique<SerialMount>(scratch.path(), GetParam().setup);
        ASSERT_TRUE(mount->Set("CONNECTION.CONNECT=On"));
        ASSERT_TRUE(Eventually([&] { return mount->Get("CONNECTION._STATE") == "Ok"; }));
    }

    static bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    double Number(const std::string& path) {
        const std::string text = mount->Get(path);
        return text.empty() ? NAN : std::stod(text);
    }
    double Dec() { return Number("EQUATORIAL_EOD_COORD.DEC"); }
    double Ra() { return Number("EQUATORIAL_EOD_COORD.RA"); }
    // The position once INDI has polled the mount at rest (its polling
    // period is a second).
    void Settle() { std::this_thread::sleep_for(2500ms); }
    bool GotoAndArrive(double raHours, double decDegrees) {
        return mount->Set("ON_COORD_SET.TRACK=On") &&
               mount->Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(raHours) + ";" +
                          std::to_string(decDegrees)) &&
               Eventually([&] {
                   const double raOff = std::remainder(Ra() - raHours, 24.0) * 15;
                   return std::fabs(Dec() - decDegrees) < 0.01 && std::fabs(raOff) < 0.01;
               });
    }
    // The simulator's time for the last command sent that matches `pattern`.
    std::optional<double> WhenSent(const char* pattern) {
        const std::regex command(pattern);
        std::ifstream log(mount->LogPath());
        std::optional<double> when;
        std::string line;
        const std::string marker = " client -> mount ";
        while (std::getline(log, line)) {
            const auto at = line.find(marker);
            if (at != std::string::npos) {
                const std::vector<std::string> chunk = LoggedChunks(line, "client -> mount");
                if (!chunk.empty() && std::regex_search(chunk.front(), command)) {
                    when = LineTime(line);
                }
            }
        }
        return when;
    }

    TempDir scratch;
    std::unique_ptr<SerialMount> mount;
};

TEST_P(PeerMotionTest, MovesNorthAtTheChosenSpeedAndGuidesFifteenArcseconds) {
    const MotionPeer& peer = GetParam();
    // Two hours east of the meridian, 40 degrees north: the telescope looks
    // east from the west side of the pier.
    ASSERT_TRUE(Eventually([&] { return std::fabs(Dec() - 52) < 0.1; }));
    const double lst = Ra();
    ASSERT_TRUE(GotoAndArrive(std::fmod(lst + 2, 24), 40));
    if (peer.reportsPierSide) {
        EXPECT_TRUE(
            Eventually([&] { return mount->Get("TELESCOPE_PIER_SIDE.PIER_WEST") == "On"; }));
    }
    Settle();

    // The button: north at the chosen speed for about three seconds.
    ASSERT_TRUE(mount->Set(std::string("TELESCOPE_SLEW_RATE.") + peer.slewRate + "=On"));
    std::this_thread::sleep_for(500ms);
    const double beforeMove = Dec();
    ASSERT_TRUE(mount->Set("TELESCOPE_MOTION_NS.MOTION_NORTH=On"));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(mount->Set("TELESCOPE_MOTION_NS.MOTION_NORTH=Off"));
    Settle();
    const double afterMove = Dec();
    const std::optional<double> started = WhenSent(peer.moveStart);
    const std::optional<double> stopped = WhenSent(peer.moveStop);
    ASSERT_TRUE(started && stopped) << "the move did not reach the mount as expected";
    ASSERT_GT(*stopped, *started);
    // The readings resolve an arcsecond; the log's times a millisecond.
    const double expected = peer.degreesPerSecond * (*stopped - *started) * 3600;
    EXPECT_NEAR((afterMove - beforeMove) * 3600, expected, 2.0);

    // The guider's pulse: 2000 ms north at the guide rate, half sidereal.
    if (std::string(peer.setup.indiDriver) == "indi_lx200generic") {
        // The driver sends :Mg only once its "Use Pulse Cmd" switch is set.
        ASSERT_TRUE(mount->Set("Use Pulse Cmd.Off=On"));
        ASSERT_TRUE(mount->Set("Use Pulse Cmd.On=On"));
    }
    const double beforeGuide = Dec();
    const double raBeforeGuide = Ra();
    ASSERT_TRUE(mount->Set("TELESCOPE_TIMED_GUIDE_NS.TIMED_GUIDE_N;TIMED_GUIDE_S=2000;0"));
    EXPECT_TRUE(Eventually([&] { return WhenSent(peer.guideNorth).has_value(); }, 10s));
    EXPECT_TRUE(
        Eventually([&] { return mount->Get("TELESCOPE_TIMED_GUIDE_NS._STATE") != "Busy"; }, 10s));
    Settle();
    EXPECT_NEAR((Dec() - beforeGuide) * 3600, 0.5 * kSiderealDegreesPerSecond * 3600 * 2, 1.5);
    if (peer.readsRightAscensionFinely) {
        EXPECT_NEAR((Ra() - raBeforeGuide) * 15 * 3600, 0, 1.0) << "the pulse moved RA";
    }

    // Across the meridian the pier side changes.
    if (peer.reportsPierSide) {
        ASSERT_TRUE(GotoAndArrive(std::fmod(lst + 22, 24), 40));
        EXPECT_TRUE(
            Eventually([&] { return mount->Get("TELESCOPE_PIER_SIDE.PIER_EAST") == "On"; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Indi, PeerMotionTest, ::testing::ValuesIn(kMotionPeers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::test
