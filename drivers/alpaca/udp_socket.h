// A UDP socket for Alpaca discovery: broadcast, multicast or unicast one
// datagram, then collect the answers for a bounded time. One implementation
// per OS (posix/, win32/).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace velno::alpaca {

enum class IpFamily { kIpv4, kIpv6 };

struct Datagram {
    /// Numeric: dotted IPv4, or IPv6 with "%<interface index>" where the
    /// sender's address is link-local (as getaddrinfo takes it back).
    std::string senderAddress;
    std::string data;
};

class UdpSocket {
  public:
    /// A socket of `family` on an ephemeral port; IPv4 ones may broadcast.
    /// Not open on a machine without the family.
    explicit UdpSocket(IpFamily family = IpFamily::kIpv4);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool IsOpen() const;
    /// Sends `data` to the numeric `address` (of the socket's family) and
    /// `port`; false when it could not go out (no route to a broadcast
    /// address on a machine without a network, say).
    bool SendTo(const std::string& address, int port, const std::string& data);
    /// IPv6: sends `data` to the multicast `group` and `port` on each
    /// interface that takes it; false when it went out on none.
    bool SendToGroup(const std::string& group, int port, const std::string& data);
    /// The next datagram that arrives within `timeoutMs`, or nothing.
    std::optional<Datagram> Receive(int timeoutMs);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace velno::alpaca
