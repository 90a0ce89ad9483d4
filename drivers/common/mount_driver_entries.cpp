// The entry points every mount driver shares, compiled into each such driver
// module (velno_mount_driver): each hands its call to the driver's one
// MountEntryPoints object, which ThisDriversMount() names.
#include "common/mount_entry_points.h"
#include "velno/driver.h"

using velno::drivers::ThisDriversMount;

VELNO_DRIVER_ENTRY void DriverShutdown(void) {
    ThisDriversMount().Shutdown();
}

VELNO_DRIVER_ENTRY int DriverGetRADec(double* ra, double* dec, int timeout) {
    return ThisDriversMount().GetRADec(ra, dec, timeout);
}

VELNO_DRIVER_ENTRY int DriverGetAltAz(double* alt, double* az, int timeout) {
    return ThisDriversMount().GetAltAz(alt, az, timeout);
}

VELNO_DRIVER_ENTRY int DriverSlewRADec(double raDegrees, double decDegrees, int timeout) {
    return ThisDriversMount().SlewRADec(raDegrees, decDegrees, timeout);
}

VELNO_DRIVER_ENTRY int DriverSync(int timeout) {
    return ThisDriversMount().Sync(timeout);
}

VELNO_DRIVER_ENTRY int DriverSyncRADec(double raDegrees, double decDegrees, int timeout) {
    return ThisDriversMount().SyncRADec(raDegrees, decDegrees, timeout);
}

VELNO_DRIVER_ENTRY int DriverSetPosition(double latitude, double longitude, int utcOffsetMinutes,
                                         int timeout) {
    return ThisDriversMount().SetPosition(latitude, longitude, utcOffsetMinutes, timeout);
}

VELNO_DRIVER_ENTRY int DriverSetTime(int timeout) {
    return ThisDriversMount().SetTime(timeout);
}

VELNO_DRIVER_ENTRY int DriverGetSite(double* latitude, double* longitude, int* utcOffsetMinutes,
                                     int timeout) {
    return ThisDriversMount().GetSite(latitude, longitude, utcOffsetMinutes, timeout);
}

VELNO_DRIVER_ENTRY int DriverGetTime(double* utcSeconds, int timeout) {
    return ThisDriversMount().GetTime(utcSeconds, timeout);
}

VELNO_DRIVER_ENTRY int DriverAbortSlew(int timeout) {
    return ThisDriversMount().AbortSlew(timeout);
}

VELNO_DRIVER_ENTRY int DriverIsSlewing(int* slewing, int timeout) {
    return ThisDriversMount().IsSlewing(slewing, timeout);
}

VELNO_DRIVER_ENTRY int DriverPark(int timeout) {
    return ThisDriversMount().Park(timeout);
}
