// skywatcher.drv's settings, in ${XDG_CONFIG_HOME:-$HOME/.config}/velno/
// skywatcher.conf: what the controller cannot say about the mount (whether
// it stands equatorial or alt-az, where the mount code does not tell) and
// the line's speed (9600 on most boards, 115200 on some newer ones).
#pragma once

#include <string>
#include <vector>

#include "common/settings_file.h"

namespace velno::skywatcher {

enum class MountSetting { kAuto, kEquatorial, kAltAz };

struct SkyWatcherSettings {
    MountSetting mount = MountSetting::kAuto;
    int baud = 9600;
};

/// Settings and one line per entry that was refused (its default kept).
struct LoadedSettings {
    SkyWatcherSettings settings;
    std::vector<std::string> problems;
};

constexpr const char* kSettingsFileName = "skywatcher.conf";

LoadedSettings SettingsFromMap(const drivers::SettingsMap& map);
/// The stored settings (the defaults where there is no file).
LoadedSettings LoadSettings();
bool SaveSettings(const SkyWatcherSettings& settings, std::string& error);

// Single values, for the file and the prompts.
bool ParseMountSetting(const std::string& text, MountSetting& mount);
const char* MountSettingWord(MountSetting mount);
bool ParseBaud(const std::string& text, int& baud);

/// DriverConfig: the questions on the terminal, or where the file is.
void ConfigureInteractively();

}  // namespace velno::skywatcher
