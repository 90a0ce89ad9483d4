// DriverConfig's conversation with the user.
#pragma once

namespace velno::alpaca {

/// On a terminal: offers the telescopes discovery finds, or asks for the
/// server, port and device by hand, and saves the choice. Otherwise: prints
/// where the settings file is.
void ConfigureInteractively();

}  // namespace velno::alpaca
