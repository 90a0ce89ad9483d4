// Alpaca discovery: "alpacadiscovery1" to UDP port 32227 by broadcast (and to
// this machine itself), each server answering {"AlpacaPort":N}; then each
// server's management API lists its telescopes.
#pragma once

#include <string>
#include <vector>

namespace velno::alpaca {

struct AlpacaServer {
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
};

/// The AlpacaPort of a discovery answer; 0 when it is none.
int ParseDiscoveryReply(const std::string& data);

/// The servers that answer within `waitMs`, each once, in order of answer.
std::vector<AlpacaServer> DiscoverServers(int discoveryPort, int waitMs);

/// The telescopes of `servers`, from /management/v1/configureddevices; a
/// server that does not answer within `timeoutMs` is left out.
std::vector<DiscoveredTelescope> ListTelescopes(const std::vector<AlpacaServer>& servers,
                                                int timeoutMs);

}  // namespace velno::alpaca
