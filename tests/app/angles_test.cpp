// Angles as users type them and as telescopectl shows them: tables of forms
// that must read to a value, forms that must be refused with a reason, and
// round trips through the display form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "angles.h"

namespace telescopectl {
namespace {

enum class Kind { Ra, Dec, Lat, Lon, Utc };

Reading Parse(Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::Ra:
            return ParseRightAscension(text);
        case Kind::Dec:
            return ParseDeclination(text);
        case Kind::Lat:
            return ParseLatitude(text);
        case Kind::Lon:
            return ParseLongitude(text);
        case Kind::Utc:
            return ParseUtcOffset(text);
    }
    return {};
}

struct GoodCase {
    const char* name;
    Kind kind;
    const char* text;
    double expected;  // hours for RA, minutes for UTC offsets, else degrees
};

class GoodAngle : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodAngle, ReadsToTheValue) {
    const GoodCase& c = GetParam();
    Reading reading = Parse(c.kind, c.text);
    ASSERT_TRUE(reading) << c.text << ": " << reading.error;
    EXPECT_NEAR(*reading.value, c.expected, 1e-9) << c.text;
}

constexpr double kOrionRa = 5 + 35 / 60.0 + 17 / 3600.0;
constexpr double kOrionRaTenth = 5 + 35 / 60.0 + 17.3 / 3600.0;
constexpr double kOrionDec = -(5 + 23 / 60.0 + 28 / 3600.0);

const GoodCase kGoodCases[] = {
    {"RaLetters", Kind::Ra, "05h35m17s", kOrionRa},
    {"RaLettersFraction", Kind::Ra, "05h35m17.3s", kOrionRaTenth},
    {"RaLettersBlanks", Kind::Ra, "5h 35m 17.3s", kOrionRaTenth},
    {"RaUpperCase", Kind::Ra, "05H35M17S", kOrionRa},
    {"RaColons", Kind::Ra, "5:35:17.3", kOrionRaTenth},
    {"RaBlanks", Kind::Ra, "5 35 17.3", kOrionRaTenth},
    {"RaDecimalMinutes", Kind::Ra, "5h35.3m", 5 + 35.3 / 60},
    {"RaColonMinutes", Kind::Ra, "5:35.3", 5 + 35.3 / 60},
    {"RaHoursOnly", Kind::Ra, "5h", 5.0},
    {"RaPlainHours", Kind::Ra, "5.5", 5.5},
    {"RaDegreesLetter", Kind::Ra, "83.82d", 83.82 / 15},
    {"RaDegreeSign", Kind::Ra, "83.82\xC2\xB0", 83.82 / 15},
    {"RaDegreesMinutes", Kind::Ra,
     "83\xC2\xB0"
     "49'",
     (83 + 49 / 60.0) / 15},
    {"RaZero", Kind::Ra, "0h0m0s", 0.0},
    {"RaPlusSign", Kind::Ra, "+12h", 12.0},
    {"DecUnicodeMarks", Kind::Dec,
     "-05\xC2\xB0"
     "23\xE2\x80\xB2"
     "28\xE2\x80\xB3",
     kOrionDec},
    {"DecUnicodeMinus", Kind::Dec,
     "\xE2\x88\x92"
     "05\xC2\xB0"
     "23\xE2\x80\xB2"
     "28\xE2\x80\xB3",
     kOrionDec},
    {"DecAsciiMarks", Kind::Dec,
     "-05\xC2\xB0"
     "23'28\"",
     kOrionDec},
    {"DecTwoApostrophes", Kind::Dec, "-05d23'28''", kOrionDec},
    {"DecColons", Kind::Dec, "-5:23:28", kOrionDec},
    {"DecLetters", Kind::Dec, "-05d23m28s", kOrionDec},
    {"DecDecimal", Kind::Dec, "-5.391", -5.391},
    {"DecPlus", Kind::Dec, "+38.78", 38.78},
    {"DecSignThenBlank", Kind::Dec, "- 5:23:28", kOrionDec},
    {"DecNegativeUnderOneDegree", Kind::Dec, "-00:30:00", -0.5},
    {"DecNegativeZeroDegreesLetters", Kind::Dec, "-0d30m", -0.5},
    {"DecPole", Kind::Dec, "90", 90.0},
    {"DecSouthPole", Kind::Dec, "-90d", -90.0},
    {"DecMasculineOrdinal", Kind::Dec, "45\xC2\xBA", 45.0},
    {"LatNorthSuffix", Kind::Lat, "51.4769N", 51.4769},
    {"LatSouthSuffix", Kind::Lat, "33.87S", -33.87},
    {"LatSouthLowerCase", Kind::Lat, "33.87 s", -33.87},
    {"LatSouthAfterSeconds", Kind::Lat, "33d52m12sS", -(33 + 52 / 60.0 + 12 / 3600.0)},
    {"LatMarksSouth", Kind::Lat,
     "33\xC2\xB0"
     "52'12\"S",
     -(33 + 52 / 60.0 + 12 / 3600.0)},
    {"LatPrefix", Kind::Lat, "N51.5", 51.5},
    {"LatSigned", Kind::Lat, "-33.87", -33.87},
    {"LonEast", Kind::Lon,
     "13\xC2\xB0"
     "24'E",
     13.4},
    {"LonWest", Kind::Lon, "118.24W", -118.24},
    {"LonWestSeconds", Kind::Lon, "0d0m5sW", -5 / 3600.0},
    {"LonSigned", Kind::Lon, "-118.24", -118.24},
    {"LonPrefixWest", Kind::Lon, "W 0.0015", -0.0015},
    {"LonLimit", Kind::Lon, "180E", 180.0},
    {"UtcHours", Kind::Utc, "+1", 60.0},
    {"UtcNegative", Kind::Utc, "-5", -300.0},
    {"UtcHalfHourColon", Kind::Utc, "+5:30", 330.0},
    {"UtcHalfHourDecimal", Kind::Utc, "5.5", 330.0},
    {"UtcNegativeHalfHour", Kind::Utc, "-3:30", -210.0},
    {"UtcPrefix", Kind::Utc, "UTC+2", 120.0},
    {"UtcZero", Kind::Utc, "0", 0.0},
};

