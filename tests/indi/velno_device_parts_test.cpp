// indi_velno_telescope's pieces on their own: the host object's profile, the
// checks of the options that name files, units, when a goto has ended, and
// which sync serves a client's sync.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "coordinates.h"
#include "indi_host.h"
#include "options.h"
#include "slew_progress.h"
#include "sync_choice.h"

namespace velno_indi {
namespace {

constexpr double kArcminute = kPi / 180 / 60;

TEST(IndiHost, ServesTheOptionsAsTheLibrarysProfile) {
    IndiHost host(nullptr);
    host.SetSettings({"lx200.drv", 7, "/dev/pts/4"});
    EXPECT_EQ(host.GetProfileString("Telescope", "Driver", "x"), "lx200.drv");
    EXPECT_EQ(host.GetProfileString("telescope", "DRIVER", "x"), "lx200.drv");
    EXPECT_EQ(host.GetProfileInt("Telescope", "Port", 1), 7);
    EXPECT_EQ(host.GetProfileString("Ports", "COM7", ""), "/dev/pts/4");
    EXPECT_EQ(host.GetProfileString("ports", "com7", ""), "/dev/pts/4");
    // other ports and entries keep the library's defaults
    EXPECT_EQ(host.GetProfileString("Ports", "COM8", "d"), "d");
    EXPECT_EQ(host.GetProfileString("Other", "Driver", "d"), "d");
    EXPECT_EQ(host.GetProfileInt("Telescope", "Other", 5), 5);
}

TEST(IndiHost, AnEmptyDeviceLeavesTheLibrarysOwnMapping) {
    IndiHost host(nullptr);
    host.SetSettings({"lx200.drv", 1, ""});
    EXPECT_EQ(host.GetProfileString("Ports", "COM1", "default"), "default");
}

TEST(IndiHost, PassesMessagesOnAsOneLineWithTheirIcon) {
    std::vector<std::pair<std::string, velno::MessageIcon>> seen;
    IndiHost host(
        [&](const std::string& text, velno::MessageIcon icon) { seen.emplace_back(text, icon); });
    host.ShowMessage("first line\nsecond line\n", velno::MessageIcon::Error);
    host.ShowMessage("fine", velno::MessageIcon::Information);
    // A driver name a client gave, holding terminal escapes, in the text.
    host.ShowMessage("Unable to load\nx\x1b]0;owned\a\x1b[2J.drv", velno::MessageIcon::Error);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "first line second line");
    EXPECT_EQ(seen[0].second, velno::MessageIcon::Error);
    EXPECT_EQ(seen[1].second, velno::MessageIcon::Information);
    EXPECT_EQ(seen[2].first, "Unable to load x\\x1B]0;owned\\x07\\x1B[2J.drv");
}

TEST(IndiHost, RunsNoDialogAndGivesTheTelescopeMessagesInEnglish) {
    IndiHost host(nullptr);
    std::string text;
    EXPECT_TRUE(host.FindString(1071, text));
    EXPECT_NE(text.find("did not answer"), std::string::npos);
    EXPECT_TRUE(host.FindString(1072, text));
    EXPECT_NE(text.find("under the computer's control"), std::string::npos);
    EXPECT_FALSE(host.FindString(1000, text));
}

TEST(Options, DriverFileNames) {
    const std::pair<const char*, bool> cases[] = {
        {"lx200.drv", true},   {"my driver.drv", true}, {"", false},
        {".drv", false},       {"lx200.so", false},     {"../lx200.drv", false},
        {"/tmp/x.drv", false}, {"a\\b.drv", false},     {"a\nb.drv", false},
    };
    for (const auto& [name, usable] : cases) {
        EXPECT_EQ(DriverFileProblem(name).empty(), usable) << name;
    }
}

TEST(Options, PortDevices) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"/dev/ttyUSB0", true},
        {"/dev/pts/7", true},
        {"/dev/", false},
        {"ttyUSB0", false},
        {"/etc/passwd", false},
        {"/dev/../etc/passwd", false},
        {"/dev/pts/..", false},
    };
    for (const auto& [path, usable] : cases) {
        EXPECT_EQ(PortDeviceProblem(path).empty(), usable) << path;
    }
}

TEST(Coordinates, LongitudeBecomesEastPositiveRadians) {
    EXPECT_NEAR(DriverLongitude(13.4), DegreesToRadians(13.4), 1e-12);
    EXPECT_NEAR(DriverLongitude(241.5), DegreesToRadians(-118.5), 1e-12);
    EXPECT_NEAR(DriverLongitude(180), kPi, 1e-12);
    EXPECT_NEAR(DriverLongitude(360), 0, 1e-12);
}

