// goto <name> and find, run as a separate process: against telescope-sim
// (lx200.drv) standing where a test puts it, so that an object is up or
// down whatever the hour the test runs at; the simulator's traffic log shows
// what reached the mount, and the test asks the mount itself where it points.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../drivers/mount_line.h"
#include "../drivers/simulator_process.h"
#include "angles.h"
#include "catalogue.h"
#include "catalogue_commands.h"
#include "process_runner.h"
#include "sky.h"
#include "sky_names.h"
#include "solar_bodies.h"
#include "sun_targets.h"
#include "system.h"

namespace telescopectl::test {
namespace {

namespace fs = std::filesystem;
using velno::test::MountLine;

constexpr double kHangGuardSeconds = 120.0;
constexpr double kArrivalArcminutes = 1.0;  // the LX200 position is read to 1 s and 1"

bool SimulatorBuilt() {
    const fs::path bin = fs::path(TELESCOPECTL_PATH).parent_path();
    return fs::exists(bin / "telescope-sim") && fs::exists(bin / "drivers" / "lx200.drv");
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The place of date of a named object now, in hours and degrees.
std::pair<double, double> OfDateNow(const std::string& name) {
    const auto target = LookUpName(name);
    const double now = UtcSecondsNow();
    if (target->body) {
        const Equatorial place = SolarBodyOfDate(*target->body, now, nullptr);
        return {RadiansToHours(place.raRadians), RadiansToDegrees(place.decRadians)};
    }
    const Equatorial place = CatalogueToDate(
        {HoursToRadians(target->object->raHours), DegreesToRadians(target->object->decDegrees)},
        now);
    return {RadiansToHours(place.raRadians), RadiansToDegrees(place.decRadians)};
}

// The east longitude (degrees) from which `name` stands at hour angle
// `hourAngle` now: 0 on the meridian, 12 at its lowest.
double LongitudeWhere(const std::string& name, double hourAngle) {
    const double lst = OfDateNow(name).first + hourAngle;
    double hours = std::fmod(lst - GreenwichSiderealHours(std::time(nullptr)), 24.0);
    hours = hours > 12.0 ? hours - 24.0 : hours < -12.0 ? hours + 24.0 : hours;
    return hours * 15.0;
}

class TelescopectlByName : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!SimulatorBuilt()) {
            GTEST_SKIP() << "telescope-sim or lx200.drv is not built";
        }
        char pattern[] = "/tmp/telescopectl-names-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        sim_.reset();
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    /// Starts the simulator at the site and writes settings that use it;
    /// `keepSite`: the settings name the site too ([Site]).
    void StandAt(double latitude, double longitude, bool keepSite = true) {
        const fs::path bin = fs::path(TELESCOPECTL_PATH).parent_path();
        sim_ = std::make_unique<velno::test::SimulatorProcess>(
            (bin / "telescope-sim").string(),
            std::vector<std::string>{"--protocol=lx200", "--latitude=" + std::to_string(latitude),
                                     "--longitude=" + std::to_string(longitude), "--time-scale=50",
                                     "--log=" + log().string()});
        std::ofstream settings(root_ / "telescopectl.ini");
        settings << "[Telescope]\nDriver=lx200.drv\nPort=7\n[Ports]\nCOM7=" << sim_->DevicePath()
                 << "\n";
        if (keepSite) {
            settings << "[Site]\nLatitude=" << latitude << "\nLongitude=" << longitude << "\n";
        }
    }
    fs::path log() const { return root_ / "sim.log"; }

    ProcessResult Run(std::vector<std::string> arguments,
                      std::map<std::string, std::string> environment = {}) {
        arguments.insert(arguments.begin(), TELESCOPECTL_PATH);
        environment["XDG_CONFIG_HOME"] = root_.string();
        environment["VELNO_SIMULATOR_TIME_SCALE"] = "50";
        ProcessResult result = RunProcess(arguments, environment, kHangGuardSeconds);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }

