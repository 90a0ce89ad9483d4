// nexstar.drv: the entry points of the driver contract for mounts driven by
// a NexStar hand controller. Every exchange has a fixed reply length and is
// bounded by the time-out the entry point gets.
#include <cstdio>
#include <optional>

#include "common/angles.h"
#include "common/entry_answers.h"
#include "nexstar/nexstar_mount.h"
#include "velno/driver.h"

namespace {

using velno::drivers::DegreesToRadians;
using velno::drivers::RadiansToDegrees;
using velno::nexstar::NexStarMount;

constexpr char kDescription[] = "Celestron NexStar hand controller";

std::optional<NexStarMount> g_mount;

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
    g_mount.emplace();
    if (!g_mount->Connect(timeout)) {
        g_mount.reset();
        return 0;
    }
    return 1;
}

VELNO_DRIVER_ENTRY void DriverShutdown(void) {
    g_mount.reset();
}

VELNO_DRIVER_ENTRY int DriverGetRADec(double* ra, double* dec, int timeout) {
    double raDegrees = 0.0;
    double decDegrees = 0.0;
    if (!g_mount || !g_mount->ReadRightAscensionDeclination(raDegrees, decDegrees, timeout)) {
        return 0;
    }
    *ra = velno::drivers::FullTurnRadians(raDegrees);
    *dec = DegreesToRadians(decDegrees);
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetAltAz(double* alt, double* az, int timeout) {
    double altDegrees = 0.0;
    double azDegrees = 0.0;
    if (!g_mount || !g_mount->ReadAltitudeAzimuth(altDegrees, azDegrees, timeout)) {
        return 0;
    }
    *alt = DegreesToRadians(altDegrees);
    *az = velno::drivers::FullTurnRadians(azDegrees);
    return 1;
}

VELNO_DRIVER_ENTRY int DriverSlewRADec(double raDegrees, double decDegrees, int timeout) {
    return g_mount ? g_mount->Slew(raDegrees, decDegrees, timeout) : 0;
}

VELNO_DRIVER_ENTRY int DriverSync(int timeout) {
    return g_mount && g_mount->Sync(timeout) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSyncRADec(double raDegrees, double decDegrees, int timeout) {
    return g_mount && g_mount->SyncOn(raDegrees, decDegrees, timeout) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSetPosition(double latitude, double longitude, int utcOffsetMinutes,
                                         int timeout) {
    return g_mount && g_mount->SetSite(RadiansToDegrees(latitude), RadiansToDegrees(longitude),
                                       utcOffsetMinutes, timeout)
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverSetTime(int timeout) {
    return g_mount && g_mount->SetClock(timeout) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverAbortSlew(int timeout) {
    return g_mount && g_mount->AbortSlew(timeout) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverIsSlewing(int* slewing, int timeout) {
    bool moving = false;
    const bool asked = g_mount && g_mount->IsSlewing(moving, timeout);
    return velno::drivers::AnswerSlewing(asked, moving, slewing);
}

VELNO_DRIVER_ENTRY int DriverPark(int timeout) {
    return g_mount && g_mount->Park(timeout) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverUnpark(int timeout) {
    return g_mount && g_mount->Unpark(timeout) ? 1 : 0;
}
