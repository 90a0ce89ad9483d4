// alpaca.drv through CTelescope against a scripted Alpaca telescope served
// over HTTP inside the test: every entry point as API requests, J2000
// devices, the device's errors shown and never taken for success, a server
// that hangs or is absent, and discovery.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "astro/equinox.h"
#include "fake_alpaca.h"
#include "test_host.h"
#include "velno/driver.h"
#include "velno/telescope.h"

#ifndef VELNO_ALPACA_DRIVER
#error "VELNO_ALPACA_DRIVER must name the built alpaca.drv"
#endif

namespace velno::test {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr int kHangGuardSeconds = 30;

// Runs `call` and fails when it takes longer than the hang guard.
template <typename Call>
auto Guarded(Call call) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kHangGuardSeconds));
    return result;
}

double Field(const AlpacaRequest& request, const std::string& name) {
    return std::stod(request.fields.at(name));
}

class AlpacaDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = getenv("XDG_CONFIG_HOME")) {
            savedConfigHome_ = old;
        }
        setenv("XDG_CONFIG_HOME", settings.path().c_str(), 1);
        fs::copy_file(VELNO_ALPACA_DRIVER, host.DriverFolder() / "alpaca.drv",
                      fs::copy_options::overwrite_existing);
        host.profile[{"Telescope", "Driver"}] = "alpaca.drv";
        WriteSettings("host = 127.0.0.1\nport = " + std::to_string(fake.port()) +
                      "\ndevice = 0\ntimeout = 5\n");
    }
    void TearDown() override {
        telescope.CloseCommSession();
        if (savedConfigHome_.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", savedConfigHome_.c_str(), 1);
        }
    }
    void WriteSettings(const std::string& text) {
        fs::create_directories(settings.path() / "velno");
        std::ofstream(settings.path() / "velno" / "alpaca.conf") << text;
    }
    int Open() {
        telescope.LoadDefaults();
        return Guarded([&] { return telescope.OpenCommSession(); });
    }
    void OpenAndForgetMessages() {
        ASSERT_EQ(Open(), 1) << Messages();
        host.messages.clear();
    }
    std::string Messages() const {
        std::string all;
        for (const auto& message : host.messages) {
            all += message.text + "\n";
        }
        return all;
    }

    FakeAlpacaTelescope fake;
    TempDir settings;
    TestHost host;
    CTelescope telescope;
    std::string savedConfigHome_;
};

TEST_F(AlpacaDriverTest, ConnectsReadsAndDisconnectsThroughTheApi) {
    OpenAndForgetMessages();
    EXPECT_EQ(fake.Value("connected"), true);
    double ra = 0, dec = 0;
    ASSERT_EQ(telescope.GetRADec(ra, dec), 1);
    EXPECT_NEAR(ra, 5.5 * 15 * kDegree, 1e-12);
    EXPECT_NEAR(dec, -12.25 * kDegree, 1e-12);
    double alt = 0, az = 0;
    ASSERT_EQ(telescope.GetAltAz(alt, az), 1);
    EXPECT_NEAR(alt, 40 * kDegree, 1e-12);
    EXPECT_NEAR(az, 120 * kDegree, 1e-12);
    EXPECT_EQ(telescope.CloseCommSession(), 1);
    EXPECT_EQ(fake.Value("connected"), false);
    EXPECT_TRUE(host.messages.empty()) << Messages();

    // Every request names this client and a transaction number that grows.
    const auto requests = fake.Requests();
    ASSERT_FALSE(requests.empty());
    const std::string client = requests.front().fields.at("ClientID");
    long last = 0;
    for (const auto& request : requests) {
        EXPECT_EQ(request.fields.at("ClientID"), client) << request.member;
        const long transaction = std::stol(request.fields.at("ClientTransactionID"));
        EXPECT_GT(transaction, last) << request.member;
        last = transaction;
    }
}

