// velno-alpaca at the HTTP level, written from the published Alpaca API:
// raw requests, the JSON envelope, error numbers and HTTP statuses, against
// the server run as a process with simulator.drv.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "alpaca_client.h"
#include "server_process.h"

namespace velno_alpaca::test {
namespace {

// These numbers arrive in the JSON envelope's ErrorNumber, usually under HTTP status 200. A
// request that can't be parsed or routed gets status 400 and plain text instead, so a test has to
// decide which of the two layers it is checking.
constexpr int kNotImplemented = 0x400;
constexpr int kInvalidValue = 0x401;
constexpr int kValueNotSet = 0x402;
constexpr int kNotConnected = 0x407;
constexpr int kParked = 0x408;
constexpr int kInvalidOperation = 0x40B;
constexpr int kActionNotImplemented = 0x40C;
// The loader's reason for a driver file that is not there, as each OS words it.
#ifdef _WIN32
// (wine says "Module not found", Windows "The specified module could not be found").
constexpr const char* kMissingModuleReason = "(error 126)";
#else
// The words after the file name are those of glibc's loader. They are searched for as a substring
// of the connect error, so the text around them may change, but the file name has to match the one
// the test passes with --driver.
constexpr const char* kMissingModuleReason = "missing.drv: cannot open shared object file";
#endif

// One server for the suite: every test leaves it connected and unparked.
class AlpacaHttp : public ::testing::Test {
  protected:
    // The server starts once for the whole suite because starting a process for each test would be
    // slow. The price is shared state: targets, site and position left by one test are seen by the
    // next. The folder is made first, as the server is started with its path.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--driver", "simulator.drv"}, folder_->Path());
    }
    // The reverse of the setup order: the server goes before the folder it was given, so the
    // folder isn't removed under a running process.
    static void TearDownTestSuite() {
        server_.reset();
        folder_.reset();
    }
    // Connecting again here repairs the state after a test that disconnected, and has to succeed
    // when the session is already open. ASSERT makes gtest skip the test body if the connect
    // fails, so the real cause is reported rather than a string of NotConnected errors.
    void SetUp() override {
        client_ = std::make_unique<AlpacaClient>(server_->Port());
        ASSERT_EQ(Put("connected", "Connected=true").ErrorNumber(), 0);
    }

