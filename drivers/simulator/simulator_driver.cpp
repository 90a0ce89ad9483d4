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
// And the motion beyond gotos: each axis moves at any rate up to the slew
// rate (4 degrees a second), on top of the tracking; guide pulses run at the
// guide rates (half the sidereal rate until set, at most the sidereal rate),
// on both axes at once; tracking is switched on and off and runs at the
// sidereal, lunar or solar rate; the pier side is the one the last goto
// chose (a German mount: it changes when a goto crosses the meridian); home
// is the celestial pole at the meridian. A goto stops moves and pulses, a
// move or pulse during a goto (or the way home) is refused, DriverAbortSlew
// stops everything, and a parked (or parking) mount refuses every motion and
// every change of tracking.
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
using velno::sim::Axis;
using velno::sim::Equatorial;
using velno::sim::GotoResult;
using velno::sim::MotionResult;
using velno::sim::TrackingRate;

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
    /// The rate tracking runs at when it is on (DriverSetTrackingRate).
    TrackingRate trackingRate = TrackingRate::kSidereal;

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

// The session when it may move: open, neither parked nor parking.
Session* Movable() {
    return g_session && !g_session->ParkedOrParking() ? g_session.get() : nullptr;
}

std::optional<Axis> AxisOf(int axis) {
    switch (axis) {
        case VELNO_AXIS_PRIMARY:
            return Axis::kRightAscension;
        case VELNO_AXIS_SECONDARY:
            return Axis::kDeclination;
        default:
            return std::nullopt;
    }
}

std::optional<TrackingRate> TrackingRateOf(int rate) {
    switch (rate) {
        case VELNO_TRACK_SIDEREAL:
            return TrackingRate::kSidereal;
        case VELNO_TRACK_LUNAR:
            return TrackingRate::kLunar;
        case VELNO_TRACK_SOLAR:
            return TrackingRate::kSolar;
        default:
            return std::nullopt;  // the King rate is not modelled
    }
}

int TrackingRateCode(TrackingRate rate) {
    switch (rate) {
        case TrackingRate::kLunar:
            return VELNO_TRACK_LUNAR;
        case TrackingRate::kSolar:
            return VELNO_TRACK_SOLAR;
        case TrackingRate::kOff:
        case TrackingRate::kSidereal:
            break;
    }
    return VELNO_TRACK_SIDEREAL;
}

int Started(MotionResult result) {
    return result == MotionResult::kStarted ? 1 : 0;
}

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
    // A move by hand counts, as it does for the interfaces the hosts serve.
    *slewing = g_session->mount.IsSlewing() || g_session->mount.IsMoving() ? 1 : 0;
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

VELNO_DRIVER_ENTRY int DriverAxisRates(int axis, double* ranges, int capacity, int* count,
                                       int /*timeout*/) {
    *count = 0;
    if (!g_session || !AxisOf(axis) || capacity < 1) {
        return 0;
    }
    ranges[0] = 0.0;
    ranges[1] = g_session->mount.SlewRateDegreesPerSecond();
    *count = 1;
    return 1;
}

VELNO_DRIVER_ENTRY int DriverMoveAxis(int axis, double degreesPerSecond, int /*timeout*/) {
    Session* session = Movable();
    const std::optional<Axis> which = AxisOf(axis);
    if (!session || !which) {
        return 0;
    }
    return Started(session->mount.MoveAxis(*which, degreesPerSecond));
}

VELNO_DRIVER_ENTRY int DriverPulseGuide(int direction, int milliseconds, int /*timeout*/) {
    using velno::sim::GuideDirection;
    Session* session = Movable();
    if (!session || direction < VELNO_GUIDE_NORTH || direction > VELNO_GUIDE_WEST ||
        milliseconds < 0 || milliseconds > VELNO_MAX_GUIDE_MS) {
        return 0;
    }
    const GuideDirection directions[] = {GuideDirection::kNorth, GuideDirection::kSouth,
                                         GuideDirection::kEast, GuideDirection::kWest};
    return Started(session->mount.PulseGuide(directions[direction], milliseconds / 1000.0));
}

