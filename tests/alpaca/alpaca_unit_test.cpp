// velno-alpaca's pieces on their own: parameters, discovery's answer, the
// listening address and whether the bound one is loopback, the Host and
// Origin checks, dates and sidereal time, the stored UniqueID, and the
// library's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "alpaca_protocol.h"
#include "discovery.h"
#include "library_worker.h"
#include "listen_socket.h"
#include "management.h"
#include "request_origin.h"
#include "server_options.h"
#include "setup_page.h"
#include "sky_clock.h"
#include "velno/telescope.h"

namespace velno_alpaca {
namespace {

struct NumberCase {
    const char* text;
    bool ok;
    double value;
};

TEST(AlpacaParameters, NumbersParseStrictly) {
    const NumberCase cases[] = {
        {"1.5", true, 1.5},     {"-0.25", true, -0.25}, {"1e2", true, 100},  {"", false, 0},
        {"abc", false, 0},      {"1.5h", false, 0},     {" 1", false, 0},    {"1 ", false, 0},
        {"nan", false, 0},      {"inf", false, 0},      {"1e999", false, 0}, {"0x10", true, 16},
        {"\xff\xfe", false, 0},
    };
    for (const NumberCase& c : cases) {
        Parameters p;
        p.Add("Value", c.text);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(p.Number("value"), c.value) << c.text;
        } else {
            EXPECT_THROW(p.Number("value"), BadRequest) << c.text;
        }
    }
}

TEST(AlpacaParameters, NamesAreCaseBlindAndMissingOnesAreBadRequests) {
    Parameters p;
    p.Add("ClientTransactionID", "12");
    p.Add("CONNECTED", "True");
    EXPECT_EQ(p.ClientTransactionId(), 12u);
    EXPECT_TRUE(p.Boolean("Connected"));
    EXPECT_THROW(p.Text("Missing"), BadRequest);
    p.Add("flag", "yes");
    EXPECT_THROW(p.Boolean("Flag"), BadRequest);
}

TEST(AlpacaParameters, TransactionIdsThatAreNoNumberReadAsZero) {
    for (const char* text : {"", "-1", "abc", "4294967296", "1.5"}) {
        Parameters p;
        p.Add("ClientTransactionID", text);
        EXPECT_EQ(p.ClientTransactionId(), 0u) << text;
    }
    Parameters p;
    p.Add("ClientTransactionID", "4294967295");
    EXPECT_EQ(p.ClientTransactionId(), 4294967295u);
}

TEST(AlpacaEnvelope, CarriesValueOrErrorAndSurvivesAnyBytes) {
    Envelope ok(5);
    ok.SetValue("\xff text");
    const Json body = Json::parse(ok.Text(9));
    EXPECT_EQ(body["ClientTransactionID"], 5);
    EXPECT_EQ(body["ServerTransactionID"], 9);
    EXPECT_EQ(body["ErrorNumber"], 0);
    EXPECT_TRUE(body.contains("Value"));
    Envelope failed(5);
    failed.SetValue(1);
    failed.SetError(kInvalidValue, "no");
    const Json error = Json::parse(failed.Text(10));
    EXPECT_FALSE(error.contains("Value"));
    EXPECT_EQ(error["ErrorNumber"], 0x401);
}

TEST(AlpacaDiscovery, AnswersOnlyTheDiscoveryMessage) {
    EXPECT_EQ(DiscoveryAnswer("alpacadiscovery1", 11111), "{\"AlpacaPort\":11111}");
    EXPECT_EQ(DiscoveryAnswer("alpacadiscovery2", 80), "{\"AlpacaPort\":80}");
    for (const char* other :
         {"", "alpacadiscovery", "alpacadiscoveryX", "ALPACADISCOVERY1", "hello"}) {
        EXPECT_EQ(DiscoveryAnswer(other, 11111), "") << other;
    }
}

TEST(AlpacaListen, AddressesAreReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"127.0.0.1:11111", true},
        {"[::1]:8080", true},
        {"localhost:1", true},
        {"0.0.0.0:11111", true},
        {"[::]:11111", true},
        {"192.168.1.5:80", true},
        {"0177.0.0.1:80", true},
        {"11111", false},
        {"::1:80", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:70000", false},
        {"a b:1", false},
        {":80", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseListenAddress(c.text).has_value(), c.ok) << c.text;
    }
    EXPECT_EQ(ParseListenAddress("[::1]:8080")->Text(), "[::1]:8080");
}

