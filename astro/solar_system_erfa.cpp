// The apparent places of the Sun, the Moon and the planets, on ERFA.
//
// The recipe is the classical one for a body at a finite distance:
//  1. the observer's barycentric position and velocity at the instant: the
//     Earth's from eraEpv00 (through eraApcg13), a site's added by eraApco13
//     (eraPvtob with the Earth rotation angle; UT1 = UTC, no polar motion);
//  2. the body's barycentric position at the time its light left it, found by
//     iterating the light time: the Sun from eraEpv00, the Moon from
//     eraMoon98 (geocentric, GCRS) added to the Earth, a planet from
//     eraPlan94 (heliocentric, mean J2000 equator, turned to the ICRS by the
//     frame bias) added to the Sun;
//  3. the direction from observer to body, bent by the Sun's gravity (eraLd;
//     not for the Sun itself) and by the observer's velocity (eraAb, annual
//     and, at a site, diurnal aberration);
//  4. that GCRS direction turned to the true equator and equinox of date
//     (eraPnm06a), as astro/equinox.h turns catalogue places.
// TDB is taken as TT (they differ by under 2 ms).
#include <erfa.h>
#include <erfam.h>

#include <array>
#include <cmath>

#include "astro/erfa_dates.h"
#include "astro/solar_system.h"

namespace velno::astro {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// Light time converges to far below a millisecond in three rounds: the first
// guess (zero) is off by at most the light time itself, each round shrinks
// the error by the body's speed over c (1e-4 at most).
constexpr int kLightTimeRounds = 3;

// Positions in au on ICRS axes; ERFA's routines take their arrays by
// pointer, hence data().
using Vector = std::array<double, 3>;

// Where the light seen at the instant left from, and the Sun at that time
// (barycentric).
struct Emission {
    Vector body;
    Vector sun;
};

Vector Sum(const Vector& a, const Vector& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vector Difference(const Vector& a, const Vector& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vector Copy(const double p[3]) {
    return {p[0], p[1], p[2]};
}

// The position of a position-velocity pair.
Vector PositionOf(const double pv[2][3]) {
    return Copy(pv[0]);
}

// ERFA's number for a planet in eraPlan94.
int Plan94Number(Body body) {
    switch (body) {
        case Body::Mercury:
            return 1;
        case Body::Venus:
            return 2;
        case Body::Mars:
            return 4;
        case Body::Jupiter:
            return 5;
        case Body::Saturn:
            return 6;
        case Body::Uranus:
            return 7;
        case Body::Neptune:
            return 8;
        default:
            return 0;
    }
}

// A planet's heliocentric position on the mean J2000 equator and equinox
// (eraPlan94's frame) turned to the ICRS: the frame bias is 23 mas, small
// but free to remove.
Vector PlanetHeliocentric(Body body, double tt1, double tt2) {
    double pv[2][3];
    eraPlan94(tt1, tt2, Plan94Number(body), pv);
    double bias[3][3], precession[3][3], both[3][3];
    eraBp06(tt1, tt2, bias, precession, both);
    Vector icrs;
    eraTrxp(bias, pv[0], icrs.data());
    return icrs;
}

Emission EmissionAt(Body body, double tt1, double tt2) {
    double earthFromSun[2][3], earth[2][3];
    eraEpv00(tt1, tt2, earthFromSun, earth);
    const Vector sun = Difference(PositionOf(earth), PositionOf(earthFromSun));
    if (body == Body::Sun) {
        return {sun, sun};
    }
    if (body == Body::Moon) {
        double moonFromEarth[2][3];
        eraMoon98(tt1, tt2, moonFromEarth);
        return {Sum(PositionOf(earth), PositionOf(moonFromEarth)), sun};
    }
    return {Sum(sun, PlanetHeliocentric(body, tt1, tt2)), sun};
}

// The observer's place and motion, as ERFA's star-place routines keep them:
// eb (barycentric position, au), eh/em (heliocentric direction and
// distance), v (barycentric velocity over c) and bm1 (its Lorentz factor).
eraASTROM ObserverAt(const ErfaDates& dates, const Site* site) {
    eraASTROM astrom{};
    if (site == nullptr) {
        eraApcg13(dates.tt1, dates.tt2, &astrom);
        return astrom;
    }
    double equationOfOrigins = 0;
    // No refraction (pressure 0), no UT1-UTC, no polar motion.
    eraApco13(dates.utc1, dates.utc2, 0.0, site->longitude, site->latitude, site->heightMetres, 0.0,
              0.0, 0.0, 0.0, 0.0, 0.0, &astrom, &equationOfOrigins);
    return astrom;
}

// The body's light arriving at the observer: where it left from, iterating
// the light time.
Emission LightArrivingAt(Body body, const ErfaDates& dates, const Vector& observer) {
    double lightDays = 0;
    Emission emission{};
    for (int round = 0; round < kLightTimeRounds; ++round) {
        emission = EmissionAt(body, dates.tt1, dates.tt2 - lightDays);
        Vector path = Difference(emission.body, observer);
        lightDays = eraPm(path.data()) * ERFA_AULT / kSecondsPerDay;
    }
    return emission;
}

Vector Unit(Vector v) {
    Vector unit;
    double length = 0;
    eraPn(v.data(), &length, unit.data());
    return unit;
}

// The direction the observer sees (GCRS): deflected by the Sun (for bodies
// other than the Sun) and aberrated.
Vector ApparentDirection(Body body, const Emission& emission, eraASTROM& observer) {
    const Vector observerPlace = Copy(observer.eb);
    Vector direction = Unit(Difference(emission.body, observerPlace));
    if (body != Body::Sun) {
        Vector fromSun = Unit(Difference(emission.body, emission.sun));
        // eraLdsun's limiter: the deflection fades out near the Sun's centre.
        const double limit = 1e-6 / std::fmax(observer.em * observer.em, 1.0);
        Vector deflected;
        eraLd(1.0, direction.data(), fromSun.data(), observer.eh, observer.em, limit,
              deflected.data());
        direction = deflected;
    }
    Vector aberrated;
    eraAb(direction.data(), observer.v, observer.em, observer.bm1, aberrated.data());
    return aberrated;
}

}  // namespace

bool SolarSystemAvailable() {
    return true;
}

RaDec BodyOfDate(Body body, double utcSeconds, const Site* site) {
    const ErfaDates dates = DatesOfUtc(utcSeconds);
    eraASTROM observer = ObserverAt(dates, site);
    const Emission emission = LightArrivingAt(body, dates, Copy(observer.eb));
    Vector gcrs = ApparentDirection(body, emission, observer);
    double matrix[3][3];
    eraPnm06a(dates.tt1, dates.tt2, matrix);
    Vector ofDate;
    eraRxp(matrix, gcrs.data(), ofDate.data());
    double ra = 0, dec = 0;
    eraC2s(ofDate.data(), &ra, &dec);
    return {eraAnp(ra), dec};
}

}  // namespace velno::astro
