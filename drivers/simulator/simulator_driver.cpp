// simulator.drv - a telescope simulated inside the host's process.
//
// The driver manages its own connection (no serial port): DriverInitConnection
// powers up a simulated mount, DriverShutdown switches it off. The mount's
// position is a function of the clock, so a slew moves on in real time
// between the host's calls (faster when VELNO_SIMULATOR_TIME_SCALE asks, for
// tests). Nothing survives the unload that ends a session:
// every session starts with the mount at the zenith of the default site
// (Greenwich) until the host hands it a position.
//
// It also offers the optional entry points: stopping a slew, reporting one
// in progress, park, unpark and a sync on any coordinates. The park position is the celestial pole
// above the site, where a mount that has stopped tracking stands as still on
// the sky as one that tracks; a parked mount refuses gotos and syncs until it
// is unparked.
//
// Units are the shipped drivers' convention (see velno/driver.h): radians out
// of DriverGetRADec/DriverGetAltAz, degrees into DriverSlewRADec, apparent
// coordinates of date.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/angles.h"
#include "base/civil_time.h"
#include "common/entry_answers.h"
#include "sim/clock.h"
#include "sim/mount.h"
#include "sim/time_scale.h"
#include "velno/driver.h"

namespace {

using velno::DegreesToRadians;
using velno::kPi;
using velno::sim::Equatorial;
using velno::sim::GotoResult;

constexpr const char* kDescription = "Telescope simulator (no hardware)";
constexpr int kLongestZoneMinutes = 15 * 60;

enum class Park { kUnparked, kParking, kParked };

// Tests set the time scale to run the mount's motion faster than real time;
// a value that is not a number from 1 to 1000 leaves it at real time (a
// driver has nobody to tell).
velno::sim::MountSettings SettingsFromEnvironment() {
    velno::sim::MountSettings settings;
    const char* text = std::getenv(velno::sim::kTimeScaleVariable);
    settings.timeScale = velno::sim::ParseTimeScale(text ? text : "").value_or(1.0);
    return settings;
}

struct Session {
    velno::sim::SystemClock clock;
    velno::sim::Mount mount{clock, SettingsFromEnvironment()};
    /// The last slew target the host gave; what DriverSync syncs on.
    std::optional<Equatorial> target;
    /// The zone from DriverSetPosition, when the host gave one.
    std::optional<int> utcOffsetMinutes;
    Park park = Park::kUnparked;

    /// A park whose slew has ended is complete.
    Park ParkState() {
        if (park == Park::kParking && !mount.IsSlewing()) {
            park = Park::kParked;
        }
        return park;
    }
    /// Parked, or on the way there: gotos and syncs are refused.
    bool ParkedOrParking() { return ParkState() != Park::kUnparked; }
};

// One session at a time, as the library loads a driver afresh for each.
std::unique_ptr<Session> g_session;

}  // namespace

VELNO_DRIVER_ENTRY void DriverDescription(char* buffer) {
    std::snprintf(buffer, DRIVER_DESCRIPTION_SIZE, "%s", kDescription);
}

VELNO_DRIVER_ENTRY void DriverGetCommsParameters(int* baudRate, int* parity, int* byteSize,
                                                 int* stopBits) {
    velno::drivers::ReportEightNoneOne(BAUD_NO_SERIAL_PORT, baudRate, parity, byteSize, stopBits);
}

