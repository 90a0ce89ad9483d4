// Alpaca discovery: "alpacadiscovery1" to UDP port 32227 by IPv4 broadcast
// and, where the machine has IPv6, to the multicast group ff12::a1:9aca (and
// to this machine itself over both), each server answering
// {"AlpacaPort":N}; then each server's management API lists its telescopes.
#pragma once

#include <string>
#include <vector>

namespace velno::alpaca {

struct AlpacaServer {
    /// Numeric IPv4 or IPv6 (without brackets), as the answer came from.
    std::string address;
    int port;
    bool operator==(const AlpacaServer& other) const {
        return address == other.address && port == other.port;
    }
};

struct DiscoveredTelescope {
    AlpacaServer server;
    int device;
    std::string name;
    /// The device's UniqueID ("" when the server gave none): the same
    /// telescope found over IPv4 and IPv6 is listed once.
    std::string uniqueId;
};

/// The AlpacaPort of a discovery answer; 0 when it is none.
int ParseDiscoveryReply(const std::string& data);

/// The servers that answer within `waitMs`, each once, in order of answer.
std::vector<AlpacaServer> DiscoverServers(int discoveryPort, int waitMs);

/// The telescopes of `servers`, from /management/v1/configureddevices, in
/// the servers' order. The servers are asked at once (a few at a time), and
/// all within `timeoutMs` together: one that has not answered by then is
/// left out, however many are silent.
std::vector<DiscoveredTelescope> ListTelescopes(const std::vector<AlpacaServer>& servers,
                                                int timeoutMs);

}  // namespace velno::alpaca
