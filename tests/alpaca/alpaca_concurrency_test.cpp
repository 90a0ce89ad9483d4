// velno-alpaca under requests that race: connects and disconnects at once,
// the setup form during a connect, and a stop while synchronous slews hold
// the request threads. The connection cases use a fixture driver whose
// connect takes a while and which logs every call, served from a private
// copy of the server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "alpaca_client.h"
#include "file_text.h"
#include "server_process.h"

#ifndef VELNO_FIXTURE_DIR
#error "VELNO_FIXTURE_DIR must name the fixture drivers' folder"
#endif

namespace velno_alpaca::test {
namespace {

namespace fs = std::filesystem;
using velno::test::FileText;

constexpr int kOperationCancelled = 0x40E;
constexpr const char* kDriver = "fixture_motion_managed.drv";

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class AlpacaConnectRace : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path bin = fs::path(folder_.Path()) / "bin";
        fs::create_directories(bin / "drivers");
        fs::copy_file(BuiltServerPath(), bin / "velno-alpaca");
        // The copy finds libvelno as the built program does: in ../lib.
        fs::create_directory_symlink(fs::path(BuiltServerPath()).parent_path() / "../lib",
                                     bin / "../lib");
        fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / kDriver, bin / "drivers" / kDriver);
        log_ = fs::path(folder_.Path()) / "calls.log";
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--driver", kDriver}, folder_.Path(),
            std::map<std::string, std::string>{{"VELNO_FIXTURE_LOG", log_.string()},
                                               {"VELNO_FIXTURE_INIT_MS", "1500"}},
            (bin / "velno-alpaca").string());
        client_ = std::make_unique<AlpacaClient>(server_->Port());
    }
    size_t Opens() const { return Count(FileText(log_), "DriverInitConnection"); }
    // Polls connecting until it ends (a hang guard, not a figure).
    void WaitWhileConnecting() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (client_->Get("connecting").Value() == true &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    TempFolder folder_;
    fs::path log_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<AlpacaClient> client_;
};

// A connect while connecting succeeds without opening the session again,
// and the device stays usable afterwards.
TEST_F(AlpacaConnectRace, TwoConnectsAtOnceOpenTheSessionOnce) {
    const std::pair<const char*, const char*> pairs[] = {
        {"connected", "connected"}, {"connect", "connected"}, {"connected", "connect"}};
    for (const auto& [first, second] : pairs) {
        const size_t before = Opens();
        Answer answers[2];
        std::thread other([&] {
            AlpacaClient client(server_->Port());
            answers[1] = client.Put(second, "Connected=true");
        });
        answers[0] = client_->Put(first, "Connected=true");
        other.join();
        WaitWhileConnecting();
        for (const Answer& answer : answers) {
            EXPECT_EQ(answer.ErrorNumber(), 0) << first << " + " << second << ": " << answer.body;
        }
        EXPECT_EQ(client_->Get("connected").Value(), true) << first << " + " << second;
        EXPECT_EQ(Opens() - before, 1u) << FileText(log_);
        ASSERT_EQ(client_->Put("connected", "Connected=false").ErrorNumber(), 0);
        EXPECT_EQ(client_->Get("connected").Value(), false);
    }
}

TEST_F(AlpacaConnectRace, ADisconnectDuringAConnectWins) {
    ASSERT_EQ(client_->Put("connect").ErrorNumber(), 0);
    EXPECT_EQ(client_->Get("connecting").Value(), true);
    const Answer disconnect = client_->Put("connected", "Connected=false");
    EXPECT_EQ(disconnect.ErrorNumber(), 0) << disconnect.body;
    // Answered once the connect has ended and what it opened is closed.
    EXPECT_EQ(client_->Get("connecting").Value(), false);
    EXPECT_EQ(client_->Get("connected").Value(), false);
    EXPECT_EQ(Count(FileText(log_), "DriverShutdown"), Opens()) << FileText(log_);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(client_->Get("connected").Value(), false) << "the connect came back";
    EXPECT_EQ(client_->Put("connected", "Connected=true").ErrorNumber(), 0);
}

// The form is refused from the moment a connect starts, and then neither
// says it saved nor changes the profile.
TEST_F(AlpacaConnectRace, TheSetupFormIsRefusedOnceAConnectHasStarted) {
    const std::string token = client_->SetupFormToken();
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(client_->Put("connect").ErrorNumber(), 0);
    const Answer post = client_->PostPath("/setup/v1/telescope/0/setup",
                                          "token=" + token + "&driver=" + kDriver + "&port=7");
    EXPECT_EQ(post.status, 409) << post.body;
    EXPECT_EQ(post.body.find("Saved."), std::string::npos) << post.body;
    EXPECT_NE(post.body.find("disconnect it"), std::string::npos) << post.body;
    const std::string profile = FileText(fs::path(folder_.Path()) / "velno-alpaca.ini");
    EXPECT_EQ(profile.find("Port=7"), std::string::npos) << profile;
    WaitWhileConnecting();
    EXPECT_EQ(client_->Get("connected").Value(), true);
}

