// Where driver files lie and the rule for loading one, shared by the
// session's binding and the selection dialog's probe.
#include "session/driver_contract.h"

#include "platform/driver_folder.h"
#include "platform/host.h"
#include "platform/path.h"

namespace velno {

std::string DriverFolder() {
    const std::string besideExecutable = platform::FolderOf(platform::Host().ExecutablePath()) +
                                         "drivers" + platform::PathSeparator();
    return platform::ChooseDriverFolder(besideExecutable, platform::InstalledDriverFolder());
}

bool IsBareFileName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

std::unique_ptr<platform::DynamicLibrary> OpenDriverFile(const std::string& folder,
                                                         const std::string& fileName,
                                                         std::string* reason) {
    const std::string path = folder + fileName;
    std::string refusal;
    // A name with a folder in it could load code from outside the driver
    // folder, so it is refused like a file that does not load.
    if (!IsBareFileName(fileName)) {
        refusal = "a driver is named by its file name alone, without a folder";
    } else if (folder.empty()) {
        // A bare name would be looked for along the system's search path.
        refusal = "the drivers folder is unknown: the system did not say where this program is";
    } else if (path.size() > kMaxPathLength) {
        refusal = "the path is longer than " + std::to_string(kMaxPathLength) + " characters";
    } else {
        return platform::DynamicLibrary::Open(path, reason);
    }
    if (reason != nullptr) {
        *reason = refusal;
    }
    return nullptr;
}

}  // namespace velno
