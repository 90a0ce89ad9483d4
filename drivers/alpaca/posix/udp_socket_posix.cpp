// The discovery socket on POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "udp_socket.h"

namespace velno::alpaca {

constexpr std::size_t kLargestReply = 2048;

struct UdpSocket::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

UdpSocket::UdpSocket() : handle_(std::make_unique<Handle>()) {
    handle_->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle_->fd >= 0) {
        const int on = 1;
        setsockopt(handle_->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
}

UdpSocket::~UdpSocket() = default;

bool UdpSocket::IsOpen() const {
    return handle_->fd >= 0;
}

bool UdpSocket::SendTo(const std::string& ipv4Address, int port, const std::string& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (!IsOpen() || inet_pton(AF_INET, ipv4Address.c_str(), &to.sin_addr) != 1) {
        return false;
    }
    return sendto(handle_->fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(data.size());
}

std::optional<Datagram> UdpSocket::Receive(int timeoutMs) {
    pollfd ready{handle_->fd, POLLIN, 0};
    if (!IsOpen() || poll(&ready, 1, timeoutMs) != 1) {
        return std::nullopt;
    }
    char buffer[kLargestReply];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t length = recvfrom(handle_->fd, buffer, sizeof buffer, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (length < 0) {
        return std::nullopt;
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    return Datagram{address, std::string(buffer, static_cast<std::size_t>(length))};
}

}  // namespace velno::alpaca
