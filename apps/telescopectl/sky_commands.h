// The commands that move the telescope by hand, guide it and set its
// tracking: what a hand paddle does, from the command line.
#pragma once

#include <optional>
#include <string>

#include "commands.h"
#include "paddle_terms.h"

namespace telescopectl {

/// Moves toward `direction` at `rate` for `seconds`, then stops that axis
/// (Ctrl-C stops it at once). East increases right ascension.
int MoveFor(Session& s, Direction direction, const RateRequest& rate, double seconds);
/// Sends one guide pulse and waits until the mount has ended it.
int GuideFor(Session& s, Direction direction, int milliseconds);
/// Tracking on or off, or at a rate (which also turns it on where the
/// driver can).
int SetTrackingChoice(Session& s, TrackChoice choice);

/// The status lines for tracking, pier side, home and the rates, for what
/// the driver offers.
void PrintSkyStatus(Session& s);

}  // namespace telescopectl
