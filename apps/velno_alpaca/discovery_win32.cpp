// Discovery on Winsock: the same sockets and answers as discovery_posix.cpp,
// with the interfaces for the IPv6 group from GetAdaptersAddresses.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "base/win32/winsock_session.h"
#include "discovery.h"

namespace velno_alpaca {
namespace {

using velno::base::win32::IgnorePortUnreachable;
using velno::base::win32::Ipv6InterfaceIndexes;
using velno::base::win32::LastSocketError;
using velno::base::win32::WinsockStarted;

constexpr long kWaitMicroseconds = 250 * 1000;
constexpr const char* kIpv6Group = "ff12::a1:9aca";

class Socket {
  public:
    explicit Socket(SOCKET handle = INVALID_SOCKET) : handle_(handle) {}
    ~Socket() {
        if (handle_ != INVALID_SOCKET) {
            closesocket(handle_);
        }
    }
    Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_SOCKET; }
    Socket& operator=(Socket&&) = delete;
    Socket(const Socket&) = delete;
    SOCKET handle() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_SOCKET; }

  private:
    SOCKET handle_;
};

void SetFlag(SOCKET s, int level, int option) {
    const BOOL on = TRUE;
    setsockopt(s, level, option, reinterpret_cast<const char*>(&on), sizeof on);
}

Socket OpenIpv4(int port, std::string& error) {
    Socket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.IsOpen()) {
        error = "IPv4 UDP socket: " + LastSocketError();
        return Socket();
    }
    SetFlag(s.handle(), SOL_SOCKET, SO_REUSEADDR);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "IPv4 UDP port " + std::to_string(port) + ": " + LastSocketError();
        return Socket();
    }
    IgnorePortUnreachable(s.handle());
    return s;
}

Socket OpenIpv6(int port) {
    Socket s(socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.IsOpen()) {
        return Socket();
    }
    SetFlag(s.handle(), SOL_SOCKET, SO_REUSEADDR);
    SetFlag(s.handle(), IPPROTO_IPV6, IPV6_V6ONLY);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<u_short>(port));
    address.sin6_addr = in6addr_any;
    if (bind(s.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Socket();
    }
    IgnorePortUnreachable(s.handle());
    ipv6_mreq group{};
    inet_pton(AF_INET6, kIpv6Group, &group.ipv6mr_multiaddr);
    for (unsigned long index : Ipv6InterfaceIndexes()) {
        group.ipv6mr_interface = index;
        setsockopt(s.handle(), IPPROTO_IPV6, IPV6_JOIN_GROUP, reinterpret_cast<const char*>(&group),
                   sizeof group);
    }
    return s;
}

// A sender is on this machine when its address is a loopback address or one
// of this machine's own: only then can a socket be bound to it.
bool CanBindTo(const sockaddr* address, int length) {
    Socket probe(socket(address->sa_family, SOCK_DGRAM, IPPROTO_UDP));
    return probe.IsOpen() && bind(probe.handle(), address, length) == 0;
}

bool SenderIsLocal(const sockaddr_storage& sender) {
    if (sender.ss_family == AF_INET) {
        sockaddr_in probe;
        std::memcpy(&probe, &sender, sizeof probe);
        if ((ntohl(probe.sin_addr.s_addr) >> 24) == 127) {
            return true;
        }
        probe.sin_port = 0;
        return CanBindTo(reinterpret_cast<sockaddr*>(&probe), sizeof probe);
    }
    if (sender.ss_family == AF_INET6) {
        sockaddr_in6 probe;
        std::memcpy(&probe, &sender, sizeof probe);
        if (IN6_IS_ADDR_LOOPBACK(&probe.sin6_addr)) {
            return true;
        }
        probe.sin6_port = 0;
        return CanBindTo(reinterpret_cast<sockaddr*>(&probe), sizeof probe);
    }
    return false;
}

class WinsockResponder : public DiscoveryResponder {
  public:
    WinsockResponder(std::vector<Socket> sockets, int alpacaPort, bool localOnly)
        : sockets_(std::move(sockets)), alpacaPort_(alpacaPort), localOnly_(localOnly) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~WinsockResponder() override {
        stop_ = true;
        thread_.join();
    }
    std::string Families() const override { return sockets_.size() > 1 ? "IPv4 and IPv6" : "IPv4"; }

  private:
    // select() rather than WSAPoll: both wait on every socket at once, and
    // select behaves the same under wine. The wait is bounded so that the
    // destructor's stop is seen.
    void Serve() {
        while (!stop_) {
            fd_set readable;
            FD_ZERO(&readable);
            for (const Socket& s : sockets_) {
                FD_SET(s.handle(), &readable);
            }
            timeval wait{0, kWaitMicroseconds};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
                continue;
            }
            for (const Socket& s : sockets_) {
                if (FD_ISSET(s.handle(), &readable)) {
                    AnswerOne(s.handle());
                }
            }
        }
    }

    void AnswerOne(SOCKET s) {
        char buffer[512];
        sockaddr_storage sender{};
        int length = sizeof sender;
        const int got =
            recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (got <= 0) {
            return;
        }
        const std::string answer =
            DiscoveryAnswer(std::string(buffer, static_cast<size_t>(got)), alpacaPort_);
        if (answer.empty() || (localOnly_ && !SenderIsLocal(sender))) {
            return;
        }
        sendto(s, answer.data(), static_cast<int>(answer.size()), 0,
               reinterpret_cast<sockaddr*>(&sender), length);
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
    if (!WinsockStarted(&error)) {
        return nullptr;
    }
    std::vector<Socket> sockets;
    Socket v4 = OpenIpv4(udpPort, error);
    if (!v4.IsOpen()) {
        return nullptr;
    }
    sockets.push_back(std::move(v4));
    Socket v6 = OpenIpv6(udpPort);
    if (v6.IsOpen()) {
        sockets.push_back(std::move(v6));
    }
    return std::make_unique<WinsockResponder>(std::move(sockets), alpacaPort, localOnly);
}

}  // namespace velno_alpaca
