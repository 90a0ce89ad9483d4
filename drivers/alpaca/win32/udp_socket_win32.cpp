// The discovery socket on Winsock, as posix/udp_socket_posix.cpp on POSIX
// sockets. Winsock is started once for the driver module.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/winsock_session.h"
#include "udp_socket.h"

namespace velno::alpaca {

constexpr int kLargestReply = 2048;

struct UdpSocket::Handle {
    SOCKET socket = INVALID_SOCKET;
    Handle() = default;
    ~Handle() {
        if (socket != INVALID_SOCKET) {
            closesocket(socket);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

UdpSocket::UdpSocket() : handle_(std::make_unique<Handle>()) {
    if (!platform::win32::WinsockStarted()) {
        return;
    }
    handle_->socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle_->socket == INVALID_SOCKET) {
        return;
    }
    const BOOL on = TRUE;
    setsockopt(handle_->socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
               sizeof on);
    // A unicast query to a machine with no server on the port must not end
    // the wait for other answers.
    platform::win32::IgnorePortUnreachable(handle_->socket);
}

UdpSocket::~UdpSocket() = default;

bool UdpSocket::IsOpen() const {
    return handle_->socket != INVALID_SOCKET;
}

bool UdpSocket::SendTo(const std::string& ipv4Address, int port, const std::string& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    if (!IsOpen() || inet_pton(AF_INET, ipv4Address.c_str(), &to.sin_addr) != 1) {
        return false;
    }
    return sendto(handle_->socket, data.data(), static_cast<int>(data.size()), 0,
                  reinterpret_cast<sockaddr*>(&to), sizeof to) == static_cast<int>(data.size());
}

std::optional<Datagram> UdpSocket::Receive(int timeoutMs) {
    if (!IsOpen()) {
        return std::nullopt;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle_->socket, &readable);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) {
        return std::nullopt;
    }
    char buffer[kLargestReply];
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int length = recvfrom(handle_->socket, buffer, sizeof buffer, 0,
                                reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (length < 0) {
        return std::nullopt;
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    return Datagram{address, std::string(buffer, static_cast<std::size_t>(length))};
}

}  // namespace velno::alpaca
