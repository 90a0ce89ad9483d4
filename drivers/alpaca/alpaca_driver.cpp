// alpaca.drv: the entry points of the driver contract for any telescope an
// ASCOM Alpaca server offers. It manages its own connection (HTTP, no serial
// port). The session's state lives in one AlpacaTelescope, made by
// DriverInitConnection and dropped by DriverShutdown; the entry points turn
// the host's radians and degrees into the API's hours and degrees and back.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "alpaca_config.h"
#include "alpaca_discovery.h"
#include "alpaca_settings.h"
#include "alpaca_telescope.h"
#include "base/angles.h"
#include "base/civil_time.h"
#include "common/entry_answers.h"
#include "driver_messages.h"
#include "velno/driver.h"

namespace {

using velno::alpaca::AlpacaTelescope;

constexpr const char* kDescription = "ASCOM Alpaca telescope (any Alpaca server)";
constexpr int kDiscoveryWaitMs = 1000;

std::unique_ptr<AlpacaTelescope> g_telescope;
int g_defaultTimeoutMs = 10000;

// Tenths of a second from the library; 0 (DriverInitConnection of a driver
// without a serial port) means the settings' bound.
int Milliseconds(int tenths) {
    return tenths > 0 ? tenths * 100 : g_defaultTimeoutMs;
}

using velno::DegreesToRadians;
using velno::RadiansToDegrees;

// The telescope the settings name, or the first one discovery finds. Of
// the connect's time, discovery takes at most half and the servers' lists
// half of the rest, so that opening the device found still has a share
// however many servers answer discovery and then fall silent.
std::unique_ptr<AlpacaTelescope> ChosenTelescope(const velno::alpaca::AlpacaSettings& settings,
                                                 const velno::alpaca::Deadline& deadline) {
    if (!settings.discovery) {
        return std::make_unique<AlpacaTelescope>(settings.host, settings.port, settings.device);
    }
    const auto servers = velno::alpaca::DiscoverServers(
        settings.discoveryPort, std::min(kDiscoveryWaitMs, deadline.LeftMs() / 2));
    const auto found = velno::alpaca::ListTelescopes(servers, deadline.LeftMs() / 2);
    if (found.empty()) {
        const std::string answered =
            servers.empty() ? ""
                            : "; " + std::to_string(servers.size()) +
                                  " server(s) answered, none listed a telescope in time";
        velno::alpaca::ShowDriverError("Alpaca discovery found no telescope (UDP port " +
                                       std::to_string(settings.discoveryPort) + answered +
                                       "); name the server in " +
                                       velno::alpaca::SettingsFilePath().string());
        return nullptr;
    }
    const auto& first = found.front();
    return std::make_unique<AlpacaTelescope>(first.server.address, first.server.port, first.device);
}

}  // namespace

VELNO_DRIVER_ENTRY void DriverDescription(char* buffer) {
    std::snprintf(buffer, DRIVER_DESCRIPTION_SIZE, "%s", kDescription);
}

VELNO_DRIVER_ENTRY void DriverConfig(void* /*module*/) {
    velno::alpaca::ConfigureInteractively();
}

VELNO_DRIVER_ENTRY void DriverGetCommsParameters(int* baudRate, int* parity, int* byteSize,
                                                 int* stopBits) {
    velno::drivers::ReportEightNoneOne(BAUD_NO_SERIAL_PORT, baudRate, parity, byteSize, stopBits);
}

