// velno-alpaca.exe and alpaca.drv on Windows (under wine on the build
// machine): discovery over Winsock on loopback, IPv4 and IPv6, and alpaca.drv
// in this process reading, slewing and syncing the telescope that a
// velno-alpaca.exe process serves with simulator.drv, by address and by
// discovery.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "alpaca_client.h"
#include "server_process.h"
#include "test_host.h"
#include "velno/telescope.h"

#ifndef VELNO_ALPACA_DRIVER
#error "VELNO_ALPACA_DRIVER must name the built alpaca.drv"
#endif

namespace velno_alpaca::test {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHour = kPi / 12;
constexpr double kDegree = kPi / 180;

class WinsockForTest {
  public:
    WinsockForTest() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockForTest() {
        if (started_) {
            WSACleanup();
        }
    }
    WinsockForTest(const WinsockForTest&) = delete;
    WinsockForTest& operator=(const WinsockForTest&) = delete;

  private:
    bool started_ = false;
};

class UdpSocket {
  public:
    explicit UdpSocket(int family) : socket_(::socket(family, SOCK_DGRAM, IPPROTO_UDP)) {}
    ~UdpSocket() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    SOCKET get() const { return socket_; }

  private:
    SOCKET socket_;
};

sockaddr_storage Address(int family, const char* text, int port, int& length) {
    sockaddr_storage to{};
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<u_short>(port));
        inet_pton(AF_INET, text, &v4->sin_addr);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<u_short>(port));
        inet_pton(AF_INET6, text, &v6->sin6_addr);
        length = sizeof *v6;
    }
    return to;
}

// What one datagram to `address` brings back within `milliseconds` ("" for
// none).
std::string AskOnce(int family, const char* address, int port, const std::string& message,
                    long milliseconds) {
    UdpSocket s(family);
    int length = 0;
    const sockaddr_storage to = Address(family, address, port, length);
    if (s.get() == INVALID_SOCKET ||
        sendto(s.get(), message.data(), static_cast<int>(message.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), length) < 0) {
        return "";
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s.get(), &readable);
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) {
        return "";
    }
    char buffer[256];
    const int got = recv(s.get(), buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
}

