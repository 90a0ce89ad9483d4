// Whole sessions in serial mode: the driver talks to a scripted telescope on
// a pseudo-terminal while opening and while shutting down, failed openings
// release everything, and driver-managed sessions never touch the port.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "fake_telescope.h"
#include "test_host.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kFixtureEnv[] = {"VELNO_FIXTURE_INIT_COMMAND",
                                       "VELNO_FIXTURE_INIT_REPLY_LENGTH", "VELNO_FIXTURE_INIT",
                                       "VELNO_FIXTURE_SHUTDOWN_COMMAND", "VELNO_FIXTURE_ANSWERS"};

int CountEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// How many copies of the module are mapped (distinct files by inode). A
// driver, once loaded, stays mapped until the process ends, so that a thread
// a careless driver left running never finds its code gone; what must not
// happen is a further copy for every session.
int ModuleCopies(const std::filesystem::path& file) {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> inodes;
    for (std::string line; std::getline(maps, line);) {
        if (line.find(file.string()) == std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode;
        fields >> range >> permissions >> offset >> device >> inode;
        inodes.insert(device + " " + inode);
    }
    return static_cast<int>(inodes.size());
}

class SerialModeSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kFixtureEnv) {
            unsetenv(name);
        }
        host.InstallDriver("fixture", "scope.drv");
        host.InstallDriver("fixture_no_init", "noinit.drv");
        host.InstallDriver("fixture_managed", "managed.drv");
        host.profile[{"Telescope", "Driver"}] = "scope.drv";
        host.profile[{"Telescope", "Port"}] = "7";
        host.profile[{"Ports", "COM7"}] = fake.SlavePath();
        telescope.LoadDefaults();
        // Every driver exchanges a command while opening and sends one while
        // shutting down, so the far side sees when each happened.
        setenv("VELNO_FIXTURE_INIT_COMMAND", ":ping#", 1);
        setenv("VELNO_FIXTURE_INIT_REPLY_LENGTH", "5", 1);
        setenv("VELNO_FIXTURE_SHUTDOWN_COMMAND", ":bye#", 1);
    }
    void TearDown() override {
        telescope.CloseCommSession();
        for (const char* name : kFixtureEnv) {
            unsetenv(name);
        }
    }
    bool DeviceIsFree() { return test::DeviceIsFree(fake.SlavePath()); }

    FakeTelescope fake;
    TestHost host;
    CTelescope telescope;
};

TEST_F(SerialModeSessionTest, DriverTalksToTheTelescopeWhileOpeningAndShuttingDown) {
    fake.Answer(":ping#", "pong#");
    bool connectedDuringMessage = false;
    host.onMessage = [&](const ShownMessage&) {
        connectedDuringMessage = telescope.IsConnected() == 1;
    };
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_EQ(host.messages,
              (std::vector<ShownMessage>{{kUnderControl, MessageIcon::Information}}));
    EXPECT_TRUE(connectedDuringMessage);
    Lines log = host.TakeDriverLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "DriverInitConnection 50 connected-check");
    EXPECT_EQ(log.back(), "exchange 1 pong#");

    EXPECT_EQ(telescope.CloseCommSession(), 1);
    EXPECT_EQ(host.TakeDriverLog(), (Lines{"DriverShutdown", "send 1"}));
    ASSERT_TRUE(fake.WaitForReceived(std::string(":ping#:bye#").size()));
    EXPECT_EQ(fake.Received(), ":ping#:bye#");
    EXPECT_TRUE(DeviceIsFree());
    EXPECT_LE(ModuleCopies(host.DriverFolder() / "scope.drv"), 1);
}

