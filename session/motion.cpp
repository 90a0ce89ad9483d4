// The members for the optional entry points: stop, slewing state, park,
// unpark and sync on given coordinates. Each reaches the driver only while one is loaded and
// exports the function; otherwise it gives the unsupported answer (0) and calls nothing. The
// capability fields of the object are not involved: the layout of CTelescope is fixed, so these
// capabilities live in the session record and end with the session.
#include "session/session_state.h"
#include "session/units.h"
#include "velno/telescope.h"

using velno::State;

namespace {

// The bound function of slot `Slot`, or nullptr when no driver is loaded or
// it does not export that function.
template <auto Slot>
auto Bound() {
    return velno::DriverLoaded() ? State().Optional.*Slot : nullptr;
}

}  // namespace

int CTelescope::CanAbortSlew() {
    return Bound<&velno::OptionalEntryPoints::DriverAbortSlew>() != nullptr ? 1 : 0;
}

int CTelescope::CanReportSlewing() {
    return Bound<&velno::OptionalEntryPoints::DriverIsSlewing>() != nullptr ? 1 : 0;
}

int CTelescope::CanPark() {
    return Bound<&velno::OptionalEntryPoints::DriverPark>() != nullptr ? 1 : 0;
}

int CTelescope::CanUnpark() {
    return Bound<&velno::OptionalEntryPoints::DriverUnpark>() != nullptr ? 1 : 0;
}

int CTelescope::AbortSlew() {
    auto abort = Bound<&velno::OptionalEntryPoints::DriverAbortSlew>();
    return abort != nullptr ? abort(State().Link.CommTimeout()) : 0;
}

int CTelescope::IsSlewing(int& slewing) {
    auto isSlewing = Bound<&velno::OptionalEntryPoints::DriverIsSlewing>();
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
    auto park = Bound<&velno::OptionalEntryPoints::DriverPark>();
    return park != nullptr ? park(State().Link.CommTimeout()) : 0;
}

int CTelescope::Unpark() {
    auto unpark = Bound<&velno::OptionalEntryPoints::DriverUnpark>();
    return unpark != nullptr ? unpark(State().Link.CommTimeout()) : 0;
}

int CTelescope::SyncToRADec(double ra, double dec) {
    auto sync = Bound<&velno::OptionalEntryPoints::DriverSyncRADec>();
    return sync != nullptr ? sync(ra * velno::kRadiansToDegrees, dec * velno::kRadiansToDegrees,
                                  State().Link.CommTimeout())
                           : 0;
}
