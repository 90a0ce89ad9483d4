// velno-alpaca's syncs by what the driver offers: a driver with a sync on
// given coordinates takes any; one with only the sync on its slew target is
// asked only for the last goto's coordinates; one with neither answers
// NotImplemented, and cansync says which. The drivers are fixture modules
// that log every call, served from a private copy of the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "alpaca_client.h"
#include "server_process.h"

#ifndef VELNO_FIXTURE_DIR
#error "VELNO_FIXTURE_DIR must name the fixture drivers' folder"
#endif

namespace velno_alpaca::test {
namespace {

namespace fs = std::filesystem;

constexpr int kNotImplemented = 0x400;
constexpr int kInvalidOperation = 0x40B;

struct SyncCase {
    const char* name;
    const char* driver;   // a fixture module
    const char* answers;  // its DriverQuery answers
    bool canSync;
    // What a sync far from the last goto gets, and the call it makes.
    int farSyncError;
    const char* farSyncCall;  // "" for none
    // What a sync on the last goto's coordinates gets, and the call.
    int gotoSyncError;
    const char* gotoSyncCall;
};

const SyncCase kCases[] = {
    {"on_coordinates", "fixture_motion_managed", "", true, 0, "DriverSyncRADec", 0,
     "DriverSyncRADec"},
    // The sync on coordinates is an export of its own: no DriverQuery code.
    {"on_coordinates_without_old_sync", "fixture_motion_managed", "6=0", true, 0, "DriverSyncRADec",
     0, "DriverSyncRADec"},
    {"on_goto_target_only", "fixture_managed", "", true, kInvalidOperation, "", 0, "DriverSync"},
    {"none", "fixture_managed", "6=0", false, kNotImplemented, "", kNotImplemented, ""},
};

class AlpacaSyncByDriver : public ::testing::TestWithParam<SyncCase> {
  protected:
    void SetUp() override {
        const fs::path bin = fs::path(folder_.Path()) / "bin";
        fs::create_directories(bin / "drivers");
        fs::copy_file(BuiltServerPath(), bin / "velno-alpaca");
        // The copy finds libvelno as the built program does: in ../lib.
        fs::create_directory_symlink(fs::path(BuiltServerPath()).parent_path() / "../lib",
                                     bin / "../lib");
        const std::string driver = std::string(GetParam().driver) + ".drv";
        fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / driver, bin / "drivers" / driver);
        log_ = fs::path(folder_.Path()) / "calls.log";
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--driver", driver}, folder_.Path(),
            std::map<std::string, std::string>{{"VELNO_FIXTURE_LOG", log_.string()},
                                               {"VELNO_FIXTURE_ANSWERS", GetParam().answers},
                                               {"VELNO_FIXTURE_POSITION", "1,0.5"}},
            (bin / "velno-alpaca").string());
        client_ = std::make_unique<AlpacaClient>(server_->Port());
        ASSERT_EQ(client_->Put("connected", "Connected=true").ErrorNumber(), 0)
            << server_->Output();
    }
    std::string Calls() const {
        std::ifstream file(log_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The calls logged since `before` (the log only grows).
    std::string CallsSince(const std::string& before) const {
        return Calls().substr(before.size());
    }

    TempFolder folder_;
    fs::path log_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<AlpacaClient> client_;
};

TEST_P(AlpacaSyncByDriver, SyncsAsTheDriverCan) {
    const SyncCase& c = GetParam();
    const Answer canSync = client_->Get("cansync");
    ASSERT_EQ(canSync.ErrorNumber(), 0) << canSync.body;
    EXPECT_EQ(canSync.Value(), c.canSync);

    // Far from the ecliptic, so that no season brings the Sun within the
    // goto's safety distance.
    ASSERT_EQ(
        client_->Put("slewtocoordinatesasync", "RightAscension=4&Declination=60").ErrorNumber(), 0);
    std::string before = Calls();
    const Answer far = client_->Put("synctocoordinates", "RightAscension=16&Declination=-30");
    EXPECT_EQ(far.ErrorNumber(), c.farSyncError) << far.body;
    std::string calls = CallsSince(before);
    if (*c.farSyncCall == '\0') {
        EXPECT_EQ(calls.find("DriverSync"), std::string::npos) << calls;
    } else {
        ASSERT_EQ(calls.find(std::string(c.farSyncCall) + " "), 0u) << calls;
        // Degrees, as the driver contract passes them.
        const char* text = calls.c_str() + std::string(c.farSyncCall).size();
        char* end = nullptr;
        const double ra = std::strtod(text, &end);
        const double dec = std::strtod(end, nullptr);
        EXPECT_NEAR(ra, 240.0, 1e-9) << calls;
        EXPECT_NEAR(dec, -30.0, 1e-9) << calls;
    }

    before = Calls();
    const Answer onGoto = client_->Put("synctocoordinates", "RightAscension=4&Declination=60");
    EXPECT_EQ(onGoto.ErrorNumber(), c.gotoSyncError) << onGoto.body;
    calls = CallsSince(before);
    if (*c.gotoSyncCall == '\0') {
        EXPECT_EQ(calls.find("DriverSync"), std::string::npos) << calls;
    } else {
        EXPECT_EQ(calls.find(std::string(c.gotoSyncCall) + " "), 0u) << calls;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, AlpacaSyncByDriver, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SyncCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velno_alpaca::test
