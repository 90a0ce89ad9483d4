#include "alpaca_discovery.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "alpaca_client.h"
#include "udp_socket.h"

namespace velno::alpaca {
namespace {

constexpr const char* kDiscoveryQuestion = "alpacadiscovery1";
constexpr const char* kIpv6DiscoveryGroup = "ff12::a1:9aca";
constexpr int kReceiveSliceMs = 20;
// How many servers are asked for their devices at the same time.
constexpr size_t kServersAskedAtOnce = 8;

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The devices a server lists: its answer, or null when it gave none in time.
nlohmann::json ConfiguredDevices(const AlpacaServer& server, const Deadline& deadline) {
    const int left = deadline.LeftMs();
    if (left == 0) {
        return nullptr;
    }
    AlpacaClient client(server.address, server.port);
    const AlpacaReply reply = client.Get("/management/v1/configureddevices", left);
    return reply.ok && reply.value.is_array() ? reply.value : nullptr;
}

// Asks every server, kServersAskedAtOnce at a time, all by one deadline;
// the answers in the servers' order.
std::vector<nlohmann::json> AskAll(const std::vector<AlpacaServer>& servers, int timeoutMs) {
    const Deadline deadline(timeoutMs);
    std::vector<nlohmann::json> answers(servers.size());
    std::atomic<size_t> next{0};
    const auto askNext = [&] {
        for (size_t i = next++; i < servers.size(); i = next++) {
            answers[i] = ConfiguredDevices(servers[i], deadline);
        }
    };
    std::vector<std::thread> askers;
    for (size_t i = 0; i < std::min(servers.size(), kServersAskedAtOnce); ++i) {
        askers.emplace_back(askNext);
    }
    for (std::thread& asker : askers) {
        asker.join();
    }
    return answers;
}

void AddTelescopesOf(const AlpacaServer& server, const nlohmann::json& devices,
                     std::vector<DiscoveredTelescope>& found) {
    if (!devices.is_array()) {
        return;
    }
    for (const auto& device : devices) {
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
        // A server that answered over IPv4 and IPv6 lists its devices twice.
        const auto id = device.find("UniqueID");
        const std::string uniqueId =
            id != device.end() && id->is_string() ? id->get<std::string>() : std::string();
        if (!uniqueId.empty() &&
            std::any_of(found.begin(), found.end(), [&](const DiscoveredTelescope& known) {
                return known.uniqueId == uniqueId;
            })) {
            continue;
        }
        found.push_back(
            {server, number->get<int>(),
             name != device.end() && name->is_string() ? name->get<std::string>() : std::string(),
             uniqueId});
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
    std::vector<AlpacaServer> servers;
    // IPv4: the broadcast reaches the local network; a machine without one
    // (or a server that listens on loopback only) is asked directly as well.
    // IPv6, where the machine has it: the protocol's multicast group, and
    // loopback directly (loopback interfaces take no multicast).
    UdpSocket v4(IpFamily::kIpv4), v6(IpFamily::kIpv6);
    const bool sentV4 = v4.SendTo("255.255.255.255", discoveryPort, kDiscoveryQuestion) |
                        v4.SendTo("127.0.0.1", discoveryPort, kDiscoveryQuestion);
    const bool sentV6 = v6.SendToGroup(kIpv6DiscoveryGroup, discoveryPort, kDiscoveryQuestion) |
                        v6.SendTo("::1", discoveryPort, kDiscoveryQuestion);
    std::vector<UdpSocket*> asked;
    if (sentV4) {
        asked.push_back(&v4);
    }
    if (sentV6) {
        asked.push_back(&v6);
    }
    if (asked.empty()) {
        return servers;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // Each socket in turn, briefly, so that neither family waits on the other.
        const int slice = static_cast<int>(std::min<long long>(left.count(), kReceiveSliceMs));
        for (UdpSocket* socket : asked) {
            const auto datagram = socket->Receive(slice);
            if (!datagram) {
                continue;
            }
            const AlpacaServer server{datagram->senderAddress, ParseDiscoveryReply(datagram->data)};
            if (server.port != 0 &&
                std::find(servers.begin(), servers.end(), server) == servers.end()) {
                servers.push_back(server);
            }
        }
    }
    return servers;
}

std::vector<DiscoveredTelescope> ListTelescopes(const std::vector<AlpacaServer>& servers,
                                                int timeoutMs) {
    const std::vector<nlohmann::json> answers = AskAll(servers, timeoutMs);
    std::vector<DiscoveredTelescope> found;
    for (size_t i = 0; i < servers.size(); ++i) {
        AddTelescopesOf(servers[i], answers[i], found);
    }
    return found;
}

}  // namespace velno::alpaca
