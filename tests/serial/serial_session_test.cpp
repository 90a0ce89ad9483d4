// The serial link through libvelno.so as a host and a driver use it: a
// fixture driver opens a session on a pseudo-terminal whose far side is the
// scripted fake telescope, and the test calls the exported Velno functions
// as the driver would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "exchange_cases.h"
#include "fake_telescope.h"
#include "test_host.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kFixtureEnv[] = {
    "VELNO_FIXTURE_INIT_COMMAND",    "VELNO_FIXTURE_INIT_REPLY_LENGTH", "VELNO_FIXTURE_BYTESIZE",
    "VELNO_FIXTURE_PARITY",          "VELNO_FIXTURE_STOPBITS",          "VELNO_FIXTURE_INIT",
    "VELNO_FIXTURE_SHUTDOWN_COMMAND"};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Waits (bounded) until the ring holds at least `count` bytes.
bool WaitForCount(int count) {
    const auto limit = SteadyClock::now() + std::chrono::seconds(10);
    while (VelnoSerialBufferCharCount() < count && SteadyClock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return VelnoSerialBufferCharCount() >= count;
}

class SerialSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kFixtureEnv) {
            unsetenv(name);
        }
        host.InstallDriver("fixture");
        host.profile[{"Telescope", "Driver"}] = "fixture.drv";
        host.profile[{"Telescope", "Port"}] = "7";
        host.profile[{"Ports", "COM7"}] = fake.SlavePath();
        telescope.LoadDefaults();
    }
    void TearDown() override {
        telescope.CloseCommSession();
        VelnoSerialBufferEmpty();
        for (const char* name : kFixtureEnv) {
            unsetenv(name);
        }
    }
    void Open() {
        ASSERT_EQ(telescope.OpenCommSession(), 1);
        host.messages.clear();
        host.TakeDriverLog();
    }
    bool DeviceIsFree() { return test::DeviceIsFree(fake.SlavePath()); }

    FakeTelescope fake;
    TestHost host;
    CTelescope telescope;
};

TEST_F(SerialSessionTest, OpensThePortRawAndExclusively) {
    Open();
    EXPECT_EQ(telescope.IsConnected(), 1);
    termios line{};
    int fd = open(fake.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcgetattr(fd, &line), 0);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);  // the library holds the port
    close(fd);
    telescope.CloseCommSession();
    EXPECT_TRUE(DeviceIsFree());
}

TEST_F(SerialSessionTest, PortHeldByAnotherProgramCannotBeOpened) {
    int holder = open(fake.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (ShownMessage{"Unable to open COM7", MessageIcon::Error}));
    EXPECT_EQ(host.messages[0].reason,
              fake.SlavePath() + " is in use by another program; close that program and try again");
    EXPECT_EQ(telescope.IsConnected(), 0);
    close(holder);
    EXPECT_EQ(telescope.OpenCommSession(), 1);
}

struct OpenFailureCase {
    const char* name;
    short port;
    std::string mappedTo;  // empty: no Ports entry
    std::string message;
    std::string reason;  // what the host is given beside the message
};

// Test listings name a case by its name.
void PrintTo(const OpenFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenFailureTest : public SerialSessionTest,
                        public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, ReportsThePortAndLeavesNoSession) {
    const OpenFailureCase& c = GetParam();
    host.profile.erase({"Ports", "COM7"});
    if (!c.mappedTo.empty()) {
        host.profile[{"Ports", "COM" + std::to_string(c.port)}] = c.mappedTo;
    }
    telescope.SetCommPort(c.port);
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (ShownMessage{c.message, MessageIcon::Error}));
    EXPECT_EQ(host.messages[0].reason, c.reason);
    EXPECT_EQ(telescope.IsConnected(), 0);
    EXPECT_EQ(VelnoSendData("x"), 0);  // no port open
}

