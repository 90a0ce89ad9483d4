// Which optional entry points the session's driver exports, for what the
// library has no Can... member: CTelescope's exports are fixed, and
// SyncToRADec answers 0 alike for "no such entry point" and "refused". The
// server asks the loaded module itself, by the file name the session
// loaded. The POSIX implementation is driver_exports_posix.cpp, the Windows
// one driver_exports_win32.cpp.
#pragma once

#include <string>

namespace velno_alpaca {

/// Whether the loaded module named `driverFile` (its file name, matched
/// without regard to case as drivers are; any folder ignored) exports
/// `symbol` itself, not through a library it links. False when no module by
/// that name is loaded. Call it while the session holds the driver.
bool LoadedDriverExports(const std::string& driverFile, const char* symbol);

}  // namespace velno_alpaca
