// The bodies' names, and finding a body by its name. Plain text, no ERFA:
// the same in every build.
#include <array>
#include <cctype>

#include "astro/solar_system.h"

namespace velno::astro {
namespace {

struct NamedBody {
    Body body;
    const char* name;
};

constexpr std::array<NamedBody, 9> kBodies{{
    {Body::Sun, "Sun"},
    {Body::Moon, "Moon"},
    {Body::Mercury, "Mercury"},
    {Body::Venus, "Venus"},
    {Body::Mars, "Mars"},
    {Body::Jupiter, "Jupiter"},
    {Body::Saturn, "Saturn"},
    {Body::Uranus, "Uranus"},
    {Body::Neptune, "Neptune"},
}};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lowerA = std::tolower(static_cast<unsigned char>(a[i]));
        const auto lowerB = std::tolower(static_cast<unsigned char>(b[i]));
        if (lowerA != lowerB) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* BodyName(Body body) {
    for (const auto& entry : kBodies) {
        if (entry.body == body) {
            return entry.name;
        }
    }
    return "?";  // not reached: every enumerator has its row
}

std::optional<Body> BodyByName(std::string_view name) {
    for (const auto& entry : kBodies) {
        if (SameIgnoringCase(name, entry.name)) {
            return entry.body;
        }
    }
    return std::nullopt;
}

}  // namespace velno::astro
