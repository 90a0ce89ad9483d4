// The places of the Sun, the Moon and the planets: against ERFA's own
// ephemerides composed here without the light-time and aberration steps,
// against published apparent places, and the topocentric Moon's parallax.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/horizon.h"
#include "astro/solar_system.h"
#include "astro_test_support.h"

namespace velno::astro {
namespace {

using namespace test;

constexpr Body kAllBodies[] = {Body::Sun,     Body::Moon,   Body::Mercury, Body::Venus,  Body::Mars,
                               Body::Jupiter, Body::Saturn, Body::Uranus,  Body::Neptune};

// Instants spread over decades and the seasons.
const double kInstants[] = {
    UtcSeconds(1992, 4, 12, 0.0),   UtcSeconds(2000, 1, 1, 12.0),   UtcSeconds(2013, 7, 19, 3.5),
    UtcSeconds(2024, 10, 5, 21.25), UtcSeconds(2026, 12, 17, 15.0), UtcSeconds(2041, 3, 2, 8.0),
};

struct Dates {
    double tt1, tt2;
};

Dates TtOf(double utcSeconds) {
    double tai1 = 0, tai2 = 0;
    Dates tt{};
    eraUtctai(2440587.5, utcSeconds / 86400.0, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt.tt1, &tt.tt2);
    return tt;
}

// A GCRS vector turned to the true equator and equinox of date.
RaDec OfDate(double gcrs[3], const Dates& tt) {
    double matrix[3][3], ofDate[3];
    eraPnm06a(tt.tt1, tt.tt2, matrix);
    eraRxp(matrix, gcrs, ofDate);
    double ra = 0, dec = 0;
    eraC2s(ofDate, &ra, &dec);
    return {eraAnp(ra), dec};
}

// The geometric geocentric place at the instant itself, straight from ERFA's
// ephemerides: no light time, no aberration, no deflection.
RaDec GeometricPlace(Body body, double utcSeconds) {
    const Dates tt = TtOf(utcSeconds);
    double earthFromSun[2][3], earthBarycentric[2][3], geocentric[3];
    eraEpv00(tt.tt1, tt.tt2, earthFromSun, earthBarycentric);
    if (body == Body::Moon) {
        double moon[2][3];
        eraMoon98(tt.tt1, tt.tt2, moon);
        eraCp(moon[0], geocentric);
    } else if (body == Body::Sun) {
        eraSxp(-1.0, earthFromSun[0], geocentric);
    } else {
        const int numbers[] = {0, 0, 1, 2, 4, 5, 6, 7, 8};  // eraPlan94's, in Body's order
        double planet[2][3];
        eraPlan94(tt.tt1, tt.tt2, numbers[static_cast<int>(body)], planet);
        eraPmp(planet[0], earthFromSun[0], geocentric);
    }
    return OfDate(geocentric, tt);
}

TEST(BodyOfDate, RightAscensionIsInOneTurnAndDeclinationOnTheSphere) {
    for (Body body : kAllBodies) {
        for (double instant : kInstants) {
            const RaDec place = BodyOfDate(body, instant, nullptr);
            EXPECT_GE(place.ra, 0.0) << BodyName(body);
            EXPECT_LT(place.ra, 2 * ERFA_DPI) << BodyName(body);
            EXPECT_LE(std::fabs(place.dec), ERFA_DPI / 2) << BodyName(body);
        }
    }
}

// Seen from the Earth's centre, the Moon's light time (1.3 s) and the annual
// aberration (20") nearly cancel, because the Moon travels with the Earth:
// what is left is the Moon's own motion during the light time, under 0.8".
// Applying aberration without the light time (or the reverse) shows as 20".
TEST(BodyOfDate, GeocentricMoonIsErfasMoonWithinItsMotionDuringTheLightTime) {
    for (double instant : kInstants) {
        const RaDec apparent = BodyOfDate(Body::Moon, instant, nullptr);
        EXPECT_LT(Separation(apparent, GeometricPlace(Body::Moon, instant)), 1.0 * kArcsecond)
            << instant;
    }
}

// The Sun's apparent place is its geometric one displaced by the annual
// aberration, 20.5" (20.2" to 20.8" over the year; its light time only
// repeats the Sun's small barycentric motion) towards the Earth's apex: the
// Sun appears behind its geometric place along the ecliptic, at a smaller
// right ascension.
TEST(BodyOfDate, SunIsDisplacedByTheAnnualAberrationAndLags) {
    for (double instant : kInstants) {
        const RaDec apparent = BodyOfDate(Body::Sun, instant, nullptr);
        const RaDec geometric = GeometricPlace(Body::Sun, instant);
        const double separation = Separation(apparent, geometric);
        EXPECT_GT(separation, 20.0 * kArcsecond) << instant;
        EXPECT_LT(separation, 21.0 * kArcsecond) << instant;
        EXPECT_LT(eraAnpm(apparent.ra - geometric.ra), 0.0) << instant;
    }
}

// A planet's apparent place differs from its geometric one by the planetary
// aberration: its velocity relative to the Earth, across the line of sight,
// over c. That is under 55" even for Mercury at superior conjunction; a wrong
// planet, frame or date would be off by degrees.
TEST(BodyOfDate, PlanetsAreErfasPlanetsWithinThePlanetaryAberration) {
    for (Body body : {Body::Mercury, Body::Venus, Body::Mars, Body::Jupiter, Body::Saturn,
                      Body::Uranus, Body::Neptune}) {
        for (double instant : kInstants) {
            const RaDec apparent = BodyOfDate(body, instant, nullptr);
            EXPECT_LT(Separation(apparent, GeometricPlace(body, instant)), 60.0 * kArcsecond)
                << BodyName(body) << " at " << instant;
        }
    }
}

struct PublishedPlace {
    const char* source;
    Body body;
    double utcSeconds;
    RaDec place;
    double tolerance;
};

// Meeus, Astronomical Algorithms (2nd ed., 1998). Example 47.a gives the
// Moon from his truncated ELP-2000/82 series; eraMoon98 is that same series,
// so what may differ is the precession-nutation model (milliarcseconds) and
// the light time (0.7"): 2" allowed. Example 33.a gives Venus from the full
// VSOP87 (better than 1"); eraPlan94 has Venus to 7" in heliocentric
// longitude, and Venus was 0.91 au from the Earth that day: 15" allowed.
// Example 25.b gives the Sun from the full VSOP87; eraEpv00 has the Earth to
// a few kilometres, and the two nutation models differ by milliarcseconds:
// 1" allowed.
const PublishedPlace kPublished[] = {
    {"Meeus example 47.a, Moon 1992 Apr 12 0h TD",
     Body::Moon,
     UtcSecondsOfTt(1992, 4, 12, 0.0),
     {134.688470 * kDegree, 13.768368 * kDegree},
     2.0 * kArcsecond},
    {"Meeus example 33.a, Venus 1992 Dec 20 0h TD",
     Body::Venus,
     UtcSecondsOfTt(1992, 12, 20, 0.0),
     {HoursToRadians(21, 4, 41.454), DegreesToRadians('-', 18, 53, 16.84)},
     15.0 * kArcsecond},
    {"Meeus example 25.b, Sun 1992 Oct 13 0h TD",
     Body::Sun,
     UtcSecondsOfTt(1992, 10, 13, 0.0),
     {HoursToRadians(13, 13, 30.749), DegreesToRadians('-', 7, 47, 1.74)},
     1.0 * kArcsecond},
};

TEST(BodyOfDate, AgreesWithPublishedApparentPlaces) {
    for (const auto& published : kPublished) {
        const RaDec computed = BodyOfDate(published.body, published.utcSeconds, nullptr);
        EXPECT_LT(Separation(computed, published.place), published.tolerance)
            << published.source << ": off by " << Separation(computed, published.place) / kArcsecond
            << "\"";
    }
}

struct SiteCase {
    const char* name;
    Site site;
};

const SiteCase kSites[] = {
    {"Greenwich", {51.4769 * kDegree, -0.0005 * kDegree, 46.0}},
    {"Boston", {42.3333 * kDegree, -71.0833 * kDegree, 20.0}},
    {"Siding Spring", {-31.2733 * kDegree, 149.0617 * kDegree, 1165.0}},
    {"Quito", {-0.22 * kDegree, -78.51 * kDegree, 2850.0}},
    {"Tromsoe", {69.65 * kDegree, 18.96 * kDegree, 10.0}},
};

// The site as seen from the Earth's centre: its distance from the centre
// (km) and the latitude of that radius, which is what parallax goes by.
struct GeocentricSite {
    double radiusKm;
    Site site;  // geocentric latitude, same longitude, on the centre's sphere
};

GeocentricSite GeocentricOf(const Site& site) {
    double xyz[3];
    eraGd2gc(ERFA_WGS84, site.longitude, site.latitude, site.heightMetres, xyz);
    const double equatorial = std::hypot(xyz[0], xyz[1]);
    return {eraPm(xyz) / 1000.0, {std::atan2(xyz[2], equatorial), site.longitude, 0.0}};
}

// From a site the Moon is displaced away from the geocentric zenith by its
// parallax, sin p = (rho / distance) sin z, z the topocentric angle from the
// site's geocentric radius: up to a degree at the horizon, nothing overhead.
// What the formula leaves out (diurnal aberration, 0.3" at most) is inside
// the 1" allowed.
TEST(BodyOfDate, TopocentricMoonIsLowerByItsParallax) {
    for (const auto& site : kSites) {
        const GeocentricSite centre = GeocentricOf(site.site);
        for (double instant : kInstants) {
            const RaDec geocentric = BodyOfDate(Body::Moon, instant, nullptr);
            const RaDec topocentric = BodyOfDate(Body::Moon, instant, &site.site);
            double moon[2][3];
            const Dates tt = TtOf(instant);
            eraMoon98(tt.tt1, tt.tt2, moon);
            const double distanceKm = eraPm(moon[0]) * ERFA_DAU / 1000.0;
            const double zenithDistance =
                ERFA_DPI / 2 - AltitudeOfDate(topocentric, instant, centre.site);
            const double parallax =
                std::asin(centre.radiusKm / distanceKm * std::sin(zenithDistance));
            const double shift = Separation(geocentric, topocentric);
            EXPECT_NEAR(shift, parallax, kArcsecond) << site.name << " at " << instant;
            EXPECT_LT(shift, 1.05 * kDegree) << site.name << " at " << instant;
            EXPECT_LT(AltitudeOfDate(topocentric, instant, site.site),
                      AltitudeOfDate(geocentric, instant, site.site))
                << site.name << " at " << instant;
        }
    }
}

// The planets and the Sun shift by arcseconds only: at most 8.8" for the Sun,
// 34" for Venus at its nearest (0.26 au), 24" for Mars at its nearest.
TEST(BodyOfDate, TopocentricPlanetsAndSunMoveByArcsecondsOnly) {
    for (Body body : {Body::Sun, Body::Mercury, Body::Venus, Body::Mars, Body::Jupiter,
                      Body::Saturn, Body::Uranus, Body::Neptune}) {
        for (double instant : kInstants) {
            const RaDec geocentric = BodyOfDate(body, instant, nullptr);
            const RaDec topocentric = BodyOfDate(body, instant, &kSites[1].site);
            EXPECT_LT(Separation(geocentric, topocentric), 35.0 * kArcsecond)
                << BodyName(body) << " at " << instant;
        }
    }
}

TEST(SolarSystem, IsAvailableWithErfa) {
    EXPECT_TRUE(SolarSystemAvailable());
}

}  // namespace
}  // namespace velno::astro
