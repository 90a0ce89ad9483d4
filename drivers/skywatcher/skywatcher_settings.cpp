// Reading, writing and asking for skywatcher.drv's settings.
#include "skywatcher/skywatcher_settings.h"

#include <algorithm>
#include <cctype>

#include "common/console_form.h"
#include "common/console_prompt.h"

namespace velno::skywatcher {
namespace {

constexpr const char* kMountKey = "mount";
constexpr const char* kBaudKey = "baud";
constexpr const char* kHeader =
    "Settings of skywatcher.drv (Sky-Watcher motor controller).\n"
    "mount: auto (from the mount code the controller reports), equatorial or altaz.\n"
    "baud: the line's speed, 9600 (most mounts) or 115200 (some newer boards).";

std::string Lowered(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::pair<std::string, std::string>> Entries(const SkyWatcherSettings& settings) {
    return {{kMountKey, MountSettingWord(settings.mount)},
            {kBaudKey, std::to_string(settings.baud)}};
}

}  // namespace

bool ParseMountSetting(const std::string& text, MountSetting& mount) {
    const std::string word = Lowered(text);
    if (word == "auto") {
        mount = MountSetting::kAuto;
    } else if (word == "equatorial" || word == "eq") {
        mount = MountSetting::kEquatorial;
    } else if (word == "altaz" || word == "alt-az") {
        mount = MountSetting::kAltAz;
    } else {
        return false;
    }
    return true;
}

const char* MountSettingWord(MountSetting mount) {
    switch (mount) {
        case MountSetting::kEquatorial:
            return "equatorial";
        case MountSetting::kAltAz:
            return "altaz";
        case MountSetting::kAuto:
            break;
    }
    return "auto";
}

bool ParseBaud(const std::string& text, int& baud) {
    const std::string word = Lowered(text);
    if (word != "9600" && word != "115200") {
        return false;
    }
    baud = std::stoi(word);
    return true;
}

LoadedSettings SettingsFromMap(const drivers::SettingsMap& map) {
    LoadedSettings loaded;
    if (auto found = map.find(kMountKey);
        found != map.end() && !ParseMountSetting(found->second, loaded.settings.mount)) {
        loaded.problems.push_back("mount = " + found->second +
                                  " is not auto, equatorial or altaz; auto is used");
    }
    if (auto found = map.find(kBaudKey);
        found != map.end() && !ParseBaud(found->second, loaded.settings.baud)) {
        loaded.problems.push_back("baud = " + found->second +
                                  " is not 9600 or 115200; 9600 is used");
    }
    return loaded;
}

LoadedSettings LoadSettings() {
    return SettingsFromMap(
        drivers::LoadSettingsFile(drivers::DriverSettingsPath(kSettingsFileName)));
}

bool SaveSettings(const SkyWatcherSettings& settings, std::string& error) {
    return drivers::UpdateSettingsFile(drivers::DriverSettingsPath(kSettingsFileName), kHeader,
                                       Entries(settings), error);
}

void ConfigureInteractively() {
    LoadedSettings loaded = LoadSettings();
    SkyWatcherSettings& settings = loaded.settings;
    drivers::RunConsoleForm(
        "Sky-Watcher driver settings", drivers::DriverSettingsPath(kSettingsFileName),
        "mount, baud", loaded.problems,
        [&] {
            return drivers::AskOnConsole("Mount (auto/equatorial/altaz)",
                                         MountSettingWord(settings.mount),
                                         [&](const std::string& text) {
                                             return ParseMountSetting(text, settings.mount);
                                         }) &&
                   drivers::AskOnConsole(
                       "Line speed (9600/115200)", std::to_string(settings.baud),
                       [&](const std::string& text) { return ParseBaud(text, settings.baud); });
        },
        [&](std::string& error) { return SaveSettings(settings, error); });
}

}  // namespace velno::skywatcher
