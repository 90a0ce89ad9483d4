// The choice between the host's own drivers folder and the installed one.
#include "platform/driver_folder.h"

#include <filesystem>
#include <system_error>

namespace velno::platform {
namespace {

// A link to a folder counts as the folder; anything that cannot be examined
// counts as missing.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

std::string ChooseDriverFolder(const std::string& besideExecutable, const std::string& installed) {
    if (!std::filesystem::path(besideExecutable).is_absolute()) {
        return installed;
    }
    // Without an installed folder the host's own folder is the only place,
    // and nothing needs examining.
    if (installed.empty() || IsFolder(besideExecutable)) {
        return besideExecutable;
    }
    return IsFolder(installed) ? installed : besideExecutable;
}

}  // namespace velno::platform