TEST_F(AlpacaDriverTest, SlewsAndSyncsInHoursAndDegrees) {
    OpenAndForgetMessages();
    ASSERT_EQ(telescope.SlewToRADec(6.0 * 15 * kDegree, 45.0 * kDegree), 1);
    const auto slews = fake.RequestsOf("slewtocoordinatesasync");
    ASSERT_EQ(slews.size(), 1u);
    EXPECT_EQ(slews[0].method, "PUT");
    EXPECT_NEAR(Field(slews[0], "RightAscension"), 6.0, 1e-9);
    EXPECT_NEAR(Field(slews[0], "Declination"), 45.0, 1e-9);

    // A sync on any coordinates, then one on the last slew's target.
    ASSERT_EQ(telescope.SyncToRADec(10.5 * 15 * kDegree, -20.0 * kDegree), 1);
    ASSERT_EQ(telescope.Sync(), 1);
    const auto syncs = fake.RequestsOf("synctocoordinates");
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_NEAR(Field(syncs[0], "RightAscension"), 10.5, 1e-9);
    EXPECT_NEAR(Field(syncs[0], "Declination"), -20.0, 1e-9);
    EXPECT_NEAR(Field(syncs[1], "RightAscension"), 6.0, 1e-9);
    EXPECT_NEAR(Field(syncs[1], "Declination"), 45.0, 1e-9);
    EXPECT_TRUE(host.messages.empty()) << Messages();
}

TEST_F(AlpacaDriverTest, MotionSiteAndTimeReachTheirMembers) {
    OpenAndForgetMessages();
    int slewing = -1;
    fake.Set("slewing", true);
    EXPECT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 1);
    EXPECT_EQ(telescope.AbortSlew(), 1);
    EXPECT_EQ(telescope.Park(), 1);
    EXPECT_EQ(fake.Value("atpark"), true);
    EXPECT_EQ(telescope.Unpark(), 1);
    EXPECT_EQ(fake.Value("atpark"), false);
    EXPECT_EQ(fake.RequestsOf("abortslew").size(), 1u);

    // Longitude east positive within -180..180: 240 E is 120 W.
    EXPECT_EQ(telescope.UpdatePosition(34.2 * kDegree, 240.0 * kDegree, -480), 1);
    ASSERT_EQ(fake.RequestsOf("sitelatitude").size(), 1u);
    EXPECT_NEAR(Field(fake.RequestsOf("sitelatitude")[0], "SiteLatitude"), 34.2, 1e-9);
    EXPECT_NEAR(Field(fake.RequestsOf("sitelongitude")[0], "SiteLongitude"), -120.0, 1e-9);

    EXPECT_EQ(telescope.UpdateTime(), 1);
    const auto times = fake.RequestsOf("utcdate");
    ASSERT_EQ(times.size(), 1u);
    const std::string sent = times[0].fields.at("UTCDate");
    ASSERT_EQ(sent.size(), 24u) << sent;  // 2026-12-16T18:00:00.000Z
    EXPECT_EQ(sent[10], 'T');
    EXPECT_EQ(sent.back(), 'Z');
    EXPECT_TRUE(host.messages.empty()) << Messages();
}

