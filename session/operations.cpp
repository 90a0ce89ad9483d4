// The telescope operations: each a gate in front of one driver entry point.
//
// The capability field decides; outside a session (no driver loaded) the
// fields may still hold the last driver's answers while its code is gone,
// so the operations then answer as for a missing capability.
#include "session/session_state.h"
#include "session/units.h"
#include "velno/telescope.h"

using velno::BoundEntry;
using velno::EntryPoint;
using velno::State;

namespace {

bool Reachable(int capability) {
    return capability != 0 && velno::DriverLoaded();
}

// Positions are radians, the unit SlewToRADec takes. A driver's conversion
// may land a rounding step past a limit (90 degrees as pi/2 + 1 ulp), so
// the limits have a slack far below any pointing accuracy.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRoundingSlack = 1e-9;

bool Within(double value, double low, double high) {
    return value >= low - kRoundingSlack && value <= high + kRoundingSlack;
}

// A full turn (24h, 360 degrees) is the same direction as 0 and passes; a
// negative RA or azimuth, NaN and infinity do not.
bool IsTurnAngle(double value) {
    return Within(value, 0.0, 2.0 * kPi);
}

bool IsElevationAngle(double value) {
    return Within(value, -kPi / 2.0, kPi / 2.0);
}

// A success whose values are no position (NaN, infinity, out of range) is a
// failed read: the host would otherwise show or publish them.
int Checked(int result, bool plausible) {
    return result != 0 && !plausible ? 0 : result;
}

}  // namespace

int CTelescope::GetRADec(double& ra, double& dec) {
    if (!Reachable(m_bCanGetRADec)) {
        return 0;
    }
    // Zeroed first, so a driver that writes nothing hands back no garbage.
    double first = 0.0;
    double second = 0.0;
    int result =
        BoundEntry<EntryPoint::DriverGetRADec>()(&first, &second, State().Link.CommTimeout());
    ra = first;
    dec = second;
    return Checked(result, IsTurnAngle(first) && IsElevationAngle(second));
}

int CTelescope::GetAltAz(double& alt, double& az) {
    if (!Reachable(m_bCanGetAltAz)) {
        return 0;
    }
    double first = 0.0;
    double second = 0.0;
    int result =
        BoundEntry<EntryPoint::DriverGetAltAz>()(&first, &second, State().Link.CommTimeout());
    alt = first;
    az = second;
    return Checked(result, IsElevationAngle(first) && IsTurnAngle(second));
}

int CTelescope::SlewToRADec(double ra, double dec) {
    if (!Reachable(m_bCanSlew)) {
        return -1;
    }
    return BoundEntry<EntryPoint::DriverSlewRADec>()(
        ra * velno::kRadiansToDegrees, dec * velno::kRadiansToDegrees, State().Link.CommTimeout());
}

int CTelescope::Sync() {
    if (!Reachable(m_bCanSync)) {
        return 0;
    }
    return BoundEntry<EntryPoint::DriverSync>()(State().Link.CommTimeout());
}

int CTelescope::UpdatePosition(double latitude, double longitude, int utcOffsetMinutes) {
    if (!Reachable(m_bCanSetPos)) {
        return 0;
    }
    return BoundEntry<EntryPoint::DriverSetPosition>()(latitude, longitude, utcOffsetMinutes,
                                                       State().Link.CommTimeout());
}

int CTelescope::UpdateTime() {
    if (!Reachable(m_bCanSetTime)) {
        return 0;
    }
    return BoundEntry<EntryPoint::DriverSetTime>()(State().Link.CommTimeout());
}