// "This machine only" is read from the bound address, never from the text
// of --listen.
TEST(AlpacaListen, LoopbackIsTheBoundAddress) {
    struct Case {
        int family;
        const char* address;
        bool loopback;
    };
    const Case cases[] = {
        {AF_INET, "127.0.0.1", true},
        {AF_INET, "127.255.0.9", true},
        {AF_INET, "0.0.0.0", false},
        {AF_INET, "192.168.1.5", false},
        {AF_INET, "126.0.0.1", false},
        {AF_INET6, "::1", true},
        {AF_INET6, "::", false},
        {AF_INET6, "::ffff:127.0.0.1", true},
        {AF_INET6, "::ffff:10.0.0.1", false},
        {AF_INET6, "fe80::1", false},
    };
    for (const Case& c : cases) {
        sockaddr_storage storage{};
        storage.ss_family = static_cast<decltype(storage.ss_family)>(c.family);
        void* bytes =
            c.family == AF_INET
                ? static_cast<void*>(&reinterpret_cast<sockaddr_in*>(&storage)->sin_addr)
                : static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr);
        ASSERT_EQ(inet_pton(c.family, c.address, bytes), 1) << c.address;
        EXPECT_EQ(IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&storage)), c.loopback)
            << c.address;
    }
}

// A page can make its own name resolve to 127.0.0.1, but cannot make a
// browser send a loopback literal as the Host of its requests.
TEST(AlpacaRequestOrigin, HostMustBeALoopbackLiteral) {
    for (const char* host : {"127.0.0.1", "127.0.0.1:11111", "127.1.2.3:80", "localhost",
                             "LOCALHOST:11111", "[::1]", "[::1]:11111"}) {
        EXPECT_TRUE(IsLoopbackHostLiteral(host)) << host;
    }
    for (const char* host :
         {"127.evil.example", "127.0.0.1.evil.example", "127.0.0.1.evil.example:11111",
          "localhost.evil.example", "evil.example", "127.0.0.256", "127.0.0", "127.0.0.1.",
          "0177.0.0.1", "0x7f.0.0.1", "2130706433", "::1", "[::1].evil", "[::2]:80",
          "127.0.0.1:", "127.0.0.1:80x", "localhost:11111:1", "", "127.0.0.1 x"}) {
        EXPECT_FALSE(IsLoopbackHostLiteral(host)) << host;
    }
}

TEST(AlpacaRequestOrigin, ChangesComeFromNoBrowserOrTheServersOwnPages) {
    struct Case {
        std::optional<std::string> origin;
        std::optional<std::string> fetchSite;
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "127.0.0.1:11111", true},  // curl, Alpaca clients
        {"http://127.0.0.1:11111", "same-origin", "127.0.0.1:11111", true},
        {"http://localhost:11111", std::nullopt, "localhost:11111", true},
        {"http://[::1]:11111", "same-origin", "[::1]:11111", true},
        {std::nullopt, "none", "127.0.0.1:11111", true},  // opened by the user
        {"http://evil.example", "cross-site", "127.0.0.1:11111", false},
        {"http://evil.example", std::nullopt, "127.0.0.1:11111", false},
        {"http://127.0.0.1:8080", "same-site", "127.0.0.1:11111", false},
        {"http://localhost:11111", std::nullopt, "127.0.0.1:11111", false},
        {"https://127.0.0.1:11111", std::nullopt, "127.0.0.1:11111", false},
        {"null", std::nullopt, "127.0.0.1:11111", false},
        {std::nullopt, "cross-site", "127.0.0.1:11111", false},
        {std::nullopt, "same-site", "127.0.0.1:11111", false},
        {"http://127.0.0.1:11111", "cross-site", "127.0.0.1:11111", false},
        {"http://", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSameOriginRequest(c.origin, c.fetchSite, c.host), c.allowed)
            << c.origin.value_or("(no Origin)") << " " << c.fetchSite.value_or("(no fetch site)")
            << " to " << c.host;
    }
}

TEST(AlpacaCommandLine, DefaultsAndRefusals) {
    const ServerCommandLine defaults = ParseServerCommandLine({});
    ASSERT_TRUE(defaults.ok());
    EXPECT_EQ(defaults.options.listen.Text(), "127.0.0.1:11111");
    EXPECT_TRUE(defaults.options.discovery);
    EXPECT_EQ(defaults.options.discoveryPort, 32227);
    EXPECT_EQ(ParseServerCommandLine({"--simulator", "nexstar"}).options.simulator,
              velno::programs::Simulator::NexStar);
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--driver", "../x.drv"},
                                               {"--port", "0"},
                                               {"--listen", "nowhere"},
                                               {"--simulator", "--driver", "lx200.drv"},
                                               {"--frobnicate"},
                                               {"--listen"}}) {
        EXPECT_FALSE(ParseServerCommandLine(bad).ok()) << bad[0];
    }
}

