// Network addresses a port name may be mapped to in place of a device:
// "tcp://HOST:PORT" and "udp://HOST:PORT" (HOST a name, an IPv4 address or
// an IPv6 address in brackets). Only the form is checked here; whether the
// name resolves is the socket's business when it is opened.
#pragma once

#include <optional>
#include <string>

namespace velno::platform {

enum class SocketKind { Tcp, Udp };

struct LinkAddress {
    SocketKind kind = SocketKind::Tcp;
    std::string host;  // without brackets
    std::string port;  // decimal, 1 to 65535
};

/// True when `text` starts with one of the network schemes (any case): it is
/// meant as a network address, well formed or not, and never as a device.
bool NamesNetworkLink(const std::string& text);

/// The address `text` gives, or nothing when it is no well-formed network
/// address. `problem`, when given, then says why in a few words.
std::optional<LinkAddress> ParseLinkAddress(const std::string& text,
                                            std::string* problem = nullptr);

}  // namespace velno::platform
