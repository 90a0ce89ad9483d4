#include "sync_choice.h"

namespace velno_indi {

SyncOutcome SyncOn(const EquatorialRadians& position,
                   const std::optional<EquatorialRadians>& lastGoto, double toleranceRadians,
                   const SyncCalls& calls) {
    if (calls.onPosition(position) == 1) {
        return SyncOutcome::kSyncedOnPosition;
    }
    if (!lastGoto || Separation(*lastGoto, position) > toleranceRadians) {
        return SyncOutcome::kOnlyOnGotoTarget;
    }
    return calls.onGotoTarget() == 1 ? SyncOutcome::kSyncedOnGotoTarget : SyncOutcome::kRefused;
}

}  // namespace velno_indi
