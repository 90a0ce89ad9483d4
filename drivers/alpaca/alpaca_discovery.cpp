#include "alpaca_discovery.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "alpaca_client.h"
#include "udp_socket.h"

namespace velno::alpaca {
namespace {

constexpr const char* kDiscoveryQuestion = "alpacadiscovery1";

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void AddTelescopesOf(const AlpacaServer& server, int timeoutMs,
                     std::vector<DiscoveredTelescope>& found) {
    AlpacaClient client(server.address, server.port);
    const AlpacaReply reply = client.Get("/management/v1/configureddevices", timeoutMs);
    if (!reply.ok || !reply.value.is_array()) {
        return;
    }
    for (const auto& device : reply.value) {
        if (!device.is_object()) {
            continue;
        }
        const auto type = device.find("DeviceType");
        const auto number = device.find("DeviceNumber");
        const auto name = device.find("DeviceName");
        if (type == device.end() || !type->is_string() ||
            !SameTextIgnoringCase(type->get<std::string>(), "Telescope") ||
            number == device.end() || !number->is_number_integer() || number->get<int>() < 0) {
            continue;
        }
        found.push_back(
            {server, number->get<int>(),
             name != device.end() && name->is_string() ? name->get<std::string>() : std::string()});
    }
}

}  // namespace

int ParseDiscoveryReply(const std::string& data) {
    const nlohmann::json reply = nlohmann::json::parse(data, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return 0;
    }
    const auto port = reply.find("AlpacaPort");
    if (port == reply.end() || !port->is_number_integer()) {
        return 0;
    }
    const int value = port->get<int>();
    return value >= 1 && value <= 65535 ? value : 0;
}

std::vector<AlpacaServer> DiscoverServers(int discoveryPort, int waitMs) {
    UdpSocket socket;
    std::vector<AlpacaServer> servers;
    // The broadcast reaches the local network; a machine without one (or a
    // server that listens on loopback only) is asked directly as well.
    const bool sent = socket.SendTo("255.255.255.255", discoveryPort, kDiscoveryQuestion) |
                      socket.SendTo("127.0.0.1", discoveryPort, kDiscoveryQuestion);
    if (!sent) {
        return servers;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        const auto datagram = socket.Receive(static_cast<int>(left.count()));
        if (!datagram) {
            continue;
        }
        const AlpacaServer server{datagram->senderAddress, ParseDiscoveryReply(datagram->data)};
        if (server.port != 0 &&
            std::find(servers.begin(), servers.end(), server) == servers.end()) {
            servers.push_back(server);
        }
    }
    return servers;
}

std::vector<DiscoveredTelescope> ListTelescopes(const std::vector<AlpacaServer>& servers,
                                                int timeoutMs) {
    std::vector<DiscoveredTelescope> found;
    for (const AlpacaServer& server : servers) {
        AddTelescopesOf(server, timeoutMs, found);
    }
    return found;
}

}  // namespace velno::alpaca
