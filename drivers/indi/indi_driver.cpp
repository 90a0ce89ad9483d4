// indi.drv: the library's driver entry points for a telescope behind an
// INDI server. The driver manages its own connection (no serial port).
//
// Order of a session: DriverQuery(0) connects to the server, finds and
// connects the device, so that every later code is answered from the
// properties the device defines; DriverInitConnection checks it is still
// there; DriverShutdown lets go of it. The connection (and libindi's
// listener thread) is owned by a static object, so it also ends when the
// module is unloaded without DriverShutdown.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

// Motion beyond goto: exported always, answering 0 where the device lacks
// the property (see indi_motion.cpp).

namespace {

// Runs `operation` on the telescope with the call's deadline; 0 without one.
template <typename Operation>
int WithTelescope(int timeout, Operation operation) {
    auto& telescope = Telescope();
    return telescope && operation(*telescope, telescope->DeadlineFor(timeout)) ? 1 : 0;
}

}  // namespace

VELNO_DRIVER_ENTRY int DriverAxisRates(int axis, double* ranges, int capacity, int* count,
                                       int /*timeout*/) {
    *count = 0;
    std::vector<double> speeds;
    auto& telescope = Telescope();
    if (!telescope || !telescope->AxisRates(axis, speeds) ||
        static_cast<int>(speeds.size()) > capacity) {
        return 0;
    }
    // Each step is a fixed speed: a range whose minimum is its maximum.
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        ranges[2 * i] = speeds[i];
        ranges[2 * i + 1] = speeds[i];
    }
    *count = static_cast<int>(speeds.size());
    return 1;
}

VELNO_DRIVER_ENTRY int DriverMoveAxis(int axis, double degreesPerSecond, int timeout) {
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.MoveAxis(axis, degreesPerSecond, deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverPulseGuide(int direction, int milliseconds, int timeout) {
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.PulseGuide(direction, milliseconds, deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverIsPulseGuiding(int* guiding, int timeout) {
    bool answer = false;
    const int result =
        WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
            return telescope.ReportPulseGuiding(answer, deadline);
        });
    *guiding = answer ? 1 : 0;
    return result;
}

VELNO_DRIVER_ENTRY int DriverGetGuideRates(double* raDegreesPerSecond, double* decDegreesPerSecond,
                                           int /*timeout*/) {
    *raDegreesPerSecond = 0.0;
    *decDegreesPerSecond = 0.0;
    auto& telescope = Telescope();
    return telescope && telescope->GuideRates(*raDegreesPerSecond, *decDegreesPerSecond) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond,
                                           int timeout) {
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.SetGuideRates(raDegreesPerSecond, decDegreesPerSecond, deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverGetTracking(int* tracking, int timeout) {
    bool answer = false;
    const int result =
        WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
            return telescope.ReportTracking(answer, deadline);
        });
    *tracking = answer ? 1 : 0;
    return result;
}

VELNO_DRIVER_ENTRY int DriverSetTracking(int tracking, int timeout) {
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.SetTracking(tracking != 0, deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverTrackingRates(int* rates, int capacity, int* count, int /*timeout*/) {
    *count = 0;
    std::vector<int> list;
    auto& telescope = Telescope();
    if (!telescope || !telescope->TrackingRates(list) || static_cast<int>(list.size()) > capacity) {
        return 0;
    }
    std::copy(list.begin(), list.end(), rates);
    *count = static_cast<int>(list.size());
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetTrackingRate(int* rate, int timeout) {
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.ReportTrackingRate(*rate, deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverSetTrackingRate(int rate, int timeout) {
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.SetTrackingRate(rate, deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverGetPierSide(int* side, int timeout) {
    *side = VELNO_PIER_UNKNOWN;
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.ReportPierSide(*side, deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverFindHome(int timeout) {
    return WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
        return telescope.FindHome(deadline);
    });
}

VELNO_DRIVER_ENTRY int DriverIsAtHome(int* atHome, int timeout) {
    bool answer = false;
    const int result =
        WithTelescope(timeout, [&](IndiTelescope& telescope, velno::indi::Deadline deadline) {
            return telescope.ReportAtHome(answer, deadline);
        });
    *atHome = answer ? 1 : 0;
    return result;
}
