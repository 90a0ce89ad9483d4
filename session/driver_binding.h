// Binding the driver a session uses: load it, read its comms parameters, ask
// its capabilities and bind the entry points the contract's rows name.
#pragma once

#include <optional>
#include <string>

#include "serial/serial_port.h"

class CTelescope;

namespace velno {

/// Loads DriverFileName from DriverFolder and binds it into `telescope`. On
/// failure the user has seen the message and no driver is loaded.
std::optional<CommsParameters> BindDriver(CTelescope& telescope);

/// "Unable to locate function <name> in driver <DriverFileName>".
void ReportMissingEntryPoint(const std::string& name);

/// Releases the session's driver, if one is loaded.
void UnloadDriver();

}  // namespace velno