TEST(AlpacaClock, UtcTextReadsBack) {
    const auto now = std::chrono::system_clock::now();
    const std::string text = UtcText(now);
    const auto back = ParseUtcText(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_LT(std::fabs(std::chrono::duration<double>(*back - now).count()), 0.002);
    EXPECT_TRUE(ParseUtcText("2026-12-16T18:40:00Z").has_value());
    EXPECT_TRUE(ParseUtcText("2026-12-16T18:40:00.1234567").has_value());
    for (const char* bad : {"", "2026-13-01T00:00:00Z", "2026-12-16 18:40:00",
                            "2026-12-16T25:00:00Z", "2026-12-16T18:40:00+01:00", "yesterday"}) {
        EXPECT_FALSE(ParseUtcText(bad).has_value()) << bad;
    }
}

// Meeus, Astronomical Algorithms, 2nd ed., example 12.a: apparent sidereal
// time at Greenwich, 1987 April 10 at 0h UT, 13h 10m 46.1351s.
TEST(AlpacaClock, SiderealTimeAgreesWithMeeus) {
    const auto utc = ParseUtcText("1987-04-10T00:00:00Z");
    ASSERT_TRUE(utc.has_value());
    const double expected = 13 + 10 / 60.0 + 46.1351 / 3600.0;
    // UT1 is taken as UTC: DUT1 was about -0.2 s then.
    EXPECT_NEAR(LocalSiderealHours(0, *utc), expected, 1.0 / 3600);
    EXPECT_NEAR(LocalSiderealHours(15, *utc), expected + 1, 1.0 / 3600);
}

TEST(AlpacaUniqueId, StoredOnceAndKept) {
    std::string stored;
    const auto read = [&] { return stored; };
    const auto write = [&](const std::string& id) { stored = id; };
    const std::string first = DeviceUniqueId(read, write);
    EXPECT_TRUE(LooksLikeUuid(first));
    EXPECT_EQ(first[14], '4');
    EXPECT_EQ(DeviceUniqueId(read, write), first);
    stored = "not an id";
    EXPECT_NE(DeviceUniqueId(read, write), "not an id");
}

TEST(AlpacaSetupPage, EscapesWhatDriversDescribe) {
    EXPECT_EQ(HtmlEscape("<b>\"x\" & 'y'</b>"),
              "&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;");
    SetupState state;
    state.drivers = {{"a.drv", "<script>"}, {"b.drv", "望远镜"}};
    state.selectedFile = "b.drv";
    state.portText = "3";
    const std::string page = SetupFormPage(state, "t0k", "", false);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("望远镜"), std::string::npos);
    EXPECT_NE(page.find("value=\"b.drv\" selected"), std::string::npos);
    EXPECT_EQ(SetupFormPage(state, "t0k", "", true).find("<form"), std::string::npos);
}

TEST(AlpacaWorker, RunsJobsInOrderAndWithdrawsTheOnesNobodyWaitsFor) {
    velno::programs::LibraryWorker worker([](CTelescope&) {});
    std::atomic<int> ran{0};
    // A slow job holds the thread until the second request, sent while it
    // runs, has given up before its turn: no sleeps to race on a busy machine.
    std::promise<void> slowStarted, release;
    std::thread slow([&] {
        worker.Run(
            [&](CTelescope&) {
                slowStarted.set_value();
                release.get_future().wait();
            },
            std::chrono::milliseconds(5000));
    });
    slowStarted.get_future().wait();
    EXPECT_FALSE(worker.Run([&](CTelescope&) { ++ran; }, std::chrono::milliseconds(20)));
    release.set_value();
    slow.join();
    EXPECT_EQ(worker.Call<int>([](CTelescope&) { return 7; }, std::chrono::milliseconds(5000)), 7);
    EXPECT_EQ(ran.load(), 0);
    worker.Stop([](CTelescope&) {});
    EXPECT_FALSE(worker.Run([&](CTelescope&) { ++ran; }, std::chrono::milliseconds(20)));
}

}  // namespace
}  // namespace velno_alpaca
