// The catalogue of named objects: every line of data/sky_objects.txt read,
// the Messier list whole, a sample of positions against an independent
// reference, and the look-up by name as a table (case, spacing, other
// names, unknown names with the closest ones).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "angles.h"
#include "sky_names.h"
#include "solar_bodies.h"

namespace telescopectl {
namespace {

std::vector<std::string> DataLines() {
    std::ifstream in(SKY_OBJECTS_FILE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

const SkyObject* Named(const std::string& name) {
    for (const SkyObject& object : SkyObjects()) {
        if (object.name == name) {
            return &object;
        }
    }
    return nullptr;
}

// Great-circle distance in arcseconds.
double ArcsecondsApart(double ra1Hours, double dec1Degrees, double ra2Hours, double dec2Degrees) {
    const double d1 = DegreesToRadians(dec1Degrees);
    const double d2 = DegreesToRadians(dec2Degrees);
    const double dra = HoursToRadians(ra1Hours - ra2Hours);
    const double x = std::cos(d2) * std::sin(dra);
    const double y = std::cos(d1) * std::sin(d2) - std::sin(d1) * std::cos(d2) * std::cos(dra);
    const double z = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(dra);
    return RadiansToDegrees(std::atan2(std::hypot(x, y), z)) * 3600.0;
}

TEST(SkyCatalogue, EveryLineOfTheDataFileIsRead) {
    const std::vector<std::string> lines = DataLines();
    ASSERT_FALSE(lines.empty()) << "cannot read " << SKY_OBJECTS_FILE;
    for (const std::string& line : lines) {
        const SkyObjectReading reading = ReadSkyObject(line);
        EXPECT_TRUE(reading.object) << line << ": " << reading.error;
    }
    EXPECT_EQ(SkyObjects().size(), lines.size());
}

TEST(SkyCatalogue, HoldsAllHundredAndTenMessierObjectsAndAHundredStars) {
    for (int n = 1; n <= 110; ++n) {
        EXPECT_NE(Named("M " + std::to_string(n)), nullptr) << "M " << n;
    }
    size_t stars = 0;
    for (const SkyObject& object : SkyObjects()) {
        stars += object.kind == "star";
    }
    EXPECT_GE(stars, 100u);
    EXPECT_EQ(SkyObjects().size(), 110 + stars);
}

TEST(SkyCatalogue, NoTwoObjectsAnswerToTheSameName) {
    std::map<std::string, std::string> owner;
    for (const std::string& body : SolarSystemNames()) {
        owner[NameKey(body)] = body;
    }
    for (const SkyObject& object : SkyObjects()) {
        std::vector<std::string> names{object.name};
        names.insert(names.end(), object.otherNames.begin(), object.otherNames.end());
        std::set<std::string> own;
        for (const std::string& name : names) {
            const std::string key = NameKey(name);
            EXPECT_TRUE(own.insert(key).second) << object.name << " lists " << name << " twice";
            const auto [at, inserted] = owner.emplace(key, object.name);
            EXPECT_TRUE(inserted || at->second == object.name)
                << name << " names both " << at->second << " and " << object.name;
        }
    }
}

struct BadRow {
    const char* name;
    const char* line;
};
class SkyObjectRow : public ::testing::TestWithParam<BadRow> {};

TEST_P(SkyObjectRow, IsRefused) {
    EXPECT_FALSE(ReadSkyObject(GetParam().line).object) << GetParam().line;
}

const BadRow kBadRows[] = {
    {"FiveFields", "Vega | star | 18 36 56.34 | +38 47 01.3 | 0.03"},
    {"NoName", " | star | 18 36 56.34 | +38 47 01.3 | 0.03 |"},
    {"HoursTooLarge", "X | star | 24 00 00.00 | +38 47 01.3 | 0.03 |"},
    {"MinutesTooLarge", "X | star | 18 60 00.00 | +38 47 01.3 | 0.03 |"},
    {"BeyondThePole", "X | star | 18 36 56.34 | +91 00 00.0 | 0.03 |"},
    {"TwoParts", "X | star | 18 36 | +38 47 01.3 | 0.03 |"},
    {"Words", "X | star | 18 36 56.34 | north | 0.03 |"},
    {"BadMagnitude", "X | star | 18 36 56.34 | +38 47 01.3 | bright |"},
    {"EmptyOtherName", "X | star | 18 36 56.34 | +38 47 01.3 | 0.03 | a, , b"},
};
INSTANTIATE_TEST_SUITE_P(Rows, SkyObjectRow, ::testing::ValuesIn(kBadRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SkyCatalogue, ReadsARowWithAndWithoutOtherNames) {
    const SkyObjectReading m42 =
        ReadSkyObject("M 42 | nebula | 05 35 17.10 | -05 23 25.0 | 4.0 | Messier 42, Orion Nebula");
    ASSERT_TRUE(m42.object) << m42.error;
    EXPECT_NEAR(m42.object->raHours, 5 + 35 / 60.0 + 17.1 / 3600.0, 1e-12);
    EXPECT_NEAR(m42.object->decDegrees, -(5 + 23 / 60.0 + 25.0 / 3600.0), 1e-12);
    EXPECT_EQ(m42.object->otherNames, (std::vector<std::string>{"Messier 42", "Orion Nebula"}));
    const SkyObjectReading alcor =
        ReadSkyObject("Alcor | star | 13 25 13.54 | +54 59 16.6 | 3.99 |");
    ASSERT_TRUE(alcor.object) << alcor.error;
    EXPECT_TRUE(alcor.object->otherNames.empty());
    EXPECT_EQ(*alcor.object->magnitude, 3.99);
    const SkyObjectReading m24 =
        ReadSkyObject("M 24 | star cloud | 18 18 48.00 | -18 33 00.0 | - | Messier 24");
    ASSERT_TRUE(m24.object) << m24.error;
    EXPECT_FALSE(m24.object->magnitude);
}

// A sample checked against sources other than the ones the file was built
// from (the IAU Catalog of Star Names and Southern Stars' Messier table):
// - stars: SIMBAD (CDS, Strasbourg), basic data, "Coordinates(ICRS,
//   ep=J2000,eq=2000)", from the revised Hipparcos reduction (van Leeuwen
//   2007, A&A 474, 653). Tolerance 2": the file rounds to 0.01 s and 0.1".
// - Messier objects: the table of Wikipedia's "List of Messier objects"
//   (as of 2021), whose positions are SIMBAD's. Tolerance 1': catalogues
//   put the centre of an extended object in different places by tens of
//   arcseconds; 1' is still far inside any eyepiece's field. (M 40 is in
//   the sample because the first source had its declination 3 degrees
//   off, +55 for +58.)
struct Reference {
    const char* name;
    const char* ra;   // "hh mm ss.sss"
    const char* dec;  // "+dd mm ss.ss"
    double toleranceArcseconds;
};
class SkyCataloguePosition : public ::testing::TestWithParam<Reference> {};

double Sexagesimal(const std::string& text) {
    const bool negative = text[0] == '-';
    double a = 0, b = 0, c = 0;
    std::sscanf(text.c_str() + (text[0] == '-' || text[0] == '+'), "%lf %lf %lf", &a, &b, &c);
    const double value = a + b / 60.0 + c / 3600.0;
    return negative ? -value : value;
}

TEST_P(SkyCataloguePosition, AgreesWithTheReference) {
    const Reference& r = GetParam();
    const SkyObject* object = Named(r.name);
    ASSERT_NE(object, nullptr) << r.name;
    EXPECT_LE(
        ArcsecondsApart(object->raHours, object->decDegrees, Sexagesimal(r.ra), Sexagesimal(r.dec)),
        r.toleranceArcseconds)
        << r.name;
}

const Reference kReferences[] = {
    {"Sirius", "06 45 08.91728", "-16 42 58.0171", 2},
    {"Canopus", "06 23 57.10988", "-52 41 44.3810", 2},
    {"Vega", "18 36 56.33635", "+38 47 01.2802", 2},
    {"Betelgeuse", "05 55 10.30536", "+07 24 25.4304", 2},
    {"Polaris", "02 31 49.09456", "+89 15 50.7923", 2},
    {"Arcturus", "14 15 39.67207", "+19 10 56.6730", 2},
    {"Antares", "16 29 24.45970", "-26 25 55.2094", 2},
    {"Spica", "13 25 11.57937", "-11 09 40.7501", 2},
    {"Capella", "05 16 41.35871", "+45 59 52.7693", 2},
    {"Pollux", "07 45 18.94987", "+28 01 34.3160", 2},
    {"M 1", "05 34 31.94", "+22 00 52.2", 60},
    {"M 3", "13 42 11.62", "+28 22 38.2", 60},
    {"M 13", "16 41 41.24", "+36 27 35.5", 60},
    {"M 27", "19 59 36.340", "+22 43 16.09", 60},
    {"M 31", "00 42 44.3", "+41 16 09", 60},
    {"M 40", "12 22 12.5", "+58 04 59", 60},
    {"M 42", "05 35 17.3", "-05 23 28", 60},
    {"M 57", "18 53 35.079", "+33 01 45.03", 60},
    {"M 81", "09 55 33.2", "+69 03 55", 60},
    {"M 87", "12 30 49.42338", "+12 23 28.0439", 60},
    {"M 97", "11 14 47.734", "+55 01 08.50", 60},
    {"M 104", "12 39 59.4", "-11 37 23", 60},
};
INSTANTIATE_TEST_SUITE_P(Sample, SkyCataloguePosition, ::testing::ValuesIn(kReferences),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

// What each way of writing a name finds.
struct Lookup {
    const char* name;
    const char* typed;
    const char* found;  // the name shown
    bool body;
};
class NameLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(NameLookup, FindsTheObject) {
    const auto target = LookUpName(GetParam().typed);
    ASSERT_TRUE(target) << GetParam().typed;
    EXPECT_EQ(target->name, GetParam().found);
    EXPECT_EQ(target->body.has_value(), GetParam().body);
    EXPECT_EQ(target->object != nullptr, !GetParam().body);
}

const Lookup kLookups[] = {
    {"MessierNoSpace", "M42", "M 42", false},
    {"MessierLowerWithSpace", "m 31", "M 31", false},
    {"MessierOne", "M 1", "M 1", false},
    {"MessierHundredAndTen", "m110", "M 110", false},
    {"MessierWrittenOut", "Messier 42", "M 42", false},
    {"MessierWrittenOutJoined", "messier42", "M 42", false},
    {"MessierCommonName", "orion nebula", "M 42", false},
    {"MessierCommonNameJoined", "ANDROMEDAGALAXY", "M 31", false},
    {"Pleiades", "Pleiades", "M 45", false},
    {"Apostrophe", "bodes galaxy", "M 81", false},
    {"StarPlain", "Vega", "Vega", false},
    {"StarSpaces", "  Vega ", "Vega", false},
    {"StarUpper", "BETELGEUSE", "Betelgeuse", false},
    {"TwoWordStar", "rigil kentaurus", "Rigil Kentaurus", false},
    {"TwoWordStarJoined", "RigilKentaurus", "Rigil Kentaurus", false},
    {"BayerWrittenOut", "alpha centauri", "Rigil Kentaurus", false},
    {"BayerAbbreviated", "alf Lyr", "Vega", false},
    {"BayerNumbered", "alpha2 Canum Venaticorum", "Cor Caroli", false},
    {"OtherStarName", "north star", "Polaris", false},
    {"Planet", "Jupiter", "Jupiter", true},
    {"PlanetUpper", "SATURN", "Saturn", true},
    {"Moon", "moon", "Moon", true},
    {"SunSpaces", " sun ", "Sun", true},
};
INSTANTIATE_TEST_SUITE_P(Names, NameLookup, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

// Names nobody has, and what is offered instead.
struct Unknown {
    const char* name;
    const char* typed;
    std::vector<std::string> offered;  // all among the closest names; empty: none at all
};
class UnknownName : public ::testing::TestWithParam<Unknown> {};

TEST_P(UnknownName, IsNotFoundAndTheClosestNamesAreOffered) {
    EXPECT_FALSE(LookUpName(GetParam().typed)) << GetParam().typed;
    const std::vector<std::string> closest = ClosestNames(GetParam().typed);
    EXPECT_LE(closest.size(), 3u);
    if (GetParam().offered.empty()) {
        EXPECT_TRUE(closest.empty()) << closest.front();
    }
    for (const std::string& name : GetParam().offered) {
        EXPECT_NE(std::find(closest.begin(), closest.end(), name), closest.end())
            << GetParam().typed << " should offer " << name;
    }
}

const Unknown kUnknowns[] = {
    {"Transposed", "Betelguese", {"Betelgeuse"}},
    {"MissingLetter", "Jupitr", {"Jupiter"}},
    {"SwappedLetters", "Siruis", {"Sirius"}},
    {"MessierBeyondTheList", "M 111", {"M 11", "M 110"}},
    {"MessierZero", "M0", {"M 1"}},
    {"WrongGreek", "alpha lyra", {"Vega"}},
    {"Nonsense", "xyzzy plugh", {}},
    {"Empty", "   ", {}},
};
INSTANTIATE_TEST_SUITE_P(Names, UnknownName, ::testing::ValuesIn(kUnknowns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindNames, ExactMatchFirstThenThoseThatStartSoThenTheRest) {
    const std::vector<NamedTarget> found = FindNames("m4");
    ASSERT_GE(found.size(), 11u);
    EXPECT_EQ(found[0].name, "M 4");
    EXPECT_EQ(found[1].name, "M 40");
    EXPECT_EQ(found[10].name, "M 49");
}

TEST(FindNames, SearchesEveryNameOfAnObject) {
    std::vector<std::string> names;
    for (const NamedTarget& target : FindNames("Nebula")) {
        names.push_back(target.name);
    }
    for (const char* expected : {"M 1", "M 42", "M 57", "M 97"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    EXPECT_TRUE(FindNames("zzzz").empty());
    EXPECT_EQ(FindNames(" ").size(), SolarSystemNames().size() + SkyObjects().size());
}

}  // namespace
}  // namespace telescopectl