TEST(Coordinates, HoursAndOffsets) {
    EXPECT_NEAR(NormalizedHours(RadiansToHours(-0.1)), 24 - RadiansToHours(0.1), 1e-12);
    EXPECT_EQ(NormalizedHours(24.0), 0.0);
    EXPECT_EQ(OffsetMinutes(1), 60);
    EXPECT_EQ(OffsetMinutes(-5.5), -330);
    EXPECT_EQ(OffsetMinutes(5.75), 345);
}

TEST(SlewProgress, ArrivesWhenStillNearTheTarget) {
    SlewProgress progress;
    const EquatorialRadians target{1.0, 0.5};
    progress.Start(target);
    EXPECT_EQ(progress.Next({0.8, 0.3}), SlewProgress::Verdict::Moving);
    EXPECT_EQ(progress.Next({0.95, 0.45}), SlewProgress::Verdict::Moving);
    EXPECT_EQ(progress.Next({1.0, 0.5}), SlewProgress::Verdict::Moving);  // first read there
    EXPECT_EQ(progress.Next({1.0, 0.5 + 0.2 * kArcminute}), SlewProgress::Verdict::Arrived);
}

TEST(SlewProgress, AMountThatHasNotStartedIsNotArrived) {
    SlewProgress progress;
    progress.Start({1.0, 0.5});
    EXPECT_EQ(progress.Next({0.5, 0.2}), SlewProgress::Verdict::Moving);
    EXPECT_EQ(progress.Next({0.5, 0.2}), SlewProgress::Verdict::Moving);
}

TEST(SlewProgress, AMountStandingStillElsewhereHasStoppedAway) {
    SlewProgress progress;
    progress.Start({1.0, 0.5});
    SlewProgress::Verdict verdict = SlewProgress::Verdict::Moving;
    int reads = 0;
    while (verdict == SlewProgress::Verdict::Moving && reads < 100) {
        verdict = progress.Next({0.5, 0.2});
        ++reads;
    }
    EXPECT_EQ(verdict, SlewProgress::Verdict::StoppedAway);
    EXPECT_EQ(reads, SlewProgress::kStillReadsAway + 1);
}

TEST(SlewProgress, SeparationAcrossZeroHours) {
    EXPECT_NEAR(Separation({0.001, 0}, {2 * kPi - 0.001, 0}), 0.002, 1e-9);
}

struct SyncCase {
    const char* name;
    bool hasGoto;
    double offsetRadians;  // of the requested position from the last goto
    int onPositionAnswer;
    int onGotoTargetAnswer;
    SyncOutcome expected;
    std::vector<std::string> calls;
};

class SyncChoice : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncChoice, TriesTheCoordinatesFirstAndTheGotoTargetOnlyWhereItIsTheSame) {
    const SyncCase& c = GetParam();
    const EquatorialRadians gotoTarget{1.0, 0.5};
    const EquatorialRadians position{1.0, 0.5 + c.offsetRadians};
    std::vector<std::string> calls;
    const SyncCalls record{[&](const EquatorialRadians& p) {
                               calls.push_back(p.dec == position.dec ? "position" : "elsewhere");
                               return c.onPositionAnswer;
                           },
                           [&] {
                               calls.push_back("goto target");
                               return c.onGotoTargetAnswer;
                           }};
    const std::optional<EquatorialRadians> lastGoto =
        c.hasGoto ? std::optional<EquatorialRadians>(gotoTarget) : std::nullopt;
    EXPECT_EQ(SyncOn(position, lastGoto, kArcminute, record), c.expected);
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncChoice,
                         ::testing::Values(SyncCase{"AnyCoordinatesWhereTheDriverCan",
                                                    false,
                                                    0.2,
                                                    1,
                                                    1,
                                                    SyncOutcome::kSyncedOnPosition,
                                                    {"position"}},
                                           SyncCase{"GotoTargetThroughTheSyncOnAPosition",
                                                    true,
                                                    0.0,
                                                    1,
                                                    1,
                                                    SyncOutcome::kSyncedOnPosition,
                                                    {"position"}},
                                           SyncCase{"OldDriverOnTheGotoTarget",
                                                    true,
                                                    0.5 * kArcminute,
                                                    0,
                                                    1,
                                                    SyncOutcome::kSyncedOnGotoTarget,
                                                    {"position", "goto target"}},
                                           SyncCase{"OldDriverElsewhere",
                                                    true,
                                                    2 * kArcminute,
                                                    0,
                                                    1,
                                                    SyncOutcome::kOnlyOnGotoTarget,
                                                    {"position"}},
                                           SyncCase{"OldDriverWithoutAGoto",
                                                    false,
                                                    0.0,
                                                    0,
                                                    1,
                                                    SyncOutcome::kOnlyOnGotoTarget,
                                                    {"position"}},
                                           SyncCase{"RefusedBothWays",
                                                    true,
                                                    0.0,
                                                    0,
                                                    0,
                                                    SyncOutcome::kRefused,
                                                    {"position", "goto target"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno_indi