VELNO_DRIVER_ENTRY int DriverQuery(int code) {
    return velno::drivers::IsCapabilityCode(code) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverInitConnection(int /*timeout*/) {
    g_session = std::make_unique<Session>();
    return 1;
}

VELNO_DRIVER_ENTRY void DriverShutdown(void) {
    g_session.reset();
}

VELNO_DRIVER_ENTRY int DriverGetRADec(double* ra, double* dec, int /*timeout*/) {
    *ra = *dec = 0;
    if (!g_session) {
        return 0;
    }
    const Equatorial position = g_session->mount.Position();
    *ra = position.ra;
    *dec = position.dec;
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetAltAz(double* alt, double* az, int /*timeout*/) {
    *alt = *az = 0;
    if (!g_session) {
        return 0;
    }
    const velno::sim::Horizontal position = g_session->mount.AltAz();
    *alt = position.alt;
    *az = position.az;
    return 1;
}

VELNO_DRIVER_ENTRY int DriverSlewRADec(double raDegrees, double decDegrees, int /*timeout*/) {
    const Equatorial target{DegreesToRadians(raDegrees), DegreesToRadians(decDegrees)};
    if (!g_session || !velno::sim::Mount::IsValid(target) || g_session->ParkedOrParking()) {
        return 0;
    }
    g_session->target = target;
    switch (g_session->mount.Goto(target)) {
        case GotoResult::kStarted:
            return 1;
        case GotoResult::kBelowHorizon:
            return -1;
        case GotoResult::kInvalid:
        case GotoResult::kParked:
            break;
    }
    return 0;
}

VELNO_DRIVER_ENTRY int DriverSync(int /*timeout*/) {
    if (!g_session || !g_session->target || g_session->ParkedOrParking()) {
        return 0;  // nothing to sync on (no slew target this session), or parked
    }
    return g_session->mount.Sync(*g_session->target) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSyncRADec(double raDegrees, double decDegrees, int /*timeout*/) {
    const Equatorial position{DegreesToRadians(raDegrees), DegreesToRadians(decDegrees)};
    if (!g_session || !velno::sim::Mount::IsValid(position) || g_session->ParkedOrParking()) {
        return 0;
    }
    return g_session->mount.Sync(position) ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSetTime(int /*timeout*/) {
    if (!g_session) {
        return 0;
    }
    Session& session = *g_session;
    session.mount.SetNow(session.clock.NowUtc());
    session.mount.SetUtcOffsetMinutes(session.utcOffsetMinutes.value_or(
        velno::ComputerUtcOffsetMinutes(velno::CurrentUnixSeconds())));
    return 1;
}

VELNO_DRIVER_ENTRY int DriverSetPosition(double latitude, double longitude, int utcOffsetMinutes,
                                         int /*timeout*/) {
    if (!g_session || !std::isfinite(longitude) || std::fabs(longitude) > 2 * kPi ||
        std::abs(utcOffsetMinutes) > kLongestZoneMinutes) {
        return 0;
    }
    if (!g_session->mount.SetSite({latitude, longitude})) {
        return 0;
    }
    g_session->utcOffsetMinutes = utcOffsetMinutes;
    g_session->mount.SetUtcOffsetMinutes(utcOffsetMinutes);
    return 1;
}

// The simulated mount powers up at its default site (Greenwich) and zone,
// with its clock on the computer's, as a handset would until told better.
VELNO_DRIVER_ENTRY int DriverGetSite(double* latitude, double* longitude, int* utcOffsetMinutes,
                                     int /*timeout*/) {
    if (!g_session) {
        return 0;
    }
    const velno::sim::Site& site = g_session->mount.GetSite();
    *latitude = site.latitude;
    *longitude = site.longitude;
    *utcOffsetMinutes = g_session->mount.UtcOffsetMinutes();
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetTime(double* utcSeconds, int /*timeout*/) {
    if (!g_session) {
        return 0;
    }
    *utcSeconds = g_session->mount.Now();
    return 1;
}

VELNO_DRIVER_ENTRY int DriverAbortSlew(int /*timeout*/) {
    if (!g_session) {
        return 0;
    }
    // A park stopped on its way is abandoned: the mount is usable where it
    // stopped. A parked mount is not moving and stays parked.
    if (g_session->ParkState() == Park::kParking) {
        g_session->park = Park::kUnparked;
    }
    g_session->mount.Stop();
    return 1;
}

VELNO_DRIVER_ENTRY int DriverIsSlewing(int* slewing, int /*timeout*/) {
    *slewing = 0;
    if (!g_session) {
        return 0;
    }
    *slewing = g_session->mount.IsSlewing() ? 1 : 0;
    return 1;
}

VELNO_DRIVER_ENTRY int DriverPark(int /*timeout*/) {
    if (!g_session) {
        return 0;
    }
    Session& session = *g_session;
    if (session.ParkedOrParking()) {
        return 1;
    }
    // Only the declination axis moves: to the pole of the site's hemisphere.
    const double pole = session.mount.GetSite().latitude >= 0 ? kPi / 2 : -kPi / 2;
    const Equatorial parkPosition{session.mount.Position().ra, pole};
    if (session.mount.Goto(parkPosition) != GotoResult::kStarted) {
        return 0;  // the pole is on the horizon (a site on the equator)
    }
    session.park = Park::kParking;
    return 1;
}

VELNO_DRIVER_ENTRY int DriverUnpark(int /*timeout*/) {
    if (!g_session) {
        return 0;
    }
    if (g_session->ParkState() == Park::kParking) {
        g_session->mount.Stop();
    }
    g_session->park = Park::kUnparked;
    return 1;
}
