// Interoperability with software nobody here wrote: INDI 1.9.9's own mount
// drivers drive telescope-sim over its pseudo-terminal (and, in INDI's
// network mode, over its TCP port), through a real
// indiserver, with INDI's command-line client (indi_setprop/indi_getprop)
// asking. Each operation is checked on the simulator's side: the command
// reached the mount (its traffic log) and the mount's answers are what INDI
// reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "serial_mount.h"
#include "test_host.h"

namespace velno::test {
namespace {

using namespace std::chrono_literals;

constexpr double kLatitude = 52.0;

// An operation the INDI driver does not offer (it defines no property
// for it).
constexpr const char* kNotOffered = "-";

// The INDI driver, and how to recognise each command in what it sent to
// the mount.
struct Peer {
    const char* name;
    SerialMountSetup setup;
    const char* gotoCommand;   // a pattern for the goto
    const char* syncCommand;   // ... the sync
    const char* timeCommand;   // ... setting the time (null: the driver sends none)
    const char* siteCommand;   // ... setting the site (null: the driver sends none)
    const char* abortCommand;  // ... stopping a goto
    const char* parkCommand;   // ... parking
};

void PrintTo(const Peer& peer, std::ostream* out) {
    *out << peer.name;
}

// The simulated mount moves twice as fast as in real time (the park is the
// longest wait); the goto that is aborted is long enough to be stopped on
// its way all the same.
constexpr const char* kTimeScale = "2";

SerialMountSetup Lx200(const char* driver, const char* device) {
    return {"lx200",
            driver,
            device,
            {"--latitude", "52", "--longitude", "13", "--time-scale", kTimeScale}};
}

// The site step sets latitude 48.5 degrees: 48 degrees 30 minutes.
const Peer kLx200Patterns = {
    "", {}, ":MS#", ":CM#", ":SL ?\\d\\d:\\d\\d:\\d\\d#", ":St ?\\+?48[*\xDF:]30", ":Q#", ":hP#"};

Peer Lx200Peer(const char* name, const char* driver, const char* device) {
    Peer peer = kLx200Patterns;
    peer.name = name;
    peer.setup = Lx200(driver, device);
    return peer;
}

// The Classic handbox has no park command: INDI slews it to the park
// position instead.
Peer Lx200ClassicPeer() {
    Peer peer = Lx200Peer("Lx200Classic", "indi_lx200classic", "LX200 Classic");
    peer.parkCommand = ":MS#";
    return peer;
}

// INDI's minimal LX200 driver reads, slews, syncs and aborts, nothing more.
Peer Lx200BasicPeer() {
    Peer peer = Lx200Peer("Lx200Basic", "indi_lx200basic", "LX200 Basic");
    peer.timeCommand = kNotOffered;
    peer.siteCommand = kNotOffered;
    peer.parkCommand = kNotOffered;
    return peer;
}

// INDI's generic LX200 driver in its network mode, as it reaches a mount
// behind a Wi-Fi bridge: telescope-sim serves a TCP port.
Peer Lx200TcpPeer() {
    Peer peer = Lx200Peer("Lx200StandardTcp", "indi_lx200generic", "Standard LX200");
    peer.setup.tcp = true;
    return peer;
}

const Peer kPeers[] = {
    Lx200Peer("Lx200Standard", "indi_lx200generic", "Standard LX200"),
    Lx200TcpPeer(),
    Lx200Peer("Lx200Autostar", "indi_lx200autostar", "LX200 Autostar"),
    Lx200ClassicPeer(),
    Lx200Peer("Lx200Gps", "indi_lx200gps", "LX200 GPS"),
    Lx200Peer("Lx200Sixteen", "indi_lx200_16", "LX200 16"),
    Lx200BasicPeer(),
    {"CelestronGps",
     {"nexstar",
      "indi_celestron_gps",
      "Celestron GPS",
      {"--latitude", "52", "--longitude", "13", "--time-scale", kTimeScale}},
     "^r[0-9A-F]{8},[0-9A-F]{8}$",
     "^s[0-9A-F]{8},[0-9A-F]{8}$",
     // INDI's Celestron driver leaves the site and time of an aligned hand
     // controller alone ("not necessary since mount is already aligned"),
     // and telescope-sim's is aligned.
     nullptr,
     nullptr,
     "^M$",
     "^[bB]"},
};

class PeerTest : public ::testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        mount = std::make_unique<SerialMount>(scratch.path(), GetParam().setup);
    }

