// telescopectl against what users and careless drivers do to it: a driver
// stuck in a call, a profile another program holds locked, profiles as
// editors write them, and files at the profile's path that are no files.
// Each run is a separate process with a hang guard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"

namespace telescopectl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kHangGuardSeconds = 60.0;
const std::string kBom = "\xEF\xBB\xBF";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TelescopectlWaits : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/telescopectl-waits-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "bin" / "drivers");
        fs::create_directories(config());
        fs::copy_file(TELESCOPECTL_PATH, root_ / "bin" / "telescopectl");
        // The copy finds libvelno as the built program does: in ../lib.
        fs::create_directory_symlink(fs::path(TELESCOPECTL_PATH).parent_path() / "../lib",
                                     root_ / "lib");
        environment_ = {{"XDG_CONFIG_HOME", config().string()},
                        {"HOME", root_.string()},
                        {"VELNO_FIXTURE_LOG", log().string()},
                        {"VELNO_FIXTURE_ANSWERS", ""},
                        {"VELNO_FIXTURE_HANG", ""}};
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path config() const { return root_ / "config"; }
    fs::path profile() const { return config() / "telescopectl.ini"; }
    fs::path log() const { return root_ / "driver.log"; }

    void InstallFixture(const std::string& variant, const std::string& name) {
        fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / (variant + ".drv"),
                      root_ / "bin" / "drivers" / name);
    }

    ProcessResult Run(std::vector<std::string> arguments, const std::string& input = "",
                      const std::function<void(pid_t)>& whileRunning = {}) {
        arguments.insert(arguments.begin(), (root_ / "bin" / "telescopectl").string());
        ProcessResult result =
            RunProcess(arguments, environment_, kHangGuardSeconds, "", input, false, whileRunning);
        EXPECT_FALSE(result.timedOut) << "telescopectl hung: " << result.out << result.err;
        return result;
    }

    // Waits (bounded) until the driver has logged `text`.
    bool DriverLogged(const std::string& text) {
        for (int i = 0; i < 400; ++i) {
            if (ReadAll(log()).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    fs::path root_;
    std::map<std::string, std::string> environment_;
};

// A driver stuck in DriverQuery: the first Ctrl-C asks politely (the run
// cannot notice while the call hangs), the second ends it at once.
TEST_F(TelescopectlWaits, SecondCtrlCEndsARunStuckInADriverCall) {
    InstallFixture("fixture_managed", "stuck.drv");
    environment_["VELNO_FIXTURE_HANG"] = "DriverQuery";
    bool aliveAfterFirst = false;
    ProcessResult result = Run({"--driver", "stuck.drv", "status"}, "", [&](pid_t pid) {
        if (!DriverLogged("DriverQuery hangs")) {
            return;
        }
        kill(pid, SIGINT);
        std::this_thread::sleep_for(300ms);
        aliveAfterFirst = kill(pid, 0) == 0;
        kill(pid, SIGINT);
    });
    EXPECT_TRUE(aliveAfterFirst);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.err.find("closing the session (Ctrl-C again to quit at once)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("interrupted again: exiting now"), std::string::npos) << result.err;
}

TEST_F(TelescopectlWaits, TerminateEndsARunStuckInADriverCall) {
    InstallFixture("fixture_managed", "stuck.drv");
    environment_["VELNO_FIXTURE_HANG"] = "DriverGetRADec";
    const auto started = std::chrono::steady_clock::now();
    ProcessResult result = Run({"--driver", "stuck.drv", "status"}, "", [&](pid_t pid) {
        if (DriverLogged("DriverGetRADec hangs")) {
            kill(pid, SIGTERM);
        }
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 40s);  // hang guard
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    EXPECT_NE(result.err.find("terminated"), std::string::npos) << result.err;
}

// Another process holds the profile's lock: configure waits a bounded time,
// says which lock and which process, and does not claim the settings kept.
TEST_F(TelescopectlWaits, ConfigureWithTheProfileLockedSaysWhoHoldsItAndKeepsNothing) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    const fs::path lock = config() / "telescopectl.ini.lock";
    int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ProcessResult result = Run({"configure"}, "1\no\n");
    close(fd);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(lock.string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("process " + std::to_string(getpid())), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("kept in"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("not saved"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(profile()) &&
                 ReadAll(profile()).find("fixture_managed") != std::string::npos);
}

TEST_F(TelescopectlWaits, CtrlCEndsTheWaitForALockedProfile) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    const fs::path lock = config() / "telescopectl.ini.lock";
    int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::chrono::steady_clock::duration afterSignal{};
    ProcessResult result = Run({"configure"}, "1\no\n", [&](pid_t pid) {
        std::this_thread::sleep_for(1500ms);
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() - sent < 30s) {
            std::this_thread::sleep_for(20ms);
        }
        afterSignal = std::chrono::steady_clock::now() - sent;
    });
    close(fd);
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("kept in"), std::string::npos) << result.out;
    EXPECT_LT(afterSignal, 8s) << "the wait did not end at Ctrl-C";
}

// A driver stuck describing itself costs configure a bounded wait; the
// other drivers are listed and chosen as usual.
TEST_F(TelescopectlWaits, ConfigureWithADriverStuckDescribingItselfEnds) {
    InstallFixture("fixture", "astuck.drv");
    InstallFixture("described_alpha", "described_alpha.drv");
    environment_["VELNO_FIXTURE_HANG"] = "DriverDescription";
    ProcessResult result = Run({"configure"}, "1\no\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("astuck.drv did not describe itself"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("Settings: described_alpha.drv"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("kept in"), std::string::npos) << result.out;
}

// Profiles as editors write them: a byte-order mark is read past and kept.
TEST_F(TelescopectlWaits, ConfigureKeepsAByteOrderMarkAndReportsTheSettingsKept) {
    InstallFixture("fixture_managed", "fixture_managed.drv");
    std::ofstream(profile()) << kBom << "[Telescope]\nDriver=fixture_managed.drv\nPort=4\n";
    ProcessResult result = Run({"configure"}, "1\no\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Settings: fixture_managed.drv on COM4 (kept in"), std::string::npos)
        << result.out;
    EXPECT_EQ(ReadAll(profile()).rfind(kBom + "[Telescope]\n", 0), 0u) << ReadAll(profile());
}

// A profile over the limit: the user is told once, no session is opened on
// defaults (the default driver is never loaded), and configure keeps nothing.
TEST_F(TelescopectlWaits, ProfileOverTheLimitIsReportedOnceAndOpensNothing) {
    InstallFixture("fixture", "lx200.drv");
    const std::string text = "[Telescope]\nPort=1\n" + std::string(1024 * 1024, ';');
    std::ofstream(profile()) << text;
    ProcessResult status = Run({"status"});
    EXPECT_EQ(status.exitCode, 3) << status.err;
    const std::string told = "cannot be used";
    const size_t first = status.err.find(told);
    ASSERT_NE(first, std::string::npos) << status.err;
    EXPECT_EQ(status.err.find(told, first + 1), std::string::npos) << "told twice: " << status.err;
    EXPECT_NE(status.err.find("larger than 1 MiB"), std::string::npos) << status.err;
    EXPECT_NE(status.err.find("no session opened"), std::string::npos) << status.err;
    EXPECT_FALSE(fs::exists(log())) << ReadAll(log());
    ProcessResult configure = Run({"configure"}, "1\no\n");
    EXPECT_EQ(configure.out.find("kept in"), std::string::npos) << configure.out;
    EXPECT_EQ(ReadAll(profile()), text);
}

// telescopectl's own reads of the profile are bounded: a pipe or a device
// at the profile's path neither blocks nor floods it.
TEST_F(TelescopectlWaits, PipeOrEndlessDeviceAtTheProfilePathDoesNotBlockConfigure) {
    for (const char* kind : {"pipe", "zero"}) {
        fs::remove(profile());
        if (std::string(kind) == "pipe") {
            ASSERT_EQ(mkfifo(profile().c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/zero", profile());
        }
        ProcessResult result = Run({"configure"});
        EXPECT_EQ(result.out.find("kept in"), std::string::npos) << kind << ": " << result.out;
        EXPECT_NE(result.out.find("Settings: "), std::string::npos) << kind << ": " << result.out;
    }
}

}  // namespace
}  // namespace telescopectl::test
