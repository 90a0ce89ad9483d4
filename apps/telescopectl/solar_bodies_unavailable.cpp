// telescopectl without the library's solar-system arithmetic (a build
// without ERFA): the bodies are known by name only, and nothing has an
// altitude.
#include "solar_bodies.h"

#include <cctype>

namespace telescopectl {

bool SolarSystemAvailable() {
    return false;
}

const std::vector<std::string>& SolarSystemNames() {
    static const std::vector<std::string> names = {"Sun",     "Moon",   "Mercury", "Venus",  "Mars",
                                                   "Jupiter", "Saturn", "Uranus",  "Neptune"};
    return names;
}

std::optional<int> SolarBodyByName(std::string_view name) {
    const std::vector<std::string>& names = SolarSystemNames();
    for (size_t i = 0; i < names.size(); ++i) {
        bool same = names[i].size() == name.size();
        for (size_t c = 0; same && c < name.size(); ++c) {
            same = std::tolower(static_cast<unsigned char>(name[c])) ==
                   std::tolower(static_cast<unsigned char>(names[i][c]));
        }
        if (same) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int SunIndex() {
    return 0;
}

Equatorial SolarBodyOfDate(int, double, const GeoSite*) {
    return {};
}

double AltitudeDegreesOfDate(const Equatorial&, double, const GeoSite&) {
    return 90.0;
}

std::optional<double> NextRisingUtc(const std::function<Equatorial(double)>&, double,
                                    const GeoSite&) {
    return std::nullopt;
}

}  // namespace telescopectl
