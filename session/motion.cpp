// The members for the optional entry points: stop, slewing state, park,
// unpark and sync on given coordinates. Each reaches the driver only while
// one is loaded and exports the function; otherwise it gives the unsupported
// answer (0) and calls nothing (their Can... members are in can_members.cpp). The capability fields
// of the object are not involved: the layout of CTelescope is fixed, so these capabilities live in
// the session record and end with the session.
#include "session/session_state.h"
#include "session/units.h"
#include "velno/telescope.h"

using velno::BoundEntry;
using velno::EntryPoint;
using velno::State;

int CTelescope::AbortSlew() {
    auto abort = BoundEntry<EntryPoint::DriverAbortSlew>();
    return abort != nullptr ? abort(State().Link.CommTimeout()) : 0;
}

int CTelescope::IsSlewing(int& slewing) {
    auto isSlewing = BoundEntry<EntryPoint::DriverIsSlewing>();
    if (isSlewing == nullptr) {
        return 0;
    }
    // Zeroed first, so a driver that writes nothing hands back no garbage.
    int answer = 0;
    const int result = isSlewing(&answer, State().Link.CommTimeout());
    slewing = answer;
    return result;
}

int CTelescope::Park() {
    auto park = BoundEntry<EntryPoint::DriverPark>();
    return park != nullptr ? park(State().Link.CommTimeout()) : 0;
}

int CTelescope::Unpark() {
    auto unpark = BoundEntry<EntryPoint::DriverUnpark>();
    return unpark != nullptr ? unpark(State().Link.CommTimeout()) : 0;
}

int CTelescope::SyncToRADec(double ra, double dec) {
    auto sync = BoundEntry<EntryPoint::DriverSyncRADec>();
    return sync != nullptr ? sync(ra * velno::kRadiansToDegrees, dec * velno::kRadiansToDegrees,
                                  State().Link.CommTimeout())
                           : 0;
}
