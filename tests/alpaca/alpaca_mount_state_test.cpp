// velno-alpaca started as a user first starts it, `--simulator lx200` or
// `--simulator nexstar`: telescope-sim on a pseudo-terminal behind lx200.drv
// or nexstar.drv, a mount that lives on between the server's sessions as a
// real one does.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "alpaca_client.h"
#include "server_process.h"

namespace velno_alpaca::test {
namespace {

constexpr int kParked = 0x408;

class AlpacaOverTelescopeSim : public ::testing::Test {
  protected:
    void Start(const char* protocol) {
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--simulator", protocol, "--no-discovery"}, folder_.Path(),
            std::map<std::string, std::string>{{"VELNO_SIMULATOR_TIME_SCALE", "50"}});
        client_ = std::make_unique<AlpacaClient>(server_->Port());
    }
    Answer Get(const std::string& member) { return client_->Get(member); }
    Answer Put(const std::string& member, const std::string& form = "") {
        return client_->Put(member, form);
    }
    // Polls atpark as a client does; false when it never read `parked`.
    bool WaitForAtPark(bool parked) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            if (Get("atpark").Value() == parked) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    TempFolder folder_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<AlpacaClient> client_;
};

// The mount does not unpark because the session closed: after a reconnect
// it still reads parked and still refuses a goto (nexstar.drv can unpark).
TEST_F(AlpacaOverTelescopeSim, AParkedMountReadsParkedAfterAReconnect) {
    Start("nexstar");
    ASSERT_EQ(Put("connected", "Connected=true").ErrorNumber(), 0) << server_->Output();
    ASSERT_EQ(Put("park").ErrorNumber(), 0);
    ASSERT_TRUE(WaitForAtPark(true));
    ASSERT_EQ(Put("connected", "Connected=false").ErrorNumber(), 0);
    ASSERT_EQ(Put("connected", "Connected=true").ErrorNumber(), 0);
    EXPECT_EQ(Get("atpark").Value(), true);
    EXPECT_EQ(Put("slewtocoordinatesasync", "RightAscension=1&Declination=1").ErrorNumber(),
              kParked);
    ASSERT_EQ(Put("unpark").ErrorNumber(), 0);
    EXPECT_EQ(Get("atpark").Value(), false);
    ASSERT_EQ(Put("connected", "Connected=false").ErrorNumber(), 0);
    ASSERT_EQ(Put("connected", "Connected=true").ErrorNumber(), 0);
    EXPECT_EQ(Get("atpark").Value(), false);
}

// A client's first contact with a fresh server finds the site and the
// clock answering before it has set anything: the mount's site where the
// driver can tell it, else the simulator's (Greenwich); no elevation is
// known, so it reads sea level.
TEST_F(AlpacaOverTelescopeSim, FirstContactFindsTheSiteAndTheClock) {
    Start("lx200");
    ASSERT_EQ(Put("connected", "Connected=true").ErrorNumber(), 0) << server_->Output();
    for (const char* member : {"sitelatitude", "sitelongitude", "siteelevation", "siderealtime",
                               "utcdate", "rightascension", "declination", "atpark"}) {
        const Answer answer = Get(member);
        EXPECT_EQ(answer.ErrorNumber(), 0) << member << ": " << answer.body;
    }
    EXPECT_NEAR(Get("sitelatitude").Value().get<double>(), 51.4769, 0.02);
    EXPECT_NEAR(Get("sitelongitude").Value().get<double>(), 0.0, 0.02);
    EXPECT_EQ(Get("siteelevation").Value().get<double>(), 0.0);
    const double lst = Get("siderealtime").Value().get<double>();
    EXPECT_GE(lst, 0.0);
    EXPECT_LT(lst, 24.0);
}

}  // namespace
}  // namespace velno_alpaca::test