    Answer Get(const std::string& member, const std::string& query = "") {
        return client_->Get(member, query);
    }
    Answer Put(const std::string& member, const std::string& form = "") {
        return client_->Put(member, form);
    }
    // Reads the position as two separate requests, so the halves are not from the same instant if
    // the mount is moving; call it when the mount is still or when only one half matters. EXPECT
    // is used because gtest's ASSERT can't return from a function with a result. A value that
    // isn't a number then makes get<double>() throw, which also fails the test.
    std::pair<double, double> Position() {
        const Answer ra = Get("rightascension");
        const Answer dec = Get("declination");
        EXPECT_EQ(ra.ErrorNumber(), 0) << ra.body;
        EXPECT_EQ(dec.ErrorNumber(), 0) << dec.body;
        return {ra.Value().get<double>(), dec.Value().get<double>()};
    }
    // Polls slewing as an imaging program does; false when it never ended.
    bool WaitUntilStill(double seconds = 60) {
        // The floating-point duration lets callers pass fractions of a second. The steady clock
        // keeps the limit unaffected by changes to the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const Answer slewing = Get("slewing");
            // An error answer doesn't count as being still: polling goes on, and a lasting error
            // ends as a timeout with false.
            if (slewing.ErrorNumber() == 0 && slewing.Value() == false) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static std::unique_ptr<TempFolder> folder_;
    static std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<AlpacaClient> client_;
};

std::unique_ptr<TempFolder> AlpacaHttp::folder_;
std::unique_ptr<ServerProcess> AlpacaHttp::server_;

TEST_F(AlpacaHttp, ManagementApiDescribesOneTelescope) {
    const Answer versions = client_->GetPath("/management/apiversions");
    EXPECT_EQ(versions.status, 200);
    EXPECT_EQ(versions.Value(), nlohmann::json::array({1}));
    const Answer description = client_->GetPath("/management/v1/description");
    EXPECT_EQ(description.Value()["ServerName"], "velno-alpaca");
    EXPECT_TRUE(description.Value().contains("Manufacturer"));
    EXPECT_TRUE(description.Value().contains("ManufacturerVersion"));
    EXPECT_TRUE(description.Value().contains("Location"));
    const Answer devices = client_->GetPath("/management/v1/configureddevices");
    // ASSERT rather than EXPECT, because the next line indexes element 0 and an empty list has
    // none.
    ASSERT_EQ(devices.Value().size(), 1u) << devices.body;
    const auto& device = devices.Value()[0];
    EXPECT_EQ(device["DeviceType"], "Telescope");
    EXPECT_EQ(device["DeviceNumber"], 0);
    // 36 characters is the length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(device["UniqueID"].get<std::string>().size(), 36u);
}

TEST_F(AlpacaHttp, EnvelopeEchoesTheClientAndCountsTheServerTransactions) {
    // The two requests spell the parameter names differently but must both be echoed, which shows
    // that a GET matches names in any case. The server's own number only has to grow, not to grow
    // by one, so other requests in between would do no harm.
    const Answer first = Get("interfaceversion", "ClientID=3&ClientTransactionID=41");
    const Answer second = Get("interfaceversion", "clientid=3&clienttransactionid=42");
    EXPECT_EQ(first.json["ClientTransactionID"], 41);
    EXPECT_EQ(second.json["ClientTransactionID"], 42);
    EXPECT_GT(second.json["ServerTransactionID"].get<long long>(),
              first.json["ServerTransactionID"].get<long long>());
    EXPECT_GE(first.json["ServerTransactionID"].get<long long>(), 1);
    EXPECT_EQ(first.ErrorNumber(), 0);
    EXPECT_EQ(first.ErrorMessage(), "");
    EXPECT_EQ(first.Value(), 4);
    // A transaction number that is no number is read as 0, not refused.
    EXPECT_EQ(Get("name", "ClientTransactionID=abc").json["ClientTransactionID"], 0);
    const Answer put = Put("targetdeclination", "TargetDeclination=10&ClientTransactionID=77");
    EXPECT_EQ(put.json["ClientTransactionID"], 77);
    // A PUT's envelope carries the transaction numbers and the error fields but must leave Value
    // out altogether, not send it as null.
    EXPECT_FALSE(put.json.contains("Value"));
}

// The expected answer is held as JSON so that one table can mix numbers, booleans and arrays and
// compare each with the answer directly.
struct ValueCase {
    const char* member;
    nlohmann::json expected;
};

TEST_F(AlpacaHttp, FixedAnswersAndDriverCapabilities) {
    const ValueCase cases[] = {
        {"interfaceversion", 4},   {"equatorialsystem", 1},
        {"canslew", true},         {"canslewasync", true},
        {"cansync", true},         {"canpark", true},
        {"canunpark", true},       {"canfindhome", false},
        {"canpulseguide", false},  {"cansetpark", false},
        {"cansettracking", false}, {"canslewaltaz", false},
        {"cansyncaltaz", false},   {"supportedactions", nlohmann::json::array()},
        {"connected", true},       {"connecting", false},
    };
    for (const ValueCase& c : cases) {
        const Answer answer = Get(c.member);
        EXPECT_EQ(answer.ErrorNumber(), 0) << c.member << ": " << answer.body;
        EXPECT_EQ(answer.Value(), c.expected) << c.member;
    }
    // Axis 0 exists, so the answer is a plain false for a mount that can't move it. Axis 3 is a
    // well-formed number outside the range 0 to 2 and gives InvalidValue. A word such as "one" is
    // checked further down and gives HTTP 400.
    EXPECT_EQ(Get("canmoveaxis", "Axis=0").Value(), false);
    EXPECT_EQ(Get("canmoveaxis", "Axis=3").ErrorNumber(), kInvalidValue);
}

TEST_F(AlpacaHttp, MembersWithoutLibrarySupportAnswerNotImplemented) {
    for (const char* member : {"alignmentmode", "sideofpier", "aperturediameter", "focallength",
                               "ispulseguiding", "slewsettletime", "doesrefraction"}) {
        EXPECT_EQ(Get(member).ErrorNumber(), kNotImplemented) << member;
    }
    // Both parameters are supplied, so the answer is about the feature and not about a missing
    // parameter.
    EXPECT_EQ(Get("destinationsideofpier", "RightAscension=1&Declination=1").ErrorNumber(),
              kNotImplemented);
    // The forms hold complete, valid parameters wherever the member takes any, so that
    // NotImplemented can't be confused with a complaint about the request. In the last one,
    // %3AQ%23 is the percent-encoded form of :Q#.
    const std::pair<const char*, const char*> puts[] = {
        {"tracking", "Tracking=true"},
        {"findhome", ""},
        {"setpark", ""},
        {"slewtoaltazasync", "Azimuth=10&Altitude=40"},
        {"moveaxis", "Axis=0&Rate=1"},
        {"commandblind", "Command=%3AQ%23&Raw=true"},
    };
    for (const auto& [member, form] : puts) {
        EXPECT_EQ(Put(member, form).ErrorNumber(), kNotImplemented) << member;
    }
    // An unknown action has an error number of its own, distinct from the general NotImplemented.
    EXPECT_EQ(Put("action", "Action=x&Parameters=").ErrorNumber(), kActionNotImplemented);
}

// Members the interface requires of every telescope answer what it
// prescribes for a mount without the feature, never NotImplemented: clients
// read them unconditionally.
TEST_F(AlpacaHttp, RequiredMembersAnswerWhatTheInterfacePrescribes) {
    // nlohmann::json compares numbers by value, so an answer of 0 and one of 0.0 both match. The
    // rates answer has to be a list holding the single value 0, not an empty list.
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"athome", false},
        {"declinationrate", 0.0},
        {"rightascensionrate", 0.0},
        {"trackingrate", 0},
        {"trackingrates", nlohmann::json::array({0})},
    };
    for (const auto& [member, expected] : cases) {
        const Answer answer = Get(member);
        EXPECT_EQ(answer.ErrorNumber(), 0) << member << ": " << answer.body;
        EXPECT_EQ(answer.Value(), expected) << member;
    }
    for (const char* axis : {"Axis=0", "Axis=1", "Axis=2"}) {
        const Answer rates = Get("axisrates", axis);
        EXPECT_EQ(rates.ErrorNumber(), 0) << rates.body;
        EXPECT_EQ(rates.Value(), nlohmann::json::array()) << "no axis motion: no rates";
    }
    EXPECT_EQ(Get("axisrates", "Axis=3").ErrorNumber(), kInvalidValue);
    // Leaving the axis out is a malformed request, so it is the HTTP status that is checked here,
    // not an error number.
    EXPECT_EQ(Get("axisrates").status, 400);
    // Setting the rates is optional and not offered.
    EXPECT_EQ(Put("trackingrate", "TrackingRate=0").ErrorNumber(), kNotImplemented);
    EXPECT_EQ(Put("declinationrate", "DeclinationRate=0").ErrorNumber(), kNotImplemented);
}

