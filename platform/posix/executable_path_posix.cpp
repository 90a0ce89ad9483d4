// POSIX (Linux) implementation: the link /proc/self/exe names the executable.
#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace velno::platform {

std::string RunningExecutablePath() {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return {};
    }
    return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace velno::platform
