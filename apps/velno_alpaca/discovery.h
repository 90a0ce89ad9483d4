// Alpaca discovery: answers the datagram "alpacadiscovery1" on a UDP port
// (32227 by default) with {"AlpacaPort":N}, over IPv4 (broadcast and
// unicast) and, where the machine has it, IPv6 (the multicast group
// ff12::a1:9aca on every interface, and unicast). The sockets share the port
// with other Alpaca servers on the machine (SO_REUSEADDR), as the protocol
// expects. One thread, ended by the destructor. The POSIX implementation is
// discovery_posix.cpp, the Windows one discovery_win32.cpp.
#pragma once

#include <memory>
#include <string>

namespace velno_alpaca {

class DiscoveryResponder {
  public:
    /// Starts answering on `udpPort` with `alpacaPort`. With `localOnly`
    /// (the HTTP server listens on loopback) only senders on this machine
    /// get an answer, since nobody else could reach the port it names. Empty
    /// when no socket could be opened; `error` says why.
    static std::unique_ptr<DiscoveryResponder> Start(int udpPort, int alpacaPort, bool localOnly,
                                                     std::string& error);
    virtual ~DiscoveryResponder() = default;
    /// "IPv4 and IPv6", "IPv4": what it listens on, for the log.
    virtual std::string Families() const = 0;
};

/// The answer to a discovery datagram, or "" when it is none.
std::string DiscoveryAnswer(const std::string& datagram, int alpacaPort);

}  // namespace velno_alpaca
