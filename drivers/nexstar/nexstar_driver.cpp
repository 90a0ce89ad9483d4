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

// The operations come from the shared mount entry points; DriverUnpark,
// which not every mount driver has, is below, and so is DriverSetGuideRates.
velno::drivers::MountEntryCalls& velno::drivers::ThisDriversMount() {
    return g_entries;
}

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

VELNO_DRIVER_ENTRY int DriverUnpark(int timeout) {
    return g_entries.Unpark(timeout);
}

// The motor controllers take a guide rate (0x46) from firmware 4.21 on;
// before it the rate set here is the one the driver's timed guides use.
VELNO_DRIVER_ENTRY int DriverSetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond,
                                           int timeout) {
    return g_entries.SetGuideRates(raDegreesPerSecond, decDegreesPerSecond, timeout);
}
