// LX200 bytes as tables of cases, most of them captured from real clients.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/lx200_codec.h"

namespace velno::sim::lx200 {
namespace {

// Runs the LX200 codec over tables: chunks of bytes into frames, numbers into reply text, and
// argument text into optional values. Each table has one parameterised test that applies the same
// check to every row, and the row's name becomes part of the test's name. The reply and argument
// tables hold plain function pointers, so small wrappers bring functions with other signatures
// into the one shape. Longitudes and UTC offsets change sign between the line and the value, in
// both directions.
std::string CaseName(const char* name) {
    return name;
}

// ---- framing ---------------------------------------------------------------
struct FramerCase {
    // googletest builds the test name from this, so it must be unique within its table and free of
    // spaces and punctuation.
    const char* name;
    // Fed in order to one Framer, so a command may be spread over several of them.
    std::vector<std::string> chunks;
    // What all chunks together yield. An acknowledge byte gives {true, ""}; a command gives false
    // and its text without the leading colon and the closing hash.
    std::vector<Frame> frames;
};

class FramerTest : public ::testing::TestWithParam<FramerCase> {};

TEST_P(FramerTest, CutsTheStreamIntoFrames) {
    Framer framer;
    std::vector<Frame> frames;
    for (const std::string& chunk : GetParam().chunks) {
        // Feed returns only the frames completed by this chunk, possibly none. In SplitAnywhere
        // the first three chunks give nothing and the lone "#" releases "Sd-12*20:44", so the
        // framer has to keep the unfinished part between calls.
        for (Frame& frame : framer.Feed(chunk)) {
            frames.push_back(frame);
        }
    }
    EXPECT_EQ(frames, GetParam().frames);
}

// Byte 0x06 is a frame of its own outside a command but plain data inside one. A hash with no
// command open yields no frame. The command of 100 letters is dropped up to its hash, and the :GR#
// behind it is still read, so an overlong command does not cost the next one.
INSTANTIATE_TEST_SUITE_P(
    Streams, FramerTest,
    ::testing::Values(
        FramerCase{"Ack", {"\x06"}, {{true, ""}}},
        FramerCase{"OneCommand", {":GR#"}, {{false, "GR"}}},
        FramerCase{"BurstFromTheClassicDriver", {":U#:GR#"}, {{false, "U"}, {false, "GR"}}},
        FramerCase{"ColonsInsideArePartOfTheCommand", {":Sr05:30:00#"}, {{false, "Sr05:30:00"}}},
        FramerCase{"SplitAnywhere", {":S", "d-12*2", "0:44", "#"}, {{false, "Sd-12*20:44"}}},
        FramerCase{"LoneHashBeforeCommand", {"#:GR#"}, {{false, "GR"}}},
        FramerCase{"HashEndsAHalfCommand", {":GR", "#", ":GD#"}, {{false, "GR"}, {false, "GD"}}},
        FramerCase{"NoiseOutsideIsSkipped", {"xyz\r\n:GD#"}, {{false, "GD"}}},
        FramerCase{"AckInsideACommandIsData", {":G\x06#"}, {{false, "G\x06"}}},
        FramerCase{
            "EndlessCommandIsDropped", {":" + std::string(100, 'A') + "#:GR#"}, {{false, "GR"}}}),
    [](const auto& info) { return CaseName(info.param.name); });

// ---- replies ---------------------------------------------------------------
struct FormatCase {
    const char* name;
    // Takes the value alone, which is why the precision has to be fixed by a wrapper such as
    // RaHigh or RaLow.
    std::string (*format)(double);
    double value;
    const char* text;
};

std::string RaHigh(double hours) {
    return FormatRa(hours, Precision::kHigh);
}
std::string RaLow(double hours) {
    return FormatRa(hours, Precision::kLow);
}
std::string DecHigh(double degrees) {
    return FormatSignedDegrees(degrees, Precision::kHigh);
}
std::string DecLow(double degrees) {
    return FormatSignedDegrees(degrees, Precision::kLow);
}
std::string AzHigh(double degrees) {
    return FormatAzimuth(degrees, Precision::kHigh);
}
std::string AzLow(double degrees) {
    return FormatAzimuth(degrees, Precision::kLow);
}
// The table carries doubles; its offsets are whole minutes, so the cast loses nothing.
std::string Offset(double minutes) {
    return FormatUtcOffset(static_cast<int>(minutes));
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesTheLineForm) {
    EXPECT_EQ(GetParam().format(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FormatTest,
    ::testing::Values(
        FormatCase{"RaHigh", RaHigh, 2.5, "02:30:00"}, FormatCase{"RaLow", RaLow, 2.5, "02:30.0"},
        FormatCase{"RaRoundsUpIntoNextMinute", RaHigh, 5 + 29 / 60.0 + 59.7 / 3600, "05:30:00"},
        FormatCase{"RaWrapsAtTwentyFour", RaHigh, 23.99999, "00:00:00"},
        FormatCase{"RaLowTenths", RaLow, 5 + 30.46 / 60, "05:30.5"},
        FormatCase{"DecHigh", DecHigh, 45.25, "+45*15:00"},
        FormatCase{"DecLow", DecLow, 45.25, "+45*15"},
        FormatCase{"DecNegative", DecHigh, -(12 + 20 / 60.0 + 44 / 3600.0), "-12*20:44"},
        FormatCase{"DecNegativeBelowOneDegree", DecLow, -0.5, "-00*30"},
        FormatCase{"DecNegativeRoundingToZero", DecHigh, -0.0001, "+00*00:00"},
        FormatCase{"DecSouthPole", DecHigh, -90, "-90*00:00"},
        FormatCase{"AzimuthHigh", AzHigh, 123.25, "123*15:00"},
        FormatCase{"AzimuthLow", AzLow, 5.5, "005*30"},
        FormatCase{"AzimuthWraps", AzHigh, 359.99999, "000*00:00"},
        FormatCase{"Latitude", FormatLatitude, 48, "+48*00"},
        FormatCase{"LatitudeSouth", FormatLatitude, -33.9, "-33*54"},
        FormatCase{"LongitudeEastGoesOutNegative", FormatLongitude, 11.5, "-011*30"},
        FormatCase{"LongitudeWestGoesOutPositive", FormatLongitude, -118.5, "+118*30"},
        FormatCase{"OffsetEastOfUtcIsNegative", Offset, 60, "-01"},
        FormatCase{"OffsetWestOfUtcIsPositive", Offset, -300, "+05"},
        FormatCase{"OffsetHalfHours", Offset, -330, "+05.5"},
        FormatCase{"OffsetZero", Offset, 0, "+00"}),
    [](const auto& info) { return CaseName(info.param.name); });

TEST(FormatDateTime, WritesMonthFirstAndCutsSeconds) {
    // The 59.9 seconds come out as 59. Rounding up here would give 13:30:60 or force a carry into
    // the minute.
    const CivilTime time{2026, 12, 15, 13, 30, 59.9};
    EXPECT_EQ(FormatDate(time), "12/15/26");
    EXPECT_EQ(FormatTime(time), "13:30:59");
}

// ---- arguments -------------------------------------------------------------
struct ParseCase {
    const char* name;
    // An empty result means the text was refused.
    std::optional<double> (*parse)(std::string_view);
    const char* text;
    std::optional<double> value;
};

// Shares its name with the formatting wrapper above; the pointer type in each table picks the
// right overload. It widens whole minutes to double and passes a refusal on as a refusal.
std::optional<double> Offset(std::string_view text) {
    const std::optional<int> minutes = ParseUtcOffset(text);
    return minutes ? std::optional<double>(*minutes) : std::nullopt;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsWhatClientsSend) {
    const std::optional<double> value = GetParam().parse(GetParam().text);
    // Must come first and must be fatal: once both sides agree on having a value, the check on
    // value alone covers both dereferences below.
    ASSERT_EQ(value.has_value(), GetParam().value.has_value());
    if (value) {
        EXPECT_NEAR(*value, *GetParam().value, 1e-9);
    }
}

// The sign is read apart from the number, so -00*30 gives -0.5. A longitude may also count
// westward through the full turn: 348*36 is 348.6 west, hence 360 - 348.6 = 11.4 east. The pole
// itself is accepted and 91 degrees refused. The literal with \xDF is split in two because a hex
// escape would otherwise swallow the digits of 15.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseTest,
    ::testing::Values(ParseCase{"RaHigh", ParseRa, "05:30:00", 5.5},
                      ParseCase{"RaLow", ParseRa, "05:30.0", 5.5},
                      ParseCase{"RaLowTenths", ParseRa, "06:15.3", 6 + 15.3 / 60},
                      ParseCase{"RaWithLeadingSpace", ParseRa, " 05:30:00", 5.5},
                      ParseCase{"RaHour24Refused", ParseRa, "24:00:00", std::nullopt},
                      ParseCase{"RaMinute60Refused", ParseRa, "05:60:00", std::nullopt},
                      ParseCase{"RaGarbageRefused", ParseRa, "5h30m", std::nullopt},
                      ParseCase{"RaTrailingRefused", ParseRa, "05:30:00x", std::nullopt},
                      ParseCase{"RaEmptyRefused", ParseRa, "", std::nullopt},
                      ParseCase{"DecHigh", ParseDec, "-12*20:44", -(12 + 20 / 60.0 + 44 / 3600.0)},
                      ParseCase{"DecLow", ParseDec, "+20*30", 20.5},
                      ParseCase{"DecNegativeZeroKeepsSign", ParseDec, "-00*30", -0.5},
                      ParseCase{"DecDegreeByte", ParseDec,
                                "+45\xDF"
                                "15:00",
                                45.25},
                      ParseCase{"DecApostropheSeparator", ParseDec, "+45*15'00", 45.25},
                      ParseCase{"DecBeyondPoleRefused", ParseDec, "+91*00:00", std::nullopt},
                      ParseCase{"DecPole", ParseDec, "+90*00:00", 90},
                      ParseCase{"DecMissingMinutesRefused", ParseDec, "+45*", std::nullopt},
                      ParseCase{"Latitude", ParseLatitude, "+52*30", 52.5},
                      ParseCase{"LatitudeSouth", ParseLatitude, "-33*54", -33.9},
                      ParseCase{"LongitudeEastArrivesNegative", ParseLongitude, "-13*24", 13.4},
                      ParseCase{"LongitudeWestArrivesPositive", ParseLongitude, "118*30", -118.5},
                      ParseCase{"LongitudeThreeDigits", ParseLongitude, "-011*30", 11.5},
                      ParseCase{"LongitudeClassicWestward", ParseLongitude, "348*36", 11.4},
                      ParseCase{"LongitudeBeyondTurnRefused", ParseLongitude, "361*00",
                                std::nullopt},
                      ParseCase{"OffsetEastZone", Offset, "-2.0", 120},
                      ParseCase{"OffsetWestHalfHour", Offset, "+5.5", -330},
                      ParseCase{"OffsetWholeHours", Offset, "-01", 60},
                      ParseCase{"OffsetTooLargeRefused", Offset, "+15.0", std::nullopt},
                      ParseCase{"OffsetGarbageRefused", Offset, "+5:30", std::nullopt}),
    [](const auto& info) { return CaseName(info.param.name); });

TEST(ParseDateTime, ReadsMonthFirstDatesAndTimes) {
    // The two-digit year 26 is read as 2026.
    const std::optional<CivilTime> date = ParseDate("12/15/26");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, 2026);
    EXPECT_EQ(date->month, 12);
    EXPECT_EQ(date->day, 15);
    const std::optional<CivilTime> time = ParseTime("22:15:30");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->hour, 22);
    EXPECT_EQ(time->minute, 15);
    EXPECT_EQ(time->second, 30);
}

TEST(ParseDateTime, RefusesImpossibleDatesAndTimes) {
    // 02/30/26 has the right form but names no real day, so the form alone is not enough. A
    // four-digit year is refused too.
    for (const char* text : {"02/30/26", "13/01/26", "00/10/26", "12-15", "12/15/2026", ""}) {
        EXPECT_FALSE(ParseDate(text)) << text;
    }
    // Second 60 is out of range, and the seconds may not be left out.
    for (const char* text : {"24:00:00", "12:60:00", "12:00:60", "12:00", "ab:cd:ef"}) {
        EXPECT_FALSE(ParseTime(text)) << text;
    }
}

}  // namespace
}  // namespace velno::sim::lx200