// Moves, guide pulses, guide rates, tracking, pier side and home reach
// their members with the API's names and numbers, which are velno's.
TEST_F(AlpacaDriverTest, MovesGuidesTracksAndHomesThroughTheirMembers) {
    fake.Set("axisrates:1", nlohmann::json::array({{{"Minimum", 2.0}, {"Maximum", 3.0}},
                                                   {{"Minimum", 0.5}, {"Maximum", 0.5}}}));
    OpenAndForgetMessages();
    double ranges[2 * VELNO_MAX_AXIS_RATES] = {};
    int count = 0;
    ASSERT_EQ(telescope.AxisRates(VELNO_AXIS_SECONDARY, ranges, VELNO_MAX_AXIS_RATES, count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ranges[0], 0.5);  // slowest first
    EXPECT_EQ(ranges[3], 3.0);
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, -2.5), 1);
    ASSERT_EQ(fake.RequestsOf("moveaxis").size(), 1u);
    EXPECT_EQ(fake.RequestsOf("moveaxis")[0].fields.at("Axis"), "1");
    EXPECT_EQ(Field(fake.RequestsOf("moveaxis")[0], "Rate"), -2.5);
    int slewing = 0;
    EXPECT_EQ(telescope.IsSlewing(slewing), 1);
    EXPECT_EQ(slewing, 1);
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, 1.0), VELNO_INVALID_VALUE);
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, 0.0), 1);
    EXPECT_EQ(fake.RequestsOf("moveaxis").size(), 2u);

    EXPECT_EQ(telescope.PulseGuide(VELNO_GUIDE_EAST, 1500), 1);
    const auto pulses = fake.RequestsOf("pulseguide");
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].fields.at("Direction"), "2");
    EXPECT_EQ(pulses[0].fields.at("Duration"), "1500");
    int guiding = 0;
    EXPECT_EQ(telescope.IsPulseGuiding(guiding), 1);
    EXPECT_EQ(guiding, 1);
    fake.Set("ispulseguiding", false);
    EXPECT_EQ(telescope.IsPulseGuiding(guiding), 1);
    EXPECT_EQ(guiding, 0);

    EXPECT_EQ(telescope.SetGuideRates(0.003, 0.002), 1);
    double ra = 0, dec = 0;
    ASSERT_EQ(telescope.GetGuideRates(ra, dec), 1);
    EXPECT_EQ(ra, 0.003);
    EXPECT_EQ(dec, 0.002);

    int rates[VELNO_MAX_TRACKING_RATES] = {};
    ASSERT_EQ(telescope.TrackingRates(rates, VELNO_MAX_TRACKING_RATES, count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(telescope.SetTrackingRate(VELNO_TRACK_SOLAR), 1);
    int rate = -1;
    EXPECT_EQ(telescope.GetTrackingRate(rate), 1);
    EXPECT_EQ(rate, VELNO_TRACK_SOLAR);
    EXPECT_EQ(telescope.SetTrackingRate(VELNO_TRACK_KING), VELNO_INVALID_VALUE);
    EXPECT_EQ(telescope.SetTracking(0), 1);
    int tracking = -1;
    EXPECT_EQ(telescope.GetTracking(tracking), 1);
    EXPECT_EQ(tracking, 0);

    int side = -7;
    fake.Set("sideofpier", 1);
    EXPECT_EQ(telescope.GetPierSide(side), 1);
    EXPECT_EQ(side, VELNO_PIER_WEST);

    int atHome = -1;
    EXPECT_EQ(telescope.IsAtHome(atHome), 1);
    EXPECT_EQ(atHome, 0);
    EXPECT_EQ(telescope.FindHome(), 1);
    EXPECT_EQ(telescope.IsAtHome(atHome), 1);
    EXPECT_EQ(atHome, 1);
    EXPECT_TRUE(host.messages.empty()) << Messages();
}

// What the device cannot do (its Can... members) answers 0 without a
// request; an axis that cannot move has no rates.
TEST_F(AlpacaDriverTest, MotionTheDeviceCannotDoIsRefusedWithoutARequest) {
    fake.Set("canmoveaxis:0", false);
    fake.Set("canpulseguide", false);
    fake.Set("cansetguiderates", false);
    fake.Set("cansettracking", false);
    fake.Set("canfindhome", false);
    OpenAndForgetMessages();
    double ranges[2 * VELNO_MAX_AXIS_RATES] = {};
    int count = -1;
    EXPECT_EQ(telescope.AxisRates(VELNO_AXIS_PRIMARY, ranges, VELNO_MAX_AXIS_RATES, count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_PRIMARY, 1.0), VELNO_INVALID_VALUE);
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_PRIMARY, 0.0), 0);
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_SECONDARY, 1.0), 1) << "the other axis moves";
    EXPECT_EQ(telescope.PulseGuide(VELNO_GUIDE_NORTH, 500), 0);
    EXPECT_EQ(telescope.SetGuideRates(0.001, 0.001), 0);
    EXPECT_EQ(telescope.SetTracking(0), 0);
    EXPECT_EQ(telescope.FindHome(), 0);
    for (const char* member :
         {"pulseguide", "guideraterightascension", "tracking", "findhome", "axisrates"}) {
        for (const auto& request : fake.RequestsOf(member)) {
            EXPECT_NE(request.method, "PUT") << member;
            EXPECT_FALSE(std::string(member) == "axisrates" && request.fields.at("Axis") == "0");
        }
    }
    EXPECT_EQ(fake.RequestsOf("moveaxis").size(), 1u);
}