    /// Whether any byte reached the simulated mount.
    bool MountHeardAnything() const {
        return ReadAll(log()).find("client -> mount") != std::string::npos;
    }

    /// Arcminutes between where the mount points and `name`'s place of date.
    double MountArcminutesFrom(const std::string& name) {
        MountLine line(sim_->DevicePath());
        EXPECT_TRUE(line.IsOpen());
        const auto mount = line.RaDecDegrees(true);
        EXPECT_TRUE(mount.has_value());
        if (!mount) {
            return 1e9;
        }
        const auto [raHours, decDegrees] = OfDateNow(name);
        return AngularDistanceDegrees(
                   {DegreesToRadians(mount->first), DegreesToRadians(mount->second)},
                   {HoursToRadians(raHours), DegreesToRadians(decDegrees)}) *
               60.0;
    }

    fs::path root_;
    std::unique_ptr<velno::test::SimulatorProcess> sim_;
};

TEST_F(TelescopectlByName, GotoM42ArrivesAtItsPlaceOfDate) {
    StandAt(10.0, LongitudeWhere("M42", -2.0));  // two hours east of the meridian
    ProcessResult result = Run({"goto", "m", "42"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("M 42: nebula"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("J2000    05h35m17.1s"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("is now   "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Altitude "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("arrived"), std::string::npos) << result.out;
    EXPECT_LT(MountArcminutesFrom("M42"), kArrivalArcminutes);
}

TEST_F(TelescopectlByName, BelowTheHorizonIsRefusedBeforeAnythingIsSent) {
    StandAt(0.0, LongitudeWhere("Vega", 12.0));  // Vega at its lowest
    ProcessResult result = Run({"goto", "Vega"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("Vega is below the horizon: altitude -"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("it rises at "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("local time"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Slewing"), std::string::npos) << result.out;
    EXPECT_FALSE(MountHeardAnything()) << ReadAll(log());
}

TEST_F(TelescopectlByName, AStarThatNeverRisesHereIsRefusedSayingSo) {
    StandAt(60.0, 0.0);
    ProcessResult result = Run({"goto", "Canopus"});  // Dec -52.7: never above 60N's horizon
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("never rises at this latitude"), std::string::npos) << result.err;
    EXPECT_FALSE(MountHeardAnything()) << ReadAll(log());
}

// Every goto keeps away from the Sun, named or typed in: the Sun overhead
// at the simulator's site, each target of the table by name where it has
// one and by its coordinates of date.
class TelescopectlNearTheSun : public TelescopectlByName,
                               public ::testing::WithParamInterface<velno::test::SunTarget> {
  protected:
    void Expect(const ProcessResult& result, bool refused) {
        const std::string traffic = ReadAll(log());
        if (refused) {
            EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
            EXPECT_NE(result.err.find("degrees from the Sun"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("--yes-i-have-a-solar-filter"), std::string::npos);
            EXPECT_EQ(traffic.find(":MS#"), std::string::npos) << traffic;
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            EXPECT_NE(traffic.find(":MS#"), std::string::npos) << traffic;
        }
    }
};

TEST_P(TelescopectlNearTheSun, TypedInIsHeldToTheDistance) {
    StandAt(0.0, LongitudeWhere("Sun", 0.0));
    const velno::test::SunTarget& target = GetParam();
    ProcessResult result =
        Run({"goto", std::to_string(target.raHours), std::to_string(target.decDegrees)});
    Expect(result, target.refused);
    if (target.refused) {
        char distance[16];
        std::snprintf(distance, sizeof distance, "%.1f", target.sunDistanceDegrees);
        EXPECT_NE(result.err.find(std::string("the target is ") + distance), std::string::npos)
            << result.err;
    }
}

TEST_P(TelescopectlNearTheSun, ByNameIsHeldToTheDistance) {
    if (GetParam().body.empty()) {
        GTEST_SKIP() << "no name";
    }
    StandAt(0.0, LongitudeWhere("Sun", 0.0));
    Expect(Run({"goto", GetParam().body}), GetParam().refused);
}

TEST_P(TelescopectlNearTheSun, GoesWithTheSolarFilterOption) {
    if (!GetParam().refused) {
        GTEST_SKIP() << "allowed anyway";
    }
    StandAt(0.0, LongitudeWhere("Sun", 0.0));
    const velno::test::SunTarget& target = GetParam();
    ProcessResult result = Run({"goto", std::to_string(target.raHours),
                                std::to_string(target.decDegrees), "--yes-i-have-a-solar-filter"});
    Expect(result, false);
    EXPECT_NE(result.out.find("WARNING: pointing "), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Targets, TelescopectlNearTheSun,
                         ::testing::ValuesIn(velno::test::SunTargetsNow()),
                         [](const auto& info) { return info.param.name; });

TEST_F(TelescopectlByName, TheSunIsRefusedWithoutTheSolarFilterOption) {
    StandAt(0.0, LongitudeWhere("Sun", 0.0));  // the Sun overhead
    ProcessResult result = Run({"goto", "Sun"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("--yes-i-have-a-solar-filter"), std::string::npos) << result.err;
    EXPECT_FALSE(MountHeardAnything()) << ReadAll(log());
}

TEST_F(TelescopectlByName, TheSunWithTheSolarFilterOptionGoesWithAWarning) {
    StandAt(0.0, LongitudeWhere("Sun", -1.0));
    ProcessResult result = Run({"goto", "sun", "--yes-i-have-a-solar-filter"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("WARNING: pointing 0.0 degrees from the Sun"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("arrived"), std::string::npos) << result.out;
    // The Sun's apparent place, of date and topocentric, against the
    // geocentric one the test computes: the Sun's parallax is 9".
    EXPECT_LT(MountArcminutesFrom("Sun"), kArrivalArcminutes);
}

TEST_F(TelescopectlByName, WithoutAKnownSiteTheGotoGoesAheadSayingTheHorizonIsUnchecked) {
    StandAt(10.0, LongitudeWhere("Betelgeuse", 1.0), /*keepSite=*/false);
    ProcessResult result = Run({"goto", "betelgeuse"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Horizon  not checked: the site is not known"), std::string::npos)
        << result.out;
    EXPECT_LT(MountArcminutesFrom("Betelgeuse"), kArrivalArcminutes);
}

TEST_F(TelescopectlByName, SiteOptionWinsOverTheSettings) {
    StandAt(0.0, LongitudeWhere("Vega", 12.0));  // Vega down at the simulator...
    // ...but up where --site says the observer stands: the check is the
    // site's, and the mount's own horizon then refuses the slew.
    ProcessResult result =
        Run({"goto", "Vega", "--site", "0," + std::to_string(LongitudeWhere("Vega", 0.0))});
    EXPECT_NE(result.out.find("(--site)"), std::string::npos) << result.out << result.err;
    EXPECT_TRUE(MountHeardAnything());
}

TEST_F(TelescopectlByName, AnUnreadableSiteInTheSettingsIsAUsageErrorBeforeAnySession) {
    std::ofstream(root_ / "telescopectl.ini") << "[Site]\nLatitude=north\nLongitude=0\n";
    ProcessResult result = Run({"goto", "Vega"});
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_NE(result.err.find("the site in"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("cannot be read ([Site] Latitude=north"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("could not open a session"), std::string::npos) << result.err;
}

TEST(LocalTimeText, GivesTheLocalClockToTheMinuteWithItsOffset) {
    const std::optional<std::string> zone = Environment("TZ");
    SetEnvironment("TZ", "UTC");
    tzset();
    EXPECT_EQ(LocalTimeText(0.0), "00:00 local time on 1970-01-01 (UTC+00:00)");
    EXPECT_EQ(LocalTimeText(90.0), "00:02 local time on 1970-01-01 (UTC+00:00)");
    EXPECT_EQ(LocalTimeText(1798761540.0), "23:59 local time on 2026-12-31 (UTC+00:00)");
    if (zone) {
        SetEnvironment("TZ", *zone);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(TelescopectlByName, UnknownNameIsAUsageErrorOfferingTheClosestNames) {
    ProcessResult result = Run({"goto", "Betelguese"});
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_NE(result.err.find("no object is named \"Betelguese\"; did you mean Betelgeuse?"),
              std::string::npos)
        << result.err;
}

TEST_F(TelescopectlByName, FindListsMatchesWithoutATelescope) {
    ProcessResult result = Run({"find", "orion"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // Columns at least two spaces apart, the shown name first.
    EXPECT_TRUE(
        std::regex_search(result.out, std::regex("(^|\n)M 42  +nebula  +05h35m17.1s  -05\xC2\xB0"
                                                 "23'25\" J2000")))
        << result.out;
    ProcessResult all = Run({"find", ""});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_TRUE(std::regex_search(all.out, std::regex("(^|\n)Rigil Kentaurus  +star  ")))
        << all.out;
    EXPECT_NE(result.out.find("Betelgeuse"), std::string::npos) << result.out;  // alpha Orionis
    ProcessResult none = Run({"find", "vgea"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("the closest names: Vega"), std::string::npos) << none.err;
}

// The Moon and planets go to their apparent place of date seen from the
// site; for the Moon that is the topocentric place, up to a degree from the
// geocentric one (here, three hours from the meridian at the equator, some
// 40 arcminutes).
class TelescopectlGoesToABody : public TelescopectlByName,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(TelescopectlGoesToABody, AtItsTopocentricPlaceOfDate) {
    const std::string name = GetParam();
    const GeoSite site{0.0, LongitudeWhere(name, -3.0)};
    StandAt(site.latitudeDegrees, site.longitudeDegrees);
    ProcessResult result = Run({"goto", name});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(name + ": "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("seen from the site"), std::string::npos) << result.out;

    MountLine line(sim_->DevicePath());
    const auto mount = line.RaDecDegrees(true);
    ASSERT_TRUE(mount.has_value());
    const Equatorial pointed{DegreesToRadians(mount->first), DegreesToRadians(mount->second)};
    const int body = *LookUpName(name)->body;
    const double now = UtcSecondsNow();
    EXPECT_LT(AngularDistanceDegrees(pointed, SolarBodyOfDate(body, now, &site)) * 60.0,
              kArrivalArcminutes);
    if (name == "Moon") {
        EXPECT_GT(AngularDistanceDegrees(pointed, SolarBodyOfDate(body, now, nullptr)) * 60.0,
                  20.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, TelescopectlGoesToABody,
                         ::testing::Values("Moon", "Mars", "Jupiter", "Saturn"),
                         [](const auto& info) { return std::string(info.param); });

// With --simulator the site is the simulator's own, Greenwich: Polaris is
// always up there, Canopus never.
TEST_F(TelescopectlByName, SimulatorRunsKnowTheSimulatorsSite) {
    ProcessResult up = Run({"--simulator", "goto", "Polaris"});
    EXPECT_EQ(up.exitCode, 0) << up.out << up.err;
    EXPECT_NE(up.out.find("the simulator's site, Greenwich"), std::string::npos) << up.out;
    EXPECT_NE(up.out.find("arrived"), std::string::npos) << up.out;
    ProcessResult down = Run({"--simulator", "goto", "Canopus"});
    EXPECT_EQ(down.exitCode, 1) << down.out << down.err;
    EXPECT_NE(down.err.find("never rises"), std::string::npos) << down.err;
}

}  // namespace
}  // namespace telescopectl::test