INSTANTIATE_TEST_SUITE_P(
    Ports, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"MissingDevice", 7, "/nonexistent/tty", "Unable to open COM7",
                        "/nonexistent/tty: No such file or directory"},
        OpenFailureCase{"NotATerminal", 7, "/dev/null", "Unable to open COM7",
                        "/dev/null is not a serial device"},
        OpenFailureCase{"NoDefaultDevice", 200, "", "Unable to open COM200",
                        "no device belongs to this port (the profile's [Ports] section can name "
                        "one)"},
        // A name that cannot even be formed has no device to ask.
        OpenFailureCase{"NameTooLong", 10000, "", "Unable to open COM10000", ""},
        OpenFailureCase{"NameTooLongNegative", -1000, "", "Unable to open COM-1000", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialSessionTest, RefusedLineSettingsCloseThePortAgain) {
    setenv("VELNO_FIXTURE_BYTESIZE", "7", 1);
    setenv("VELNO_FIXTURE_PARITY", "2", 1);
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              (ShownMessage{"Unable to configure port COM7", MessageIcon::Error}));
    EXPECT_EQ(telescope.IsConnected(), 0);
    EXPECT_TRUE(DeviceIsFree());
    unsetenv("VELNO_FIXTURE_BYTESIZE");
    unsetenv("VELNO_FIXTURE_PARITY");
    EXPECT_EQ(telescope.OpenCommSession(), 1);
}

