// velno-alpaca's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run_profile.h"

namespace velno_alpaca {

struct ListenAddress {
    std::string host = "127.0.0.1";  // without brackets for IPv6
    int port = 11111;
    /// "127.0.0.1:11111", "[::1]:11111".
    std::string Text() const;
};

struct ServerOptions {
    bool help = false;
    bool version = false;
    velno::programs::Simulator simulator = velno::programs::Simulator::None;
    std::optional<std::string> driver;
    std::optional<int> port;
    std::optional<std::string> portAddress;  // --port tcp://HOST:PORT or udp://HOST:PORT
    ListenAddress listen;
    bool discovery = true;
    int discoveryPort = 32227;
    /// --yes-i-have-a-solar-filter: slews near the Sun are allowed.
    bool solarFilter = false;
};

struct ServerCommandLine {
    ServerOptions options;
    std::string error;
    bool ok() const { return error.empty(); }
};

ServerCommandLine ParseServerCommandLine(const std::vector<std::string>& arguments);
/// "ADDR:PORT" ("[v6]:PORT" for IPv6); nothing when it is not one.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);
std::string ServerUsageText();

}  // namespace velno_alpaca