// What the device can do is known only once connected: operations it lacks
// answer 0 when called.
VELNO_DRIVER_ENTRY int DriverQuery(int code) {
    return velno::drivers::IsCapabilityCode(code) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverInitConnection(int timeout) {
    const velno::alpaca::LoadedSettings loaded =
        velno::alpaca::LoadSettings(velno::alpaca::SettingsFilePath());
    for (const std::string& problem : loaded.problems) {
        std::fprintf(stderr, "alpaca.drv: %s (default used)\n", problem.c_str());
    }
    g_defaultTimeoutMs = loaded.settings.timeoutSeconds * 1000;
    // One bound for the whole connect, however many requests it takes.
    const velno::alpaca::Deadline deadline(Milliseconds(timeout));
    g_telescope = ChosenTelescope(loaded.settings, deadline);
    if (!g_telescope || !g_telescope->Connect(deadline)) {
        g_telescope.reset();
        return 0;
    }
    return 1;
}

VELNO_DRIVER_ENTRY void DriverShutdown(void) {
    if (g_telescope) {
        g_telescope->Disconnect(g_defaultTimeoutMs);
        g_telescope.reset();
    }
}

VELNO_DRIVER_ENTRY int DriverGetRADec(double* ra, double* dec, int timeout) {
    *ra = *dec = 0.0;
    double raDegrees = 0.0;
    double decDegrees = 0.0;
    if (!g_telescope || !g_telescope->ReadRaDec(raDegrees, decDegrees, Milliseconds(timeout))) {
        return 0;
    }
    *ra = DegreesToRadians(raDegrees);
    *dec = DegreesToRadians(decDegrees);
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetAltAz(double* alt, double* az, int timeout) {
    *alt = *az = 0.0;
    double altDegrees = 0.0;
    double azDegrees = 0.0;
    if (!g_telescope || !g_telescope->ReadAltAz(altDegrees, azDegrees, Milliseconds(timeout))) {
        return 0;
    }
    *alt = DegreesToRadians(altDegrees);
    *az = DegreesToRadians(azDegrees);
    return 1;
}

VELNO_DRIVER_ENTRY int DriverSlewRADec(double raDegrees, double decDegrees, int timeout) {
    return g_telescope ? g_telescope->Slew(raDegrees, decDegrees, Milliseconds(timeout)) : 0;
}

VELNO_DRIVER_ENTRY int DriverSync(int timeout) {
    return g_telescope && g_telescope->Sync(Milliseconds(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSyncRADec(double raDegrees, double decDegrees, int timeout) {
    return g_telescope && g_telescope->SyncOn(raDegrees, decDegrees, Milliseconds(timeout)) ? 1 : 0;
}

// The API has no zone: the offset is not passed on (UTCDate carries UTC).
VELNO_DRIVER_ENTRY int DriverSetPosition(double latitude, double longitude,
                                         int /*utcOffsetMinutes*/, int timeout) {
    return g_telescope && g_telescope->SetSite(RadiansToDegrees(latitude),
                                               RadiansToDegrees(longitude), Milliseconds(timeout))
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverSetTime(int timeout) {
    return g_telescope && g_telescope->SetTime(Milliseconds(timeout)) ? 1 : 0;
}

// The API has no zone: the computer's own is answered with the site.
VELNO_DRIVER_ENTRY int DriverGetSite(double* latitude, double* longitude, int* utcOffsetMinutes,
                                     int timeout) {
    double latitudeDegrees = 0.0;
    double longitudeDegrees = 0.0;
    if (!g_telescope ||
        !g_telescope->ReadSite(latitudeDegrees, longitudeDegrees, Milliseconds(timeout))) {
        return 0;
    }
    *latitude = DegreesToRadians(latitudeDegrees);
    *longitude = DegreesToRadians(longitudeDegrees);
    *utcOffsetMinutes = velno::ComputerUtcOffsetMinutes(velno::CurrentUnixSeconds());
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetTime(double* utcSeconds, int timeout) {
    return g_telescope && g_telescope->ReadClock(*utcSeconds, Milliseconds(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverAbortSlew(int timeout) {
    return g_telescope && g_telescope->Abort(Milliseconds(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverIsSlewing(int* slewing, int timeout) {
    bool moving = false;
    const bool asked = g_telescope && g_telescope->IsSlewing(moving, Milliseconds(timeout));
    return velno::drivers::AnswerSlewing(asked, moving, slewing);
}

VELNO_DRIVER_ENTRY int DriverPark(int timeout) {
    return g_telescope && g_telescope->Park(Milliseconds(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverUnpark(int timeout) {
    return g_telescope && g_telescope->Unpark(Milliseconds(timeout)) ? 1 : 0;
}

// Motion beyond goto: exported always, answering 0 where the device cannot
// (its Can... members), and no rates for an axis it cannot move.

namespace {

// Writes a yes/no the device answered; 0 when it did not.
int AnswerFlag(const std::optional<bool>& answer, int* flag) {
    *flag = answer == true ? 1 : 0;
    return answer ? 1 : 0;
}

}  // namespace

VELNO_DRIVER_ENTRY int DriverAxisRates(int axis, double* ranges, int capacity, int* count,
                                       int timeout) {
    *count = 0;
    std::vector<std::pair<double, double>> rates;
    if (!g_telescope || !g_telescope->AxisRates(axis, rates, Milliseconds(timeout)) ||
        static_cast<int>(rates.size()) > capacity) {
        return 0;
    }
    for (std::size_t i = 0; i < rates.size(); ++i) {
        ranges[2 * i] = rates[i].first;
        ranges[2 * i + 1] = rates[i].second;
    }
    *count = static_cast<int>(rates.size());
    return 1;
}

VELNO_DRIVER_ENTRY int DriverMoveAxis(int axis, double degreesPerSecond, int timeout) {
    return g_telescope && g_telescope->MoveAxis(axis, degreesPerSecond, Milliseconds(timeout)) ? 1
                                                                                               : 0;
}

VELNO_DRIVER_ENTRY int DriverPulseGuide(int direction, int milliseconds, int timeout) {
    return g_telescope && g_telescope->PulseGuide(direction, milliseconds, Milliseconds(timeout))
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverIsPulseGuiding(int* guiding, int timeout) {
    return AnswerFlag(
        g_telescope ? g_telescope->IsPulseGuiding(Milliseconds(timeout)) : std::nullopt, guiding);
}

VELNO_DRIVER_ENTRY int DriverGetGuideRates(double* raDegreesPerSecond, double* decDegreesPerSecond,
                                           int timeout) {
    *raDegreesPerSecond = *decDegreesPerSecond = 0.0;
    return g_telescope && g_telescope->GuideRates(*raDegreesPerSecond, *decDegreesPerSecond,
                                                  Milliseconds(timeout))
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverSetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond,
                                           int timeout) {
    return g_telescope && g_telescope->SetGuideRates(raDegreesPerSecond, decDegreesPerSecond,
                                                     Milliseconds(timeout))
               ? 1
               : 0;
}

VELNO_DRIVER_ENTRY int DriverGetTracking(int* tracking, int timeout) {
    return AnswerFlag(g_telescope ? g_telescope->Tracking(Milliseconds(timeout)) : std::nullopt,
                      tracking);
}

VELNO_DRIVER_ENTRY int DriverSetTracking(int tracking, int timeout) {
    return g_telescope && g_telescope->SetTracking(tracking != 0, Milliseconds(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverTrackingRates(int* rates, int capacity, int* count, int timeout) {
    *count = 0;
    std::vector<int> list;
    if (!g_telescope || !g_telescope->TrackingRates(list, Milliseconds(timeout)) ||
        static_cast<int>(list.size()) > capacity) {
        return 0;
    }
    std::copy(list.begin(), list.end(), rates);
    *count = static_cast<int>(list.size());
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetTrackingRate(int* rate, int timeout) {
    const std::optional<int> answer =
        g_telescope ? g_telescope->TrackingRate(Milliseconds(timeout)) : std::nullopt;
    *rate = answer.value_or(VELNO_TRACK_SIDEREAL);
    return answer ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSetTrackingRate(int rate, int timeout) {
    return g_telescope && g_telescope->SetTrackingRate(rate, Milliseconds(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverGetPierSide(int* side, int timeout) {
    const std::optional<int> answer =
        g_telescope ? g_telescope->PierSide(Milliseconds(timeout)) : std::nullopt;
    *side = answer.value_or(VELNO_PIER_UNKNOWN);
    return answer ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverFindHome(int timeout) {
    return g_telescope && g_telescope->FindHome(Milliseconds(timeout)) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverIsAtHome(int* atHome, int timeout) {
    return AnswerFlag(g_telescope ? g_telescope->AtHome(Milliseconds(timeout)) : std::nullopt,
                      atHome);
}
