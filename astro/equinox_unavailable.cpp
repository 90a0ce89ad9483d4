// The conversion in a build without ERFA: there is none.
#include "astro/equinox.h"

namespace velno::astro {

bool EquinoxConversionAvailable() {
    return false;
}

RaDec J2000ToDate(const RaDec& catalogue, double) {
    return catalogue;
}

RaDec DateToJ2000(const RaDec& ofDate, double) {
    return ofDate;
}

}  // namespace velno::astro