TEST_F(SerialModeSessionTest, NoAnswerShowsTheMessageThenShutsDownWithThePortStillOpen) {
    fake.StaySilent(":ping#");
    setenv("VELNO_FIXTURE_INIT", "0", 1);
    bool portHeldDuringMessage = false;
    host.onMessage = [&](const ShownMessage&) {
        portHeldDuringMessage = !DeviceIsFree();
        EXPECT_TRUE(host.TakeDriverLog().back().rfind("exchange 0", 0) == 0);
    };
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    EXPECT_TRUE(portHeldDuringMessage);
    EXPECT_EQ(host.messages, (std::vector<ShownMessage>{{kNoResponse, MessageIcon::Error}}));
    // The shutdown still reached the telescope: the port was open for it.
    EXPECT_EQ(host.TakeDriverLog(), (Lines{"DriverShutdown", "send 1"}));
    ASSERT_TRUE(fake.WaitForReceived(std::string(":ping#:bye#").size()));
    EXPECT_EQ(fake.Received(), ":ping#:bye#");
    EXPECT_EQ(telescope.IsConnected(), 0);
    EXPECT_TRUE(DeviceIsFree());
    EXPECT_LE(ModuleCopies(host.DriverFolder() / "scope.drv"), 1);
}

TEST_F(SerialModeSessionTest, MissingInitConnectionGivesTwoMessagesAndReleasesThePort) {
    host.profile[{"Telescope", "Driver"}] = "noinit.drv";
    telescope.LoadDefaults();
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    EXPECT_EQ(host.messages,
              (std::vector<ShownMessage>{
                  {"Unable to locate function DriverInitConnection in driver noinit.drv",
                   MessageIcon::Error},
                  {kNoResponse, MessageIcon::Error}}));
    EXPECT_TRUE(DeviceIsFree());
    EXPECT_LE(ModuleCopies(host.DriverFolder() / "noinit.drv"), 1);
}

TEST_F(SerialModeSessionTest, PortThatCannotBeOpenedEndsBeforeTheDriverIsAskedToConnect) {
    host.profile[{"Ports", "COM7"}] = "/nonexistent/tty";
    telescope.LoadDefaults();
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    EXPECT_EQ(host.messages,
              (std::vector<ShownMessage>{{"Unable to open COM7", MessageIcon::Error}}));
    for (const std::string& line : host.TakeDriverLog()) {
        EXPECT_EQ(line.find("DriverInitConnection"), std::string::npos);
        EXPECT_EQ(line.find("DriverShutdown"), std::string::npos);
    }
    EXPECT_LE(ModuleCopies(host.DriverFolder() / "scope.drv"), 1);
}

TEST_F(SerialModeSessionTest, DriverManagedSessionNeverOpensThePort) {
    host.profile[{"Telescope", "Driver"}] = "managed.drv";
    telescope.LoadDefaults();
    bool portFreeDuringSession = false;
    host.onMessage = [&](const ShownMessage&) { portFreeDuringSession = DeviceIsFree(); };
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_TRUE(portFreeDuringSession);
    Lines log = host.TakeDriverLog();
    // Time-out 0, and its exchange fails at once: not connected, no port.
    EXPECT_NE(std::find(log.begin(), log.end(), "DriverInitConnection 0 connected-check"),
              log.end());
    EXPECT_EQ(log.back(), "exchange 0 ");
    EXPECT_EQ(fake.Received(), "");
}

TEST_F(SerialModeSessionTest, CyclesLeaveNoThreadDescriptorOrModuleBehind) {
    fake.AlwaysAnswer(":ping#", "pong#");
    ASSERT_EQ(telescope.OpenCommSession(), 1);  // warm up what stays for the process
    telescope.CloseCommSession();
    const int descriptors = CountEntries("/proc/self/fd");
    const int threads = CountEntries("/proc/self/task");
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(telescope.OpenCommSession(), 1) << "cycle " << i;
        EXPECT_EQ(CountEntries("/proc/self/task"), threads + 1) << "the reader runs";
        ASSERT_EQ(telescope.CloseCommSession(), 1);
    }
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
    EXPECT_EQ(ModuleCopies(host.DriverFolder() / "scope.drv"), 1)
        << "one copy, however many sessions";
}

}  // namespace
}  // namespace velno::test
