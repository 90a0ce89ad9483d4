// Objects by name: the Messier objects and the bright named stars of
// data/sky_objects.txt, and the Sun, the Moon and the planets.
//
// Names are compared case- and space-blind: "M42", "m 42", "Messier 42" and
// "  messier42 " all name M 42, as "alpha centauri" names Rigil Kentaurus.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telescopectl {

/// One object of the catalogue: a J2000 (ICRS) position for epoch J2000.0.
struct SkyObject {
    std::string name;  // as shown: "M 42", "Vega"
    std::string kind;  // "star", "nebula", "galaxy", ...
    double raHours = 0.0;
    double decDegrees = 0.0;
    std::optional<double> magnitude;
    std::vector<std::string> otherNames;  // "Messier 42", "Orion Nebula", ...
};

/// One line of the data file read, or why it cannot be.
struct SkyObjectReading {
    std::optional<SkyObject> object;
    std::string error;
};
/// Reads "name | kind | hh mm ss.ss | +dd mm ss.s | magnitude | other, names".
SkyObjectReading ReadSkyObject(std::string_view line);

/// The catalogue compiled into telescopectl, read once.
const std::vector<SkyObject>& SkyObjects();

/// The form names are compared in: lower case, with spaces, '-', '_', '.'
/// and apostrophes left out ("Bode's Galaxy" -> "bodesgalaxy").
std::string NameKey(std::string_view name);

/// What a name names: an object of the catalogue, or a body of the solar
/// system (by its index in SolarSystemNames(), solar_bodies.h).
struct NamedTarget {
    const SkyObject* object = nullptr;
    std::optional<int> body;
    std::string name;  // as shown
};

/// The object or body `text` names exactly (by any of its names); nothing
/// when it names none.
std::optional<NamedTarget> LookUpName(std::string_view text);

/// The shown names nearest to `text` (by edit distance on the compared
/// form, at most `count`, none that is too far off to be a slip of the
/// keyboard), nearest first.
std::vector<std::string> ClosestNames(std::string_view text, size_t count = 3);

/// Everything one of whose names contains `text` (compared form), exact
/// matches first, then names that start with it, then the rest, each in
/// catalogue order (bodies first). Every name contains "": an empty text
/// lists everything.
std::vector<NamedTarget> FindNames(std::string_view text);

}  // namespace telescopectl
