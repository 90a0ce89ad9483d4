// The host application object that serves when the host registered none.
#pragma once

#include <string>

#include "velno/host_application.h"

namespace velno::platform {

HostApplication& DefaultHostApplication();

/// Why the default host's profile file cannot be used, or "".
std::string DefaultHostProfileProblem();

}  // namespace velno::platform