TEST_F(AlpacaHttp, PositionIsInHoursAndDegrees) {
    // Right ascension and azimuth are half-open ranges: 0 is allowed, while 24 hours or 360
    // degrees must be given as 0. Declination and altitude include both ends, as the poles and the
    // zenith are real positions.
    const auto [ra, dec] = Position();
    EXPECT_GE(ra, 0);
    EXPECT_LT(ra, 24);
    EXPECT_GE(dec, -90);
    EXPECT_LE(dec, 90);
    const Answer alt = Get("altitude");
    const Answer az = Get("azimuth");
    EXPECT_EQ(alt.ErrorNumber(), 0);
    EXPECT_GE(az.Value().get<double>(), 0);
    EXPECT_LT(az.Value().get<double>(), 360);
    EXPECT_LE(std::fabs(alt.Value().get<double>()), 90);
}

TEST_F(AlpacaHttp, InvalidValuesGetInvalidValue) {
    // Each value here parses as a number but lies outside its range, so the request is accepted at
    // HTTP level and refused in the envelope. A right ascension of exactly 24 is refused too,
    // since the range ends just below it.
    const std::pair<const char*, const char*> cases[] = {
        {"slewtocoordinatesasync", "RightAscension=24&Declination=10"},
        {"slewtocoordinatesasync", "RightAscension=-0.1&Declination=10"},
        {"slewtocoordinatesasync", "RightAscension=3&Declination=90.5"},
        {"synctocoordinates", "RightAscension=25&Declination=10"},
        {"synctocoordinates", "RightAscension=-1&Declination=10"},
        {"synctocoordinates", "RightAscension=3&Declination=-90.5"},
        {"targetrightascension", "TargetRightAscension=24.5"},
        {"targetdeclination", "TargetDeclination=-91"},
        {"sitelatitude", "SiteLatitude=91"},
        {"sitelongitude", "SiteLongitude=-181"},
        {"siteelevation", "SiteElevation=20000"},
    };
    for (const auto& [member, form] : cases) {
        const Answer answer = Put(member, form);
        EXPECT_EQ(answer.status, 200) << member;
        EXPECT_EQ(answer.ErrorNumber(), kInvalidValue) << member << " " << form << answer.body;
        EXPECT_FALSE(answer.ErrorMessage().empty());
    }
}

