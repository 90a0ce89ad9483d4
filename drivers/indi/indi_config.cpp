// DriverConfig's conversation: prompts on the terminal for each setting,
// or, when nobody is at a terminal, says where the settings file is.
#include "indi_config.h"

#include <functional>
#include <iostream>
#include <string>

#include "common/console_prompt.h"
#include "common/terminal.h"
#include "indi_settings.h"

namespace velno::indi {

namespace {

using drivers::AskOnConsole;

bool AskAll(IndiSettings& settings) {
    return AskOnConsole("INDI server host", settings.host,
                        [&](const std::string& text) {
                            if (!IsValidHost(text)) {
                                return false;
                            }
                            settings.host = text;
                            return true;
                        }) &&
           AskOnConsole("INDI server port", std::to_string(settings.port),
                        [&](const std::string& text) { return ParsePort(text, settings.port); }) &&
           AskOnConsole("Telescope device (\"-\" for the first telescope found)",
                        settings.device.empty() ? "-" : settings.device,
                        [&](const std::string& text) {
                            const std::string device = text == "-" ? "" : text;
                            if (!IsValidDeviceName(device)) {
                                return false;
                            }
                            settings.device = device;
                            return true;
                        }) &&
           AskOnConsole("Time-out in seconds", std::to_string(settings.timeoutSeconds),
                        [&](const std::string& text) {
                            return ParseTimeoutSeconds(text, settings.timeoutSeconds);
                        }) &&
           AskOnConsole(
               "Park the mount when the session closes (yes/no)",
               settings.parkOnClose ? "yes" : "no",
               [&](const std::string& text) { return ParseYesNo(text, settings.parkOnClose); }) &&
           AskOnConsole("Unpark a parked mount when a session opens (yes/no)",
                        settings.unparkOnOpen ? "yes" : "no", [&](const std::string& text) {
                            return ParseYesNo(text, settings.unparkOnOpen);
                        });
}

}  // namespace

void ConfigureInteractively() {
    const auto path = SettingsFilePath();
    LoadedSettings loaded = LoadSettings(path);
    if (!velno::drivers::StandardInputIsTerminal()) {
        std::cout << "INDI bridge settings are kept in " << path.string()
                  << " (host, port, device, timeout, park, unpark).\n";
        return;
    }
    for (const std::string& problem : loaded.problems) {
        std::cout << path.string() << ": " << problem << " (default used)\n";
    }
    if (!AskAll(loaded.settings)) {
        std::cout << "\nsettings left unchanged\n";
        return;
    }
    std::string error;
    if (SaveSettings(loaded.settings, path, error)) {
        std::cout << "saved to " << path.string() << "\n";
    } else {
        std::cout << "settings not saved: " << error << "\n";
    }
}

}  // namespace velno::indi
