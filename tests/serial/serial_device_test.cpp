// The port itself on a pseudo-terminal: exclusive opening, line settings
// read back, the reader's draining in chunks, waiting after a hang-up, and
// the link's open/close order.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fake_telescope.h"
#include "platform/serial_device.h"
#include "serial/line_settings.h"
#include "serial/serial_link.h"
#include "serial/serial_port.h"

namespace velno {
namespace {

using platform::SerialDevice;
using test::FakeTelescope;

std::unique_ptr<SerialDevice> OpenRaw(const std::string& path) {
    auto port = SerialDevice::Open(path);
    if (port != nullptr) {
        EXPECT_TRUE(
            port->ApplySettings(ComposeLineSettings(port->ReadSettings(), {9600, 0, 8, 0})));
    }
    return port;
}

// Waits (bounded) until the port reports `count` bytes waiting.
bool WaitForWaiting(SerialDevice& port, int count) {
    for (int i = 0; i < 1000 && port.BytesWaiting() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return port.BytesWaiting() == count;
}

TEST(SerialDeviceTest, SecondOpenIsRefusedUntilTheFirstCloses) {
    FakeTelescope fake;
    auto first = SerialDevice::Open(fake.SlavePath());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SerialDevice::Open(fake.SlavePath()), nullptr);
    first.reset();
    EXPECT_NE(SerialDevice::Open(fake.SlavePath()), nullptr);
}

// A terminal another program put in exclusive mode is taken, even when
// this process runs as root and the terminal itself would let it in.
TEST(SerialDeviceTest, TerminalInExclusiveModeIsRefused) {
    FakeTelescope fake;
    const int holder = open(fake.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    EXPECT_EQ(SerialDevice::Open(fake.SlavePath()), nullptr);
    ioctl(holder, TIOCNXCL);
    EXPECT_NE(SerialDevice::Open(fake.SlavePath()), nullptr);
    close(holder);
}

// Each refusal says why, in words a user can act on.
TEST(SerialDeviceTest, RefusalsSayWhy) {
    FakeTelescope fake;
    const std::string inUse =
        fake.SlavePath() + " is in use by another program; close that program and try again";
    std::string reason;
    auto first = SerialDevice::Open(fake.SlavePath());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SerialDevice::Open(fake.SlavePath(), &reason), nullptr);
    EXPECT_EQ(reason, inUse);
    first.reset();

    const int holder = open(fake.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    EXPECT_EQ(SerialDevice::Open(fake.SlavePath(), &reason), nullptr);
    EXPECT_EQ(reason, inUse);
    close(holder);

    EXPECT_EQ(SerialDevice::Open("/dev/null", &reason), nullptr);
    EXPECT_EQ(reason, "/dev/null is not a serial device");
    EXPECT_EQ(SerialDevice::Open("/nonexistent/port", &reason), nullptr);
    EXPECT_EQ(reason, "/nonexistent/port: No such file or directory");
}

// What SerialDevice::Open gives as the reason when run as `user` with no
// supplementary groups, in a child process; "exit N" when the child failed.
std::string ReasonAsUser(const std::string& path, const passwd& user) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) {
            _exit(2);
        }
        std::string reason;
        const bool opened = SerialDevice::Open(path, &reason) != nullptr;
        (void)!write(pipeFds[1], reason.data(), reason.size());
        _exit(opened ? 1 : 0);
    }
    close(pipeFds[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        reason.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code == 0 ? reason : "exit " + std::to_string(code);
}

TEST(SerialDeviceTest, PermissionDeniedNamesTheGroupToJoinAndHow) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the device is handed to the group dialout and opened by "
                        "the user nobody, which only root can arrange";
    }
    const group* dialout = getgrnam("dialout");
    const passwd* nobody = getpwnam("nobody");
    if (dialout == nullptr || nobody == nullptr) {
        GTEST_SKIP() << "this system has no group dialout or no user nobody";
    }
    FakeTelescope fake;
    ASSERT_EQ(chown(fake.SlavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(fake.SlavePath().c_str(), 0660), 0);
    EXPECT_EQ(ReasonAsUser(fake.SlavePath(), *nobody),
              fake.SlavePath() +
                  ": Permission denied; only members of the group dialout may use it: join it "
                  "with \"sudo usermod -aG dialout $USER\", then log out and in again");
}

TEST(SerialDeviceTest, WhatIsNotATerminalIsNotOpened) {
    EXPECT_EQ(SerialDevice::Open("/dev/null"), nullptr);
    EXPECT_EQ(SerialDevice::Open("/nonexistent/port"), nullptr);
    EXPECT_EQ(SerialDevice::Open(""), nullptr);
}

struct LineCase {
    const char* name;
    CommsParameters comms;
    bool accepted;
};

// Test listings name a case by its name.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class PseudoTerminalLineTest : public ::testing::TestWithParam<LineCase> {};

// A pseudo-terminal refuses 7 data bits outright and accepts 5 bits or
// parity without applying them; both must count as refusal.
TEST_P(PseudoTerminalLineTest, AcceptedOnlyWhenReadBackMatches) {
    FakeTelescope fake;
    auto port = SerialDevice::Open(fake.SlavePath());
    ASSERT_NE(port, nullptr);
    const LineCase& c = GetParam();
    EXPECT_EQ(port->ApplySettings(ComposeLineSettings(port->ReadSettings(), c.comms)), c.accepted);
    if (c.accepted) {
        platform::SerialSettings now = port->ReadSettings();
        EXPECT_EQ(now.BaudRate, static_cast<uint32_t>(c.comms.baudRate));
        EXPECT_EQ(now.ByteSize, c.comms.byteSize);
        EXPECT_EQ(now.Parity, c.comms.parity);
    }
}

INSTANTIATE_TEST_SUITE_P(Pty, PseudoTerminalLineTest,
                         ::testing::Values(LineCase{"Baud9600_8N1", {9600, 0, 8, 0}, true},
                                           LineCase{"Baud115200_8N2", {115200, 0, 8, 2}, true},
                                           LineCase{"SevenEven", {9600, 2, 7, 0}, false},
                                           LineCase{"FiveBits", {9600, 0, 5, 0}, false},
                                           LineCase{"OddParity", {9600, 1, 8, 0}, false},
                                           LineCase{"MarkParity", {9600, 3, 8, 0}, false},
                                           LineCase{"SpaceParity", {9600, 4, 8, 0}, false},
                                           LineCase{"UnsupportedBaud", {12345, 0, 8, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderDrainTest, FifteenHundredWaitingBytesComeAs1024Then476) {
    FakeTelescope fake;
    auto port = OpenRaw(fake.SlavePath());
    ASSERT_NE(port, nullptr);
    std::string sent(1500, '\0');
    for (size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i * 7);
    }
    ASSERT_TRUE(fake.Send(sent));
    ASSERT_TRUE(WaitForWaiting(*port, 1500));
    std::vector<int> chunks;
    std::string drained;
    char chunk[kChunkSize];
    EXPECT_EQ(DrainPort(*port, chunk,
                        [&](const char* bytes, int count) {
                            chunks.push_back(count);
                            drained.append(bytes, static_cast<size_t>(count));
                        }),
              2);
    EXPECT_EQ(chunks, (std::vector<int>{1024, 476}));
    EXPECT_EQ(drained, sent);  // raw: NULs and every other byte unchanged
}

TEST(ReaderDrainTest, NothingWaitingReadsNothing) {
    FakeTelescope fake;
    auto port = OpenRaw(fake.SlavePath());
    ASSERT_NE(port, nullptr);
    char chunk[kChunkSize];
    EXPECT_EQ(DrainPort(*port, chunk, [](const char*, int) { ADD_FAILURE(); }), 0);
}

// The wake threshold holds a wait back until that many bytes are waiting;
// a hang-up, or a lower threshold set by another thread, ends it at once
// with what came.
struct ThresholdCase {
    const char* name;
    int threshold;
    std::vector<std::string> pieces;
    enum { Nothing, Lower, HangUp } then;
    std::string read;
};

class WakeThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

// Ends a wait on every way out of a test, so that no thread is left asleep.
struct WakeOnExit {
    SerialDevice& port;
    ~WakeOnExit() { port.Wake(); }
};

TEST_P(WakeThresholdTest, WaitEndsWithTheBytesThatCame) {
    const ThresholdCase& c = GetParam();
    FakeTelescope fake;
    auto port = OpenRaw(fake.SlavePath());
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->SetWakeThreshold(c.threshold), c.threshold);
    auto wait = std::async(std::launch::async, [&] { return port->WaitForInput(); });
    const WakeOnExit wakeOnExit{*port};  // gone before `wait`, which waits for the thread
    size_t sent = 0;
    for (const std::string& piece : c.pieces) {
        ASSERT_TRUE(fake.Send(piece));
        sent += piece.size();
        ASSERT_TRUE(WaitForWaiting(*port, static_cast<int>(sent)));
        if (static_cast<int>(sent) < c.threshold) {
            // Held back: still asleep with fewer bytes than it waits for.
            EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        }
    }
    if (c.then == ThresholdCase::Lower) {
        port->SetWakeThreshold(1);
    } else if (c.then == ThresholdCase::HangUp) {
        fake.HangUp();
    }
    const SerialDevice::WaitResult result = wait.get();
    std::string read(kChunkSize, '\0');
    read.resize(static_cast<size_t>(port->Read(read.data(), kChunkSize)));
    if (c.then != ThresholdCase::HangUp) {
        EXPECT_EQ(result, SerialDevice::WaitResult::InputReady);
        EXPECT_EQ(read, c.read);  // all of it in one read
        return;
    }
    // The terminal's hang-up may discard what it held back before the
    // reader sees it; what is read is what came, and the hang-up is seen.
    EXPECT_EQ(read, c.read.substr(0, read.size()));
    for (int i = 0; i < 3 && !port->HasHungUp(); ++i) {
        EXPECT_EQ(port->WaitForInput(), SerialDevice::WaitResult::Nothing);
    }
    EXPECT_TRUE(port->HasHungUp());
}

INSTANTIATE_TEST_SUITE_P(
    Pty, WakeThresholdTest,
    ::testing::Values(
        ThresholdCase{"HeldUntilTheCount", 5, {"ab", "cde"}, ThresholdCase::Nothing, "abcde"},
        ThresholdCase{"MoreThanTheCountInOneRead", 2, {"abcdef"}, ThresholdCase::Nothing, "abcdef"},
        ThresholdCase{"LoweredByAnotherThread", 5, {"ab"}, ThresholdCase::Lower, "ab"},
        ThresholdCase{"HangUpBelowTheCount", 5, {"ab"}, ThresholdCase::HangUp, "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WakeThresholdLimitTest, OutOfRangeThresholdsAreClamped) {
    FakeTelescope fake;
    auto port = OpenRaw(fake.SlavePath());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->SetWakeThreshold(0), 1);
    EXPECT_EQ(port->SetWakeThreshold(5000), SerialDevice::kMaxWakeThreshold);
    // What the line's settings were read back as is not changed by it.
    EXPECT_EQ(port->ReadSettings().BaudRate, 9600u);
}

// After a hang-up the wait must sleep (until the wake-up) instead of
// returning at once again and again.
TEST(ReaderWaitTest, WaitAfterHangUpSleepsUntilWoken) {
    FakeTelescope fake;
    auto port = OpenRaw(fake.SlavePath());
    ASSERT_NE(port, nullptr);
    std::atomic<int> returns{0};
    std::atomic<bool> stop{false};
    std::thread waiter([&] {
        while (!stop) {
            port->WaitForInput();
            ++returns;
        }
    });
    fake.HangUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(returns.load(), 5);  // a spinning wait would count millions
    stop = true;
    port->Wake();
    waiter.join();
}

TEST(ReaderWaitTest, WakeEndsAWaitThatHasNotBegunYet) {
    FakeTelescope fake;
    auto port = OpenRaw(fake.SlavePath());
    ASSERT_NE(port, nullptr);
    port->Wake();
    EXPECT_EQ(port->WaitForInput(), SerialDevice::WaitResult::Nothing);
    EXPECT_EQ(port->WaitForInput(), SerialDevice::WaitResult::Nothing);
}

class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { link.SetCommTimeout(50); }
    void TearDown() override {
        link.SetConnected(false);
        link.CloseSerialPort();
    }
    PortOutcome Open(SerialLink& which, const CommsParameters& parameters = {9600, 0, 8, 0}) {
        return which.OpenSerialPort(fake.SlavePath(), parameters).outcome;
    }
    SerialLink link;
    FakeTelescope fake;
};

TEST_F(SerialLinkTest, SecondOpenOfAHeldPortFails) {
    ASSERT_EQ(Open(link), PortOutcome::PortOpened);
    SerialLink other;
    EXPECT_EQ(Open(other), PortOutcome::PortOpenFailed);
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(SerialLinkTest, RefusedSettingsLeaveThePortFree) {
    EXPECT_EQ(Open(link, {9600, 2, 7, 0}), PortOutcome::PortConfigFailed);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_NE(SerialDevice::Open(fake.SlavePath()), nullptr);
}

TEST_F(SerialLinkTest, CloseRightAfterOpenWaitsForTheReader) {
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(Open(link), PortOutcome::PortOpened);
        EXPECT_EQ(link.Connected(), 1);
        link.SetConnected(false);
        link.CloseSerialPort();
        EXPECT_FALSE(link.IsOpen());
    }
}

TEST_F(SerialLinkTest, PortOpenedByItsPathIsNamedByIt) {
    const PortOpenResult opened = link.OpenSerialPort(fake.SlavePath(), {9600, 0, 8, 0});
    EXPECT_EQ(opened.outcome, PortOutcome::PortOpened);
    EXPECT_EQ(opened.portName, fake.SlavePath());
    EXPECT_FALSE(opened.traceFailed);
}

TEST_F(SerialLinkTest, CloseWithNoPortReturnsAtOnce) {
    link.CloseSerialPort();
    link.CloseSerialPort();
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(SerialLinkTest, ReaderCountsEachChunk) {
    ASSERT_EQ(Open(link), PortOutcome::PortOpened);
    ASSERT_TRUE(fake.Send("hello"));
    for (int i = 0; i < 1000 && link.Ring().Count() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(link.Ring().Count(), 5);
    EXPECT_GE(link.ChunksReceived(), 1);
}

}  // namespace
}  // namespace velno