TEST_F(AlpacaHttp, MalformedRequestsGetHttp400WithAPlainMessage) {
    // Here the text itself is unusable, which gives HTTP 400 before any range is considered.
    // "1e999" overflows a double, "nan" is no usable number although C's strtod would take it, and
    // "3h" has characters left over after the 3. The second case lacks a parameter and the one
    // with an empty form has none at all.
    const std::pair<const char*, const char*> cases[] = {
        {"slewtocoordinatesasync", "RightAscension=abc&Declination=10"},
        {"slewtocoordinatesasync", "RightAscension=1"},
        {"slewtocoordinatesasync", "RightAscension=1e999&Declination=1"},
        {"slewtocoordinatesasync", "RightAscension=nan&Declination=1"},
        {"slewtocoordinatesasync", "RightAscension=3h&Declination=1"},
        {"connected", "Connected=yes"},
        {"targetdeclination", ""},
        {"utcdate", "UTCDate=yesterday"},
    };
    for (const auto& [member, form] : cases) {
        const Answer answer = Put(member, form);
        EXPECT_EQ(answer.status, 400) << member << " " << form;
        EXPECT_FALSE(answer.body.empty());
        // A null json member shows that the body wasn't a JSON envelope; clients get the reason as
        // readable text.
        EXPECT_TRUE(answer.json.is_null()) << "plain text, not JSON: " << answer.body;
    }
    EXPECT_EQ(Get("canmoveaxis", "Axis=one").status, 400);
}

TEST_F(AlpacaHttp, UnknownDevicesAndMembersGetHttp400) {
    // Each path breaks one part of the route: device number, device type, member, the member's
    // case, a device number that is no number, and the API version. Member names in the path are
    // matched exactly even for a GET, unlike the query's parameter names.
    for (const char* path :
         {"/api/v1/telescope/1/name", "/api/v1/camera/0/name", "/api/v1/telescope/0/nosuch",
          "/api/v1/telescope/0/RightAscension", "/api/v1/telescope/x/name",
          "/api/v2/telescope/0/name", "/management/v1/nosuch"}) {
        const Answer answer = client_->GetPath(path);
        EXPECT_EQ(answer.status, 400) << path;
        EXPECT_FALSE(answer.body.empty()) << path;
    }
    // A member that exists only for GET, put.
    EXPECT_EQ(Put("rightascension", "RightAscension=1").status, 400);
}

