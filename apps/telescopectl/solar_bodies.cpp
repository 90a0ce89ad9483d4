// telescopectl's use of astro/solar_system.h and astro/horizon.h.
#include "solar_bodies.h"

#include <cmath>

#include "angles.h"
#include "astro/horizon.h"
#include "astro/solar_system.h"

namespace telescopectl {
namespace {

namespace astro = velno::astro;

constexpr astro::Body kBodies[] = {astro::Body::Sun,    astro::Body::Moon,   astro::Body::Mercury,
                                   astro::Body::Venus,  astro::Body::Mars,   astro::Body::Jupiter,
                                   astro::Body::Saturn, astro::Body::Uranus, astro::Body::Neptune};
constexpr int kBodyCount = static_cast<int>(sizeof kBodies / sizeof kBodies[0]);

astro::Site ToSite(const GeoSite& site) {
    return {DegreesToRadians(site.latitudeDegrees), DegreesToRadians(site.longitudeDegrees), 0.0};
}

}  // namespace

bool SolarSystemAvailable() {
    return astro::SolarSystemAvailable();
}

const std::vector<std::string>& SolarSystemNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (astro::Body body : kBodies) {
            all.emplace_back(astro::BodyName(body));
        }
        return all;
    }();
    return names;
}

std::optional<int> SolarBodyByName(std::string_view name) {
    const auto body = astro::BodyByName(name);
    for (int i = 0; body && i < kBodyCount; ++i) {
        if (kBodies[i] == *body) {
            return i;
        }
    }
    return std::nullopt;
}

int SunIndex() {
    return 0;
}

Equatorial SolarBodyOfDate(int index, double utcSeconds, const GeoSite* site) {
    const astro::Site where = site != nullptr ? ToSite(*site) : astro::Site{};
    const astro::RaDec place =
        astro::BodyOfDate(kBodies[index], utcSeconds, site != nullptr ? &where : nullptr);
    return {place.ra, place.dec};
}

double AltitudeDegreesOfDate(const Equatorial& ofDate, double utcSeconds, const GeoSite& site) {
    return RadiansToDegrees(
        astro::AltitudeOfDate({ofDate.raRadians, ofDate.decRadians}, utcSeconds, ToSite(site)));
}

std::optional<double> NextRisingUtc(const std::function<Equatorial(double)>& placeAt,
                                    double utcSeconds, const GeoSite& site) {
    const auto place = [&placeAt](double t) {
        const Equatorial at = placeAt(t);
        return astro::RaDec{at.raRadians, at.decRadians};
    };
    return astro::NextRising(place, utcSeconds, ToSite(site));
}

}  // namespace telescopectl
