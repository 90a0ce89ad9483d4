// The discovery socket on POSIX sockets.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "udp_socket.h"

namespace velno::alpaca {

// The most Receive keeps of one datagram; recvfrom discards whatever lies beyond it.
constexpr std::size_t kLargestReply = 2048;

// Owns the descriptor, with -1 meaning not open. The family is kept because it decides which
// address structure a send must fill.
struct UdpSocket::Handle {
    int fd = -1;
    IpFamily family = IpFamily::kIpv4;
    ~Handle() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

namespace {

// A failed sendto returns -1, which never equals the size, so one comparison covers errors and
// short sends alike.
bool SendWhole(int fd, const std::string& data, const sockaddr* to, socklen_t length) {
    return sendto(fd, data.data(), data.size(), 0, to, length) == static_cast<ssize_t>(data.size());
}

// The bytes are copied into the structure that matches the family rather than read through a cast
// pointer. For a sender fe80::1 on interface 2 the text is "fe80::1%2".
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

// If the system refuses the socket, fd stays negative and IsOpen reports it; nothing is thrown for
// that. SOCK_CLOEXEC keeps the descriptor out of programs the host may start with exec.
UdpSocket::UdpSocket(IpFamily family) : handle_(std::make_unique<Handle>()) {
    handle_->family = family;
    handle_->fd =
        socket(family == IpFamily::kIpv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle_->fd >= 0 && family == IpFamily::kIpv4) {
        // Without this option the system refuses sends to a broadcast address. IPv6 has no
        // broadcast, so its socket goes without.
        const int on = 1;
        setsockopt(handle_->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
}

// Defined here because unique_ptr needs the complete Handle to delete it, and the header only
// declares that type.
UdpSocket::~UdpSocket() = default;

bool UdpSocket::IsOpen() const {
    return handle_->fd >= 0;
}

// inet_pton accepts numeric addresses only, so a host name returns false with nothing sent and no
// lookup made.
bool UdpSocket::SendTo(const std::string& address, int port, const std::string& data) {
    if (!IsOpen()) {
        return false;
    }
    if (handle_->family == IpFamily::kIpv6) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<uint16_t>(port));
        return inet_pton(AF_INET6, address.c_str(), &to.sin6_addr) == 1 &&
               SendWhole(handle_->fd, data, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1 &&
           SendWhole(handle_->fd, data, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

bool UdpSocket::SendToGroup(const std::string& group, int port, const std::string& data) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<uint16_t>(port));
    if (!IsOpen() || handle_->family != IpFamily::kIpv6 ||
        inet_pton(AF_INET6, group.c_str(), &to.sin6_addr) != 1) {
        return false;
    }
    // The system allocates this list, so each path after the null check must reach
    // if_freenameindex.
    struct if_nameindex* interfaces = if_nameindex();
    if (interfaces == nullptr) {
        return false;
    }
    // A link-scope group is reached one interface at a time; an interface
    // without multicast refuses the send, and the others still get it.
    bool sent = false;
    // The list ends with an entry whose index is 0, which is no valid interface.
    for (struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
        const unsigned int index = i->if_index;
        to.sin6_scope_id = index;
        // The outgoing interface is set on the socket and in the address for each round; a failure
        // of either call only skips this interface.
        if (setsockopt(handle_->fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) == 0 &&
            SendWhole(handle_->fd, data, reinterpret_cast<sockaddr*>(&to), sizeof to)) {
            sent = true;
        }
    }
    if_freenameindex(interfaces);
    return sent;
}

// A timeout and an error both give nothing. Each call waits up to timeoutMs anew, so a caller
// collecting several answers must shrink the value itself; a negative one makes poll wait without
// limit.
std::optional<Datagram> UdpSocket::Receive(int timeoutMs) {
    pollfd ready{handle_->fd, POLLIN, 0};
    if (!IsOpen() || poll(&ready, 1, timeoutMs) != 1) {
        return std::nullopt;
    }
    char buffer[kLargestReply];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t length = recvfrom(handle_->fd, buffer, sizeof buffer, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Only negative values are errors: a length of 0 is a valid empty datagram and is returned
    // with its sender.
    if (length < 0) {
        return std::nullopt;
    }
    return Datagram{SenderText(from), std::string(buffer, static_cast<std::size_t>(length))};
}

}  // namespace velno::alpaca
