// telescopectl's own file reads, through the library's bounded reader.
#include "platform/profile_file.h"
#include "system.h"

namespace telescopectl {

std::optional<std::string> ReadTextFile(const std::string& path) {
    return velno::platform::ReadBoundedFile(path, kMaxTextFileBytes);
}

}  // namespace telescopectl