    // Polls INDI until `ready` holds for the value of "property.element".
    bool Eventually(const std::string& path, const std::function<bool(const std::string&)>& ready,
                    std::chrono::seconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready(mount->Get(path))) {
                return true;
            }
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    bool EventuallyReads(const std::string& path, const std::string& value) {
        return Eventually(path, [&](const std::string& got) { return got == value; });
    }
    bool EventuallyNear(const std::string& path, double value, double tolerance) {
        return Eventually(path, [&](const std::string& got) {
            return !got.empty() && std::fabs(std::stod(got) - value) < tolerance;
        });
    }
    double Number(const std::string& path) {
        const std::string text = mount->Get(path);
        return text.empty() ? NAN : std::stod(text);
    }
    // The commands sent since the last call.
    std::vector<std::string> SentSinceLastStep() {
        std::vector<std::string> chunks = mount->SentChunks();
        const std::size_t from = std::min(step_, chunks.size());
        step_ = chunks.size();
        return std::vector<std::string>(chunks.begin() + static_cast<std::ptrdiff_t>(from),
                                        chunks.end());
    }
    // Waits until the mount has been sent a command matching `pattern`
    // since the step began.
    bool MountReceives(const char* pattern) {
        const std::regex command(pattern);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& chunk : SentSinceLastStep()) {
                if (std::regex_search(chunk, command)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    void BeginStep() { SentSinceLastStep(); }
    // Checks a setting reached the mount, or that the driver, as it says
    // it does, sent nothing (`pattern` null: nothing like `anyOf` was sent).
    void ExpectMountReceives(const char* pattern, const char* anyOf) {
        if (pattern != nullptr) {
            EXPECT_TRUE(MountReceives(pattern)) << pattern;
            return;
        }
        std::this_thread::sleep_for(3s);
        const std::regex command(anyOf);
        for (const std::string& chunk : SentSinceLastStep()) {
            EXPECT_FALSE(std::regex_search(chunk, command)) << chunk;
        }
    }
    bool Offers(const char* command, const std::string& property) {
        if (command != nullptr && std::string(command) == kNotOffered) {
            EXPECT_EQ(mount->Get(property), "") << "the driver does offer " << property;
            return false;
        }
        return true;
    }
    bool Goto(const char* mode, double raHours, double decDegrees) {
        return mount->Set(std::string("ON_COORD_SET.") + mode + "=On") &&
               mount->Set("EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(raHours) + ";" +
                          std::to_string(decDegrees));
    }
    void Connect() {
        ASSERT_TRUE(mount->Set("CONNECTION.CONNECT=On"));
        ASSERT_TRUE(EventuallyReads("CONNECTION._STATE", "Ok"));
    }

    TempDir scratch;
    std::unique_ptr<SerialMount> mount;

  private:
    std::size_t step_ = 0;
};

TEST_P(PeerTest, ConnectsReadsSetsSiteAndTimeGoesSyncsAbortsAndParks) {
    const Peer& peer = GetParam();
    Connect();

    // Read: telescope-sim starts at the zenith, so Dec is the latitude.
    EXPECT_TRUE(EventuallyNear("EQUATORIAL_EOD_COORD.DEC", kLatitude, 0.1));

    // Site: 48.5 N, 8.25 E.
    if (Offers(peer.siteCommand, "GEOGRAPHIC_COORD.LAT")) {
        BeginStep();
        ASSERT_TRUE(mount->Set("GEOGRAPHIC_COORD.LAT;LONG;ELEV=48.5;8.25;200"));
        ExpectMountReceives(peer.siteCommand, "^W[\\s\\S]{8}$");
    }

    // Time: now, at UTC+2.
    if (Offers(peer.timeCommand, "TIME_UTC.UTC")) {
        char utc[32];
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        std::strftime(utc, sizeof utc, "%Y-%m-%dT%H:%M:%S", &parts);
        BeginStep();
        ASSERT_TRUE(mount->Set(std::string("TIME_UTC.UTC;OFFSET=") + utc + ";2"));
        ExpectMountReceives(peer.timeCommand, "^H[\\s\\S]{8}$");
    }

    // Goto 3 degrees south of where the mount points; it arrives there.
    const double ra = Number("EQUATORIAL_EOD_COORD.RA");
    const double dec = Number("EQUATORIAL_EOD_COORD.DEC");
    ASSERT_FALSE(std::isnan(ra));
    BeginStep();
    ASSERT_TRUE(Goto("TRACK", ra, dec - 3.0));
    EXPECT_TRUE(MountReceives(peer.gotoCommand));
    EXPECT_TRUE(EventuallyNear("EQUATORIAL_EOD_COORD.DEC", dec - 3.0, 0.02));

    // Sync one degree north of there: the mount then reports that place.
    BeginStep();
    ASSERT_TRUE(Goto("SYNC", ra, dec - 2.0));
    EXPECT_TRUE(MountReceives(peer.syncCommand));
    EXPECT_TRUE(EventuallyNear("EQUATORIAL_EOD_COORD.DEC", dec - 2.0, 0.02));

    // Abort a long goto (78 degrees: ten seconds at twice 4 degrees/s, low
    // in the south but above the horizon): the mount stops short of the
    // target.
    ASSERT_TRUE(Goto("TRACK", ra, dec - 80.0));
    std::this_thread::sleep_for(2s);
    BeginStep();
    ASSERT_TRUE(mount->Set("TELESCOPE_ABORT_MOTION.ABORT=On"));
    EXPECT_TRUE(MountReceives(peer.abortCommand));
    std::this_thread::sleep_for(3s);
    const double stopped = Number("EQUATORIAL_EOD_COORD.DEC");
    std::this_thread::sleep_for(3s);
    EXPECT_NEAR(Number("EQUATORIAL_EOD_COORD.DEC"), stopped, 0.01) << "still moving";
    EXPECT_GT(stopped, dec - 79.0) << "the goto was not stopped";

    // Park: the mount is sent there and INDI reports it parked.
    if (!Offers(peer.parkCommand, "TELESCOPE_PARK.PARK")) {
        return;
    }
    BeginStep();
    ASSERT_TRUE(mount->Set("TELESCOPE_PARK.PARK=On"));
    EXPECT_TRUE(MountReceives(peer.parkCommand));
    EXPECT_TRUE(EventuallyReads("TELESCOPE_PARK._STATE", "Ok"));
    EXPECT_EQ(mount->Get("TELESCOPE_PARK.PARK"), "On");
}

INSTANTIATE_TEST_SUITE_P(Indi, PeerTest, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.name); });

