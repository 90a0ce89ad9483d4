// Binding the optional entry points.
#include "session/optional_entry_points.h"

#include "platform/dynamic_library.h"

namespace velno {

OptionalEntryPoints FindOptionalEntryPoints(const platform::DynamicLibrary& driver) {
    OptionalEntryPoints found;
    found.DriverAbortSlew = driver.Find<DriverAbortSlewFn>("DriverAbortSlew");
    found.DriverIsSlewing = driver.Find<DriverIsSlewingFn>("DriverIsSlewing");
    found.DriverPark = driver.Find<DriverParkFn>("DriverPark");
    found.DriverUnpark = driver.Find<DriverUnparkFn>("DriverUnpark");
    found.DriverSyncRADec = driver.Find<DriverSyncRADecFn>("DriverSyncRADec");
    return found;
}

}  // namespace velno