// A mount on the network chosen on the setup form: the address is kept as
// the mapping of a port of its own, and the form shows it again; an address
// that is none is refused with the reason.
TEST(AlpacaSetupForm, ANetworkAddressIsKeptAsAPortMapping) {
    TempFolder folder;
    ServerProcess server({}, folder.Path());
    AlpacaClient client(server.Port());
    const std::string token = client.SetupFormToken();
    ASSERT_FALSE(token.empty());
    const Answer post =
        client.PostPath("/setup/v1/telescope/0/setup",
                        "token=" + token + "&driver=lx200.drv&port=tcp%3A%2F%2F127.0.0.1%3A4030");
    EXPECT_NE(post.body.find("Saved."), std::string::npos) << post.body;
    const std::string profile = FileText(fs::path(folder.Path()) / "velno-alpaca.ini");
    EXPECT_NE(profile.find("COM98=tcp://127.0.0.1:4030"), std::string::npos) << profile;
    EXPECT_NE(profile.find("Port=98"), std::string::npos) << profile;
    const Answer form = client.GetPath("/setup/v1/telescope/0/setup");
    EXPECT_NE(form.body.find("value=\"tcp://127.0.0.1:4030\""), std::string::npos) << form.body;

    const Answer refused =
        client.PostPath("/setup/v1/telescope/0/setup", "token=" + client.SetupFormToken() +
                                                           "&driver=lx200.drv&port=tcp%3A%2F%2Fx");
    EXPECT_NE(refused.body.find("Not a usable network address: give the port"), std::string::npos)
        << refused.body;
}

// Sixteen synchronous slews would take every request thread the server
// has. Each goto redirects the mount, so every slew but the last one's ends
// at once with an error (or is refused, when too many wait); a stop sent
// while the last waits is answered with the mount still on its way, and
// that slew answers an error too, never success: none arrived.
TEST(AlpacaSlewRace, AStopIsAnsweredWhileSynchronousSlewsWait) {
    TempFolder folder;
    ServerProcess server({"--driver", "simulator.drv"}, folder.Path());
    AlpacaClient client(server.Port());
    ASSERT_EQ(client.Put("connected", "Connected=true").ErrorNumber(), 0);
    const double ra = client.Get("rightascension").Value();
    const double dec = client.Get("declination").Value();
    const double targetDec = dec > 0 ? dec - 40 : dec + 40;
    const std::string form =
        "RightAscension=" + std::to_string(ra) + "&Declination=" + std::to_string(targetDec);
    constexpr int kSlews = 16;
    std::vector<Answer> slews(kSlews);
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kSlews; ++i) {
        clients.emplace_back([&, i] {
            AlpacaClient own(server.Port());
            slews[i] = own.Put("slewtocoordinates", form);
            ++answered;
        });
    }
    // Hang guard: the slews that cannot be the last answer long before the
    // mount could arrive.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answered < kSlews - 1 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(client.Get("slewing").Value(), true) << "a read is answered while a slew waits";
    const Answer stop = client.Put("abortslew");
    EXPECT_EQ(stop.ErrorNumber(), 0) << stop.body;
    EXPECT_EQ(client.Get("slewing").Value(), false);
    const double decNow = client.Get("declination").Value();
    EXPECT_GT(std::fabs(decNow - targetDec), 1.0) << "the stop was answered after the arrival";
    for (std::thread& t : clients) {
        t.join();
    }
    int stopped = 0;
    for (const Answer& slew : slews) {
        EXPECT_NE(slew.ErrorNumber(), 0) << slew.body;
        stopped += slew.ErrorMessage().find("abortslew") != std::string::npos;
    }
    EXPECT_EQ(stopped, 1) << "the last goto's slew names the stop";
}

// A synchronous slew stopped half-way by another client answers
// OperationCancelled, naming the stop.
TEST(AlpacaSlewRace, ASynchronousSlewStoppedHalfWayIsAnError) {
    TempFolder folder;
    ServerProcess server({"--driver", "simulator.drv"}, folder.Path());
    AlpacaClient client(server.Port());
    ASSERT_EQ(client.Put("connected", "Connected=true").ErrorNumber(), 0);
    const double ra = client.Get("rightascension").Value();
    const double dec = client.Get("declination").Value();
    const double targetDec = dec > 0 ? dec - 40 : dec + 40;
    Answer slew;
    std::thread waiting([&] {
        AlpacaClient own(server.Port());
        slew = own.Put("slewtocoordinates", "RightAscension=" + std::to_string(ra) +
                                                "&Declination=" + std::to_string(targetDec));
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (client.Get("slewing").Value() != true && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(client.Put("abortslew").ErrorNumber(), 0);
    waiting.join();
    EXPECT_EQ(slew.ErrorNumber(), kOperationCancelled) << slew.body;
    EXPECT_NE(slew.ErrorMessage().find("abortslew"), std::string::npos) << slew.body;
}

}  // namespace
}  // namespace velno_alpaca::test