bool HasIpv6Loopback() {
    UdpSocket s(AF_INET6);
    int length = 0;
    const sockaddr_storage address = Address(AF_INET6, "::1", 0, length);
    return s.get() != INVALID_SOCKET &&
           bind(s.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

TEST(AlpacaOnWindows, DiscoveryAnswersOnLoopback) {
    WinsockForTest winsock;
    TempFolder folder;
    ServerProcess server({"--driver", "simulator.drv"}, folder.Path());
    const std::string expected = "{\"AlpacaPort\":" + std::to_string(server.Port()) + "}";
    EXPECT_EQ(AskOnce(AF_INET, "127.0.0.1", server.DiscoveryPort(), "alpacadiscovery1", 5000),
              expected)
        << server.Output();
    EXPECT_EQ(AskOnce(AF_INET, "127.0.0.1", server.DiscoveryPort(), "who is there", 500), "");
    EXPECT_NE(server.Output().find("answering discovery on UDP"), std::string::npos)
        << server.Output();
    if (!HasIpv6Loopback()) {
        GTEST_SKIP() << "no IPv6 loopback here: IPv4 only was asked";
    }
    EXPECT_EQ(AskOnce(AF_INET6, "::1", server.DiscoveryPort(), "alpacadiscovery1", 5000), expected)
        << server.Output();
}

// alpaca.drv in this process, through CTelescope, against the server.
class AlpacaDriverOnWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--driver", "simulator.drv"}, serverFolder_.Path());
        fs::copy_file(VELNO_ALPACA_DRIVER, host_.DriverFolder() / "alpaca.drv",
                      fs::copy_options::overwrite_existing);
        host_.profile[{"Telescope", "Driver"}] = "alpaca.drv";
        // The driver keeps its settings in %APPDATA%\velno\alpaca.conf.
        if (const wchar_t* old = _wgetenv(L"APPDATA")) {
            savedAppData_ = old;
        }
        _wputenv_s(L"APPDATA", settings_.path().wstring().c_str());
        WriteSettings("host = 127.0.0.1\nport = " + std::to_string(server_->Port()) +
                      "\ndevice = 0\ntimeout = 10\n");
    }
    void TearDown() override {
        telescope_.CloseCommSession();
        _wputenv_s(L"APPDATA", savedAppData_.c_str());
    }
    void WriteSettings(const std::string& text) {
        fs::create_directories(settings_.path() / "velno");
        std::ofstream(settings_.path() / "velno" / "alpaca.conf") << text;
    }
    std::string Messages() const {
        std::string all;
        for (const auto& message : host_.messages) {
            all += message.text + "\n";
        }
        return all + server_->Output();
    }
    // The position the server reports, in radians.
    std::pair<double, double> ServedPosition() {
        AlpacaClient client(server_->Port());
        const Answer ra = client.Get("rightascension");
        const Answer dec = client.Get("declination");
        EXPECT_EQ(ra.ErrorNumber(), 0) << ra.body;
        EXPECT_EQ(dec.ErrorNumber(), 0) << dec.body;
        return {ra.Value().get<double>() * kHour, dec.Value().get<double>() * kDegree};
    }
    bool WaitUntilStill() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < end) {
            int slewing = 1;
            if (telescope_.IsSlewing(slewing) == 1 && slewing == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    TempFolder serverFolder_;
    std::unique_ptr<ServerProcess> server_;
    velno::test::TempDir settings_;
    std::wstring savedAppData_;
    velno::test::TestHost host_;
    CTelescope telescope_;
};

TEST_F(AlpacaDriverOnWindows, ReadsSlewsAndSyncsTheServedTelescope) {
    telescope_.LoadDefaults();
    ASSERT_EQ(telescope_.OpenCommSession(), 1) << Messages();
    double ra = 0, dec = 0;
    ASSERT_EQ(telescope_.GetRADec(ra, dec), 1) << Messages();
    const auto served = ServedPosition();
    // The mount tracks, so the two reads are a moment apart: a generous bound.
    EXPECT_NEAR(ra, served.first, 0.01);
    EXPECT_NEAR(dec, served.second, 0.01);

    const double targetRa = std::fmod(ra + 0.5 * kHour, 2 * kPi);
    const double targetDec = dec > 0 ? dec - 10 * kDegree : dec + 10 * kDegree;
    ASSERT_EQ(telescope_.SlewToRADec(targetRa, targetDec), 1) << Messages();
    ASSERT_TRUE(WaitUntilStill()) << Messages();
    const auto arrived = ServedPosition();
    EXPECT_NEAR(arrived.first, targetRa, 0.01);
    EXPECT_NEAR(arrived.second, targetDec, 0.01);

    // A sync on coordinates of its own, as after a plate solve.
    const double syncRa = std::fmod(targetRa + 0.2 * kHour, 2 * kPi);
    const double syncDec = targetDec + 2 * kDegree;
    ASSERT_EQ(telescope_.SyncToRADec(syncRa, syncDec), 1) << Messages();
    const auto synced = ServedPosition();
    EXPECT_NEAR(synced.first, syncRa, 0.01);
    EXPECT_NEAR(synced.second, syncDec, 0.01);
    EXPECT_EQ(telescope_.CloseCommSession(), 1) << Messages();
}

TEST_F(AlpacaDriverOnWindows, FindsTheServerByDiscovery) {
    // The configured address names no server: only discovery can find it.
    WriteSettings("discovery = yes\ndiscovery_port = " + std::to_string(server_->DiscoveryPort()) +
                  "\nport = " + std::to_string(FreePort()) + "\ntimeout = 10\n");
    telescope_.LoadDefaults();
    ASSERT_EQ(telescope_.OpenCommSession(), 1) << Messages();
    double ra = 0, dec = 0;
    EXPECT_EQ(telescope_.GetRADec(ra, dec), 1) << Messages();
}

}  // namespace
}  // namespace velno_alpaca::test
