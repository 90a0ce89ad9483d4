// The host application object that serves when the host registered none.
// The host folder of the OS defines it: hosts/console on POSIX,
// hosts/win32 on Windows.
#pragma once

#include <string>

#include "velno/host_application.h"

namespace velno::platform {

HostApplication& DefaultHostApplication();

/// Why the default host's profile file cannot be used, or "".
std::string DefaultHostProfileProblem();

}  // namespace velno::platform
