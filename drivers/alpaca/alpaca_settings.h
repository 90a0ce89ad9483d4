// Settings of alpaca.drv: which Alpaca server and telescope device to drive,
// or to find one by discovery, and how long to wait. They live in the
// driver's own "key = value" file, alpaca.conf, because the library unloads
// the driver right after DriverConfig and nothing in memory survives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velno::alpaca {

constexpr int kAlpacaDiscoveryPort = 32227;

struct AlpacaSettings {
    std::string host = "127.0.0.1";
    int port = 11111;
    /// The telescope's device number on that server.
    int device = 0;
    /// Find the server by Alpaca discovery at every connection, taking the
    /// first telescope found, instead of `host` and `port`.
    bool discovery = false;
    /// The UDP port discovery asks on (Alpaca's own unless a network moved it).
    int discoveryPort = kAlpacaDiscoveryPort;
    /// The bound on connecting and on calls the library gives no time-out.
    int timeoutSeconds = 10;
};

/// The settings (defaults for every key the file does not set) and one line
/// per rejected entry.
struct LoadedSettings {
    AlpacaSettings settings;
    std::vector<std::string> problems;
};

/// `${XDG_CONFIG_HOME:-$HOME/.config}/velno/alpaca.conf` (Windows:
/// `%APPDATA%\velno\alpaca.conf`).
std::filesystem::path SettingsFilePath();

/// Unknown keys and bad values are reported and leave the default in place.
LoadedSettings ParseSettings(const std::string& text);
LoadedSettings LoadSettings(const std::filesystem::path& path);
/// Replaces the file safely (see drivers/common/settings_file.h).
bool SaveSettings(const AlpacaSettings& settings, const std::filesystem::path& path,
                  std::string& error);
std::string FormatSettings(const AlpacaSettings& settings);

// Checks of single values, shared by the file reader and the prompts.
/// A host name or an IPv4/IPv6 address: letters, digits, '.', '-', ':', at
/// most 253 characters, and for an IPv6 address an interface after '%'
/// (letters and digits); nothing that could change the request's meaning.
bool IsValidHost(const std::string& host);
bool ParsePort(const std::string& text, int& port);
bool ParseDeviceNumber(const std::string& text, int& device);
bool ParseTimeoutSeconds(const std::string& text, int& seconds);

}  // namespace velno::alpaca
