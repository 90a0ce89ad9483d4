#include "platform/link_address.h"

#include <cctype>

namespace velno::platform {
namespace {

constexpr size_t kLongestHost = 253;

bool StartsWithNoCase(const std::string& text, const std::string& head) {
    if (text.size() < head.size()) {
        return false;
    }
    for (size_t i = 0; i < head.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != head[i]) {
            return false;
        }
    }
    return true;
}

// A host part may hold neither spaces, control characters nor what would
// make it a path or carry a user name.
bool UsableHost(const std::string& host) {
    if (host.empty() || host.size() > kLongestHost) {
        return false;
    }
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '@' || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

bool UsablePort(const std::string& port) {
    if (port.empty() || port.size() > 5 || port[0] == '0') {
        return false;
    }
    for (unsigned char c : port) {
        if (!std::isdigit(c)) {
            return false;
        }
    }
    const long value = std::stol(port);
    return value >= 1 && value <= 65535;
}

std::optional<LinkAddress> Refuse(std::string* problem, const std::string& why) {
    if (problem != nullptr) {
        *problem = why;
    }
    return std::nullopt;
}

}  // namespace

bool NamesNetworkLink(const std::string& text) {
    return StartsWithNoCase(text, "tcp://") || StartsWithNoCase(text, "udp://");
}

std::optional<LinkAddress> ParseLinkAddress(const std::string& text, std::string* problem) {
    if (!NamesNetworkLink(text)) {
        return Refuse(problem, "a network address starts with tcp:// or udp://");
    }
    LinkAddress address;
    address.kind = StartsWithNoCase(text, "udp://") ? SocketKind::Udp : SocketKind::Tcp;
    const std::string rest = text.substr(6);
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
        return Refuse(problem, "give the port after the host, e.g. tcp://192.168.0.10:4030");
    }
    std::string host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (host.find(':') == std::string::npos) {
            return Refuse(problem, "brackets hold an IPv6 address");
        }
    } else if (host.find(':') != std::string::npos) {
        return Refuse(problem, "an IPv6 address goes in brackets, e.g. tcp://[::1]:4030");
    }
    if (!UsableHost(host)) {
        return Refuse(problem, "the host is not usable");
    }
    if (!UsablePort(rest.substr(colon + 1))) {
        return Refuse(problem, "the port is a number from 1 to 65535");
    }
    address.host = host;
    address.port = rest.substr(colon + 1);
    return address;
}

}  // namespace velno::platform
