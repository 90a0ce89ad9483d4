// The catalogue of named objects and the look-up by name.
#include "sky_names.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "sky_objects_table.h"
#include "solar_bodies.h"

namespace telescopectl {
namespace {

// The result is a view into the same characters, so it lives only as long as the caller's text.
// The cast is needed because std::isspace is undefined for negative values, which bytes above 127
// have where char is signed.
std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Empty parts are kept, so n separators always give n + 1 parts. ReadSkyObject relies on this: a
// row that ends in '|' still has its sixth field, just an empty one.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        // For the last part end is npos; the length is then at least what remains, and substr cuts
        // it to the end of the text.
        parts.push_back(Trim(text.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// "hh mm ss.s" or "+dd mm ss.s": three numbers, the first signed; nothing
// when the text is not that or a part is out of range.
std::optional<double> ReadSexagesimal(std::string_view text, double firstLimit) {
    // strtod needs a terminated string, which a view does not promise.
    const std::string copy(text);
    const char* cursor = copy.c_str();
    while (*cursor == ' ') {
        ++cursor;
    }
    // The sign is taken from the text, not from the number: "-00 30 00" has a first part of minus
    // zero, which no comparison tells from zero, yet it must give -0.5.
    const bool negative = *cursor == '-';
    double parts[3];
    for (double& part : parts) {
        char* end = nullptr;
        part = std::strtod(cursor, &end);
        if (end == cursor) {
            return std::nullopt;
        }
        cursor = end;
    }
    while (*cursor == ' ') {
        ++cursor;
    }
    const double first = std::abs(parts[0]);
    // Trailing text fails the whole reading, and minutes and seconds must lie in [0, 60), so only
    // the first part may carry a sign.
    if (*cursor != '\0' || first > firstLimit || parts[1] < 0 || parts[1] >= 60 || parts[2] < 0 ||
        parts[2] >= 60) {
        return std::nullopt;
    }
    // "05 35 17.3" gives 5 + 0.58333 + 0.00481 = 5.58814. The sign goes on last, so minutes and
    // seconds extend a negative value away from zero.
    const double value = first + parts[1] / 60.0 + parts[2] / 3600.0;
    return negative ? -value : value;
}

// An empty result has ok set and means that no magnitude is given, written "-". When ok is false
// the returned number means nothing.
std::optional<double> ReadMagnitude(std::string_view text, bool& ok) {
    ok = true;
    if (text == "-") {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    ok = !copy.empty() && *end == '\0';
    return value;
}

// Every name an object is found by: the shown one and the others.
std::vector<std::string> NamesOf(const SkyObject& object) {
    std::vector<std::string> names{object.name};
    names.insert(names.end(), object.otherNames.begin(), object.otherNames.end());
    return names;
}

// Counts the insertions, deletions and replacements that turn a into b, keeping a single row of
// the usual table: "vega" to "viga" is 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Each thing that can be named, with all its names in compared form.
struct Candidate {
    NamedTarget target;
    std::vector<std::string> keys;
};

// Built once, on first use. The targets point into the static vector of SkyObjects(), which never
// changes after it is filled, so the pointers stay valid. Bodies go in first, which sets the order
// in which look-ups and searches meet them.
const std::vector<Candidate>& Candidates() {
    static const std::vector<Candidate> candidates = [] {
        std::vector<Candidate> all;
        const std::vector<std::string>& bodies = SolarSystemNames();
        for (size_t i = 0; i < bodies.size(); ++i) {
            all.push_back(
                {NamedTarget{nullptr, static_cast<int>(i), bodies[i]}, {NameKey(bodies[i])}});
        }
        for (const SkyObject& object : SkyObjects()) {
            Candidate candidate{NamedTarget{&object, std::nullopt, object.name}, {}};
            for (const std::string& name : NamesOf(object)) {
                candidate.keys.push_back(NameKey(name));
            }
            all.push_back(std::move(candidate));
        }
        return all;
    }();
    return candidates;
}

}  // namespace

SkyObjectReading ReadSkyObject(std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, '|');
    if (fields.size() != 6) {
        return {std::nullopt, "not six fields separated by '|'"};
    }
    SkyObject object;
    object.name = std::string(fields[0]);
    object.kind = std::string(fields[1]);
    // The limit applies to the first part alone. 23 lets RA run up to just below 24 hours, while a
    // declination of "90 30 00" passes here and is caught below as 90.5.
    const auto ra = ReadSexagesimal(fields[2], 23);
    const auto dec = ReadSexagesimal(fields[3], 90);
    bool magnitudeOk = false;
    object.magnitude = ReadMagnitude(fields[4], magnitudeOk);
    if (object.name.empty() || object.kind.empty()) {
        return {std::nullopt, "no name or no kind"};
    }
    if (!ra || !dec || *ra < 0 || std::abs(*dec) > 90 || !magnitudeOk) {
        return {std::nullopt, "a bad RA, Dec or magnitude"};
    }
    object.raHours = *ra;
    object.decDegrees = *dec;
    if (!fields[5].empty()) {
        for (std::string_view other : Split(fields[5], ',')) {
            if (other.empty()) {
                return {std::nullopt, "an empty other name"};
            }
            object.otherNames.emplace_back(other);
        }
    }
    return {object, ""};
}

const std::vector<SkyObject>& SkyObjects() {
    static const std::vector<SkyObject> objects = [] {
        std::vector<SkyObject> all;
        for (size_t i = 0; i < kSkyObjectRowCount; ++i) {
            // The rows are checked by the tests; a bad one is left out.
            SkyObjectReading reading = ReadSkyObject(kSkyObjectRows[i]);
            if (reading.object) {
                all.push_back(std::move(*reading.object));
            }
        }
        return all;
    }();
    return objects;
}

std::string NameKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isspace(u) || c == '-' || c == '_' || c == '.' || c == '\'') {
            continue;
        }
        key += static_cast<char>(std::tolower(u));
    }
    return key;
}

