// DriverConfig: a console form like the other drivers'. It runs discovery
// first and lists what it finds; the user picks one, asks for discovery at
// every connection, or types the server by hand.
#include "alpaca_config.h"

#include <charconv>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "alpaca_discovery.h"
#include "alpaca_settings.h"
#include "common/console_form.h"
#include "common/console_prompt.h"

namespace velno::alpaca {
namespace {

constexpr int kDiscoveryWaitMs = 1000;
constexpr int kListTimeoutMs = 3000;

using drivers::AskOnConsole;

// Returns false as soon as a question goes unanswered: the && then skips the device number. The
// answers are written straight into the caller's settings, and discovery is already off by then,
// so after a false the settings may be half changed and should not be taken as a finished choice.
bool AskByHand(AlpacaSettings& settings) {
    settings.discovery = false;
    return drivers::AskServerAddress("Alpaca server", settings.host, settings.port, IsValidHost,
                                     ParsePort) &&
           AskOnConsole(
               "Telescope device number", std::to_string(settings.device),
               [&](const std::string& text) { return ParseDeviceNumber(text, settings.device); });
}

// The zero-based index of a listed telescope's number ("1".."count").
std::optional<std::size_t> ListIndex(const std::string& text, std::size_t count) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit, so the end must be compared too:
    // "2x" parses as 2 but leaves the x and is refused. Empty text and a number too large for
    // size_t come back as errors. With three telescopes listed "3" gives index 2, while "0" and
    // "4" are refused; with none listed every number is.
    if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > count) {
        return std::nullopt;
    }
    return number - 1;
}

void ListFound(const std::vector<DiscoveredTelescope>& found) {
    if (found.empty()) {
        std::cout << "Discovery found no Alpaca telescope.\n";
        return;
    }
    std::cout << "Alpaca telescopes found:\n";
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& t = found[i];
        // Numbered from 1, the form ListIndex turns back into an index, so both must count alike.
        std::cout << "  " << i + 1 << ") " << (t.name.empty() ? "(no name)" : t.name) << "  -  "
                  << t.server.address << ":" << t.server.port << " device " << t.device << "\n";
    }
}

// The choice: a listed telescope's number, "d" for discovery at every
// connection, "m" to type the server by hand.
bool Choose(const std::vector<DiscoveredTelescope>& found, AlpacaSettings& settings) {
    std::string choice;
    const bool answered = AskOnConsole(
        "Number of a telescope, d (discover at every connection) or m "
        "(type the server)",
        found.empty() ? "m" : "1", [&](const std::string& text) {
            choice = text;
            return text == "d" || text == "m" || ListIndex(text, found.size()).has_value();
        });
    if (!answered) {
        return false;
    }
    // The check above refuses empty text, so an empty choice is no typed answer and stands for the
    // default the prompt offered.
    if (choice.empty()) {
        choice = found.empty() ? "m" : "1";
    }
    if (choice == "m") {
        return AskByHand(settings);
    }
    // Host, port and device keep their loaded values here.
    if (choice == "d") {
        settings.discovery = true;
        return true;
    }
    const auto& picked = found[*ListIndex(choice, found.size())];
    settings.discovery = false;
    settings.host = picked.server.address;
    settings.port = picked.server.port;
    settings.device = picked.device;
    return true;
}

}  // namespace

// Both lambdas work on the same loaded settings: the first changes them, the second saves them.
// The discovery port is used for the search but not asked for, so it is saved as it was loaded.
void ConfigureInteractively() {
    const auto path = SettingsFilePath();
    LoadedSettings loaded = LoadSettings(path);
    drivers::RunConsoleForm(
        "Alpaca settings", path, "host, port, device, discovery, discovery_port, timeout",
        loaded.problems,
        [&] {
            std::cout << "Looking for Alpaca servers (UDP port " << loaded.settings.discoveryPort
                      << ")...\n";
            const auto found = ListTelescopes(
                DiscoverServers(loaded.settings.discoveryPort, kDiscoveryWaitMs), kListTimeoutMs);
            ListFound(found);
            return Choose(found, loaded.settings);
        },
        [&](std::string& error) { return SaveSettings(loaded.settings, path, error); });
}

}  // namespace velno::alpaca