TEST_F(SerialSessionTest, SendDataSendsTheTextWithoutItsTerminator) {
    Open();
    EXPECT_EQ(VelnoSendData("abc"), 1);
    ASSERT_TRUE(fake.WaitForReceived(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.Received(), "abc");
}

TEST_F(SerialSessionTest, SendBinaryDataSendsEveryByteRaw) {
    Open();
    const std::string bytes("\x00\r\n\x11\x13\x7f\xff", 7);
    EXPECT_EQ(VelnoSendBinaryData(bytes.data(), 7), 1);
    ASSERT_TRUE(fake.WaitForReceived(7));
    EXPECT_EQ(fake.Received(), bytes);
}

// A write that the time-out cuts short has not sent the data: it fails.
TEST_F(SerialSessionTest, SendCutShortByTheWriteTimeoutReturnsZero) {
    Open();
    fake.PauseReading(true);
    const std::string lots(1 << 20, 'w');
    const auto start = SteadyClock::now();
    EXPECT_EQ(VelnoSendBinaryData(lots.data(), static_cast<int>(lots.size())), 0);
    const Seconds waited = SteadyClock::now() - start;
    EXPECT_GE(waited.count(), 4.9);   // CommTimeout 50: 5 s
    EXPECT_LT(waited.count(), 30.0);  // hang guard
    fake.PauseReading(false);
}

TEST_F(SerialSessionTest, ReceivedBytesReachTheRingUntranslated) {
    Open();
    const std::string bytes("\r\n\x00\x03\x1a\x7f", 6);
    ASSERT_TRUE(fake.Send(bytes));
    ASSERT_TRUE(WaitForCount(6));
    char buffer[6];
    VelnoSerialBufferRead(buffer, 6);
    EXPECT_EQ(std::string(buffer, 6), bytes);
    EXPECT_EQ(VelnoSerialBufferCharCount(), 0);
}

// More than the ring holds arrives at once: the oldest 1023 bytes stay, in
// order, and the count never drops.
TEST_F(SerialSessionTest, FloodKeepsTheOldestBytes) {
    Open();
    std::string flood(1500, '\0');
    for (size_t i = 0; i < flood.size(); ++i) {
        flood[i] = static_cast<char>('A' + i % 26);
    }
    ASSERT_TRUE(fake.Send(flood));
    ASSERT_TRUE(WaitForCount(1023));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(VelnoSerialBufferCharCount(), 1023);
    std::string kept(1023, '\0');
    VelnoSerialBufferRead(kept.data(), 1023);
    EXPECT_EQ(kept, flood.substr(0, 1023));
}

TEST_F(SerialSessionTest, ReadOfMoreThanIsThereDeliversOnlyThat) {
    Open();
    ASSERT_TRUE(fake.Send("xyz"));
    ASSERT_TRUE(WaitForCount(3));
    char buffer[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
    VelnoSerialBufferRead(buffer, 8);
    EXPECT_EQ(std::string(buffer, 8), "xyz-----");
    EXPECT_EQ(VelnoSerialBufferCharCount(), 0);
}

class ExchangeTest : public SerialSessionTest,
                     public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTest, ReplyIsTheNextBytesAfterTheCommand) {
    const ExchangeCase& c = GetParam();
    Open();
    fake.Answer(c.command, c.answer);
    char reply[64];
    std::fill(std::begin(reply), std::end(reply), '#');
    const int result =
        c.binary ? VelnoExecuteBinaryCommand(c.command.data(), static_cast<int>(c.command.size()),
                                             c.replyLength, reply)
                 : VelnoExecuteCommand(c.command.c_str(), c.replyLength, reply);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(reply, c.reply.size()), c.reply);
    EXPECT_EQ(reply[c.reply.size()], '#');
    ASSERT_TRUE(fake.WaitForScriptDone());
    EXPECT_EQ(fake.Received(), c.command);
    if (c.leftInRing > 0) {
        EXPECT_TRUE(WaitForCount(c.leftInRing));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(VelnoSerialBufferCharCount(), c.leftInRing);
}

INSTANTIATE_TEST_SUITE_P(Exchanges, ExchangeTest, ::testing::ValuesIn(kExchangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialSessionTest, ShortReplyFailsAfterTheTimeoutAndStaysInTheRing) {
    Open();
    fake.Answer(":GR#", "12:3");
    char reply[16] = "untouched";
    const auto start = SteadyClock::now();
    EXPECT_EQ(VelnoExecuteCommand(":GR#", 9, reply), 0);
    const Seconds waited = SteadyClock::now() - start;
    EXPECT_STREQ(reply, "untouched");
    EXPECT_EQ(VelnoSerialBufferCharCount(), 4);
    EXPECT_GE(waited.count(), 4.9);   // CommTimeout 50: 5 s
    EXPECT_LT(waited.count(), 30.0);  // hang guard
}

TEST_F(SerialSessionTest, ExchangeOutsideASessionFailsAtOnce) {
    Open();
    telescope.CloseCommSession();
    char reply[8] = "same";
    const auto start = SteadyClock::now();
    EXPECT_EQ(VelnoExecuteCommand(":GR#", 3, reply), 0);
    EXPECT_EQ(VelnoExecuteBinaryCommand("x", 1, 1, reply), 0);
    EXPECT_LT(Seconds(SteadyClock::now() - start).count(), 4.0);  // well before the 5 s
    EXPECT_STREQ(reply, "same");
    EXPECT_EQ(VelnoSendData("abc"), 0);
}

// With no open port no reply can come, not even an empty one: outside a
// session and in a session whose driver manages its own connection.
TEST_F(SerialSessionTest, ZeroLengthExchangeWithoutAnOpenPortFails) {
    char reply[4] = "abc";
    EXPECT_EQ(VelnoExecuteCommand(":Q#", 0, reply), 0);
    EXPECT_EQ(VelnoExecuteBinaryCommand("Q", 1, 0, reply), 0);
    host.InstallDriver("fixture_managed");
    host.profile[{"Telescope", "Driver"}] = "fixture_managed.drv";
    telescope.LoadDefaults();
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_EQ(VelnoExecuteCommand(":Q#", 0, reply), 0);
    EXPECT_EQ(VelnoExecuteBinaryCommand("Q", 1, 0, reply), 0);
    EXPECT_STREQ(reply, "abc");
}

TEST_F(SerialSessionTest, NegativeLengthsAreRefused) {
    Open();
    char buffer[4] = {'k', 'k', 'k', 'k'};
    ASSERT_TRUE(fake.Send("ab"));
    ASSERT_TRUE(WaitForCount(2));
    VelnoSerialBufferRead(buffer, -1);
    EXPECT_EQ(std::string(buffer, 4), "kkkk");
    EXPECT_EQ(VelnoSerialBufferCharCount(), 2);
    EXPECT_EQ(VelnoSendBinaryData("abc", -1), 0);
    EXPECT_EQ(VelnoExecuteCommand("abc", -1, buffer), 0);
    EXPECT_EQ(VelnoExecuteBinaryCommand("abc", -3, 1, buffer), 0);
    EXPECT_EQ(VelnoExecuteBinaryCommand("abc", 3, -1, buffer), 0);
    EXPECT_EQ(VelnoSendData(nullptr), 0);
    EXPECT_EQ(std::string(buffer, 4), "kkkk");
    EXPECT_EQ(VelnoSerialBufferCharCount(), 2);  // a refused call empties nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.Received(), "");
}

TEST_F(SerialSessionTest, ReplyOf1024OrMoreIsRefusedAtOnceWithoutSending) {
    Open();
    std::string reply(1100, 'u');
    const auto start = SteadyClock::now();
    EXPECT_EQ(VelnoExecuteCommand(":GR#", 1024, reply.data()), 0);
    EXPECT_EQ(VelnoExecuteBinaryCommand("x", 1, 5000, reply.data()), 0);
    EXPECT_LT(Seconds(SteadyClock::now() - start).count(), 4.0);  // well before the 5 s
    EXPECT_EQ(reply, std::string(1100, 'u'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.Received(), "");
}

// The driver's waits through the library, with the real reader filling the
// ring from the line.
TEST_F(SerialSessionTest, DriverWaitsForTheTerminator) {
    Open();
    fake.Answer(":GR#", "12:34:56#");
    ASSERT_EQ(VelnoSendData(":GR#"), 1);
    EXPECT_EQ(VelnoSerialBufferWait(64, '#', 30000), 9);
    char reply[9];
    VelnoSerialBufferRead(reply, 9);
    EXPECT_EQ(std::string(reply, 9), "12:34:56#");
}

TEST_F(SerialSessionTest, DriverWaitsForACount) {
    Open();
    fake.Answer("e", std::string("\x12\x34#\x00\x56", 5));
    ASSERT_EQ(VelnoSendData("e"), 1);
    EXPECT_EQ(VelnoSerialBufferWait(5, -1, 30000), 5);
}

TEST_F(SerialSessionTest, DriverWaitEndsAtTheHangUpKeepingWhatCameBefore) {
    Open();
    fake.Answer(":GR#", "12:3");
    ASSERT_EQ(VelnoSendData(":GR#"), 1);
    ASSERT_TRUE(WaitForCount(4));
    fake.HangUp();
    const auto start = SteadyClock::now();
    EXPECT_EQ(VelnoSerialBufferWait(64, '#', 20000), 0);
    EXPECT_LT(Seconds(SteadyClock::now() - start).count(), 10.0);  // hang guard
    EXPECT_EQ(VelnoSerialBufferCharCount(), 4);
    EXPECT_EQ(VelnoSerialBufferWait(4, '#', 20000), 4);
}

TEST_F(SerialSessionTest, ClosingTheSessionWakesADriverWait) {
    Open();
    auto waiter =
        std::async(std::launch::async, [] { return VelnoSerialBufferWait(1, -1, 60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(telescope.CloseCommSession(), 1);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);
}

TEST_F(SerialSessionTest, DriverWaitForQuietSeesTheLineGoQuiet) {
    Open();
    fake.Answer(":GR#", "12:34:56#");
    ASSERT_EQ(VelnoSendData(":GR#"), 1);
    EXPECT_EQ(VelnoSerialBufferWaitQuiet(100, 30000), 1);
    EXPECT_EQ(VelnoSerialBufferCharCount(), 9);
}

TEST_F(SerialSessionTest, DriverWaitsOutsideASessionFailAtOnce) {
    EXPECT_EQ(VelnoSerialBufferWait(1, -1, 30000), 0);
    EXPECT_EQ(VelnoSerialBufferWaitQuiet(10, 30000), 0);
}

struct RefusedWait {
    const char* name;
    int count;
    int terminator;
    int timeoutMs;
};

class RefusedWaitTest : public ::testing::TestWithParam<RefusedWait> {};

TEST_P(RefusedWaitTest, UnusableArgumentsGiveMinusOne) {
    const RefusedWait& c = GetParam();
    EXPECT_EQ(VelnoSerialBufferWait(c.count, c.terminator, c.timeoutMs), -1);
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedWaitTest,
                         ::testing::Values(RefusedWait{"CountZero", 0, -1, 10},
                                           RefusedWait{"CountNegative", -5, '#', 10},
                                           RefusedWait{"CountBeyondTheRing", 1024, '#', 10},
                                           RefusedWait{"TerminatorBelow", 1, -2, 10},
                                           RefusedWait{"TerminatorAbove", 1, 256, 10},
                                           RefusedWait{"NegativeTimeout", 1, '#', -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusedQuietWaitTest, UnusableArgumentsGiveMinusOne) {
    EXPECT_EQ(VelnoSerialBufferWaitQuiet(-1, 10), -1);
    EXPECT_EQ(VelnoSerialBufferWaitQuiet(10, -1), -1);
    EXPECT_EQ(VelnoSerialBufferWaitQuiet(200, 100), -1);
}

// The whole session: the driver exchanges a command while opening and the
// reply comes through the reader and the ring.
TEST_F(SerialSessionTest, DriverExchangesDuringInitConnection) {
    setenv("VELNO_FIXTURE_INIT_COMMAND", ":GVP#", 1);
    setenv("VELNO_FIXTURE_INIT_REPLY_LENGTH", "6", 1);
    fake.Answer(":GVP#", "Mount#");
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    auto log = host.TakeDriverLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "exchange 1 Mount#");
    EXPECT_EQ(fake.Received(), ":GVP#");
}

TEST_F(SerialSessionTest, HangUpWhileTheReaderWaitsCostsNoCpu) {
    Open();
    fake.HangUp();
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuUsed, 0.3) << "the reader spins after the hang-up";
    auto closed = std::async(std::launch::async, [this] { return telescope.CloseCommSession(); });
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(closed.get(), 1);
}

TEST_F(SerialSessionTest, OpenAndCloseCyclesWithAnExchangeEach) {
    setenv("VELNO_FIXTURE_INIT_COMMAND", "P", 1);
    setenv("VELNO_FIXTURE_INIT_REPLY_LENGTH", "1", 1);
    fake.AlwaysAnswer("P", "p");
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(telescope.OpenCommSession(), 1) << "cycle " << i;
        auto log = host.TakeDriverLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "exchange 1 p") << "cycle " << i;
        ASSERT_EQ(telescope.CloseCommSession(), 1);
    }
    EXPECT_TRUE(DeviceIsFree());
}

TEST_F(SerialSessionTest, CloseRightAfterOpenInALoop) {
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(telescope.OpenCommSession(), 1) << "cycle " << i;
        ASSERT_EQ(telescope.CloseCommSession(), 1);
    }
    EXPECT_TRUE(DeviceIsFree());
}

TEST_F(SerialSessionTest, BytesArrivingDuringCloseDoNotHoldItUp) {
    Open();
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
        while (!stop && fake.Send(std::string(64, 'c'))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto closed = std::async(std::launch::async, [this] { return telescope.CloseCommSession(); });
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    stop = true;
    chatter.join();
}

}  // namespace
}  // namespace velno::test
