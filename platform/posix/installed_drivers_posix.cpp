// The installed drivers folder on Linux: where the install step puts the
// shipped drivers, taken from the install prefix when the build was
// configured. It is compiled in on purpose: no setting or variable of the
// environment may change where the library loads code from.
#include "platform/driver_folder.h"

#ifndef VELNO_INSTALLED_DRIVER_DIR
#error "VELNO_INSTALLED_DRIVER_DIR must name the installed drivers folder"
#endif

namespace velno::platform {

std::string InstalledDriverFolder() {
    return VELNO_INSTALLED_DRIVER_DIR "/";
}

}  // namespace velno::platform
