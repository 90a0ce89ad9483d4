// DriverConfig's conversation with the user.
#pragma once

namespace velno::indi {

/// On a terminal: asks for host, port, device, time-out and parking, and
/// saves them. Otherwise: prints where the settings file is.
void ConfigureInteractively();

}  // namespace velno::indi
