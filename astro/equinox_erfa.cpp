// The conversion on ERFA.
#include <erfa.h>

#include "astro/equinox.h"

namespace velno::astro {
namespace {

constexpr double kUnixEpochJulianDate = 2440587.5;
constexpr double kSecondsPerDay = 86400.0;

// The bias-precession-nutation matrix (GCRS to true equator and equinox of
// date) for a UTC instant; the date is carried to TT through ERFA's leap
// second table.
void MatrixOfDate(double utcSeconds, double matrix[3][3]) {
    double tai1 = 0, tai2 = 0, tt1 = 0, tt2 = 0;
    // A date beyond the table's last leap second is still converted (ERFA
    // answers "dubious year"); a second off makes no difference here.
    eraUtctai(kUnixEpochJulianDate, utcSeconds / kSecondsPerDay, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    eraPnm06a(tt1, tt2, matrix);
}

// Turns `position` by the matrix of the date, applied by `apply` (eraRxp)
// or its transpose (eraTrxp).
RaDec Rotate(const RaDec& position, double utcSeconds,
             void (*apply)(double[3][3], double[3], double[3])) {
    double matrix[3][3];
    MatrixOfDate(utcSeconds, matrix);
    double from[3], to[3];
    eraS2c(position.ra, position.dec, from);
    apply(matrix, from, to);
    double ra = 0, dec = 0;
    eraC2s(to, &ra, &dec);
    return {eraAnp(ra), dec};
}

}  // namespace

bool EquinoxConversionAvailable() {
    return true;
}

RaDec J2000ToDate(const RaDec& catalogue, double utcSeconds) {
    return Rotate(catalogue, utcSeconds, eraRxp);
}

RaDec DateToJ2000(const RaDec& ofDate, double utcSeconds) {
    return Rotate(ofDate, utcSeconds, eraTrxp);  // the transpose is the inverse
}

}  // namespace velno::astro
