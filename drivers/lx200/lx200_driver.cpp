// lx200.drv: the entry points of the driver contract for Meade LX200 and
// compatible mounts. The session's state lives in one Lx200Mount, made by
// DriverInitConnection and dropped by DriverShutdown; the shared
// MountEntryPoints turns the host's radians and degrees into the mount's
// forms and back.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "common/entry_answers.h"
#include "common/mount_entry_points.h"
#include "common/terminal.h"
#include "lx200/lx200_mount.h"
#include "lx200/lx200_settings.h"
#include "velno/driver.h"

namespace {

using velno::lx200::Lx200Mount;
using velno::lx200::Lx200Settings;

constexpr char kDescription[] = "Meade LX200 and compatibles";

velno::drivers::MountEntryPoints<Lx200Mount> g_entries;

}  // namespace

// The operations come from the shared mount entry points. LX200 has no
// unpark command (an Autostar leaves the park position only when switched
// off and on), so lx200.drv exports no DriverUnpark.
velno::drivers::MountEntryCalls& velno::drivers::ThisDriversMount() {
    return g_entries;
}

VELNO_DRIVER_ENTRY void DriverDescription(char* buffer) {
    std::snprintf(buffer, DRIVER_DESCRIPTION_SIZE, "%s", kDescription);
}

VELNO_DRIVER_ENTRY void DriverConfig(void* module) {
    (void)module;
    const std::string path =
        velno::drivers::DriverSettingsPath(velno::lx200::kSettingsFileName).u8string();
    const Lx200Settings current = velno::lx200::LoadSettings();
    if (!velno::drivers::StandardInputIsTerminal()) {
        std::cerr << "lx200.drv: standard input is not a terminal, so the settings stay as they "
                     "are; edit "
                  << (path.empty() ? std::string("lx200.conf") : path) << " to change them.\n";
        return;
    }
    const Lx200Settings chosen = velno::lx200::PromptSettings(current, std::cin, std::cerr);
    std::string error;
    if (!velno::lx200::SaveSettings(chosen, error)) {
        std::cerr << "lx200.drv: the settings were not saved: " << error << "\n";
        return;
    }
    std::cerr << "lx200.drv: settings saved in " << path << "\n";
}

VELNO_DRIVER_ENTRY void DriverGetCommsParameters(int* baudRate, int* parity, int* byteSize,
                                                 int* stopBits) {
    velno::drivers::ReportEightNoneOne(9600, baudRate, parity, byteSize, stopBits);
}

// Asked before the connection: Alt/Az is announced unless the last
// connection check found a mount that does not answer it.
VELNO_DRIVER_ENTRY int DriverQuery(int code) {
    if (code == QUERY_GET_ALTAZ) {
        return velno::lx200::RememberedAltAz().value_or(true) ? 1 : 0;
    }
    return velno::drivers::IsCapabilityCode(code) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverInitConnection(int timeout) {
    if (g_entries.InitConnection(timeout, velno::lx200::LoadSettings()) == 0) {
        return 0;
    }
    velno::lx200::RememberAltAz(g_entries.Connected()->AnswersAltAz());
    return 1;
}
