// The running program's own file.
#pragma once

#include <string>

namespace velno::platform {

/// Full path of the running executable; empty when the OS will not say.
std::string RunningExecutablePath();

}  // namespace velno::platform