INSTANTIATE_TEST_SUITE_P(Forms, GoodAngle, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    Kind kind;
    const char* text;
    const char* reason;  // a part of the message
};

class BadAngle : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadAngle, IsRefusedWithAReason) {
    const BadCase& c = GetParam();
    Reading reading = Parse(c.kind, c.text);
    ASSERT_FALSE(reading) << c.text << " read as " << reading.value.value_or(0);
    EXPECT_NE(reading.error.find(c.reason), std::string::npos) << reading.error;
    EXPECT_NE(reading.error.find(c.text), std::string::npos) << "the message quotes the input";
}

const BadCase kBadCases[] = {
    {"Empty", Kind::Ra, "", "no number"},
    {"SignOnly", Kind::Dec, "-", "no number"},
    {"Words", Kind::Ra, "orion", "unexpected"},
    {"RaTooLarge", Kind::Ra, "24h", "below 24"},
    {"RaPlainDegreesHint", Kind::Ra, "83.82", "83.82d"},
    {"RaNegative", Kind::Ra, "-1h", "never negative"},
    {"RaDegreesTooLarge", Kind::Ra, "360d", "below 360"},
    {"MinutesSixty", Kind::Ra, "5h60m", "below 60"},
    {"SecondsSixty", Kind::Dec, "5:10:60", "below 60"},
    {"FractionNotLast", Kind::Ra, "5.5h30m", "fraction"},
    {"TooManyFields", Kind::Dec, "1:2:3:4", "too many"},
    {"TrailingColon", Kind::Dec, "5:", "out of place"},
    {"MinutesFirst", Kind::Dec, "30m", "out of place"},
    {"TwoPoints", Kind::Dec, "5.3.2", "not a number"},
    {"DecBeyondPole", Kind::Dec, "91", "between -90 and 90"},
    {"DecInHours", Kind::Dec, "5h", "degrees, not hours"},
    {"DecGarbageAfter", Kind::Dec, "5x", "unexpected"},
    {"LatBeyondPole", Kind::Lat, "95N", "between -90 and 90"},
    {"LatEastLetter", Kind::Lat, "51E", "use N or S"},
    {"LatSignAndLetter", Kind::Lat, "-33S", "not both"},
    {"LatAmbiguousSeconds", Kind::Lat, "33d52m10s", "ambiguous"},
    {"LonNorthLetter", Kind::Lon, "13N", "use E or W"},
    {"LonBeyond", Kind::Lon, "181E", "between -180 and 180"},
    {"UtcTooFar", Kind::Utc, "+15", "between -14 and +14"},
    {"UtcSeconds", Kind::Utc, "1:00:00", "write hours"},
    {"UtcDegrees", Kind::Utc, "1d", "write hours"},
};

INSTANTIATE_TEST_SUITE_P(Forms, BadAngle, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    std::string (*format)(double);
    double value;
    const char* expected;
};

class Formatting : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formatting, ShowsTheAstronomersForm) {
    EXPECT_EQ(GetParam().format(GetParam().value), GetParam().expected);
}