// A GET's parameter names are matched in any case, a PUT's exactly.
TEST_F(AlpacaHttp, GetNamesAreCaseBlindPutNamesAreNot) {
    // 5.5 is the stored value, and the wrongly cased requests below try 6.25. Reading 5.5 again
    // after them shows that a refused PUT left the target alone, which the status by itself would
    // not.
    ASSERT_EQ(Put("targetrightascension", "TargetRightAscension=5.5").ErrorNumber(), 0);
    EXPECT_EQ(Get("targetrightascension").Value(), 5.5);
    EXPECT_EQ(Get("axisrates", "AXIS=0").status, 200);
    EXPECT_EQ(Get("interfaceversion", "clienttransactionid=42").json["ClientTransactionID"], 42);
    const std::pair<const char*, const char*> wrongCase[] = {
        {"targetrightascension", "targetrightascension=6.25"},
        {"targetrightascension", "TARGETRIGHTASCENSION=6.25"},
        {"connected", "CONNECTED=true"},
        {"slewtocoordinatesasync", "rightascension=1&Declination=1"},
    };
    for (const auto& [member, form] : wrongCase) {
        const Answer answer = Put(member, form);
        EXPECT_EQ(answer.status, 400) << member << " " << form;
        // The message has to mention case, so that a client's author sees the difference between a
        // misspelt name and one with the wrong capitals.
        EXPECT_NE(answer.body.find("case"), std::string::npos) << answer.body;
    }
    EXPECT_EQ(Get("targetrightascension").Value(), 5.5);
    // The transaction number under a wrongly cased name is no transaction number.
    const Answer put = Put("targetdeclination", "TargetDeclination=10&clienttransactionid=77");
    // A wrongly cased optional name is ignored rather than refused: the PUT succeeds and the
    // transaction number falls back to 0.
    EXPECT_EQ(put.ErrorNumber(), 0);
    EXPECT_EQ(put.json["ClientTransactionID"], 0);
}

TEST_F(AlpacaHttp, NotConnectedIsRefusedWithNotConnected) {
    ASSERT_EQ(Put("connected", "Connected=false").ErrorNumber(), 0);
    EXPECT_EQ(Get("connected").Value(), false);
    for (const char* member : {"rightascension", "declination", "altitude", "slewing", "atpark",
                               "canslew", "utcdate", "athome", "trackingrate", "declinationrate"}) {
        EXPECT_EQ(Get(member).ErrorNumber(), kNotConnected) << member;
    }
    EXPECT_EQ(Put("slewtocoordinatesasync", "RightAscension=1&Declination=1").ErrorNumber(),
              kNotConnected);
    EXPECT_EQ(Put("park").ErrorNumber(), kNotConnected);
    EXPECT_EQ(Put("synctocoordinates", "RightAscension=1&Declination=1").ErrorNumber(),
              kNotConnected);
    EXPECT_EQ(Put("synctotarget").ErrorNumber(), kNotConnected);
    // Even a capability needs the connection, unlike the name and the interface version read
    // below.
    EXPECT_EQ(Get("cansync").ErrorNumber(), kNotConnected);
    // The interface's own members answer while disconnected.
    EXPECT_EQ(Get("name").ErrorNumber(), 0);
    EXPECT_EQ(Get("interfaceversion").ErrorNumber(), 0);
    // The asynchronous connect of the interface's version 4.
    ASSERT_EQ(Put("connect").ErrorNumber(), 0);
    // The connect request may be answered before the session is open, so its success proves
    // nothing yet. The loop only bounds the wait; if it runs out, the check of connected after it
    // fails.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Get("connecting").Value() == true && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Get("connected").Value(), true);
}

TEST_F(AlpacaHttp, TargetAndSiteAreNotSetUntilSet) {
    // Reconnecting drops a target that an earlier test set in the shared server. Without it the
    // result would depend on the order of the tests.
    ASSERT_EQ(Put("connected", "Connected=false").ErrorNumber(), 0);
    ASSERT_EQ(Put("connected", "Connected=true").ErrorNumber(), 0);
    EXPECT_EQ(Get("targetrightascension").ErrorNumber(), kValueNotSet);
    // The same missing target gives two errors: reading it is ValueNotSet, while acting on it is
    // InvalidOperation.
    EXPECT_EQ(Put("slewtotargetasync").ErrorNumber(), kInvalidOperation);
}

