// telescopectl's look-up of its own path, failing as it does where /proc is
// missing (a chroot, a sandbox). Linked in place of executable_path_posix.cpp
// into telescopectl_without_own_path.
#include "system.h"

namespace velno::programs {

std::string ExecutablePath() {
    return {};
}

}  // namespace velno::programs
