// Sidereal time and the equatorial/horizontal transformation through ERFA.
#include "sim/astro.h"

#include <erfa.h>

#include <cmath>

namespace velno::sim {
namespace {

constexpr double kUnixEpochJulianDate = 2440587.5;

// POSIX seconds as a two-part Julian date on the UTC scale: ERFA's
// "quasi-JD" form, whole day number first for precision.
void UtcJulianDate(double utc, double& day, double& fraction) {
    const double days = utc / 86400.0;
    const double whole = std::floor(days);
    day = kUnixEpochJulianDate + whole;
    fraction = days - whole;
}

}  // namespace

double NormalizeAngle(double angle) {
    const double wrapped = std::fmod(angle, kTwoPi);
    return wrapped < 0 ? wrapped + kTwoPi : wrapped;
}

double SignedAngle(double angle) {
    const double wrapped = NormalizeAngle(angle + kPi);
    return wrapped - kPi;
}

double GreenwichSiderealTime(double utc) {
    double utc1 = 0, utc2 = 0;
    UtcJulianDate(utc, utc1, utc2);
    double tai1 = utc1, tai2 = utc2, tt1 = utc1, tt2 = utc2;
    // eraUtctai warns (positive status) for dates outside its leap-second
    // table and fails only on impossible dates; either way the TT it gives,
    // or UTC itself, is good to a minute, far inside what a mount shows.
    if (eraUtctai(utc1, utc2, &tai1, &tai2) >= 0) {
        eraTaitt(tai1, tai2, &tt1, &tt2);
    }
    return eraGst06a(utc1, utc2, tt1, tt2);
}

double LocalSiderealTime(const Site& site, double utc) {
    return NormalizeAngle(GreenwichSiderealTime(utc) + site.longitude);
}

Horizontal ToHorizontal(const Equatorial& position, const Site& site, double utc) {
    const double hourAngle = LocalSiderealTime(site, utc) - position.ra;
    Horizontal result;
    eraHd2ae(hourAngle, position.dec, site.latitude, &result.az, &result.alt);
    result.az = NormalizeAngle(result.az);
    return result;
}

Equatorial ToEquatorial(const Horizontal& position, const Site& site, double utc) {
    double hourAngle = 0;
    Equatorial result;
    eraAe2hd(position.az, position.alt, site.latitude, &hourAngle, &result.dec);
    result.ra = NormalizeAngle(LocalSiderealTime(site, utc) - hourAngle);
    return result;
}

double Separation(const Equatorial& a, const Equatorial& b) {
    return eraSeps(a.ra, a.dec, b.ra, b.dec);
}

}  // namespace velno::sim