std::optional<NamedTarget> LookUpName(std::string_view text) {
    // Bodies have their own look-up, tried before the catalogue; a hit carries an index and no
    // object pointer.
    if (auto body = SolarBodyByName(Trim(text))) {
        return NamedTarget{nullptr, body, SolarSystemNames()[*body]};
    }
    const std::string key = NameKey(text);
    // Text such as "-" or " . " has nothing left in compared form and names nothing.
    if (key.empty()) {
        return std::nullopt;
    }
    for (const Candidate& candidate : Candidates()) {
        if (std::find(candidate.keys.begin(), candidate.keys.end(), key) != candidate.keys.end()) {
            return candidate.target;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ClosestNames(std::string_view text, size_t count) {
    const std::string key = NameKey(text);
    if (key.empty()) {
        return {};
    }
    // A slip of the keyboard: up to a third of the letters, at least two.
    const size_t farthest = std::max<size_t>(2, key.size() / 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const Candidate& candidate : Candidates()) {
        // An object counts by its nearest name, so it is offered at most once, under its shown
        // name, even when the slip was in another name.
        size_t best = std::numeric_limits<size_t>::max();
        for (const std::string& name : candidate.keys) {
            best = std::min(best, EditDistance(key, name));
        }
        // A key of five letters may be two edits away, one of twelve letters four.
        if (best <= farthest) {
            near.emplace_back(best, candidate.target.name);
        }
    }
    // The stable sort keeps catalogue order among names that are equally near.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (size_t i = 0; i < near.size() && names.size() < count; ++i) {
        names.push_back(near[i].second);
    }
    return names;
}

std::vector<NamedTarget> FindNames(std::string_view text) {
    const std::string key = NameKey(text);
    std::vector<NamedTarget> ranked[3];  // exact, start, contain
    for (const Candidate& candidate : Candidates()) {
        // 3 means no match and lies outside ranked, so it must not be used as an index.
        int rank = 3;
        for (const std::string& name : candidate.keys) {
            const size_t at = name.find(key);
            if (at != std::string::npos) {
                // A name that contains the key and has the same length is equal to it. For "m4",
                // the name "m4" ranks 0, "m42" ranks 1 and "ngcm4" would rank 2. The best rank
                // among an object's names decides.
                rank = std::min(rank, name.size() == key.size() ? 0 : at == 0 ? 1 : 2);
            }
        }
        if (rank < 3) {
            ranked[rank].push_back(candidate.target);
        }
    }
    std::vector<NamedTarget> found;
    for (auto& group : ranked) {
        found.insert(found.end(), group.begin(), group.end());
    }
    return found;
}

}  // namespace telescopectl
