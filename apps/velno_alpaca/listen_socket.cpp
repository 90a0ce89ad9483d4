// Where the listening socket is bound.
#include "listen_socket.h"

#include <cstring>

namespace velno_alpaca {

bool IsLoopbackAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family != AF_INET6) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes, kLoopback, 16) == 0 ||
           (std::memcmp(bytes, kMappedPrefix, 12) == 0 && bytes[12] == 127);
}

std::optional<bool> BoundToLoopback(socket_t socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::nullopt;
    }
    return IsLoopbackAddress(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace velno_alpaca
