// The optional entry points: looked up by name at every binding, with no
// message when one is missing, since a driver that exports one has that
// capability and one that does not simply lacks it.
#pragma once

#include "velno/driver.h"

namespace velno {

namespace platform {
class DynamicLibrary;
}

/// Null where the bound driver does not export the function. Rebound (every
/// slot, missing ones to null) at each binding, so nothing of an earlier
/// driver survives into a session with another.
struct OptionalEntryPoints {
    DriverAbortSlewFn DriverAbortSlew = nullptr;
    DriverIsSlewingFn DriverIsSlewing = nullptr;
    DriverParkFn DriverPark = nullptr;
    DriverUnparkFn DriverUnpark = nullptr;
    DriverSyncRADecFn DriverSyncRADec = nullptr;
};

/// Looks up every optional entry point of `driver`; shows nothing.
OptionalEntryPoints FindOptionalEntryPoints(const platform::DynamicLibrary& driver);

}  // namespace velno
