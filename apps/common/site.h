// Where the observer stands, as the programs learn it: from the mount where
// its driver can tell, else from the program's own settings, else (a run on
// a simulator) from the simulator, which stands at Greenwich until told
// otherwise.
#pragma once

#include <optional>

class CTelescope;

namespace velno::programs {

/// An observing site: degrees, latitude north and longitude EAST positive.
struct GeoSite {
    double latitudeDegrees = 0.0;
    double longitudeDegrees = 0.0;
};

/// The simulators' site until a client sets another (both telescope-sim and
/// simulator.drv power up there).
constexpr GeoSite kSimulatorSite{51.4769, -0.0005};

/// The site the mount keeps, where the driver can tell and the mount
/// answers: its place and its zone (minutes east of UTC). Called on the
/// thread that makes the library calls.
struct MountSite {
    GeoSite site;
    int utcOffsetMinutes = 0;
};
std::optional<MountSite> SiteFromMount(CTelescope& telescope);

}  // namespace velno::programs
