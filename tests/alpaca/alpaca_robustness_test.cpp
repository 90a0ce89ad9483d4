// velno-alpaca under bad input and load: discovery on loopback, oversized
// bodies and headers, slow clients, bytes that are not UTF-8, thousands of
// requests, and several clients at once while the mount slews. Every limit
// here is a hang guard, not a timing figure (those are in BENCHMARKS.md).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "alpaca_client.h"
#include "server_process.h"

namespace velno_alpaca::test {
namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// What one datagram to `address` brings back within `seconds` ("" for none).
std::string AskOnce(int family, const char* address, int port, const std::string& message,
                    double seconds) {
    Fd s(socket(family, SOCK_DGRAM, 0));
    if (s.get() < 0) {
        return "";
    }
    sockaddr_storage to{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &v4->sin_addr);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address, &v6->sin6_addr);
        length = sizeof *v6;
    }
    if (sendto(s.get(), message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to),
               length) < 0) {
        return "";
    }
    pollfd p{s.get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) {
        return "";
    }
    char buffer[256];
    const ssize_t got = recv(s.get(), buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
}

bool HasIpv6Loopback() {
    Fd s(socket(AF_INET6, SOCK_DGRAM, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    return s.get() >= 0 &&
           bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A raw TCP connection to the server.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` and reads until the server closes or `seconds` pass.
std::string Exchange(int port, const std::string& request, double seconds) {
    Fd s(Connect(port));
    send(s.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s.get(), POLLIN, 0};
        if (poll(&p, 1, 100) != 1) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = recv(s.get(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        reply.append(buffer, static_cast<size_t>(got));
    }
    return reply;
}

class AlpacaRobustness : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--driver", "simulator.drv"}, folder_.Path());
        client_ = std::make_unique<AlpacaClient>(server_->Port());
    }
    // The server still answers, and its process is alive.
    void ExpectStillServing() {
        AlpacaClient fresh(server_->Port());
        EXPECT_EQ(fresh.Get("name").status, 200) << server_->Output();
    }

    TempFolder folder_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<AlpacaClient> client_;
};

TEST_F(AlpacaRobustness, DiscoveryAnswersOnLoopback) {
    const std::string expected = "{\"AlpacaPort\":" + std::to_string(server_->Port()) + "}";
    EXPECT_EQ(AskOnce(AF_INET, "127.0.0.1", server_->DiscoveryPort(), "alpacadiscovery1", 5),
              expected);
    EXPECT_EQ(AskOnce(AF_INET, "127.0.0.1", server_->DiscoveryPort(), "who is there", 0.5), "");
    if (HasIpv6Loopback()) {
        EXPECT_EQ(AskOnce(AF_INET6, "::1", server_->DiscoveryPort(), "alpacadiscovery1", 5),
                  expected);
    }
}

TEST_F(AlpacaRobustness, OversizedBodiesAndHeadersAreRefused) {
    httplib::Client http("127.0.0.1", server_->Port());
    const auto big =
        http.Put("/api/v1/telescope/0/connected", "Connected=true&x=" + std::string(1 << 20, 'a'),
                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    const std::string header = "GET /api/v1/telescope/0/name HTTP/1.1\r\nHost: 127.0.0.1\r\nX: " +
                               std::string(64 * 1024, 'h') + "\r\n\r\n";
    const std::string reply = Exchange(server_->Port(), header, 10);
    EXPECT_EQ(reply.find("200 OK"), std::string::npos) << reply.substr(0, 200);
    const std::string uri = "GET /api/v1/telescope/0/name?" + std::string(20000, 'q') +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(Exchange(server_->Port(), uri, 10).find("200 OK"), std::string::npos);
    ExpectStillServing();
}

TEST_F(AlpacaRobustness, SlowClientsAreCutOffAndDoNotHoldOthers) {
    std::vector<std::unique_ptr<Fd>> slow;
    for (int i = 0; i < 24; ++i) {
        slow.push_back(std::make_unique<Fd>(Connect(server_->Port())));
        send(slow.back()->get(), "GET /api/v1/tele", 16, MSG_NOSIGNAL);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client_->Get("name").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "hang guard";
    // Each is closed by the server's read time-out.
    for (const auto& s : slow) {
        pollfd p{s->get(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 30000), 1) << "a slow client was never cut off";
        char byte;
        EXPECT_LE(recv(s->get(), &byte, 1, 0), 0);
    }
    ExpectStillServing();
}

TEST_F(AlpacaRobustness, BytesThatAreNotUtf8NeverBreakTheAnswer) {
    const Answer get = client_->Get("name", "Client%FFID=%FE%FF&ClientTransactionID=%C3%28");
    EXPECT_EQ(get.status, 200);
    EXPECT_FALSE(get.json.is_null()) << get.body;
    const Answer put = client_->Put("targetdeclination", "TargetDeclination=%FF%FE");
    EXPECT_EQ(put.status, 400);
    const std::string raw = std::string(
                                "PUT /api/v1/telescope/0/connected HTTP/1.1\r\nHost: "
                                "127.0.0.1\r\nContent-Type: application/x-www-form-"
                                "urlencoded\r\nContent-Length: 6\r\n\r\n") +
                            "\xff\xfe\x00\x01=\x80";
    EXPECT_NE(Exchange(server_->Port(), raw, 10).find("HTTP/1.1 400"), std::string::npos);
    EXPECT_NE(Exchange(server_->Port(), std::string("\x16\x03\x01\xff\xff garbage\r\n\r\n"), 10)
                  .find("400"),
              std::string::npos);
    ExpectStillServing();
}

TEST_F(AlpacaRobustness, ThousandsOfRequestsAreAllAnswered) {
    int answered = 0;
    for (int i = 0; i < 3000; ++i) {
        answered += client_->Get("interfaceversion", "ClientTransactionID=" + std::to_string(i))
                        .json.value("ClientTransactionID", -1) == i;
    }
    EXPECT_EQ(answered, 3000);
}

// An imaging program polls slewing while a planetarium reads the position
// and others read what they need, during a slew: every request is answered
// correctly, and none waits for the slew to end.
TEST_F(AlpacaRobustness, SeveralClientsAtOnceDuringASlew) {
    ASSERT_EQ(client_->Put("connected", "Connected=true").ErrorNumber(), 0);
    const double ra = client_->Get("rightascension").Value();
    const double dec = client_->Get("declination").Value();
    ASSERT_EQ(client_
                  ->Put("slewtocoordinatesasync", "RightAscension=" + std::to_string(ra) +
                                                      "&Declination=" + std::to_string(dec - 30))
                  .ErrorNumber(),
              0);
    constexpr int kClients = 8;
    constexpr int kRequestsEach = 150;
    std::atomic<int> good{0}, bad{0};
    std::atomic<bool> sawSlewing{false};
    const char* members[] = {"slewing", "rightascension", "declination", "altitude",
                             "atpark",  "connected",      "utcdate",     "canslew"};
    std::vector<std::thread> clients;
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            AlpacaClient client(server_->Port());
            for (int i = 0; i < kRequestsEach; ++i) {
                const char* member = members[(c + i) % 8];
                const Answer answer =
                    client.Get(member, "ClientTransactionID=" + std::to_string(i));
                const bool ok = answer.status == 200 && answer.ErrorNumber() == 0 &&
                                answer.json.value("ClientTransactionID", -1) == i;
                (ok ? good : bad)++;
                if (ok && std::string(member) == "slewing" && answer.Value() == true) {
                    sawSlewing = true;
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(good.load(), kClients * kRequestsEach);
    EXPECT_TRUE(sawSlewing.load()) << "requests were answered while the mount slewed";
    EXPECT_LT(seconds, 120) << "hang guard";
    std::printf("soak: %d requests from %d clients in %.2f s\n", good.load(), kClients, seconds);
    ExpectStillServing();
}

}  // namespace
}  // namespace velno_alpaca::test
