// The discovery socket on Winsock, as posix/udp_socket_posix.cpp on POSIX
// sockets. Winsock is started once for the driver module.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "base/win32/winsock_session.h"
#include "udp_socket.h"

namespace velno::alpaca {

// Size of the receive buffer. Winsock reports a longer datagram as an error, so Receive returns
// nothing for it.
constexpr int kLargestReply = 2048;

// Owns the socket and closes it once. Copying is disabled because two copies would both close the
// same socket.
struct UdpSocket::Handle {
    SOCKET socket = INVALID_SOCKET;
    IpFamily family = IpFamily::kIpv4;
    Handle() = default;
    ~Handle() {
        if (socket != INVALID_SOCKET) {
            closesocket(socket);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

namespace {

// Winsock counts in int, hence the casts. SOCKET_ERROR is -1 and so never equals the size, which
// makes a failed send come out as false.
bool SendWhole(SOCKET socket, const std::string& data, const sockaddr* to, int length) {
    return sendto(socket, data.data(), static_cast<int>(data.size()), 0, to, length) ==
           static_cast<int>(data.size());
}

// Gives the numeric form that Datagram promises: a link-local fe80::1 seen on interface 5 becomes
// "fe80::1%5", while an IPv4 sender is plain dotted text.
std::string SenderText(const sockaddr_storage& from) {
    if (from.ss_family == AF_INET6) {
        sockaddr_in6 sender;
        std::memcpy(&sender, &from, sizeof sender);
        char address[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &sender.sin6_addr, address, sizeof address);
        std::string text = address;
        // A link-local address means something only with its interface.
        if (IN6_IS_ADDR_LINKLOCAL(&sender.sin6_addr) && sender.sin6_scope_id != 0) {
            text += "%" + std::to_string(sender.sin6_scope_id);
        }
        return text;
    }
    sockaddr_in sender;
    std::memcpy(&sender, &from, sizeof sender);
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
    return address;
}

}  // namespace

UdpSocket::UdpSocket(IpFamily family) : handle_(std::make_unique<Handle>()) {
    handle_->family = family;
    // Winsock calls fail until it has been started. Returning here leaves INVALID_SOCKET in the
    // handle, so the object exists but IsOpen is false and sends and receives do nothing.
    if (!base::win32::WinsockStarted()) {
        return;
    }
    handle_->socket =
        ::socket(family == IpFamily::kIpv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle_->socket == INVALID_SOCKET) {
        return;
    }
    // A unicast query to a machine with no server on the port must not end
    // the wait for other answers.
    base::win32::IgnorePortUnreachable(handle_->socket);
    if (family == IpFamily::kIpv4) {
        // Winsock takes the option as a BOOL behind a char pointer. Without it, sends to a
        // broadcast address are refused.
        const BOOL on = TRUE;
        setsockopt(handle_->socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                   sizeof on);
    }
}

// Must stay in this file, where Handle is complete; the header's forward declaration is not enough
// for unique_ptr to delete it.
UdpSocket::~UdpSocket() = default;

bool UdpSocket::IsOpen() const {
    return handle_->socket != INVALID_SOCKET;
}

// The address must be numeric and of the socket's own family: an IPv4 text on an IPv6 socket fails
// in inet_pton, and the && then skips the send.
bool UdpSocket::SendTo(const std::string& address, int port, const std::string& data) {
    if (!IsOpen()) {
        return false;
    }
    if (handle_->family == IpFamily::kIpv6) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<u_short>(port));
        return inet_pton(AF_INET6, address.c_str(), &to.sin6_addr) == 1 &&
               SendWhole(handle_->socket, data, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    return inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1 &&
           SendWhole(handle_->socket, data, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// A link-scope group is reached one interface at a time, as on POSIX; an
// interface without multicast refuses the send, and the others still get it.
bool UdpSocket::SendToGroup(const std::string& group, int port, const std::string& data) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<u_short>(port));
    // Rejects a closed socket, an IPv4 socket and a group that does not parse before any interface
    // is tried.
    if (!IsOpen() || handle_->family != IpFamily::kIpv6 ||
        inet_pton(AF_INET6, group.c_str(), &to.sin6_addr) != 1) {
        return false;
    }
    bool sent = false;
    for (const unsigned long index : base::win32::Ipv6InterfaceIndexes()) {
        const DWORD interfaceIndex = index;
        to.sin6_scope_id = interfaceIndex;
        // Selects the interface for this round before sending; the order matters, as the option
        // stays on the socket until the next round changes it.
        if (setsockopt(handle_->socket, IPPROTO_IPV6, IPV6_MULTICAST_IF,
                       reinterpret_cast<const char*>(&interfaceIndex),
                       sizeof interfaceIndex) == 0 &&
            SendWhole(handle_->socket, data, reinterpret_cast<sockaddr*>(&to), sizeof to)) {
            // One interface that takes the datagram is enough for true, and later refusals do not
            // undo it.
            sent = true;
        }
    }
    return sent;
}

// Waits for at most one datagram, and nothing is returned on timeout or error. The full timeoutMs
// applies to each call, not to a series of them.
std::optional<Datagram> UdpSocket::Receive(int timeoutMs) {
    if (!IsOpen()) {
        return std::nullopt;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle_->socket, &readable);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument, which POSIX uses for the highest descriptor. With a
    // single socket in the set, 1 means readable, 0 a timeout and -1 an error.
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) {
        return std::nullopt;
    }
    char buffer[kLargestReply];
    sockaddr_storage from{};
    int fromLength = sizeof from;
    const int length = recvfrom(handle_->socket, buffer, sizeof buffer, 0,
                                reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A length of 0 passes this test on purpose: an empty datagram is still an answer from its
    // sender.
    if (length < 0) {
        return std::nullopt;
    }
    return Datagram{SenderText(from), std::string(buffer, static_cast<std::size_t>(length))};
}

}  // namespace velno::alpaca
