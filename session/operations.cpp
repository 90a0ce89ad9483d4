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
    return result;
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
    return result;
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
