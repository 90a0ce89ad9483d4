// Discovery on POSIX sockets.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "discovery.h"

namespace velno_alpaca {
namespace {

constexpr int kPollMilliseconds = 250;

class Socket {
  public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&&) = delete;
    Socket(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

Socket OpenIpv4(int port, std::string& error) {
    Socket s(socket(AF_INET, SOCK_DGRAM, 0));
    const int on = 1;
    setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (s.fd() < 0 || bind(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("IPv4 UDP port ") + std::to_string(port) + ": " + std::strerror(errno);
        return Socket();
    }
    return s;
}

Socket OpenIpv6(int port) {
    Socket s(socket(AF_INET6, SOCK_DGRAM, 0));
    if (s.fd() < 0) {
        return Socket();
    }
    const int on = 1;
    setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(s.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    address.sin6_addr = in6addr_any;
    if (bind(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Socket();
    }
    // The protocol's multicast group, on every interface that takes it.
    ipv6_mreq group{};
    inet_pton(AF_INET6, "ff12::a1:9aca", &group.ipv6mr_multiaddr);
    if (struct if_nameindex* interfaces = if_nameindex()) {
        for (struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
            group.ipv6mr_interface = i->if_index;
            setsockopt(s.fd(), IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group);
        }
        if_freenameindex(interfaces);
    }
    return s;
}

// A sender is on this machine when its address is a loopback address or
// one of this machine's own: only then can a socket be bound to it.
bool SenderIsLocal(const sockaddr_storage& sender) {
    if (sender.ss_family == AF_INET) {
        sockaddr_in probe;
        std::memcpy(&probe, &sender, sizeof probe);
        if ((ntohl(probe.sin_addr.s_addr) >> 24) == 127) {
            return true;
        }
        probe.sin_port = 0;
        Socket s(socket(AF_INET, SOCK_DGRAM, 0));
        return s.fd() >= 0 && bind(s.fd(), reinterpret_cast<sockaddr*>(&probe), sizeof probe) == 0;
    }
    if (sender.ss_family == AF_INET6) {
        sockaddr_in6 probe;
        std::memcpy(&probe, &sender, sizeof probe);
        if (IN6_IS_ADDR_LOOPBACK(&probe.sin6_addr)) {
            return true;
        }
        probe.sin6_port = 0;
        Socket s(socket(AF_INET6, SOCK_DGRAM, 0));
        return s.fd() >= 0 && bind(s.fd(), reinterpret_cast<sockaddr*>(&probe), sizeof probe) == 0;
    }
    return false;
}

class PosixResponder : public DiscoveryResponder {
  public:
    PosixResponder(std::vector<Socket> sockets, int alpacaPort, bool localOnly)
        : sockets_(std::move(sockets)), alpacaPort_(alpacaPort), localOnly_(localOnly) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~PosixResponder() override {
        stop_ = true;
        thread_.join();
    }
    std::string Families() const override { return sockets_.size() > 1 ? "IPv4 and IPv6" : "IPv4"; }

  private:
    void Serve() {
        std::vector<pollfd> polls;
        for (const Socket& s : sockets_) {
            polls.push_back({s.fd(), POLLIN, 0});
        }
        while (!stop_) {
            if (poll(polls.data(), polls.size(), kPollMilliseconds) <= 0) {
                continue;
            }
            for (const pollfd& p : polls) {
                if (p.revents & POLLIN) {
                    AnswerOne(p.fd);
                }
            }
        }
    }

    void AnswerOne(int fd) {
        char buffer[512];
        sockaddr_storage sender{};
        socklen_t length = sizeof sender;
        const ssize_t got = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &length);
        if (got <= 0) {
            return;
        }
        const std::string answer =
            DiscoveryAnswer(std::string(buffer, static_cast<size_t>(got)), alpacaPort_);
        if (answer.empty() || (localOnly_ && !SenderIsLocal(sender))) {
            return;
        }
        sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
    }

    std::vector<Socket> sockets_;
    int alpacaPort_;
    bool localOnly_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<DiscoveryResponder> DiscoveryResponder::Start(int udpPort, int alpacaPort,
                                                              bool localOnly, std::string& error) {
    std::vector<Socket> sockets;
    Socket v4 = OpenIpv4(udpPort, error);
    if (v4.fd() < 0) {
        return nullptr;
    }
    sockets.push_back(std::move(v4));
    Socket v6 = OpenIpv6(udpPort);
    if (v6.fd() >= 0) {
        sockets.push_back(std::move(v6));
    }
    return std::make_unique<PosixResponder>(std::move(sockets), alpacaPort, localOnly);
}

}  // namespace velno_alpaca
