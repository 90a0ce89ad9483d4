// A UDP socket for Alpaca discovery: broadcast or unicast one datagram, then
// collect the answers for a bounded time. One implementation per OS
// (posix/, win32/).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace velno::alpaca {

struct Datagram {
    std::string senderAddress;  // dotted IPv4
    std::string data;
};

class UdpSocket {
  public:
    /// An IPv4 socket on an ephemeral port, allowed to broadcast.
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool IsOpen() const;
    /// Sends `data` to `ipv4Address`:`port`; false when it could not go out
    /// (no route to a broadcast address on a machine without a network, say).
    bool SendTo(const std::string& ipv4Address, int port, const std::string& data);
    /// The next datagram that arrives within `timeoutMs`, or nothing.
    std::optional<Datagram> Receive(int timeoutMs);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace velno::alpaca
