// find, and the checks of goto <name>.
#include "name_commands.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "angles.h"
#include "base/shown_text.h"
#include "catalogue.h"
#include "catalogue_commands.h"
#include "commands.h"
#include "system.h"

namespace telescopectl {
namespace {

// How far ahead a rising is looked for (NextRisingUtc's span).
constexpr const char* kRisingSpan = "two days";

std::string KindOf(const NamedTarget& target) {
    if (target.object != nullptr) {
        return target.object->kind;
    }
    return *target.body == SunIndex() ? "the Sun" : target.name == "Moon" ? "the Moon" : "planet";
}

std::string Magnitude(double value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(value == std::round(value * 10) / 10 ? 1 : 2) << value;
    return text.str();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// One line of find: the name and the kind in columns at least two spaces
// apart (a script may cut the name at the first two spaces), then where.
void PrintFound(const NamedTarget& target, size_t nameWidth, double utcSeconds, std::ostream& out) {
    out << std::left << std::setw(static_cast<int>(nameWidth)) << target.name << std::setw(19)
        << KindOf(target);
    if (target.object != nullptr) {
        const SkyObject& o = *target.object;
        out << FormatRightAscension(o.raHours) << "  " << FormatDeclination(o.decDegrees)
            << " J2000";
        if (o.magnitude) {
            out << "   mag " << Magnitude(*o.magnitude);
        }
        if (!o.otherNames.empty()) {
            out << "   " << Joined(o.otherNames);
        }
    } else if (SolarSystemAvailable()) {
        const Equatorial now = SolarBodyOfDate(*target.body, utcSeconds, nullptr);
        out << FormatRightAscension(RadiansToHours(now.raRadians)) << "  "
            << FormatDeclination(RadiansToDegrees(now.decRadians)) << " now, of date (moves)";
    } else {
        out << "(no positions of the solar system in this build)";
    }
    out << "\n";
}

std::string SiteText(const KnownSite& where) {
    return FormatLatitude(where.site->latitudeDegrees) + " " +
           FormatLongitude(where.site->longitudeDegrees) + " (" + where.source + ")";
}

// Says when an object below the horizon comes up, or that it does not.
std::string RisingText(const NamedTarget& target, const Equatorial& ofDate, double utcSeconds,
                       const GeoSite& site) {
    const auto placeAt = [&](double t) {
        if (target.body) {
            return SolarBodyOfDate(*target.body, t, &site);
        }
        const SkyObject& o = *target.object;
        return CatalogueToDate({HoursToRadians(o.raHours), DegreesToRadians(o.decDegrees)}, t);
    };
    if (const auto rising = NextRisingUtc(placeAt, utcSeconds, site)) {
        return "it rises at " + LocalTimeText(*rising);
    }
    // A fixed star that never comes up here says so; anything else was only
    // looked for so far ahead.
    const double highest =
        90.0 - std::fabs(site.latitudeDegrees - RadiansToDegrees(ofDate.decRadians));
    if (target.object != nullptr && highest < 0) {
        return "it never rises at this latitude";
    }
    return std::string("it does not rise within the next ") + kRisingSpan;
}

// The place of date of `target` at `utcSeconds`, shown; nothing after an
// error when this build cannot compute it.
std::optional<Equatorial> PlaceOfDate(const NamedTarget& target, double utcSeconds,
                                      const KnownSite& where, std::ostream& out,
                                      std::ostream& err) {
    if (target.body) {
        if (!SolarSystemAvailable()) {
            err << "telescopectl: the positions of the Sun, the Moon and the planets need ERFA, "
                   "and this telescopectl was built without it\n";
            return std::nullopt;
        }
        const GeoSite* site = where.site ? &*where.site : nullptr;
        const Equatorial now = SolarBodyOfDate(*target.body, utcSeconds, site);
        out << target.name << ": " << KindOf(target) << ", "
            << (site != nullptr ? "seen from the site" : "seen from the Earth's centre (no site)")
            << "\n"
            << "is now   "
            << FormatPosition(RadiansToHours(now.raRadians), RadiansToDegrees(now.decRadians))
            << "   JNow\n";
        return now;
    }
    if (!CatalogueConversionAvailable()) {
        err << "telescopectl: pointing by name needs ERFA to turn the catalogue's J2000 position "
               "into today's, and this telescopectl was built without it\n";
        return std::nullopt;
    }
    const SkyObject& o = *target.object;
    out << o.name << ": " << o.kind;
    if (o.magnitude) {
        out << ", magnitude " << Magnitude(*o.magnitude);
    }
    if (!o.otherNames.empty()) {
        out << " (" << Joined(o.otherNames) << ")";
    }
    const Equatorial now =
        CatalogueToDate({HoursToRadians(o.raHours), DegreesToRadians(o.decDegrees)}, utcSeconds);
    out << "\nJ2000    " << FormatPosition(o.raHours, o.decDegrees) << "\n"
        << "is now   "
        << FormatPosition(RadiansToHours(now.raRadians), RadiansToDegrees(now.decRadians))
        << "   JNow\n";
    return now;
}

}  // namespace

int FindObjects(const std::string& text, std::ostream& out, std::ostream& err) {
    const std::vector<NamedTarget> found = FindNames(text);
    if (found.empty()) {
        const std::vector<std::string> near = ClosestNames(text);
        err << "telescopectl: no object's name contains \"" << velno::base::ShownText(text) << "\""
            << (near.empty() ? "" : "; the closest names: " + Joined(near)) << "\n";
        return kExitFailed;
    }
    size_t nameWidth = 0;
    for (const NamedTarget& target : found) {
        nameWidth = std::max(nameWidth, target.name.size() + 2);
    }
    const double now = UtcSecondsNow();
    for (const NamedTarget& target : found) {
        PrintFound(target, nameWidth, now, out);
    }
    return kExitOk;
}

std::optional<NamedTarget> NamedTargetOrError(const std::string& text, std::ostream& err) {
    if (auto target = LookUpName(text)) {
        return target;
    }
    const std::vector<std::string> near = ClosestNames(text);
    err << "telescopectl: no object is named \"" << velno::base::ShownText(text) << "\"";
    if (!near.empty()) {
        err << "; did you mean " << Joined(near) << "?";
    }
    err << " (`telescopectl find <part of a name>` lists the names)\n";
    return std::nullopt;
}

NamedGotoPlan PlanNamedGoto(const NamedTarget& target, double utcSeconds, const KnownSite& where,
                            std::ostream& out, std::ostream& err) {
    const std::optional<Equatorial> ofDate = PlaceOfDate(target, utcSeconds, where, out, err);
    if (!ofDate) {
        return {std::nullopt, kExitFailed};
    }
    if (!where.site || !SolarSystemAvailable()) {
        out << "Horizon  not checked: "
            << (where.site ? "this telescopectl was built without ERFA"
                           : "the site is not known (give --site LAT,LON, or keep [Site] "
                             "Latitude= and Longitude= in your settings)")
            << "; the telescope's own limits apply\n";
        return {ofDate, kExitOk};
    }
    const double altitude = AltitudeDegreesOfDate(*ofDate, utcSeconds, *where.site);
    if (altitude < 0.0) {
        err << "telescopectl: refused: " << target.name << " is below the horizon: altitude "
            << FormatDegrees(altitude) << " seen from " << SiteText(where) << "; "
            << RisingText(target, *ofDate, utcSeconds, *where.site)
            << ". Nothing was sent to the telescope.\n";
        return {std::nullopt, kExitFailed};
    }
    out << "Altitude " << FormatDegrees(altitude) << " seen from " << SiteText(where) << "\n";
    return {ofDate, kExitOk};
}

}  // namespace telescopectl
