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

VELNO_DRIVER_ENTRY int DriverAxisRates(int axis, double* ranges, int capacity, int* count,
                                       int timeout) {
    return ThisDriversMount().AxisRates(axis, ranges, capacity, count, timeout);
}

VELNO_DRIVER_ENTRY int DriverMoveAxis(int axis, double degreesPerSecond, int timeout) {
    return ThisDriversMount().MoveAxis(axis, degreesPerSecond, timeout);
}

VELNO_DRIVER_ENTRY int DriverPulseGuide(int direction, int milliseconds, int timeout) {
    return ThisDriversMount().PulseGuide(direction, milliseconds, timeout);
}

VELNO_DRIVER_ENTRY int DriverIsPulseGuiding(int* guiding, int timeout) {
    return ThisDriversMount().IsPulseGuiding(guiding, timeout);
}

VELNO_DRIVER_ENTRY int DriverGetGuideRates(double* raDegreesPerSecond, double* decDegreesPerSecond,
                                           int timeout) {
    return ThisDriversMount().GetGuideRates(raDegreesPerSecond, decDegreesPerSecond, timeout);
}

VELNO_DRIVER_ENTRY int DriverGetTracking(int* tracking, int timeout) {
    return ThisDriversMount().GetTracking(tracking, timeout);
}

VELNO_DRIVER_ENTRY int DriverSetTracking(int tracking, int timeout) {
    return ThisDriversMount().SetTracking(tracking, timeout);
}

VELNO_DRIVER_ENTRY int DriverTrackingRates(int* rates, int capacity, int* count, int timeout) {
    return ThisDriversMount().TrackingRates(rates, capacity, count, timeout);
}

VELNO_DRIVER_ENTRY int DriverGetTrackingRate(int* rate, int timeout) {
    return ThisDriversMount().GetTrackingRate(rate, timeout);
}

VELNO_DRIVER_ENTRY int DriverSetTrackingRate(int rate, int timeout) {
    return ThisDriversMount().SetTrackingRate(rate, timeout);
}

VELNO_DRIVER_ENTRY int DriverGetPierSide(int* side, int timeout) {
    return ThisDriversMount().GetPierSide(side, timeout);
}
