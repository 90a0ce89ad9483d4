// nexstar.drv: the entry points of the driver contract for mounts driven by
// a NexStar hand controller. Every exchange has a fixed reply length and is
// bounded by the time-out the entry point gets.
#include <cstdio>

#include "common/entry_answers.h"
#include "common/mount_entry_points.h"
#include "nexstar/nexstar_mount.h"
#include "velno/driver.h"

namespace {

using velno::nexstar::NexStarMount;

constexpr char kDescription[] = "Celestron NexStar hand controller";

velno::drivers::MountEntryPoints<NexStarMount> g_entries;

}  // namespace

VELNO_DRIVER_ENTRY void DriverDescription(char* buffer) {
    std::snprintf(buffer, DRIVER_DESCRIPTION_SIZE, "%s", kDescription);
}

VELNO_DRIVER_ENTRY void DriverGetCommsParameters(int* baudRate, int* parity, int* byteSize,
                                                 int* stopBits) {
    velno::drivers::ReportEightNoneOne(9600, baudRate, parity, byteSize, stopBits);
}

// The firmware version is known only after connecting; operations a
// controller's version lacks (sync before 4.10, site and time before 2.3)
// answer 0 when called.
VELNO_DRIVER_ENTRY int DriverQuery(int code) {
    return velno::drivers::IsCapabilityCode(code) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverInitConnection(int timeout) {
    return g_entries.InitConnection(timeout);
}

VELNO_DRIVER_ENTRY void DriverShutdown(void) {
    g_entries.Shutdown();
}

VELNO_DRIVER_ENTRY int DriverGetRADec(double* ra, double* dec, int timeout) {
    return g_entries.GetRADec(ra, dec, timeout);
}

VELNO_DRIVER_ENTRY int DriverGetAltAz(double* alt, double* az, int timeout) {
    return g_entries.GetAltAz(alt, az, timeout);
}

VELNO_DRIVER_ENTRY int DriverSlewRADec(double raDegrees, double decDegrees, int timeout) {
    return g_entries.SlewRADec(raDegrees, decDegrees, timeout);
}

VELNO_DRIVER_ENTRY int DriverSync(int timeout) {
    return g_entries.Sync(timeout);
}

VELNO_DRIVER_ENTRY int DriverSyncRADec(double raDegrees, double decDegrees, int timeout) {
    return g_entries.SyncRADec(raDegrees, decDegrees, timeout);
}

VELNO_DRIVER_ENTRY int DriverSetPosition(double latitude, double longitude, int utcOffsetMinutes,
                                         int timeout) {
    return g_entries.SetPosition(latitude, longitude, utcOffsetMinutes, timeout);
}

VELNO_DRIVER_ENTRY int DriverSetTime(int timeout) {
    return g_entries.SetTime(timeout);
}

VELNO_DRIVER_ENTRY int DriverAbortSlew(int timeout) {
    return g_entries.AbortSlew(timeout);
}

VELNO_DRIVER_ENTRY int DriverIsSlewing(int* slewing, int timeout) {
    return g_entries.IsSlewing(slewing, timeout);
}

VELNO_DRIVER_ENTRY int DriverPark(int timeout) {
    return g_entries.Park(timeout);
}

VELNO_DRIVER_ENTRY int DriverUnpark(int timeout) {
    return g_entries.Unpark(timeout);
}