const FormatCase kFormatCases[] = {
    {"RaOrion", FormatRightAscension, kOrionRaTenth, "05h35m17.3s"},
    {"RaRoundsUpIntoMinutes", FormatRightAscension, 5 + 35 / 60.0 + 59.97 / 3600, "05h36m00.0s"},
    {"RaWrapsAtMidnight", FormatRightAscension, 23.999999, "00h00m00.0s"},
    {"RaNegativeWraps", FormatRightAscension, -1.0, "23h00m00.0s"},
    {"DecOrion", FormatDeclination, kOrionDec,
     "-05\xC2\xB0"
     "23'28\""},
    {"DecPositiveSigned", FormatDeclination, 38.7836,
     "+38\xC2\xB0"
     "47'01\""},
    {"DecNegativeUnderOneDegree", FormatDeclination, -0.5,
     "-00\xC2\xB0"
     "30'00\""},
    {"DecTinyNegativeIsZero", FormatDeclination, -1e-7,
     "+00\xC2\xB0"
     "00'00\""},
    {"DecRoundsIntoDegrees", FormatDeclination, 9.99999,
     "+10\xC2\xB0"
     "00'00\""},
    {"AzimuthThreeDigits", FormatAzimuth, 5.5,
     "005\xC2\xB0"
     "30'00\""},
    {"AzimuthWraps", FormatAzimuth, -90.0,
     "270\xC2\xB0"
     "00'00\""},
    {"AzimuthJustBelowFullCircle", FormatAzimuth, 359.99999,
     "000\xC2\xB0"
     "00'00\""},
    {"LatitudeNorth", FormatLatitude, 51.4769,
     "51\xC2\xB0"
     "28'37\"N"},
    {"LatitudeSouth", FormatLatitude, -33.87,
     "33\xC2\xB0"
     "52'12\"S"},
    {"LongitudeWest", FormatLongitude, -0.0015,
     "000\xC2\xB0"
     "00'05\"W"},
    {"LongitudeEast", FormatLongitude, 13.4,
     "013\xC2\xB0"
     "24'00\"E"},
    {"Degrees", FormatDegrees, 83.8221, "83.822\xC2\xB0"},
    {"DegreesNegativeZero", FormatDegrees, -0.0001, "0.000\xC2\xB0"},
};

INSTANTIATE_TEST_SUITE_P(Forms, Formatting, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UtcOffsetFormat, ShowsSignHoursAndMinutes) {
    EXPECT_EQ(FormatUtcOffset(60), "+01:00");
    EXPECT_EQ(FormatUtcOffset(-300), "-05:00");
    EXPECT_EQ(FormatUtcOffset(330), "+05:30");
    EXPECT_EQ(FormatUtcOffset(-210), "-03:30");
    EXPECT_EQ(FormatUtcOffset(0), "+00:00");
}

// What telescopectl shows reads back to the same value, within the
// display's resolution, across the whole range.
TEST(RoundTrip, RightAscensionReadsBackWithinATenthOfASecond) {
    for (double hours = 0.0; hours < 24.0; hours += 0.123457) {
        const std::string shown = FormatRightAscension(hours);
        Reading back = ParseRightAscension(shown);
        ASSERT_TRUE(back) << shown << ": " << back.error;
        EXPECT_NEAR(*back.value, hours, 0.05 / 3600) << shown;
        EXPECT_EQ(FormatRightAscension(*back.value), shown);
    }
}

TEST(RoundTrip, DeclinationReadsBackWithinASecondOfArc) {
    for (double degrees = -90.0; degrees <= 90.0; degrees += 0.731) {
        const std::string shown = FormatDeclination(degrees);
        Reading back = ParseDeclination(shown);
        ASSERT_TRUE(back) << shown << ": " << back.error;
        EXPECT_NEAR(*back.value, degrees, 0.5 / 3600) << shown;
        EXPECT_EQ(FormatDeclination(*back.value), shown);
    }
}

TEST(RoundTrip, LatitudeAndLongitudeReadBack) {
    for (double degrees = -89.5; degrees <= 89.5; degrees += 3.77) {
        Reading lat = ParseLatitude(FormatLatitude(degrees));
        ASSERT_TRUE(lat) << lat.error;
        EXPECT_NEAR(*lat.value, degrees, 0.5 / 3600);
        Reading lon = ParseLongitude(FormatLongitude(degrees * 2));
        ASSERT_TRUE(lon) << lon.error;
        EXPECT_NEAR(*lon.value, degrees * 2, 0.5 / 3600);
    }
}

TEST(RoundTrip, UtcOffsetReadsBack) {
    for (int minutes = -14 * 60; minutes <= 14 * 60; minutes += 15) {
        Reading back = ParseUtcOffset(FormatUtcOffset(minutes));
        ASSERT_TRUE(back) << FormatUtcOffset(minutes) << ": " << back.error;
        EXPECT_EQ(*back.value, minutes);
    }
}

TEST(Units, ConversionsMeetAtTheLibrarysRadians) {
    EXPECT_NEAR(HoursToRadians(12.0), kPi, 1e-15);
    EXPECT_NEAR(DegreesToRadians(180.0), kPi, 1e-15);
    EXPECT_NEAR(RadiansToHours(HoursToRadians(kOrionRa)), kOrionRa, 1e-12);
    EXPECT_NEAR(RadiansToDegrees(DegreesToRadians(kOrionDec)), kOrionDec, 1e-12);
}

}  // namespace
}  // namespace telescopectl
