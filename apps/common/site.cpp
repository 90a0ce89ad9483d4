#include "site.h"

#include <cmath>

#include "base/angles.h"
#include "base/civil_time.h"
#include "velno/telescope.h"

namespace velno::programs {

std::optional<MountSite> SiteFromMount(CTelescope& telescope) {
    double latitude = 0.0;
    double longitude = 0.0;
    int offset = 0;
    if (!telescope.CanGetSite() || telescope.GetSite(latitude, longitude, offset) != 1) {
        return std::nullopt;
    }
    const double latitudeDegrees = velno::RadiansToDegrees(latitude);
    if (!std::isfinite(latitudeDegrees) || std::fabs(latitudeDegrees) > 90.0 ||
        !std::isfinite(longitude) || !velno::IsPlausibleUtcOffset(offset)) {
        return std::nullopt;
    }
    return MountSite{{latitudeDegrees, velno::WrapDegrees180(velno::RadiansToDegrees(longitude))},
                     offset};
}

}  // namespace velno::programs
