// Which of the library's two syncs serves a client's sync request.
//
// A sync on given coordinates (what plate solving does) goes to the driver's
// sync on a position. The library answers 0 both when the driver refuses and
// when it has no such sync; drivers of the older kind sync only on their last
// goto's target, so a request on that target is then served that way.
#pragma once

#include <functional>
#include <optional>

#include "slew_progress.h"

namespace velno_indi {

enum class SyncOutcome {
    kSyncedOnPosition,    // the driver took the coordinates themselves
    kSyncedOnGotoTarget,  // the old sync, on the last goto's (same) coordinates
    kOnlyOnGotoTarget,    // refused: elsewhere than the last goto, and the driver cannot
    kRefused,             // the telescope refused both
};

struct SyncCalls {
    std::function<int(const EquatorialRadians&)> onPosition;  // SyncToRADec
    std::function<int()> onGotoTarget;                        // Sync
};

/// Syncs on `position`, falling back to the sync on the last goto's target
/// when `position` is within `toleranceRadians` of `lastGoto`.
SyncOutcome SyncOn(const EquatorialRadians& position,
                   const std::optional<EquatorialRadians>& lastGoto, double toleranceRadians,
                   const SyncCalls& calls);

}  // namespace velno_indi
