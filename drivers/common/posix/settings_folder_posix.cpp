// The drivers' settings folder on POSIX, and the console they prompt on.
#include <unistd.h>

#include <cstdlib>

#include "common/settings_file.h"
#include "common/terminal.h"

namespace velno::drivers {
namespace fs = std::filesystem;

fs::path DriverSettingsPath(std::string_view fileName) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
    if (configHome != nullptr && configHome[0] == '/') {
        return fs::path(configHome) / "velno" / fs::path(fileName);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return {};
    }
    return fs::path(home) / ".config" / "velno" / fs::path(fileName);
}

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

}  // namespace velno::drivers