TEST_F(AlpacaHttp, SettingTheSiteGivesSiderealTime) {
    ASSERT_EQ(Put("sitelatitude", "SiteLatitude=51.4769").ErrorNumber(), 0);
    ASSERT_EQ(Put("sitelongitude", "SiteLongitude=-0.0005").ErrorNumber(), 0);
    ASSERT_EQ(Put("siteelevation", "SiteElevation=46").ErrorNumber(), 0);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the site has to come back
    // without rounding. A longitude kept to three decimals, for example, would lose the -0.0005.
    EXPECT_DOUBLE_EQ(Get("sitelatitude").Value().get<double>(), 51.4769);
    EXPECT_DOUBLE_EQ(Get("sitelongitude").Value().get<double>(), -0.0005);
    EXPECT_DOUBLE_EQ(Get("siteelevation").Value().get<double>(), 46);
    const Answer lst = Get("siderealtime");
    ASSERT_EQ(lst.ErrorNumber(), 0) << lst.body;
    EXPECT_GE(lst.Value().get<double>(), 0);
    EXPECT_LT(lst.Value().get<double>(), 24);
}

// The server's clock is the computer's: utcdate reads it, and a client
// cannot write it, whether its time is near or far.
TEST_F(AlpacaHttp, UtcDateIsThisComputersClockAndCannotBeWritten) {
    const Answer date = Get("utcdate");
    ASSERT_EQ(date.ErrorNumber(), 0);
    const std::string text = date.Value();
    // 24 characters fit a time with milliseconds, such as 2001-01-01T00:00:00.000Z: 10 for the
    // date, 1 for the T, 12 for the time and 1 for the Z.
    EXPECT_EQ(text.size(), 24u) << text;
    EXPECT_EQ(text.back(), 'Z');
    EXPECT_EQ(Put("utcdate", "UTCDate=" + text).ErrorNumber(), kNotImplemented);
    EXPECT_EQ(Put("utcdate", "UTCDate=2001-01-01T00:00:00Z").ErrorNumber(), kNotImplemented);
}

TEST_F(AlpacaHttp, AsynchronousSlewEndsAtTheTargetWhileSlewingIsPolled) {
    const auto [ra, dec] = Position();
    // Moving towards the equator keeps the target in range from any start: 88 becomes 84, -88
    // becomes -84, and 2 becomes -2. The right ascension stays as read, so the distance is set by
    // the declination alone.
    const double targetDec = dec > 0 ? dec - 4 : dec + 4;
    const std::string form =
        "RightAscension=" + std::to_string(ra) + "&Declination=" + std::to_string(targetDec);
    const Answer slew = Put("slewtocoordinatesasync", form);
    ASSERT_EQ(slew.ErrorNumber(), 0) << slew.body;
    // std::to_string keeps six decimals, so the server never saw the full targetDec. Sending it
    // through the same text and back gives the number that was really sent, which allows an exact
    // comparison.
    EXPECT_EQ(Get("targetdeclination").Value().get<double>(), std::stod(std::to_string(targetDec)));
    ASSERT_TRUE(WaitUntilStill());
    const auto [raNow, decNow] = Position();
    EXPECT_NEAR(decNow, targetDec, 0.05);
    // The remainder takes the short way round the 24-hour circle. With 23.99 now and 0.01 before,
    // the plain difference is 23.98, but the remainder is -0.02 and within the tolerance.
    EXPECT_NEAR(std::remainder(raNow - ra, 24), 0, 0.05);
}

TEST_F(AlpacaHttp, SynchronousSlewReturnsWhenTheMountHasArrived) {
    const auto [ra, dec] = Position();
    const double targetDec = dec > 0 ? dec - 2 : dec + 2;
    ASSERT_EQ(
        Put("targetrightascension", "TargetRightAscension=" + std::to_string(ra)).ErrorNumber(), 0);
    ASSERT_EQ(
        Put("targetdeclination", "TargetDeclination=" + std::to_string(targetDec)).ErrorNumber(),
        0);
    ASSERT_EQ(Put("slewtotarget").ErrorNumber(), 0);
    // No polling here: the PUT itself is held until the mount has arrived, so the very next read
    // must say it is still.
    EXPECT_EQ(Get("slewing").Value(), false);
    EXPECT_NEAR(Position().second, targetDec, 0.05);
}

