// telescopectl's own file reads, through the library's bounded reader.
#include "base/profile_file.h"
#include "system.h"

namespace velno::programs {

std::optional<std::string> ReadTextFile(const std::string& path) {
    return velno::base::ReadBoundedFile(path, kMaxTextFileBytes);
}

}  // namespace velno::programs
