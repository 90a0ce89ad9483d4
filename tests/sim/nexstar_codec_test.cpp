// NexStar bytes as tables of cases, from the bytes real clients sent.
#include <gtest/gtest.h>

#include <string>

#include "sim/nexstar_codec.h"

namespace velno::sim::nexstar {
namespace {

using namespace std::string_literals;

std::string CaseName(const char* name) {
    return name;
}

TEST(NexStarFramer, CutsCommandsByTheirFixedLengths) {
    Framer framer;
    std::vector<std::string> commands;
    for (const std::string& chunk :
         {"Kx"s, "e"s, "r3AAAAAAA,"s, "F7388D56"s, "W4\x1e\x00\x00\r\x18\x00\x00"s, "?"s, "J"s}) {
        for (std::string& command : framer.Feed(chunk)) {
            commands.push_back(command);
        }
    }
    const std::vector<std::string> expected = {"Kx", "e", "r3AAAAAAA,F7388D56",
                                               "W4\x1e\x00\x00\r\x18\x00\x00"s, "J"};
    EXPECT_EQ(commands, expected);
}

TEST(NexStarFramer, ArgumentsMayHoldAnyByteValue) {
    Framer framer;
    // Latitude 35 degrees is byte '#'; the letters inside are data too.
    const std::string location = "W#\x00\x00\x00v\x1e\x00\x01"s;
    EXPECT_EQ(framer.Feed(location), std::vector<std::string>{location});
    EXPECT_EQ(framer.Feed("KJ"), std::vector<std::string>{"KJ"});
}

struct AngleCase {
    const char* name;
    double degrees;
    bool precise;
    const char* text;
};

class AngleFormatTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleFormatTest, WritesFractionsOfATurn) {
    EXPECT_EQ(FormatAngle(GetParam().degrees, GetParam().precise), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, AngleFormatTest,
    ::testing::Values(AngleCase{"DocumentExample16", 26.4441, false, "12CE"},
                      AngleCase{"NegativeWrapsRounded16", -12.3456, false, "F739"},
                      AngleCase{"Ra82Point5Precise", 82.5, true, "3AAAAB00"},
                      AngleCase{"CapturedReplyRa", 37.499986, true, "1AAAAA00"},
                      AngleCase{"CapturedReplyDec", 45.249982, true, "202D8200"},
                      AngleCase{"Zero", 0, true, "00000000"},
                      AngleCase{"FullTurnIsZero", 360, false, "0000"},
                      AngleCase{"JustBelowFullTurn", 359.9999999, true, "00000000"}),
    [](const auto& info) { return CaseName(info.param.name); });

struct PairCase {
    const char* name;
    const char* text;
    bool precise;
    bool valid;
    double first, second;  // degrees in [0, 360)
};

class AnglePairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(AnglePairTest, ReadsTwoAngles) {
    const PairCase& c = GetParam();
    const auto angles = ParseAnglePair(c.text, c.precise);
    ASSERT_EQ(angles.has_value(), c.valid);
    if (angles) {
        EXPECT_NEAR(angles->first, c.first, 1e-5);
        EXPECT_NEAR(angles->second, c.second, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, AnglePairTest,
    ::testing::Values(
        PairCase{"IndiGotoTruncated", "3AAAAAAA,F7388D56", true, true, 82.5, 360 - 12.3456},
        PairCase{"LibnexstarGotoOneUnitLess", "3AAAAAAA,F7388D55", true, true, 82.5, 360 - 12.3456},
        PairCase{"Sixteen", "3AAA,F738", false, true, 82.496337890625, 347.6513671875},
        PairCase{"CapturedPosition", "1AAAAA00,202D8200", true, true, 37.499986, 45.249982},
        PairCase{"AltAzGoto", "57A4FA4F,15B05B05", true, true, 123.25, 30.5},
        PairCase{"LowerCase", "3aaaaaaa,f7388d56", true, true, 82.5, 360 - 12.3456},
        PairCase{"WrongLength", "3AAAAAA,F7388D56", true, false, 0, 0},
        PairCase{"NoComma", "3AAAAAAA;F7388D56", true, false, 0, 0},
        PairCase{"NotHex", "3AAAAAAG,F7388D56", true, false, 0, 0},
        PairCase{"SixteenGivenForPrecise", "3AAA,F738", true, false, 0, 0}),
    [](const auto& info) { return CaseName(info.param.name); });

TEST(NexStarAngles, ReadsAboveHalfATurnAsNegative) {
    EXPECT_NEAR(SignedFromTurn(347.6544), -12.3456, 1e-9);
    EXPECT_NEAR(SignedFromTurn(45.25), 45.25, 1e-9);
}

struct LocationCase {
    const char* name;
    std::string bytes;
    double latitude, longitude;
};

class LocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTest, DecodesAndEncodesTheEightBytes) {
    const LocationCase& c = GetParam();
    const std::optional<Location> location = DecodeLocation(c.bytes);
    ASSERT_TRUE(location);
    EXPECT_NEAR(location->latitude, c.latitude, 1e-9);
    EXPECT_NEAR(location->longitude, c.longitude, 1e-9);
    EXPECT_EQ(EncodeLocation({c.latitude, c.longitude}), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Captured, LocationTest,
    ::testing::Values(LocationCase{"BerlinNorthEast", "4\x1e\x00\x00\r\x18\x00\x00"s, 52.5, 13.4},
                      LocationCase{"SouthWest", "!6\x00\x01v\x1e\x00\x01"s, -33.9, -118.5},
                      LocationCase{"MunichReply", "0\x00\x00\x00\x0b\x1e\x00\x00"s, 48, 11.5},
                      LocationCase{"HalfDegreeNorthStaysNorth", "\x00\x1e\x00\x00\x00\x00\x00\x00"s,
                                   0.5, 0}),
    [](const auto& info) { return CaseName(info.param.name); });

TEST(NexStarLocation, RefusesBytesOutOfRange) {
    EXPECT_FALSE(DecodeLocation("4\x3c\x00\x00\r\x18\x00\x00"s));     // 60 minutes
    EXPECT_FALSE(DecodeLocation("4\x1e\x00\x02\r\x18\x00\x00"s));     // flag 2
    EXPECT_FALSE(DecodeLocation("\x5b\x00\x00\x00\r\x18\x00\x00"s));  // 91 degrees
    EXPECT_FALSE(DecodeLocation("short"));
}

struct TimeCase {
    const char* name;
    std::string bytes;
    CivilTime local;
    int zone;
};

class HandsetTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(HandsetTimeTest, DecodesAndEncodesTheEightBytes) {
    const TimeCase& c = GetParam();
    const std::optional<HandsetTime> time = DecodeTime(c.bytes);
    ASSERT_TRUE(time);
    EXPECT_DOUBLE_EQ(SecondsFromCivil(time->local), SecondsFromCivil(c.local));
    EXPECT_EQ(time->zoneHours, c.zone);
    EXPECT_FALSE(time->daylightSaving);
    EXPECT_EQ(EncodeTime(*time), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Captured, HandsetTimeTest,
    ::testing::Values(
        TimeCase{"ZonePlusTwo", "\x16\x0f\x1e\x0c\x0f\x1a\x02\x00"s, {2026, 12, 15, 22, 15, 30}, 2},
        TimeCase{"ZoneMinusFive", "\x15\"\x05\x07\x03\x1a\xfb\x00"s, {2026, 7, 3, 21, 34, 5}, -5},
        TimeCase{"ConnectReply", "\r\x1e\x00\x0c\x0f\x1a\x01\x00"s, {2026, 12, 15, 13, 30, 0}, 1}),
    [](const auto& info) { return CaseName(info.param.name); });

TEST(NexStarTime, RefusesImpossibleTimes) {
    EXPECT_FALSE(DecodeTime("\x18\x00\x00\x01\x01\x1a\x00\x00"s));  // hour 24
    EXPECT_FALSE(DecodeTime("\x0c\x00\x00\x02\x1e\x1a\x00\x00"s));  // 30 February
    EXPECT_FALSE(DecodeTime("\x0c\x00\x00\x01\x01\x1a\x00\x02"s));  // dst 2
    EXPECT_FALSE(DecodeTime("\x0c\x00\x00\x01\x01\x1a\x20\x00"s));  // zone +32
}

}  // namespace
}  // namespace velno::sim::nexstar