TEST_F(AlpacaHttp, AbortSlewStopsTheMount) {
    const auto [ra, dec] = Position();
    // Thirty degrees is a long enough way for the mount to be still moving when slewing is read
    // and the stop is sent. A short slew could end by itself and make the test fail.
    const double targetDec = dec > 0 ? dec - 30 : dec + 30;
    ASSERT_EQ(Put("slewtocoordinatesasync", "RightAscension=" + std::to_string(ra) +
                                                "&Declination=" + std::to_string(targetDec))
                  .ErrorNumber(),
              0);
    EXPECT_EQ(Get("slewing").Value(), true);
    EXPECT_EQ(Put("abortslew").ErrorNumber(), 0);
    EXPECT_EQ(Get("slewing").Value(), false);
    // More than a degree short of the target shows that the mount was stopped on its way and
    // didn't simply arrive.
    EXPECT_GT(std::fabs(Position().second - targetDec), 1.0);
}

TEST_F(AlpacaHttp, SyncOnTheLastGotoTargetIsTaken) {
    const auto [ra, dec] = Position();
    const double targetDec = dec > 0 ? dec - 1 : dec + 1;
    const std::string form =
        "RightAscension=" + std::to_string(ra) + "&Declination=" + std::to_string(targetDec);
    // The synchronous form is needed, because the sync that follows has to find the mount already
    // at the target.
    ASSERT_EQ(Put("slewtocoordinates", form).ErrorNumber(), 0);
    EXPECT_EQ(Put("synctocoordinates", form).ErrorNumber(), 0);
    // No target is set explicitly: synctotarget relies on the one that the coordinate calls before
    // it left behind.
    EXPECT_EQ(Put("synctotarget").ErrorNumber(), 0);
}

// A plate solve's sync: the mount takes coordinates far from any goto as
// its position.
TEST_F(AlpacaHttp, SyncOnCoordinatesFarFromTheLastGotoMovesThePositionThere) {
    const auto [ra, dec] = Position();
    // fmod carries the sum over midnight: 22 + 3.25 = 25.25 becomes 1.25, as the server refuses 24
    // and above. The declination again moves towards the equator, so 10 becomes -10.5 and stays in
    // range.
    const double solvedRa = std::fmod(ra + 3.25, 24.0);
    const double solvedDec = dec > 0 ? dec - 20.5 : dec + 20.5;
    const std::string form =
        "RightAscension=" + std::to_string(solvedRa) + "&Declination=" + std::to_string(solvedDec);
    const Answer sync = Put("synctocoordinates", form);
    ASSERT_EQ(sync.ErrorNumber(), 0) << sync.body;
    const auto [raNow, decNow] = Position();
    // The simulator tracks: the position stays where the sync put it.
    EXPECT_NEAR(std::remainder(raNow - solvedRa, 24), 0, 0.01);
    EXPECT_NEAR(decNow, solvedDec, 0.01);
    // A sync also stores its coordinates as the target. The tolerance covers the six decimals
    // sent, which can be off by half a millionth.
    EXPECT_NEAR(Get("targetrightascension").Value().get<double>(), solvedRa, 1e-6);

    // synctotarget syncs on the target set, wherever that is.
    ASSERT_EQ(
        Put("targetrightascension", "TargetRightAscension=" + std::to_string(ra)).ErrorNumber(), 0);
    ASSERT_EQ(Put("targetdeclination", "TargetDeclination=" + std::to_string(dec)).ErrorNumber(),
              0);
    // Besides testing synctotarget, this puts the position back where it was, so the large offset
    // isn't carried into later tests on the shared server.
    ASSERT_EQ(Put("synctotarget").ErrorNumber(), 0);
    const auto [raBack, decBack] = Position();
    EXPECT_NEAR(std::remainder(raBack - ra, 24), 0, 0.01);
    EXPECT_NEAR(decBack, dec, 0.01);
}

