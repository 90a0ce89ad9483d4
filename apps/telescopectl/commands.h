// The commands that work a telescope through an open session. Each writes
// what it did to `out`, problems to `err`, and answers an exit code.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "command_line.h"
#include "slew_watch.h"

class CTelescope;

namespace telescopectl {

struct Session {
    CTelescope& telescope;
    std::ostream& out;
    std::ostream& err;
    WatchLimits limits;
    bool redrawProgress = false;  // true on a terminal
    bool solarFilter = false;     // --yes-i-have-a-solar-filter
};

/// Whether the run is to stop and close the session: it was interrupted
/// (Ctrl-C, SIGTERM, a hang-up), or a write to its output failed (the
/// reader went away), after which nobody follows it.
bool Stopping(const Session& s);

int ShowStatus(Session& s);
/// Slews to (ra, dec) and follows the telescope until it arrives.
int Goto(Session& s, double raHours, double decDegrees);
int SyncHere(Session& s);
/// Syncs on the given position (of date) where the driver can.
int SyncOn(Session& s, double raHours, double decDegrees);
int SetClock(Session& s);
/// `utcOffsetMinutes` empty: this computer's offset.
int SetSite(Session& s, double latitudeDegrees, double longitudeDegrees,
            std::optional<int> utcOffsetMinutes);
int Demo(Session& s);

/// Whether a goto to (ra, dec) of date may go, as far as the Sun is
/// concerned (apps/common/sun_guard.h): says why not on `err`, and warns or
/// says the check cannot run on `out`.
bool SunAllowsGoto(double raHours, double decDegrees, bool solarFilter, std::ostream& out,
                   std::ostream& err);

/// Says the telescope's driver does not offer `what` ("slew"); kExitFailed.
int Unsupported(Session& s, const std::string& what);

/// "05h35m17.3s (83.822°)  +05°23'28\" (5.391°)"
std::string FormatPosition(double raHours, double decDegrees);

}  // namespace telescopectl
