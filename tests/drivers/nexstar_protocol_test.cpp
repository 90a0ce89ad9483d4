// The NexStar protocol's pure functions, checked against the bytes captured
// from well-used clients where there are some.
#include "nexstar/nexstar_protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace velno::nexstar {
namespace {

using Record = std::array<std::uint8_t, 8>;

// Three instants chosen for their edges: the first stays on its date in the +120 minute zone, the
// second falls on the day before in western zones, and the third passes into a new year in an
// eastern one.
constexpr std::int64_t kDec15At201530 = 1797365730;  // 2026-12-15T20:15:30Z
constexpr std::int64_t kJul4At030405 = 1783134245;   // 2026-07-04T03:04:05Z
constexpr std::int64_t kDec31At2330 = 1798759800;    // 2026-12-31T23:30:00Z

// In each row normal is the upper 16 bits of precise, since both forms truncate the same fraction
// of a turn.
struct FractionCase {
    const char* name;
    double degrees;
    std::uint32_t precise;
    std::uint16_t normal;
};

class TurnFractionTest : public testing::TestWithParam<FractionCase> {};

// Truncating matters: 82.5 / 360 of 2^32 is 0x3AAAAAAA plus about two thirds, so rounding to
// nearest would give ...AB and no longer match.
TEST_P(TurnFractionTest, TruncatesAFractionOfAFullTurn) {
    EXPECT_EQ(TurnFraction32(GetParam().degrees), GetParam().precise);
    EXPECT_EQ(TurnFraction16(GetParam().degrees), GetParam().normal);
}

// Negative angles wrap by a full turn first, so -12.3456 is encoded as 347.6544. JustBelowFullTurn
// guards the top end: the scaled value lies just under 2^32, and rounding it up would overflow the
// 32-bit result instead of giving 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, TurnFractionTest,
    testing::Values(FractionCase{"Ra5h30", 82.5, 0x3AAAAAAA, 0x3AAA},
                    FractionCase{"NegativeWraps", -12.3456, 0xF7388D56, 0xF738},
                    FractionCase{"Ra6h15", 93.75, 0x42AAAAAA, 0x42AA},
                    FractionCase{"Dec20h30", 20.5, 0x0E93E93E, 0x0E93},
                    FractionCase{"Zero", 0.0, 0, 0}, FractionCase{"FullTurnIsZero", 360.0, 0, 0},
                    FractionCase{"HalfTurn", 180.0, 0x80000000, 0x8000},
                    FractionCase{"JustBelowFullTurn", -1e-12, 0xFFFFFFFF, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// Lower-case letters go with the eight-digit form and upper-case letters with the four-digit one.
// The digits are upper-case hex padded with leading zeros (0E93), and no '#' ends the command.
TEST(PairCommands, MatchTheCapturedBytes) {
    EXPECT_EQ(PrecisePairCommand('r', 82.5, -12.3456), "r3AAAAAAA,F7388D56");
    EXPECT_EQ(PrecisePairCommand('s', 93.75, 20.5), "s42AAAAAA,0E93E93E");
    EXPECT_EQ(PairCommand('R', 82.5, -12.3456), "R3AAA,F738");
    EXPECT_EQ(PairCommand('S', 93.75, 20.5), "S42AA,0E93");
}

// An expected value of nullopt means the parser must refuse the reply.
struct PairCase {
    const char* name;
    std::string reply;
    std::optional<AnglePair> expected;
};

class PairReplyTest : public testing::TestWithParam<PairCase> {};

// The tolerance of 1e-6 degrees is wider than one step of the 32-bit form, 360 / 2^32 or about
// 8.4e-8 degrees.
TEST_P(PairReplyTest, ReadsBothAnglesOrRefuses) {
    const std::optional<AnglePair> got = ParsePairReply(GetParam().reply);
    // ASSERT rather than EXPECT, because the body reads through expected whenever got holds a
    // value; a mismatch has to end the test here.
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
    if (got) {
        EXPECT_NEAR(got->first, GetParam().expected->first, 1e-6);
        EXPECT_NEAR(got->second, GetParam().expected->second, 1e-6);
    }
}

// The number of digits selects the scale: 12CE is 4814, and 4814 / 65536 * 360 gives
// 26.444091796875, while eight digits are divided by 2^32. Both halves must have the same length,
// so eight digits paired with six are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairReplyTest,
    testing::Values(
        PairCase{"Precise", "1AAAAA00,202D8200#", AnglePair{37.499985694885, 45.249981880188}},
        PairCase{"LowerCase", "1aaaaa00,202d8200#", AnglePair{37.499985694885, 45.249981880188}},
        PairCase{"Normal", "12CE,0000#", AnglePair{26.444091796875, 0.0}},
        PairCase{"DocumentExample", "12AB0500,00000000#", AnglePair{26.251938343048, 0.0}},
        PairCase{"NoHash", "1AAAAA00,202D8200", std::nullopt},
        PairCase{"NoComma", "1AAAAA00202D8200#", std::nullopt},
        PairCase{"UnevenLengths", "1AAAAA00,202D82#", std::nullopt},
        PairCase{"NotHex", "1AAAAZ00,202D8200#", std::nullopt},
        PairCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// An axis reading between 90 and 270 degrees lies past a pole: the declination becomes 180 minus
// the reading and the right ascension moves by half a turn. So (10, 100) becomes (190, 80) and
// (10, 260) becomes (190, -80).
TEST(EquatorialFromAxes, FoldsDeclinationsPastThePole) {
    struct Case {
        double raTurn, decTurn, ra, dec;
    };
    // Readings from 270 up only lose a full turn, as 347.6544 becomes -12.3456. Exactly 270 is the
    // south pole itself and is not folded, so its right ascension stays at 200.
    for (const Case& c : {Case{37.5, 45.25, 37.5, 45.25}, Case{82.5, 347.6544, 82.5, -12.3456},
                          Case{10.0, 100.0, 190.0, 80.0}, Case{10.0, 260.0, 190.0, -80.0},
                          Case{200.0, 270.0, 200.0, -90.0}}) {
        const Equatorial position = EquatorialFromAxes(c.raTurn, c.decTurn);
        EXPECT_NEAR(position.raDegrees, c.ra, 1e-9) << c.raTurn << "," << c.decTurn;
        EXPECT_NEAR(position.decDegrees, c.dec, 1e-9) << c.raTurn << "," << c.decTurn;
    }
}

// The record is built in the parameter list, so one test body can serve both the location and the
// time encoders.
struct RecordCase {
    const char* name;
    Record got;
    Record expected;
};

class RecordTest : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, HasTheseBytes) {
    EXPECT_EQ(GetParam().got, GetParam().expected);
}

// Each half is degrees, minutes, seconds and a flag that is 1 for south or west. The flag must
// come from the signed angle, because -0.5 has zero whole degrees and would lose its sign.
// Rounding must carry: 10.99999 is 10 59' 59.964", which becomes 11 0' 0" and not 60 seconds.
INSTANTIATE_TEST_SUITE_P(
    Location, RecordTest,
    testing::Values(
        // The first two are the bytes well-used clients sent for these sites.
        RecordCase{"NorthEast", LocationRecord(52.5, 13.4), {52, 30, 0, 0, 13, 24, 0, 0}},
        RecordCase{"SouthWest", LocationRecord(-33.9, -118.5), {33, 54, 0, 1, 118, 30, 0, 1}},
        RecordCase{
            "EastAbove180IsWest", LocationRecord(-33.9, 241.5), {33, 54, 0, 1, 118, 30, 0, 1}},
        RecordCase{"JustNorthStaysNorth", LocationRecord(0.5, 0.0), {0, 30, 0, 0, 0, 0, 0, 0}},
        RecordCase{"JustSouth", LocationRecord(-0.5, -0.25), {0, 30, 0, 1, 0, 15, 0, 1}},
        RecordCase{"SecondsRoundCarry",
                   LocationRecord(10.99999, 20.0 + 59.9999 / 60.0),
                   {11, 0, 0, 0, 21, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The order is local hour, minute, second, month, day, year less 2000, zone hours and a daylight
// byte, here 0. Negative zones are two's complement, so -5 is 0xFB. An offset of 345 minutes
// rounds to 6 hours, which takes 23:30 on 31 December to 05:30 on 1 January 2027. The tie at -330
// goes away from zero, to -6.
INSTANTIATE_TEST_SUITE_P(
    Time, RecordTest,
    testing::Values(
        // The bytes a well-used client sent for this instant and zone.
        RecordCase{"EastZone", TimeRecord(kDec15At201530, 120), {22, 15, 30, 12, 15, 26, 2, 0}},
        RecordCase{"WestZoneDateRollsBack",
                   TimeRecord(kJul4At030405, -300),
                   {22, 4, 5, 7, 3, 26, 0xFB, 0}},
        // A half-hour zone goes out as the nearest whole hour, with the local
        // time to match, so the controller's UTC stays exact.
        RecordCase{
            "HalfHourZoneKeepsUtc", TimeRecord(kJul4At030405, -330), {21, 4, 5, 7, 3, 26, 0xFA, 0}},
        RecordCase{
            "NewYearExactSeconds", TimeRecord(kDec31At2330, 345), {5, 30, 0, 1, 1, 27, 6, 0}},
        RecordCase{"Utc", TimeRecord(kDec15At201530, 0), {20, 15, 30, 12, 15, 26, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Records hold zero bytes, so the expected strings give their length of 9, one letter plus eight
// bytes; without it they would end at the first zero. In the first one '!' is 33, '6' is 54 and
// 'v' is 118.
TEST(RecordCommand, IsBinarySafe) {
    const std::string command = RecordCommand('W', LocationRecord(-33.9, 241.5));
    EXPECT_EQ(command, std::string("W!6\x00\x01v\x1e\x00\x01", 9));
    EXPECT_EQ(RecordCommand('H', TimeRecord(kDec15At201530, 120)),
              std::string("H\x16\x0f\x1e\x0c\x0f\x1a\x02\x00", 9));
    // Latitude 35 degrees is the byte '#'.
    EXPECT_EQ(RecordCommand('W', LocationRecord(35.0, 0.0))[1], '#');
}

// Two layouts are accepted: two raw bytes and '#', or six text digits and '#', of which the first
// two pairs give major and minor.
TEST(VersionReply, ReadsBothVendorsForms) {
    const std::optional<Version> celestron = ParseVersionReply(std::string("\x04\x15#", 3));
    ASSERT_TRUE(celestron);
    EXPECT_EQ(celestron->major, 4);
    EXPECT_EQ(celestron->minor, 21);
    EXPECT_TRUE(celestron->AtLeast(4, 10));
    // Minor numbers compare as integers, with 0x15 read as 21, so 4.21 meets 4.10 but not 4.22.
    EXPECT_FALSE(celestron->AtLeast(4, 22));
    const std::optional<Version> old = ParseVersionReply(std::string("\x01\x02#", 3));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->AtLeast(kPreciseRaDecVersion.major, kPreciseRaDecVersion.minor));
    const std::optional<Version> skywatcher = ParseVersionReply("030507#");
    ASSERT_TRUE(skywatcher);
    EXPECT_EQ(skywatcher->major, 3);
    EXPECT_EQ(skywatcher->minor, 5);
    EXPECT_FALSE(ParseVersionReply(std::string("\x04\x15", 2)));
    // The last pair does not show up in major or minor, yet a bad digit in it still refuses the
    // whole reply.
    EXPECT_FALSE(ParseVersionReply("0305Z7#"));
    // Three bytes is the right length for the binary form, so here it is the missing '#' that
    // refuses it.
    EXPECT_FALSE(ParseVersionReply("\x04\x15x"));
}

// The result has three states: true, false and nullopt. Comparing with nullopt keeps a refused
// reply apart from a genuine false.
TEST(FlagReply, ReadsAsciiAndBinaryFlags) {
    EXPECT_EQ(ParseFlagReply("1#"), true);
    EXPECT_EQ(ParseFlagReply("0#"), false);
    EXPECT_EQ(ParseFlagReply(std::string("\x01#", 2)), true);
    // The explicit length keeps the leading zero byte; a plain literal would give an empty string.
    EXPECT_EQ(ParseFlagReply(std::string("\x00#", 2)), false);
    EXPECT_EQ(ParseFlagReply("x#"), std::nullopt);
    EXPECT_EQ(ParseFlagReply("1"), std::nullopt);
    EXPECT_EQ(ParseFlagReply("1x"), std::nullopt);
}

TEST(TrackingModeReply, ReadsModesZeroToThree) {
    for (int mode = 0; mode <= 3; ++mode) {
        // The brace form builds exactly two characters, so mode 0 survives as a real zero byte.
        EXPECT_EQ(ParseTrackingModeReply(std::string{static_cast<char>(mode), '#'}), mode);
    }
    EXPECT_EQ(ParseTrackingModeReply(std::string("\x04#", 2)), std::nullopt);
    EXPECT_EQ(ParseTrackingModeReply("2#"), std::nullopt);  // ASCII, not the mode byte
    EXPECT_EQ(ParseTrackingModeReply(std::string("\x02", 1)), std::nullopt);
    // A valid mode byte and a '#' are not enough; a surplus byte also refuses the reply.
    EXPECT_EQ(ParseTrackingModeReply(std::string("\x02\x02#", 3)), std::nullopt);
}

// A round trip through the encoder: the tolerance is one arc second because the record holds whole
// seconds. The list includes the equator and -90, the last latitude accepted.
TEST(LocationReply, GivesBackTheLatitudeOfTheRecord) {
    for (const double latitude : {48.0, -33.9, 0.0, 89.99, -90.0}) {
        const std::array<std::uint8_t, 8> record = LocationRecord(latitude, -118.5);
        // A reply has the record's eight bytes without the command letter, then '#', so the letter
        // is cut off and the terminator added.
        const std::string reply = RecordCommand('w', record).substr(1) + "#";
        const std::optional<double> parsed = ParseLocationLatitude(reply);
        ASSERT_TRUE(parsed) << latitude;
        EXPECT_NEAR(*parsed, latitude, 1.0 / 3600.0);
    }
    EXPECT_EQ(ParseLocationLatitude(std::string("\x5b\x00\x00\x00\x0b\x1e\x00\x00#", 9)),
              std::nullopt);  // 91 degrees
    EXPECT_EQ(ParseLocationLatitude(std::string("0\x00\x00\x02\x0b\x1e\x00\x00#", 9)),
              std::nullopt);  // neither north nor south
    EXPECT_EQ(ParseLocationLatitude(std::string("0\x00\x00\x00\x0b\x1e\x00\x00", 8)), std::nullopt);
    // Nine bytes long like a good reply, but the last one is not '#'.
    EXPECT_EQ(ParseLocationLatitude(std::string("0\x00\x00\x00\x0b\x1e\x00\x00x", 9)),
              std::nullopt);
}

// ---- the site and clock the hand controller keeps ("w", "h") ---------------

std::string Reply(std::initializer_list<int> bytes) {
    // Taking ints lets the tables write values such as 180 or 0xFB directly; inside braces they
    // would be narrowing errors for a signed char. Zero bytes are kept, since push_back does not
    // treat them as an end.
    std::string reply;
    for (int byte : bytes) {
        reply.push_back(static_cast<char>(byte));
    }
    return reply + "#";
}

// An empty site means the reply must be refused.
struct SiteReplyCase {
    const char* name;
    std::string reply;
    std::optional<std::pair<double, double>> site;  // latitude, east longitude
};

class LocationReplyParse : public testing::TestWithParam<SiteReplyCase> {};

TEST_P(LocationReplyParse, ReadsTheSiteEastPositiveOrRefuses) {
    const std::optional<Site> got = ParseLocationReply(GetParam().reply);
    // Ends the test on a mismatch, before the lines below read through an empty site.
    ASSERT_EQ(got.has_value(), GetParam().site.has_value());
    if (got) {
        EXPECT_NEAR(got->latitude, GetParam().site->first, 1e-9);
        EXPECT_NEAR(got->eastLongitude, GetParam().site->second, 1e-9);
    }
}

// The limits are inclusive and checked with minutes and seconds added: 180 0' 0" passes, while 180
// 0' 1" and 90 1' are refused. Hemisphere bytes other than 0 and 1 are refused, not taken as a
// plain true.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocationReplyParse,
    testing::Values(
        // The handbook's example: 33 54' S, 118 30' W.
        SiteReplyCase{"SouthWest", Reply({0x21, 0x36, 0, 1, 0x76, 0x1E, 0, 1}),
                      std::make_pair(-33.9, -118.5)},
        SiteReplyCase{"NorthEast", Reply({52, 30, 0, 0, 13, 24, 0, 0}), std::make_pair(52.5, 13.4)},
        SiteReplyCase{"DateLineEast", Reply({0, 0, 0, 0, 180, 0, 0, 0}),
                      std::make_pair(0.0, 180.0)},
        SiteReplyCase{"LatitudeBeyondPole", Reply({90, 1, 0, 0, 0, 0, 0, 0}), std::nullopt},
        SiteReplyCase{"LongitudeBeyond180", Reply({0, 0, 0, 0, 180, 0, 1, 0}), std::nullopt},
        SiteReplyCase{"HemisphereByteTwo", Reply({10, 0, 0, 2, 10, 0, 0, 0}), std::nullopt},
        SiteReplyCase{"Short", Reply({10, 0, 0, 0, 10, 0, 0}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// When utc is empty the reply must be refused, and offsetMinutesEast is then not compared.
struct ClockReplyCase {
    const char* name;
    std::string reply;
    std::optional<std::int64_t> utc;
    int offsetMinutesEast;
};

class TimeReplyParse : public testing::TestWithParam<ClockReplyCase> {};

// The handset keeps local time; its zone byte and daylight saving take it
// back to UTC.
TEST_P(TimeReplyParse, ReadsTheUtcInstantOrRefuses) {
    const std::optional<HandsetClock> got = ParseTimeReply(GetParam().reply);
    ASSERT_EQ(got.has_value(), GetParam().utc.has_value());
    if (got) {
        EXPECT_EQ(got->unixSecondsUtc, *GetParam().utc);
        EXPECT_EQ(got->offsetMinutesEast, GetParam().offsetMinutesEast);
    }
}

// The offset is the zone plus one hour when the daylight byte is 1: 23:04:05 on 3 July with zone
// -5 and daylight saving is four hours behind UTC, so it gives the same instant as 22:04:05
// without it. Dates are checked against the calendar, so 30 February is refused. In NoHash every
// field is in range, which leaves the missing terminator as the reason to refuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeReplyParse,
    testing::Values(
        ClockReplyCase{"AsTimeRecordWritesIt", Reply({22, 15, 30, 12, 15, 26, 2, 0}),
                       kDec15At201530, 120},
        ClockReplyCase{"WestZoneDayBefore", Reply({22, 4, 5, 7, 3, 26, 0xFB, 0}), kJul4At030405,
                       -300},
        ClockReplyCase{"DaylightSaving", Reply({23, 4, 5, 7, 3, 26, 0xFB, 1}), kJul4At030405, -240},
        ClockReplyCase{"NoSuchDay", Reply({12, 0, 0, 2, 30, 26, 0, 0}), std::nullopt, 0},
        ClockReplyCase{"Hour24", Reply({24, 0, 0, 1, 1, 26, 0, 0}), std::nullopt, 0},
        ClockReplyCase{"DaylightByteTwo", Reply({12, 0, 0, 1, 1, 26, 0, 2}), std::nullopt, 0},
        ClockReplyCase{"ZoneNoPlaceHas", Reply({12, 0, 0, 1, 1, 26, 20, 0}), std::nullopt, 0},
        ClockReplyCase{"NoHash", std::string(8, '\x01'), std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::nexstar