TEST_F(AlpacaHttp, ParkRefusesMotionUntilUnparked) {
    EXPECT_EQ(Get("atpark").Value(), false);
    ASSERT_EQ(Put("park").ErrorNumber(), 0);
    // Sent straight after park, without waiting for atpark: motion is refused from the moment
    // parking is accepted, not only once the mount has got there.
    EXPECT_EQ(Put("slewtocoordinatesasync", "RightAscension=1&Declination=1").ErrorNumber(),
              kParked);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Get("atpark").Value() != true && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(Get("atpark").Value(), true);
    EXPECT_EQ(Get("tracking").Value(), false);
    EXPECT_EQ(Put("abortslew").ErrorNumber(), kParked);
    EXPECT_EQ(Put("synctocoordinates", "RightAscension=1&Declination=1").ErrorNumber(), kParked);
    // Targets can still be set while parked. Setting both first means that the refusal of
    // synctotarget can only come from the park and not from a missing target.
    ASSERT_EQ(Put("targetrightascension", "TargetRightAscension=1").ErrorNumber(), 0);
    ASSERT_EQ(Put("targetdeclination", "TargetDeclination=1").ErrorNumber(), 0);
    EXPECT_EQ(Put("synctotarget").ErrorNumber(), kParked);
    // Unparking is part of the test and also restores the state that the other tests expect; the
    // connect in SetUp does not unpark.
    ASSERT_EQ(Put("unpark").ErrorNumber(), 0);
    EXPECT_EQ(Get("atpark").Value(), false);
    EXPECT_EQ(Get("tracking").Value(), true);
}

TEST_F(AlpacaHttp, DeviceStateListsTheOperationalValues) {
    const Answer state = Get("devicestate");
    ASSERT_EQ(state.ErrorNumber(), 0);
    // The list's order doesn't matter, and further entries are allowed. The set folds duplicates,
    // so the count below tests only that a name is present.
    std::set<std::string> names;
    for (const auto& item : state.Value()) {
        names.insert(item["Name"].get<std::string>());
    }
    for (const char* name : {"RightAscension", "Declination", "AtPark", "Slewing", "TimeStamp"}) {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
}

TEST(AlpacaServerRuns, DriverThatDoesNotLoadSaysWhyInTheErrorMessage) {
    TempFolder folder;
    // The server starts even though the driver file is missing, since the driver is only loaded on
    // connect. The failure therefore reaches the client as an error answer with both the general
    // sentence and the loader's reason.
    ServerProcess server({"--driver", "missing.drv"}, folder.Path());
    AlpacaClient client(server.Port());
    const Answer answer = client.Put("connected", "Connected=true");
    EXPECT_NE(answer.ErrorNumber(), 0) << answer.body;
    EXPECT_NE(answer.ErrorMessage().find("Unable to load the telescope driver"), std::string::npos)
        << answer.body;
    EXPECT_NE(answer.ErrorMessage().find(kMissingModuleReason), std::string::npos) << answer.body;
}

// Both runs use the same folder, the only thing that links them, so an equal id must have been
// kept there or derived without chance. The server is declared inside the loop and is gone before
// the next run starts.
TEST(AlpacaServerRuns, UniqueIdStaysTheSameAcrossRuns) {
    TempFolder folder;
    std::string first, second, outputs;
    for (std::string* id : {&first, &second}) {
        ServerProcess server({"--driver", "simulator.drv"}, folder.Path());
        AlpacaClient client(server.Port());
        *id = client.GetPath("/management/v1/configureddevices").Value()[0]["UniqueID"];
        server.Interrupt();
        outputs += server.Output();
    }
    // Two empty strings would also be equal, so the length check below is what shows that an id
    // was really received.
    EXPECT_EQ(first, second) << outputs;
    EXPECT_EQ(first.size(), 36u);
}

TEST(AlpacaServerRuns, ListeningBeyondLoopbackIsSaid) {
    TempFolder folder;
    // Only the driver is given and nothing about the address, so this checks the default: the
    // output has to say that the server can be reached from this machine alone.
    ServerProcess server({"--driver", "simulator.drv"}, folder.Path());
    EXPECT_NE(server.Output().find("listening on this machine only"), std::string::npos)
        << server.Output();
}

}  // namespace
}  // namespace velno_alpaca::test
