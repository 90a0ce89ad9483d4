// Loading a driver file for one step of the selection dialog: reading what
// the list shows of it, or running its own configuration. The file is
// loaded for the step and unloaded before the step returns.
#pragma once

#include <optional>
#include <string>

#include "velno/driver_select_dialog.h"

namespace velno {

/// The list entry for `folder` + `fileName`, or nothing when the file does
/// not load, does not export DriverDescription, or the path is too long.
std::optional<DriverListEntry> ProbeDriver(const std::string& folder, const std::string& fileName);

/// Loads the driver and calls its DriverConfig with the handle of this load.
/// Does nothing when the file does not load or lacks DriverConfig.
void RunDriverConfig(const std::string& folder, const std::string& fileName);

}  // namespace velno
