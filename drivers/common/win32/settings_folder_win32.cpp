// The drivers' settings folder on Windows (%APPDATA%\velno), and the
// console they prompt on.
#include <io.h>
#include <stdio.h>

#include <cstdlib>
#include <cwchar>

#include "common/settings_file.h"
#include "common/terminal.h"

namespace velno::drivers {
namespace fs = std::filesystem;

fs::path DriverSettingsPath(std::string_view fileName) {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') {
        return {};
    }
    return fs::path(appData) / "velno" / fs::path(fileName);
}

bool StandardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

}  // namespace velno::drivers
