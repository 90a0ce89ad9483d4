// find <text>, and what goto <name> settles before anything is sent to the
// telescope: which object is meant, where it stands now, and whether it may
// be pointed at (above the horizon).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "sky_names.h"
#include "slew_watch.h"
#include "solar_bodies.h"

namespace telescopectl {

/// Lists the objects whose names contain `text`; kExitFailed (with the
/// closest names) when none does.
int FindObjects(const std::string& text, std::ostream& out, std::ostream& err);

/// The target `text` names, or nothing after an error on `err` that gives
/// the closest names.
std::optional<NamedTarget> NamedTargetOrError(const std::string& text, std::ostream& err);

/// The observing site as far as telescopectl knows it, and whence.
struct KnownSite {
    std::optional<GeoSite> site;
    std::string source;  // "--site", "the simulator's site", "[Site] in FILE"
};

/// What a goto to a named target may do.
struct NamedGotoPlan {
    std::optional<Equatorial> ofDate;  // where to point; empty when refused
    int refusal = 0;                   // the exit code when refused
};

/// Works out where `target` stands at `utcSeconds` (catalogue positions
/// turned to the equinox of date, bodies computed), says so on `out`, and
/// refuses on `err` what is below the horizon of a known site (naming its
/// altitude and when it rises, in local time). The Sun's distance is the
/// goto's own check, for names and coordinates alike (SunAllowsGoto).
NamedGotoPlan PlanNamedGoto(const NamedTarget& target, double utcSeconds, const KnownSite& where,
                            std::ostream& out, std::ostream& err);

}  // namespace telescopectl
