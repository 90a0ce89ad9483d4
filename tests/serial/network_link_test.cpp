// The link through libvelno.so on a network address in place of a device:
// a port mapped to tcp:// or udp:// on the loopback address, where the fake
// network peer answers. The driver's functions, the exchanges and the waits
// must behave as they do on a serial port, and the network's own faults
// (refused, reset, flood, silence, a name that does not resolve, a reply
// from somebody else) end as a serial port's faults do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "exchange_cases.h"
#include "fake_network_peer.h"
#include "test_host.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;
using Kind = FakeNetworkPeer::Kind;
using Action = FakeNetworkPeer::Action;

const char* KindName(Kind kind) {
    return kind == Kind::Udp ? "Udp" : "Tcp";
}

// Waits (bounded) until the ring holds at least `count` bytes.
bool WaitForCount(int count) {
    const auto limit = SteadyClock::now() + std::chrono::seconds(10);
    while (VelnoSerialBufferCharCount() < count && SteadyClock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return VelnoSerialBufferCharCount() >= count;
}

// A session whose COM7 is the peer's address.
class NetworkSession {
  public:
    explicit NetworkSession(const std::string& address) {
        host.InstallDriver("fixture");
        host.profile[{"Telescope", "Driver"}] = "fixture.drv";
        host.profile[{"Telescope", "Port"}] = "7";
        host.profile[{"Ports", "COM7"}] = address;
        telescope.LoadDefaults();
    }
    ~NetworkSession() {
        telescope.CloseCommSession();
        VelnoSerialBufferEmpty();
    }
    bool Open() {
        const bool opened = telescope.OpenCommSession() == 1;
        host.TakeDriverLog();
        return opened;
    }

    TestHost host;
    CTelescope telescope;
};

class NetworkLinkTest : public ::testing::TestWithParam<Kind> {
  protected:
    FakeNetworkPeer peer{GetParam()};
    NetworkSession session{peer.Address()};
};

std::string KindTestName(const ::testing::TestParamInfo<Kind>& info) {
    return KindName(info.param);
}

TEST_P(NetworkLinkTest, OpensWithTheDriversLineSettingsIgnored) {
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(session.telescope.IsConnected(), 1);
    for (const auto& message : session.host.messages) {
        EXPECT_NE(message.icon, MessageIcon::Error) << message.text << ": " << message.reason;
    }
}

TEST_P(NetworkLinkTest, DriverWaitsForTheTerminator) {
    ASSERT_TRUE(session.Open());
    peer.On(":GR#", Action::Reply, "12:34:56#");
    ASSERT_EQ(VelnoSendData(":GR#"), 1);
    EXPECT_EQ(VelnoSerialBufferWait(64, '#', 30000), 9);
    char reply[9];
    VelnoSerialBufferRead(reply, 9);
    EXPECT_EQ(std::string(reply, 9), "12:34:56#");
}

TEST_P(NetworkLinkTest, DriverWaitForQuietSeesTheLineGoQuiet) {
    ASSERT_TRUE(session.Open());
    peer.On(":GR#", Action::Reply, "12:34:56#");
    ASSERT_EQ(VelnoSendData(":GR#"), 1);
    EXPECT_EQ(VelnoSerialBufferWaitQuiet(100, 30000), 1);
    EXPECT_EQ(VelnoSerialBufferCharCount(), 9);
}

// Nothing answers: the exchange fails after the session's time-out (5 s),
// as on a serial line with nobody at the far end.
TEST_P(NetworkLinkTest, SilentPeerFailsTheExchangeAfterTheTimeout) {
    ASSERT_TRUE(session.Open());
    char reply[16] = "untouched";
    const auto start = SteadyClock::now();
    EXPECT_EQ(VelnoExecuteCommand(":GR#", 9, reply), 0);
    const Seconds waited = SteadyClock::now() - start;
    EXPECT_STREQ(reply, "untouched");
    EXPECT_GE(waited.count(), 4.9);
    EXPECT_LT(waited.count(), 30.0);  // hang guard
    EXPECT_TRUE(peer.WaitForReceived(4));
}

// More than the ring holds arrives: the oldest 1023 bytes stay, in order.
TEST_P(NetworkLinkTest, FloodKeepsTheOldestBytes) {
    ASSERT_TRUE(session.Open());
    std::string chunk(100, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<char>('A' + i % 26);
    }
    peer.On(":F#", Action::Flood, chunk, 15);
    ASSERT_EQ(VelnoSendData(":F#"), 1);
    ASSERT_TRUE(WaitForCount(1023));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(VelnoSerialBufferCharCount(), 1023);
    std::string kept(1023, '\0');
    VelnoSerialBufferRead(kept.data(), 1023);
    std::string expected;
    while (expected.size() < kept.size()) {
        expected += chunk;
    }
    EXPECT_EQ(kept, expected.substr(0, 1023));
}

TEST_P(NetworkLinkTest, CloseSessionLetsThePeerGoAndReopens) {
    ASSERT_TRUE(session.Open());
    peer.On(":GR#", Action::Reply, "12:34:56#");
    char reply[16];
    EXPECT_EQ(VelnoExecuteCommand(":GR#", 9, reply), 1);
    EXPECT_EQ(session.telescope.CloseCommSession(), 1);
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(VelnoExecuteCommand(":GR#", 9, reply), 1);
    EXPECT_STREQ(reply, "12:34:56#");
}

INSTANTIATE_TEST_SUITE_P(Links, NetworkLinkTest, ::testing::Values(Kind::Tcp, Kind::Udp),
                         KindTestName);

// The serial link's exchange table, over each kind of network link.
struct NetworkExchange {
    Kind kind;
    ExchangeCase exchange;
};

void PrintTo(const NetworkExchange& c, std::ostream* out) {
    *out << KindName(c.kind) << c.exchange.name;
}

class NetworkExchangeTest : public ::testing::TestWithParam<NetworkExchange> {};

TEST_P(NetworkExchangeTest, ReplyIsTheNextBytesAfterTheCommand) {
    const ExchangeCase& c = GetParam().exchange;
    FakeNetworkPeer peer(GetParam().kind);
    NetworkSession session(peer.Address());
    ASSERT_TRUE(session.Open());
    peer.On(c.command, Action::Reply, c.answer);
    char reply[64];
    std::fill(std::begin(reply), std::end(reply), '#');
    const int result =
        c.binary ? VelnoExecuteBinaryCommand(c.command.data(), static_cast<int>(c.command.size()),
                                             c.replyLength, reply)
                 : VelnoExecuteCommand(c.command.c_str(), c.replyLength, reply);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(reply, c.reply.size()), c.reply);
    EXPECT_EQ(reply[c.reply.size()], '#');
    ASSERT_TRUE(peer.WaitForReceived(c.command.size()));
    EXPECT_EQ(peer.Received(), c.command);
    if (c.leftInRing > 0) {
        EXPECT_TRUE(WaitForCount(c.leftInRing));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(VelnoSerialBufferCharCount(), c.leftInRing);
}

std::vector<NetworkExchange> AllExchanges() {
    std::vector<NetworkExchange> all;
    for (Kind kind : {Kind::Tcp, Kind::Udp}) {
        for (const ExchangeCase& c : kExchangeCases) {
            all.push_back({kind, c});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, NetworkExchangeTest, ::testing::ValuesIn(AllExchanges()),
                         [](const auto& info) {
                             return std::string(KindName(info.param.kind)) +
                                    info.param.exchange.name;
                         });

// TCP: the connection reset halfway through a reply ends the driver's wait
// at once, keeping what came before, as a hang-up of a serial line does.
// Under wine a reset that comes while the reader waits on the socket was
// seen not to end the wait at once (it ended at its time-out, 20 s, once in
// two runs): not yet understood, so the Windows build does not claim it.
#ifdef _WIN32
constexpr bool kResetEndsTheWaitAtOnce = false;
#else
constexpr bool kResetEndsTheWaitAtOnce = true;
#endif

TEST(TcpLinkTest, ResetMidReplyEndsTheWaitKeepingWhatCameBefore) {
    if (!kResetEndsTheWaitAtOnce) {
        GTEST_SKIP() << "a reset is not always seen at once under wine (a known open fault)";
    }
    FakeNetworkPeer peer(Kind::Tcp);
    NetworkSession session(peer.Address());
    ASSERT_TRUE(session.Open());
    peer.On(":GR#", Action::ReplyThenReset, "12:3");
    ASSERT_EQ(VelnoSendData(":GR#"), 1);
    ASSERT_TRUE(WaitForCount(4));
    const auto start = SteadyClock::now();
    EXPECT_EQ(VelnoSerialBufferWait(64, '#', 20000), 0);
    EXPECT_LT(Seconds(SteadyClock::now() - start).count(), 10.0);  // hang guard
    EXPECT_EQ(VelnoSerialBufferCharCount(), 4);
    char reply[16] = "untouched";
    EXPECT_EQ(VelnoExecuteCommand(":GD#", 10, reply), 0);
}

// UDP: the socket is connected to the peer, so a datagram from any other
// address never reaches the ring.
TEST(UdpLinkTest, ReplyFromAnotherAddressIsDropped) {
    FakeNetworkPeer peer(Kind::Udp);
    NetworkSession session(peer.Address());
    ASSERT_TRUE(session.Open());
    peer.On(":GR#", Action::ReplyFromElsewhere, "FORGED#");
    char reply[16] = "untouched";
    EXPECT_EQ(VelnoExecuteCommand(":GR#", 3, reply), 1);
    EXPECT_STREQ(reply, "ok#");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(VelnoSerialBufferCharCount(), 0);
}

struct OpenFailureCase {
    const char* name;
    std::string address;
    std::string reasonStart;  // the reason begins so; the system's words follow
};

void PrintTo(const OpenFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class NetworkOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(NetworkOpenFailureTest, ReportsThePortWithTheReasonAndLeavesNoSession) {
    const OpenFailureCase& c = GetParam();
    NetworkSession session(c.address);
    const auto start = SteadyClock::now();
    EXPECT_FALSE(session.Open());
    EXPECT_LT(Seconds(SteadyClock::now() - start).count(), 60.0);  // hang guard
    ASSERT_EQ(session.host.messages.size(), 1u);
    EXPECT_EQ(session.host.messages[0], (ShownMessage{"Unable to open COM7", MessageIcon::Error}));
    EXPECT_EQ(session.host.messages[0].reason.rfind(c.reasonStart, 0), 0u)
        << session.host.messages[0].reason;
    EXPECT_GT(session.host.messages[0].reason.size(), c.reasonStart.size());
    EXPECT_EQ(session.telescope.IsConnected(), 0);
    EXPECT_EQ(VelnoSendData("x"), 0);
}

const std::string kClosedTcp = FakeNetworkPeer::ClosedAddress(Kind::Tcp);

INSTANTIATE_TEST_SUITE_P(
    Addresses, NetworkOpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"Refused", kClosedTcp, kClosedTcp + ": "},
        OpenFailureCase{"NameDoesNotResolve", "tcp://no-such-mount.invalid:4030",
                        "tcp://no-such-mount.invalid:4030: the name no-such-mount.invalid does "
                        "not resolve ("},
        OpenFailureCase{"UdpNameDoesNotResolve", "udp://no-such-mount.invalid:11880",
                        "udp://no-such-mount.invalid:11880: the name no-such-mount.invalid does "
                        "not resolve ("},
        OpenFailureCase{"NoPort", "tcp://192.168.0.10",
                        "tcp://192.168.0.10 is no usable network address: give the port"},
        OpenFailureCase{"PortOutOfRange", "udp://192.168.0.10:65536",
                        "udp://192.168.0.10:65536 is no usable network address: the port"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::test
