// goto with catalogue (J2000) coordinates, and the J2000 line of status.
#pragma once

#include <string>

#include "commands.h"
#include "slew_watch.h"

namespace telescopectl {

/// Converts the J2000 position to the equinox of this moment, says so, and
/// slews there as Goto does.
int GotoJ2000(Session& s, double raHours, double decDegrees);
/// Converts as GotoJ2000 does and syncs on the result as SyncOn does.
int SyncOnJ2000(Session& s, double raHours, double decDegrees);

/// "RA/Dec   … J2000" for a position of date read now; empty in a build
/// without the conversion.
std::string J2000Line(const Equatorial& ofDate);

/// The computer's clock as UTC POSIX seconds, with the fraction.
double UtcSecondsNow();

}  // namespace telescopectl
