// skywatcher.drv: the entry points of the driver contract for Sky-Watcher
// mounts driven through their motor controller (EQ6-R, HEQ5, AZ-EQ6, AZ-GTi
// and the like). The session is one SkyWatcherMount; the shared
// MountEntryPoints turn the host's radians into degrees and back.
#include <cstdio>

#include "common/entry_answers.h"
#include "common/mount_entry_points.h"
#include "skywatcher/skywatcher_mount.h"
#include "skywatcher/skywatcher_settings.h"
#include "velno/driver.h"

namespace {

using velno::skywatcher::SkyWatcherMount;

constexpr char kDescription[] = "Sky-Watcher motor controller (EQ6-R, HEQ5, AZ-GTi...)";

velno::drivers::MountEntryPoints<SkyWatcherMount> g_entries;

}  // namespace

velno::drivers::MountEntryCalls& velno::drivers::ThisDriversMount() {
    return g_entries;
}

VELNO_DRIVER_ENTRY void DriverDescription(char* buffer) {
    std::snprintf(buffer, DRIVER_DESCRIPTION_SIZE, "%s", kDescription);
}

VELNO_DRIVER_ENTRY void DriverConfig(void* module) {
    (void)module;
    velno::skywatcher::ConfigureInteractively();
}

VELNO_DRIVER_ENTRY void DriverGetCommsParameters(int* baudRate, int* parity, int* byteSize,
                                                 int* stopBits) {
    velno::drivers::ReportEightNoneOne(velno::skywatcher::LoadSettings().settings.baud, baudRate,
                                       parity, byteSize, stopBits);
}

// The controller knows steps only; the driver reckons every capability
// from them, so every mount it drives has all of them.
VELNO_DRIVER_ENTRY int DriverQuery(int code) {
    return velno::drivers::IsCapabilityCode(code) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverInitConnection(int timeout) {
    return g_entries.InitConnection(timeout, velno::skywatcher::LoadSettings().settings);
}

VELNO_DRIVER_ENTRY int DriverUnpark(int timeout) {
    return g_entries.Unpark(timeout);
}
