// The running executable's path on Linux, from /proc. On its own in this
// file so that a test program can link a look-up that fails in its place,
// as it does where /proc is missing (chroots, sandboxes).
#include <limits.h>
#include <unistd.h>

#include "system.h"

namespace velno::programs {

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace velno::programs
