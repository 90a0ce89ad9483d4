// Listing a folder's files, as the driver-selection dialog needs it.
#pragma once

#include <string>
#include <vector>

namespace velno::platform {

/// Names (without folder) of the entries in `folder` that are not folders
/// and whose names end in `extension` compared without regard to case
/// (".drv" matches "A.DRV"). Sorted by byte value, so the order does not
/// depend on the file system. Empty when the folder is missing or
/// unreadable.
std::vector<std::string> ListFilesWithExtension(const std::string& folder,
                                                const std::string& extension);

}  // namespace velno::platform
