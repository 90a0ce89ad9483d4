// indi.drv: the library's driver entry points for a telescope behind an
// INDI server. The driver manages its own connection (no serial port).
//
// Order of a session: DriverQuery(0) connects to the server, finds and
// connects the device, so that every later code is answered from the
// properties the device defines; DriverInitConnection checks it is still
// there; DriverShutdown lets go of it. The connection (and libindi's
// listener thread) is owned by a static object, so it also ends when the
// module is unloaded without DriverShutdown.
#include <cstdio>
#include <cstring>
#include <memory>

#include "indi_config.h"
#include "indi_settings.h"
#include "indi_telescope.h"
#include "velno/driver.h"

using velno::indi::IndiTelescope;

namespace {

std::unique_ptr<IndiTelescope>& Telescope() {
    static std::unique_ptr<IndiTelescope> telescope;
    return telescope;
}

// Reads the settings and opens a fresh connection; a bad settings file
// opens nothing (and says why on standard error).
void Prepare() {
    Telescope().reset();
    const auto path = velno::indi::SettingsFilePath();
    const auto loaded = velno::indi::LoadSettings(path);
    for (const std::string& problem : loaded.problems) {
        std::fprintf(stderr, "indi.drv: %s: %s\n", path.c_str(), problem.c_str());
    }
    if (!loaded.problems.empty()) {
        return;
    }
    Telescope() = std::make_unique<IndiTelescope>(loaded.settings);
    Telescope()->Prepare();
}

}  // namespace

VELNO_DRIVER_ENTRY void DriverDescription(char* buffer) {
    std::snprintf(buffer, DRIVER_DESCRIPTION_SIZE, "%s", "INDI server (any INDI telescope)");
}

VELNO_DRIVER_ENTRY void DriverConfig(void*) {
    velno::indi::ConfigureInteractively();
}

VELNO_DRIVER_ENTRY void DriverGetCommsParameters(int* baudRate, int* parity, int* byteSize,
                                                 int* stopBits) {
    *baudRate = BAUD_NO_SERIAL_PORT;
    *parity = VELNO_PARITY_NONE;
    *byteSize = 8;
    *stopBits = VELNO_STOPBITS_ONE;
}

VELNO_DRIVER_ENTRY int DriverQuery(int code) {
    // Code 0 comes first at every opening.
    if (code == QUERY_GET_RADEC) {
        Prepare();
    }
    if (code == QUERY_SHUTDOWN) {
        return 1;
    }
    return Telescope() ? Telescope()->Capability(code) : 0;
}

VELNO_DRIVER_ENTRY int DriverInitConnection(int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->UnderControl(telescope->DeadlineFor(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY void DriverShutdown(void) {
    if (Telescope()) {
        Telescope()->Shutdown();
    }
    Telescope().reset();
}

VELNO_DRIVER_ENTRY int DriverGetRADec(double* ra, double* dec, int timeout) {
    *ra = 0.0;
    *dec = 0.0;
    auto& telescope = Telescope();
    return telescope && telescope->ReadRADec(*ra, *dec, telescope->DeadlineFor(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverGetAltAz(double* alt, double* az, int timeout) {
    *alt = 0.0;
    *az = 0.0;
    auto& telescope = Telescope();
    return telescope && telescope->ReadAltAz(*alt, *az, telescope->DeadlineFor(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSlewRADec(double raDegrees, double decDegrees, int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->Slew(raDegrees, decDegrees, telescope->DeadlineFor(timeout)) ? 1
                                                                                                : 0;
}

VELNO_DRIVER_ENTRY int DriverSync(int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->Sync(telescope->DeadlineFor(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSetPosition(double latitude, double longitude, int utcOffsetMinutes,
                                         int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->SetSite(latitude, longitude, utcOffsetMinutes,
                                           telescope->DeadlineFor(timeout))
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverSetTime(int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->SetTime(telescope->DeadlineFor(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverGetSite(double* latitude, double* longitude, int* utcOffsetMinutes,
                                     int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->ReadSite(*latitude, *longitude, *utcOffsetMinutes,
                                            telescope->DeadlineFor(timeout))
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverGetTime(double* utcSeconds, int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->ReadClock(*utcSeconds, telescope->DeadlineFor(timeout)) ? 1 : 0;
}

// The optional motion entry points: exported always, answering 0 where the
// device lacks the property (see IndiTelescope).

VELNO_DRIVER_ENTRY int DriverAbortSlew(int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->AbortMotion(telescope->DeadlineFor(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverIsSlewing(int* slewing, int timeout) {
    *slewing = 0;
    bool moving = false;
    auto& telescope = Telescope();
    const bool asked =
        telescope && telescope->ReportSlewing(moving, telescope->DeadlineFor(timeout));
    *slewing = asked && moving ? 1 : 0;
    return asked ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSyncRADec(double raDegrees, double decDegrees, int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->SyncAt(raDegrees, decDegrees, telescope->DeadlineFor(timeout))
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverPark(int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->StartPark(telescope->DeadlineFor(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverUnpark(int timeout) {
    auto& telescope = Telescope();
    return telescope && telescope->Unpark(telescope->DeadlineFor(timeout)) ? 1 : 0;
}