// The device's refusal (a parked mount, say) is a failure, shown.
TEST_F(AlpacaDriverTest, AMoveTheDeviceRefusesFailsWithItsWords) {
    OpenAndForgetMessages();
    fake.FailWith("moveaxis", 0x408, "the mount is parked");
    EXPECT_EQ(telescope.MoveAxis(VELNO_AXIS_PRIMARY, 1.0), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("the mount is parked"), std::string::npos);
}

TEST_F(AlpacaDriverTest, TrackingIsSwitchedOnBeforeASlewWhereItIsOff) {
    fake.Set("tracking", false);
    OpenAndForgetMessages();
    ASSERT_EQ(telescope.SlewToRADec(1.0, 0.5), 1);
    ASSERT_EQ(fake.RequestsOf("tracking").size(), 2u);  // asked, then set
    EXPECT_EQ(fake.Value("tracking"), true);
}

TEST_F(AlpacaDriverTest, AJ2000DeviceGetsAndGivesJ2000) {
    if (!astro::EquinoxConversionAvailable()) {
        GTEST_SKIP() << "built without ERFA";
    }
    fake.Set("equatorialsystem", 2);
    OpenAndForgetMessages();
    const double now = static_cast<double>(std::time(nullptr));
    // Read: the device's J2000 comes out as of date.
    double ra = 0, dec = 0;
    ASSERT_EQ(telescope.GetRADec(ra, dec), 1);
    const astro::RaDec expected = astro::J2000ToDate({5.5 * 15 * kDegree, -12.25 * kDegree}, now);
    EXPECT_NEAR(ra, expected.ra, 1e-8);
    EXPECT_NEAR(dec, expected.dec, 1e-8);
    EXPECT_GT(std::fabs(ra - 5.5 * 15 * kDegree), 1e-3) << "no conversion happened";
    // Slew: of date in, J2000 out.
    ASSERT_EQ(telescope.SlewToRADec(expected.ra, expected.dec), 1);
    const auto slew = fake.RequestsOf("slewtocoordinatesasync").at(0);
    EXPECT_NEAR(Field(slew, "RightAscension"), 5.5, 1e-6);
    EXPECT_NEAR(Field(slew, "Declination"), -12.25, 1e-5);
}

TEST_F(AlpacaDriverTest, AnEquatorialSystemVelnoCannotConvertRefusesTheSession) {
    fake.Set("equatorialsystem", 4);  // B1950
    EXPECT_EQ(Open(), 0);
    EXPECT_NE(Messages().find("the device works in B1950"), std::string::npos) << Messages();
    EXPECT_EQ(fake.Value("connected"), false);
}

