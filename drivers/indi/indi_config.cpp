// DriverConfig's conversation: prompts on the terminal for each setting,
// or, when nobody is at a terminal, says where the settings file is.
#include "indi_config.h"

#include <string>

#include "common/console_form.h"
#include "common/console_prompt.h"
#include "indi_settings.h"

namespace velno::indi {

namespace {

using drivers::AskOnConsole;

bool AskAll(IndiSettings& settings) {
    return drivers::AskServerAddress("INDI server", settings.host, settings.port, IsValidHost,
                                     ParsePort) &&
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
    drivers::RunConsoleForm(
        "INDI bridge settings", path, "host, port, device, timeout, park, unpark", loaded.problems,
        [&] { return AskAll(loaded.settings); },
        [&](std::string& error) { return SaveSettings(loaded.settings, path, error); });
}

}  // namespace velno::indi
