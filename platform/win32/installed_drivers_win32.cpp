// Windows has no installed drivers folder: its installer puts the drivers in
// the folder "drivers\" beside the host's executable, the only place looked.
#include "platform/driver_folder.h"

namespace velno::platform {

std::string InstalledDriverFolder() {
    return std::string();
}

}  // namespace velno::platform