// INDI's EQMod driver (Debian's indi-eqmod) on telescope-sim's Sky-Watcher
// motor controller. The controller knows steps only and EQMod keeps its sky
// itself: it syncs inside the driver, sending nothing, and parks by gotos of
// both axes.
class EqModPeerTest : public PeerTest {
  protected:
    void SetUp() override {
        if (!VELNO_INDI_EQMOD_FOUND) {
            GTEST_SKIP() << "indi_eqmod_telescope (Debian's indi-eqmod) is not installed";
        }
        PeerTest::SetUp();
    }
    /// Local mean sidereal time at 13 E, hours (to well under a second).
    static double LocalSiderealHours() {
        const double julianDate = std::time(nullptr) / 86400.0 + 2440587.5;
        const double degrees = 280.46061837 + 360.98564736629 * (julianDate - 2451545.0) + 13.0;
        return std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 15.0;
    }
};

TEST_P(EqModPeerTest, ConnectsReadsGoesSyncsAndParks) {
    Connect();
    // The controller starts at home: the pole.
    EXPECT_TRUE(EventuallyNear("EQUATORIAL_EOD_COORD.DEC", 90.0, 0.01));
    ASSERT_TRUE(mount->Set("GEOGRAPHIC_COORD.LAT;LONG;ELEV=52;13;0"));

    // East of the meridian, high: EQMod's relative goto, then its tracking.
    const double ra = std::fmod(LocalSiderealHours() + 1.5, 24.0);
    BeginStep();
    ASSERT_TRUE(Goto("TRACK", ra, 30.0));
    EXPECT_TRUE(MountReceives("^:H1[0-9A-F]{6}\r$"));
    EXPECT_TRUE(EventuallyNear("EQUATORIAL_EOD_COORD.DEC", 30.0, 0.01));
    EXPECT_TRUE(EventuallyReads("EQUATORIAL_EOD_COORD._STATE", "Ok"));
    EXPECT_NEAR(std::remainder(Number("EQUATORIAL_EOD_COORD.RA") - ra, 24.0), 0.0, 0.01);
    EXPECT_TRUE(MountReceives("^:G110\r$")) << "tracking did not start";

    // Sync half a degree north: EQMod reports that place from then on.
    ASSERT_TRUE(Goto("SYNC", ra, 30.5));
    EXPECT_TRUE(EventuallyNear("EQUATORIAL_EOD_COORD.DEC", 30.5, 0.01));

    // Park: gotos of both axes, and INDI reports it parked.
    BeginStep();
    ASSERT_TRUE(mount->Set("TELESCOPE_PARK.PARK=On"));
    EXPECT_TRUE(MountReceives("^:J[12]\r$"));
    EXPECT_TRUE(EventuallyReads("TELESCOPE_PARK._STATE", "Ok"));
    EXPECT_EQ(mount->Get("TELESCOPE_PARK.PARK"), "On");
}

INSTANTIATE_TEST_SUITE_P(
    Indi, EqModPeerTest,
    ::testing::Values(Peer{
        "EqMod",
        {"skywatcher", "indi_eqmod_telescope", "EQMod Mount", {"--time-scale", "4"}},
        "",
        "",
        nullptr,
        nullptr,
        "",
        ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::test
