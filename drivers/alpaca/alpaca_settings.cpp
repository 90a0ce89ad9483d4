#include "alpaca_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "common/settings_file.h"

namespace velno::alpaca {
namespace {

constexpr const char* kHeader =
    "alpaca.drv settings: the Alpaca server and telescope device velno drives.\n"
    "discovery = yes finds the first telescope on the network instead of host/port;\n"
    "timeout (seconds) bounds connecting.";

bool ParseBoundedInt(const std::string& text, int least, int most, int& value) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < least ||
        parsed > most) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseYesNo(const std::string& text, bool& value) {
    const auto parsed = drivers::ParseYesNo(text);
    if (!parsed) {
        return false;
    }
    value = *parsed;
    return true;
}

using Reader = std::function<bool(const std::string&, AlpacaSettings&)>;

const std::map<std::string, Reader>& Readers() {
    static const std::map<std::string, Reader> readers = {
        {"host",
         [](const std::string& v, AlpacaSettings& s) {
             if (!IsValidHost(v)) {
                 return false;
             }
             s.host = v;
             return true;
         }},
        {"port", [](const std::string& v, AlpacaSettings& s) { return ParsePort(v, s.port); }},
        {"device",
         [](const std::string& v, AlpacaSettings& s) { return ParseDeviceNumber(v, s.device); }},
        {"discovery",
         [](const std::string& v, AlpacaSettings& s) { return ParseYesNo(v, s.discovery); }},
        {"discovery_port",
         [](const std::string& v, AlpacaSettings& s) { return ParsePort(v, s.discoveryPort); }},
        {"timeout", [](const std::string& v,
                       AlpacaSettings& s) { return ParseTimeoutSeconds(v, s.timeoutSeconds); }},
    };
    return readers;
}

}  // namespace

std::filesystem::path SettingsFilePath() {
    return drivers::DriverSettingsPath("alpaca.conf");
}

bool IsValidHost(const std::string& host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    // A link-local IPv6 address carries its interface: "fe80::1%2".
    const std::string::size_type percent = host.find('%');
    const std::string address = host.substr(0, percent);
    if (percent != std::string::npos) {
        const std::string zone = host.substr(percent + 1);
        if (address.find(':') == std::string::npos || zone.empty() ||
            !std::all_of(zone.begin(), zone.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
            return false;
        }
    }
    return !address.empty() && std::all_of(address.begin(), address.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':';
    });
}

bool ParsePort(const std::string& text, int& port) {
    return ParseBoundedInt(text, 1, 65535, port);
}

bool ParseDeviceNumber(const std::string& text, int& device) {
    return ParseBoundedInt(text, 0, 9999, device);
}

bool ParseTimeoutSeconds(const std::string& text, int& seconds) {
    return ParseBoundedInt(text, 1, 600, seconds);
}

LoadedSettings ParseSettings(const std::string& text) {
    LoadedSettings loaded;
    for (const auto& [key, value] : drivers::ParseSettings(text)) {
        const auto reader = Readers().find(key);
        if (reader == Readers().end()) {
            loaded.problems.push_back("unknown setting \"" + key + "\"");
        } else if (!reader->second(value, loaded.settings)) {
            loaded.problems.push_back("bad value for " + key + ": \"" + value + "\"");
        }
    }
    return loaded;
}

LoadedSettings LoadSettings(const std::filesystem::path& path) {
    return ParseSettings(drivers::ReadSettingsText(path));
}

std::string FormatSettings(const AlpacaSettings& settings) {
    return drivers::FormatSettings(kHeader,
                                   {{"host", settings.host},
                                    {"port", std::to_string(settings.port)},
                                    {"device", std::to_string(settings.device)},
                                    {"discovery", settings.discovery ? "yes" : "no"},
                                    {"discovery_port", std::to_string(settings.discoveryPort)},
                                    {"timeout", std::to_string(settings.timeoutSeconds)}});
}

bool SaveSettings(const AlpacaSettings& settings, const std::filesystem::path& path,
                  std::string& error) {
    return drivers::SaveSettingsFile(path, FormatSettings(settings), error);
}

}  // namespace velno::alpaca
