// telescopectl's catalogue conversion: the shared one, in its own types.
#include "catalogue.h"

#include "astro/equinox.h"

namespace telescopectl {

bool CatalogueConversionAvailable() {
    return velno::astro::EquinoxConversionAvailable();
}

Equatorial CatalogueToDate(const Equatorial& catalogue, double utcSeconds) {
    const auto ofDate =
        velno::astro::J2000ToDate({catalogue.raRadians, catalogue.decRadians}, utcSeconds);
    return {ofDate.ra, ofDate.dec};
}

Equatorial DateToCatalogue(const Equatorial& ofDate, double utcSeconds) {
    const auto catalogue =
        velno::astro::DateToJ2000({ofDate.raRadians, ofDate.decRadians}, utcSeconds);
    return {catalogue.ra, catalogue.dec};
}

}  // namespace telescopectl