TEST_F(AlpacaDriverTest, TheDevicesErrorIsShownAndIsAFailure) {
    OpenAndForgetMessages();
    fake.FailWith("synctocoordinates", 0x40B, "Mount is parked");
    EXPECT_EQ(telescope.SyncToRADec(1.0, 0.5), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("synctocoordinates: Mount is parked (Alpaca error 0x40B)"),
              std::string::npos)
        << Messages();
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Error);

    // A target the device cannot take is "unreachable" to a velno host.
    fake.FailWith("slewtocoordinatesasync", 0x401, "Below the horizon limit");
    EXPECT_EQ(telescope.SlewToRADec(1.0, 0.5), -1);
    fake.FailWith("slewtocoordinatesasync", 0x407, "Mount not responding");
    EXPECT_EQ(telescope.SlewToRADec(1.0, 0.5), 0);
    EXPECT_EQ(telescope.Sync(), 0) << "a failed slew leaves no target";
}

struct BadReply {
    const char* name;
    const char* member;
    int status;  // 0: an Alpaca body as given
    const char* body;
};

class AlpacaBadReply : public AlpacaDriverTest, public ::testing::WithParamInterface<BadReply> {};

TEST_P(AlpacaBadReply, IsAFailureNeverAReading) {
    OpenAndForgetMessages();
    const BadReply& c = GetParam();
    if (c.status != 0) {
        fake.FailHttp(c.member, c.status, c.body);
    } else {
        fake.AnswerRaw(c.member, c.body);
    }
    double ra = 7, dec = 7;
    EXPECT_EQ(telescope.GetRADec(ra, dec), 0);
    EXPECT_EQ(ra, 0.0);
    EXPECT_EQ(dec, 0.0);
    EXPECT_EQ(host.messages.size(), 1u) << Messages();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AlpacaBadReply,
    ::testing::Values(BadReply{"Http400", "rightascension", 400, "Value is missing"},
                      BadReply{"Http500", "declination", 500, "boom"},
                      BadReply{"NotJson", "rightascension", 0, "<html>hello</html>"},
                      BadReply{"ValueIsText", "declination", 0,
                               R"({"Value":"ten","ErrorNumber":0,"ErrorMessage":""})"},
                      BadReply{"ValueMissing", "rightascension", 0,
                               R"({"ErrorNumber":0,"ErrorMessage":""})"},
                      BadReply{"DecOutOfRange", "declination", 0,
                               R"({"Value":123.0,"ErrorNumber":0,"ErrorMessage":""})"},
                      BadReply{"ErrorNumberIsText", "rightascension", 0,
                               R"({"Value":1.0,"ErrorNumber":"0","ErrorMessage":""})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A host polls the position several times a second: one fault is one
// message while it lasts, however the reading fails, and news again once a
// reading has worked in between.
struct PollFault {
    const char* name;
    // Makes the device fail its `poll`th position read.
    void (*fail)(FakeAlpacaTelescope& fake, int poll);
    // Makes it answer a real position again.
    void (*recover)(FakeAlpacaTelescope& fake);
};

const PollFault kPollFaults[] = {
    {"RightAscensionError",
     [](FakeAlpacaTelescope& fake, int) {
         fake.FailWith("rightascension", 0x407, "Encoder fault");
     },
     [](FakeAlpacaTelescope& fake) { fake.Recover("rightascension"); }},
    // Right ascension still reads well; the reading as a whole fails.
    {"DeclinationError",
     [](FakeAlpacaTelescope& fake, int) { fake.FailWith("declination", 0x407, "Encoder fault"); },
     [](FakeAlpacaTelescope& fake) { fake.Recover("declination"); }},
    // Out of range, and a different value at every poll.
    {"DeclinationOutOfRange",
     [](FakeAlpacaTelescope& fake, int poll) { fake.Set("declination", 123.0 + poll); },
     [](FakeAlpacaTelescope& fake) { fake.Set("declination", -12.25); }},
    {"RightAscensionOutOfRange",
     [](FakeAlpacaTelescope& fake, int poll) { fake.Set("rightascension", 25.0 + poll); },
     [](FakeAlpacaTelescope& fake) { fake.Set("rightascension", 5.5); }},
    {"RightAscensionNotANumber",
     [](FakeAlpacaTelescope& fake, int poll) {
         fake.Set("rightascension", poll % 2 == 0 ? "ten" : "eleven");
     },
     [](FakeAlpacaTelescope& fake) { fake.Set("rightascension", 5.5); }},
};

class AlpacaPollFault : public AlpacaDriverTest, public ::testing::WithParamInterface<PollFault> {};

TEST_P(AlpacaPollFault, IsShownOnceUntilAReadingWorksAgain) {
    OpenAndForgetMessages();
    double ra = 0, dec = 0;
    for (int poll = 0; poll < 4; ++poll) {
        GetParam().fail(fake, poll);
        EXPECT_EQ(telescope.GetRADec(ra, dec), 0);
    }
    EXPECT_EQ(host.messages.size(), 1u) << Messages();

    GetParam().recover(fake);
    ASSERT_EQ(telescope.GetRADec(ra, dec), 1) << Messages();
    GetParam().fail(fake, 0);
    EXPECT_EQ(telescope.GetRADec(ra, dec), 0);
    EXPECT_EQ(telescope.GetRADec(ra, dec), 0);
    EXPECT_EQ(host.messages.size(), 2u) << Messages();
}

INSTANTIATE_TEST_SUITE_P(Faults, AlpacaPollFault, ::testing::ValuesIn(kPollFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlpacaDriverTest, FailingPollsOfDifferentReadingsAreEachShownOnce) {
    OpenAndForgetMessages();
    fake.FailWith("declination", 0x407, "Encoder fault");
    fake.FailWith("slewing", 0x407, "Controller busy");
    double ra = 0, dec = 0;
    int slewing = 0;
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(telescope.GetRADec(ra, dec), 0);
        EXPECT_EQ(telescope.IsSlewing(slewing), 0);
    }
    EXPECT_EQ(host.messages.size(), 2u) << Messages();
}

TEST_F(AlpacaDriverTest, WhatTheDeviceCannotDoAnswersZeroWithoutARequest) {
    fake.Set("canpark", false);
    fake.Set("canunpark", false);
    fake.Set("cansync", false);
    OpenAndForgetMessages();
    EXPECT_EQ(telescope.Park(), 0);
    EXPECT_EQ(telescope.Unpark(), 0);
    EXPECT_EQ(telescope.SyncToRADec(1.0, 0.5), 0);
    EXPECT_TRUE(fake.RequestsOf("park").empty());
    EXPECT_TRUE(fake.RequestsOf("synctocoordinates").empty());
}

TEST_F(AlpacaDriverTest, AHangingServerCostsOneTimeOutNotTheSession) {
    OpenAndForgetMessages();
    fake.HangOn("rightascension", std::chrono::seconds(8));
    double ra = 0, dec = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(telescope.GetRADec(ra, dec), 0);
    // The session's time-out is 5 s; the hang lasts 8.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_NE(Messages().find("no answer from http://127.0.0.1:"), std::string::npos) << Messages();
}

TEST_F(AlpacaDriverTest, AnAbsentServerRefusesTheSessionWithAMessage) {
    const ClosedPort absent;
    WriteSettings("port = " + std::to_string(absent.port()) + "\ntimeout = 3\n");
    EXPECT_EQ(Open(), 0);
    EXPECT_NE(Messages().find("no answer from http://127.0.0.1:"), std::string::npos) << Messages();
}

// A server that answers too slowly or never completes its answer costs the
// session's time-out, not the session: the bound is on each request as a
// whole, however the server spreads its bytes.
struct BadServer {
    const char* name;
    BadHttpServer::Way way;
};

class AlpacaBadServer : public AlpacaDriverTest, public ::testing::WithParamInterface<BadServer> {};

TEST_P(AlpacaBadServer, CostsTheTimeOutNotTheSession) {
    BadHttpServer server(GetParam().way);
    WriteSettings("port = " + std::to_string(server.port()) + "\ntimeout = 2\n");
    // Guarded: far less than the trickle would last if nothing ended it.
    static_assert(BadHttpServer::kTrickleLimit > std::chrono::seconds(kHangGuardSeconds));
    EXPECT_EQ(Open(), 0);
    EXPECT_NE(Messages().find("no answer from http://127.0.0.1:"), std::string::npos) << Messages();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, AlpacaBadServer,
    ::testing::Values(BadServer{"TrickledHeaders", BadHttpServer::Way::TrickledHeaders},
                      BadServer{"TrickledBody", BadHttpServer::Way::TrickledBody},
                      BadServer{"ShortBody", BadHttpServer::Way::ShortBody},
                      BadServer{"Silent", BadHttpServer::Way::Silent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlpacaDriverTest, DiscoveryFindsTheServerAndItsTelescope) {
    fake.ServeAsDevice(3);
    FakeDiscoveryResponder responder(fake.port());
    const ClosedPort notTheServer;
    WriteSettings("discovery = yes\ndiscovery_port = " + std::to_string(responder.port()) +
                  "\nport = " + std::to_string(notTheServer.port()) + "\n");
    OpenAndForgetMessages();
    double ra = 0, dec = 0;
    EXPECT_EQ(telescope.GetRADec(ra, dec), 1);
    const auto requests = fake.RequestsOf("rightascension");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().device, 3);
}

// Servers that answer discovery and then never answer HTTP: opening keeps to
// the settings' time-out however many there are, and still reaches a
// telescope that does answer among them.
struct SilentAnswerers {
    const char* name;
    int silent;
    bool telescopeAmongThem;  // the fake telescope answers discovery last
    int timeoutSeconds;
};

void PrintTo(const SilentAnswerers& answerers, std::ostream* out) {
    *out << answerers.name;
}

class AlpacaSilentAnswerers : public AlpacaDriverTest,
                              public ::testing::WithParamInterface<SilentAnswerers> {};

TEST_P(AlpacaSilentAnswerers, OpeningKeepsToTheTimeOut) {
    const auto timeOut = std::chrono::seconds(GetParam().timeoutSeconds);
    // Generous, for a loaded machine; asking the silent servers one after
    // another would take a time-out each.
    const auto bound = 4 * timeOut;
    std::vector<std::unique_ptr<BadHttpServer>> silent;
    std::vector<int> ports;
    for (int i = 0; i < GetParam().silent; ++i) {
        silent.push_back(std::make_unique<BadHttpServer>(BadHttpServer::Way::Silent));
        ports.push_back(silent.back()->port());
    }
    if (GetParam().telescopeAmongThem) {
        ports.push_back(fake.port());
    }
    FakeDiscoveryResponder responder(ports);
    WriteSettings("discovery = yes\ndiscovery_port = " + std::to_string(responder.port()) +
                  "\ntimeout = " + std::to_string(timeOut.count()) + "\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Open(), GetParam().telescopeAmongThem ? 1 : 0) << Messages();
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    if (!GetParam().telescopeAmongThem) {
        EXPECT_NE(Messages().find("none listed a telescope in time"), std::string::npos)
            << Messages();
    }
}

INSTANTIATE_TEST_SUITE_P(Discovery, AlpacaSilentAnswerers,
                         ::testing::Values(SilentAnswerers{"EightSilent", 8, false, 2},
                                           SilentAnswerers{"SixSilentThenATelescope", 6, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlpacaDriverTest, DiscoveryThatFindsNothingSaysSo) {
    const ClosedPort silent(ClosedPort::Kind::Udp);
    WriteSettings("discovery = yes\ndiscovery_port = " + std::to_string(silent.port()) + "\n");
    EXPECT_EQ(Open(), 0);
    EXPECT_NE(Messages().find("Alpaca discovery found no telescope"), std::string::npos)
        << Messages();
}

}  // namespace
}  // namespace velno::test