VELNO_DRIVER_ENTRY int DriverIsPulseGuiding(int* guiding, int /*timeout*/) {
    *guiding = g_session && g_session->mount.IsPulseGuiding() ? 1 : 0;
    return g_session ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverGetGuideRates(double* raDegreesPerSecond, double* decDegreesPerSecond,
                                           int /*timeout*/) {
    *raDegreesPerSecond = *decDegreesPerSecond = 0;
    if (!g_session) {
        return 0;
    }
    *raDegreesPerSecond = g_session->mount.GuideRate(Axis::kRightAscension);
    *decDegreesPerSecond = g_session->mount.GuideRate(Axis::kDeclination);
    return 1;
}

// Both rates or neither: the first is set only when the second would be too.
VELNO_DRIVER_ENTRY int DriverSetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond,
                                           int /*timeout*/) {
    if (!g_session) {
        return 0;
    }
    velno::sim::Mount& mount = g_session->mount;
    const double previous = mount.GuideRate(Axis::kDeclination);
    if (!mount.SetGuideRate(Axis::kDeclination, decDegreesPerSecond)) {
        return 0;
    }
    if (!mount.SetGuideRate(Axis::kRightAscension, raDegreesPerSecond)) {
        mount.SetGuideRate(Axis::kDeclination, previous);
        return 0;
    }
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetTracking(int* tracking, int /*timeout*/) {
    *tracking = g_session && g_session->mount.Tracking() != TrackingRate::kOff ? 1 : 0;
    return g_session ? 1 : 0;
}

VELNO_DRIVER_ENTRY int DriverSetTracking(int tracking, int /*timeout*/) {
    Session* session = Movable();
    if (!session) {
        return 0;
    }
    return session->mount.SetTracking(tracking ? session->trackingRate : TrackingRate::kOff) ? 1
                                                                                             : 0;
}

VELNO_DRIVER_ENTRY int DriverTrackingRates(int* rates, int capacity, int* count, int /*timeout*/) {
    const int offered[] = {VELNO_TRACK_SIDEREAL, VELNO_TRACK_LUNAR, VELNO_TRACK_SOLAR};
    *count = 0;
    for (const int rate : offered) {
        if (*count < capacity) {
            rates[(*count)++] = rate;
        }
    }
    return 1;
}

VELNO_DRIVER_ENTRY int DriverGetTrackingRate(int* rate, int /*timeout*/) {
    *rate = TrackingRateCode(g_session ? g_session->trackingRate : TrackingRate::kSidereal);
    return g_session ? 1 : 0;
}

// The rate is kept while tracking is off and runs when it is switched on.
VELNO_DRIVER_ENTRY int DriverSetTrackingRate(int rate, int /*timeout*/) {
    Session* session = Movable();
    const std::optional<TrackingRate> chosen = TrackingRateOf(rate);
    if (!session || !chosen) {
        return 0;
    }
    if (session->mount.Tracking() != TrackingRate::kOff && !session->mount.SetTracking(*chosen)) {
        return 0;
    }
    session->trackingRate = *chosen;
    return 1;
}

// The pier is on the side opposite to the sky the telescope looks at.
VELNO_DRIVER_ENTRY int DriverGetPierSide(int* side, int /*timeout*/) {
    *side = VELNO_PIER_UNKNOWN;
    if (!g_session) {
        return 0;
    }
    const bool lookingEast = g_session->mount.Side() == velno::sim::PointingSide::kEast;
    *side = lookingEast ? VELNO_PIER_WEST : VELNO_PIER_EAST;
    return 1;
}

VELNO_DRIVER_ENTRY int DriverFindHome(int /*timeout*/) {
    Session* session = Movable();
    return session ? Started(session->mount.FindHome()) : 0;
}

VELNO_DRIVER_ENTRY int DriverIsAtHome(int* atHome, int /*timeout*/) {
    *atHome = g_session && g_session->mount.AtHome() ? 1 : 0;
    return g_session ? 1 : 0;
}
