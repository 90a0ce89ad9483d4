// The LX200 command set's pure functions: every form and sign rule as a
// table, with the bytes captured from a well-used client where there are some.
#include "lx200/lx200_protocol.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace velno::lx200 {
namespace {

constexpr std::int64_t kDec15At201530 = 1797365730;  // 2026-12-15T20:15:30Z
constexpr std::int64_t kJul4At030405 = 1783134245;   // 2026-07-04T03:04:05Z

struct FormatCase {
    const char* name;
    double degrees;
    Precision precision;
    const char* expected;
};

class RightAscensionFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RightAscensionFormat, GivesTheMountsForm) {
    EXPECT_EQ(FormatRightAscension(GetParam().degrees, GetParam().precision), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RightAscensionFormat,
    testing::Values(FormatCase{"High5h30", 82.5, Precision::High, "05:30:00"},
                    FormatCase{"Low5h30", 82.5, Precision::Low, "05:30.0"},
                    FormatCase{"High6h15", 93.75, Precision::High, "06:15:00"},
                    FormatCase{"Low6h15", 93.75, Precision::Low, "06:15.0"},
                    FormatCase{"LowTenths", 82.625, Precision::Low, "05:30.5"},
                    FormatCase{"SecondsCarryIntoHours", 15.0 * (2.0 - 0.4 / 3600.0),
                               Precision::High, "02:00:00"},
                    FormatCase{"JustBelow24hWraps", 359.99999, Precision::High, "00:00:00"},
                    FormatCase{"NegativeWraps", -15.0, Precision::High, "23:00:00"},
                    FormatCase{"LowJustBelow24hWraps", 359.999, Precision::Low, "00:00.0"}),
    [](const auto& info) { return std::string(info.param.name); });

class DeclinationFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(DeclinationFormat, GivesTheMountsForm) {
    EXPECT_EQ(FormatDeclination(GetParam().degrees, GetParam().precision), GetParam().expected);
}

// The sign belongs to the rounded value as a whole. -0.5 must keep its minus although the degree
// field is 00, or it would read as +0.5; -0.0001 is 0.36 arcseconds, rounds to nothing and so
// takes a plus. -12.3456 leaves 0.3456 * 60 = 20.736 minutes, and 0.736 * 60 = 44.16 seconds,
// hence -12*20:44.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeclinationFormat,
    testing::Values(FormatCase{"HighNegative", -12.3456, Precision::High, "-12*20:44"},
                    // Rounded to the nearest arcminute (12 deg 20.74 min), not truncated.
                    FormatCase{"LowNegativeRounds", -12.3456, Precision::Low, "-12*21"},
                    FormatCase{"HighNegativeZero", -0.5, Precision::High, "-00*30:00"},
                    FormatCase{"LowNegativeZero", -0.5, Precision::Low, "-00*30"},
                    FormatCase{"HighPositive", 20.5, Precision::High, "+20*30:00"},
                    FormatCase{"NorthPole", 90.0, Precision::High, "+90*00:00"},
                    FormatCase{"SouthPole", -90.0, Precision::Low, "-90*00"},
                    FormatCase{"SecondsCarry", 45.99999, Precision::High, "+46*00:00"},
                    FormatCase{"RoundsToZeroWithoutSign", -0.0001, Precision::High, "+00*00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The input longitude counts east positive, whether given as -118.5 or as 241.5; the expected
// strings are whole commands, from ':' to '#'.
struct SiteCase {
    const char* name;
    double latitude;
    double eastLongitude;
    LongitudeForm form;
    const char* longitudeCommand;
    const char* latitudeCommand;
};

class SiteCommandsTest : public testing::TestWithParam<SiteCase> {};

TEST_P(SiteCommandsTest, SendsLongitudeWestPositive) {
    const SiteCase& c = GetParam();
    const SiteCommands commands = ComposeSiteCommands(c.latitude, c.eastLongitude, c.form);
    EXPECT_EQ(commands.longitude, c.longitudeCommand);
    EXPECT_EQ(commands.latitude, c.latitudeCommand);
}

// The signed form negates the longitude and folds it into half a turn: 241.5 east is 360 - 241.5 =
// 118.5 west. A western value goes out with three digits and no sign, an eastern one with a minus
// and at least two digits, so 0.5 east is -00*30. The westward form has no sign at all: 13.4 east
// is 360 - 13.4 = 346.6, sent as 346*36, and Greenwich is 000, not 360.
INSTANTIATE_TEST_SUITE_P(
    Cases, SiteCommandsTest,
    testing::Values(
        // Both captured from a well-used client's site update.
        SiteCase{"BerlinEast", 52.5, 13.4, LongitudeForm::SignedWestPositive, ":Sg-13*24#",
                 ":St+52*30#"},
        SiteCase{"LosAngelesAs241East", -33.9, 241.5, LongitudeForm::SignedWestPositive,
                 ":Sg118*30#", ":St-33*54#"},
        SiteCase{"LosAngelesWestNegative", -33.9, -118.5, LongitudeForm::SignedWestPositive,
                 ":Sg118*30#", ":St-33*54#"},
        SiteCase{"SmallWest", 0.0, -5.25, LongitudeForm::SignedWestPositive, ":Sg005*15#",
                 ":St+00*00#"},
        SiteCase{"SmallEastKeepsSign", -0.5, 0.5, LongitudeForm::SignedWestPositive, ":Sg-00*30#",
                 ":St-00*30#"},
        SiteCase{"FarEast", 35.7, 139.7, LongitudeForm::SignedWestPositive, ":Sg-139*42#",
                 ":St+35*42#"},
        SiteCase{"DateLine", 0.0, 180.0, LongitudeForm::SignedWestPositive, ":Sg180*00#",
                 ":St+00*00#"},
        SiteCase{"WestwardEast", 52.5, 13.4, LongitudeForm::WestwardFrom0To360, ":Sg346*36#",
                 ":St+52*30#"},
        SiteCase{"WestwardWest", 52.5, -118.5, LongitudeForm::WestwardFrom0To360, ":Sg118*30#",
                 ":St+52*30#"},
        SiteCase{"WestwardGreenwich", 51.5, 0.0, LongitudeForm::WestwardFrom0To360, ":Sg000*00#",
                 ":St+51*30#"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClockCase {
    const char* name;
    std::int64_t utc;
    // Minutes to add to UTC for local time, so east is positive; the zone command carries the
    // opposite sign.
    int offsetMinutes;
    const char* zone;
    const char* time;
    const char* date;
};

class ClockCommandsTest : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockCommandsTest, GivesHoursToAddToLocalForUtc) {
    const ClockCase& c = GetParam();
    const ClockCommands commands = ComposeClockCommands(c.utc, c.offsetMinutes);
    EXPECT_EQ(commands.zone, c.zone);
    EXPECT_EQ(commands.time, c.time);
    EXPECT_EQ(commands.date, c.date);
}

// Zone, time and date have to agree, because together they define UTC. With -330 minutes, 03:04:05
// UTC on 4 July is 21:34:05 on 3 July, so the date must come from the shifted time. With 345
// minutes the zone goes out as 348, and 20:15:30 + 5:48 = 02:03:30 the next day; a local time made
// with 345 would put UTC three minutes off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClockCommandsTest,
    testing::Values(
        // The first two are the bytes a well-used client sent for these instants.
        ClockCase{"EastOfGreenwichIsNegative", kDec15At201530, 120, ":SG-2.0#", ":SL22:15:30#",
                  ":SC12/15/26#"},
        ClockCase{"WestHalfHourDateRollsBack", kJul4At030405, -330, ":SG+5.5#", ":SL21:34:05#",
                  ":SC07/03/26#"},
        ClockCase{"Utc", kDec15At201530, 0, ":SG+0.0#", ":SL20:15:30#", ":SC12/15/26#"},
        ClockCase{"TenHoursWest", kDec15At201530, -600, ":SG+10.0#", ":SL10:15:30#",
                  ":SC12/15/26#"},
        // UTC+5:45 goes out as 5.8 h; the local time follows, so UTC stays exact.
        ClockCase{"ZoneNotInTenthsKeepsUtc", kDec15At201530, 345, ":SG-5.8#", ":SL02:03:30#",
                  ":SC12/16/26#"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tenth of an hour is 6 minutes, so the result is a multiple of 6: 345 / 6 = 57.5 goes up to 58,
// which is 348 minutes, while -2 / 6 is nearer to 0 than to -1.
TEST(MountZone, RoundsToTheNearestTenthOfAnHour) {
    EXPECT_EQ(MountZoneMinutes(120), 120);
    EXPECT_EQ(MountZoneMinutes(-330), -330);
    EXPECT_EQ(MountZoneMinutes(345), 348);
    EXPECT_EQ(MountZoneMinutes(-2), 0);
}

// The style's flag turns the space on, and without a style there is none. An empty argument must
// suppress it even then, as the last line shows.
TEST(CommandText, PutsTheSpaceOnlyBeforeAnArgument) {
    EXPECT_EQ(Command("GR"), ":GR#");
    EXPECT_EQ(Command("Sr", "05:30:00"), ":Sr05:30:00#");
    EXPECT_EQ(Command("Sr", "05:30:00", CommandStyle{true}), ":Sr 05:30:00#");
    EXPECT_EQ(Command("MS", {}, CommandStyle{true}), ":MS#");
}

struct ParseCase {
    const char* name;
    std::string reply;
    std::optional<double> expected;
};

// googletest accepts only letters, digits and underscores here and wants each name once per suite;
// the cases' `name` fields have to keep to that.
std::string Name(const testing::TestParamInfo<ParseCase>& info) {
    return info.param.name;
}

// Whether there is a value is compared first and fatally, so `*got` is read only when both sides
// hold one. The tolerance of 1e-9 degrees leaves room for floating-point error only, being far
// finer than an arcsecond.
void ExpectParsed(const std::optional<double>& got, const std::optional<double>& expected) {
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(*got, *expected, 1e-9);
    }
}

class RightAscensionParse : public testing::TestWithParam<ParseCase> {};

TEST_P(RightAscensionParse, ReadsDegreesOrRefuses) {
    ExpectParsed(ParseRightAscension(GetParam().reply), GetParam().expected);
}

// A named table, because the AngleBytesStillDue test walks the same replies. Two forms are taken,
// HH:MM:SS and HH:MM.T, each with optional further decimals: 12:00:36.00 is 180 + 0.15 degrees.
// The closing '#' may be absent, but 02:30:0 is refused, as a short field can be a reply cut off.
// Exactly two hour digits followed by ':' keep azimuth and declination replies out.
const ParseCase kRightAscensionReplies[] = {
    ParseCase{"High", "02:30:00#", 37.5}, ParseCase{"Low", "02:30.0#", 37.5},
    ParseCase{"LowTenths", "05:30.5#", 82.625}, ParseCase{"Ultra", "12:00:36.00#", 180.15},
    ParseCase{"LowHundredths", "05:30.55#", 82.6375}, ParseCase{"WithoutHash", "02:30:00", 37.5},
    ParseCase{"ShortNoSeconds", "02:30#", std::nullopt},
    ParseCase{"Truncated", "02:30:0#", std::nullopt},
    ParseCase{"HourOutOfRange", "24:00:00#", std::nullopt},
    ParseCase{"MinuteOutOfRange", "02:60:00#", std::nullopt},
    ParseCase{"Letters", "ab:cd:ef#", std::nullopt},
    ParseCase{"Signed", "+02:30:00#", std::nullopt},
    ParseCase{"TooManyFields", "02:30:00:00#", std::nullopt}, ParseCase{"Empty", "", std::nullopt},
    ParseCase{"HashOnly", "#", std::nullopt},
    // The shapes of other replies.
    ParseCase{"OneHourDigit", "5:30:00#", std::nullopt},
    ParseCase{"ThreeHourDigits", "005:30:00#", std::nullopt},
    ParseCase{"DegreeSign", "05*30:00#", std::nullopt},
    ParseCase{"AzimuthReply", "045*00:00#", std::nullopt},
    ParseCase{"DeclinationReply", "+45*00:00#", std::nullopt}};

INSTANTIATE_TEST_SUITE_P(Cases, RightAscensionParse, testing::ValuesIn(kRightAscensionReplies),
                         Name);

class DeclinationParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DeclinationParse, ReadsDegreesOrRefuses) {
    ExpectParsed(ParseDeclination(GetParam().reply), GetParam().expected);
}

// The sign is mandatory and covers the whole value, so -00*30 is -0.5. Either '*' or byte 0xDF may
// follow the degrees, and ':' or an apostrophe the minutes: +30*15'36 is 30 + 936 / 3600 = 30.26.
// The range check includes the seconds, so +90*00:01 is refused. The literals break after \xdf
// because a hex escape takes in every hex digit that follows; \xdf15 would be one escape.
const ParseCase kDeclinationReplies[] = {
    ParseCase{"HighStar", "+45*15:00#", 45.25}, ParseCase{"LowStar", "+48*00#", 48.0},
    ParseCase{"HighDegreeByte",
              "+45\xdf"
              "15:00#",
              45.25},
    ParseCase{"LowDegreeByte",
              "-11\xdf"
              "30#",
              -11.5},
    ParseCase{"NegativeZeroLow", "-00*30#", -0.5},
    ParseCase{"NegativeZeroHigh", "-00*30:00#", -0.5},
    ParseCase{"ApostropheSeconds", "+30*15'36#", 30.26},
    // A late RA or Az reply has no sign.
    ParseCase{"Unsigned", "45*15:00#", std::nullopt},
    ParseCase{"RightAscensionReply", "05:35:17#", std::nullopt},
    ParseCase{"AzimuthReply", "045*00:00#", std::nullopt},
    ParseCase{"OneDegreeDigit", "+5*35:17#", std::nullopt},
    ParseCase{"ThreeDegreeDigits", "+045*00:00#", std::nullopt},
    ParseCase{"SignTwice", "+-45*00:00#", std::nullopt},
    ParseCase{"HashAsDegreeSign", "+45#00:00#", std::nullopt},
    ParseCase{"UltraSeconds", "+45*15:00.5#", 45.25 + 0.5 / 3600},
    ParseCase{"Pole", "-90*00:00#", -90.0}, ParseCase{"BeyondPole", "+90*00:01#", std::nullopt},
    ParseCase{"MinutesOutOfRange", "+45*60:00#", std::nullopt},
    ParseCase{"ShortSeconds", "+45*15:0#", std::nullopt},
    ParseCase{"ShortMinutes", "+45*1#", std::nullopt},
    ParseCase{"NoSeparator", "+4515#", std::nullopt}, ParseCase{"Garbage", "\x7f#", std::nullopt}};

INSTANTIATE_TEST_SUITE_P(Cases, DeclinationParse, testing::ValuesIn(kDeclinationReplies), Name);

class AzimuthParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AzimuthParse, ReadsDegreesOrRefuses) {
    ExpectParsed(ParseAzimuth(GetParam().reply), GetParam().expected);
}

// Exactly three digits and no sign set an azimuth apart from a declination or altitude. The range
// includes 0 and excludes 360, so north has one reading only.
const ParseCase kAzimuthReplies[] = {ParseCase{"High", "123*45:00#", 123.75},
                                     ParseCase{"LowDegreeByte",
                                               "359\xdf"
                                               "30#",
                                               359.5},
                                     ParseCase{"North", "000*00:00#", 0.0},
                                     ParseCase{"LowStar", "123*45#", 123.75},
                                     ParseCase{"UltraSeconds", "123*45:00.5#", 123.75 + 0.5 / 3600},
                                     ParseCase{"FullTurn", "360*00:00#", std::nullopt},
                                     ParseCase{"Negative", "-12*00#", std::nullopt},
                                     // A late Alt/Dec reply has a sign and two digits.
                                     ParseCase{"Positive", "+045*00:00#", std::nullopt},
                                     ParseCase{"AltitudeReply", "+45*00:00#", std::nullopt},
                                     ParseCase{"TwoDigits", "45*00:00#", std::nullopt},
                                     ParseCase{"RightAscensionReply", "12:00:00#", std::nullopt}};

INSTANTIATE_TEST_SUITE_P(Cases, AzimuthParse, testing::ValuesIn(kAzimuthReplies), Name);

// The driver waits for as many bytes of an angle reply as AngleBytesStillDue
// names before it looks again: more than the reply still holds would hold a
// good reply back until the time-out. Every reply the parsers take, at every
// point of its arrival, lacks at least one byte and no more than its rest.
TEST(AngleBytesStillDue, NeverWaitsBeyondAReplyTheParserTakes) {
    // The start pointers here and the lengths in `sizes` are matched by index, so a new table has
    // to go into both at the same place.
    const std::pair<AngleReply, const ParseCase*> tables[] = {
        {AngleReply::RightAscension, std::begin(kRightAscensionReplies)},
        {AngleReply::Declination, std::begin(kDeclinationReplies)},
        {AngleReply::Azimuth, std::begin(kAzimuthReplies)}};
    const std::size_t sizes[] = {std::size(kRightAscensionReplies), std::size(kDeclinationReplies),
                                 std::size(kAzimuthReplies)};
    int checked = 0;
    for (std::size_t t = 0; t < std::size(tables); ++t) {
        for (const ParseCase* c = tables[t].second; c != tables[t].second + sizes[t]; ++c) {
            const std::string_view reply = c->reply;
            if (!c->expected || reply.empty() || reply.back() != '#') {
                continue;  // the driver reads every reply through its '#'
            }
            ++checked;
            // `read` is the number of bytes already in hand, from none up to all but the '#'. For
            // the 8 bytes of 05:30.5# the last prefix tried is 05:30.5; after 6 bytes, 05:30., the
            // answer may be 1 or 2.
            for (std::size_t read = 0; read < reply.size(); ++read) {
                const std::optional<std::size_t> due =
                    AngleBytesStillDue(tables[t].first, reply.substr(0, read));
                ASSERT_TRUE(due.has_value()) << c->name << " after " << read << " bytes";
                EXPECT_GE(*due, 1u) << c->name << " after " << read << " bytes";
                EXPECT_LE(*due, reply.size() - read) << c->name << " after " << read << " bytes";
            }
        }
    }
    // Guards against loops that check nothing: the tables hold 19 replies that are both accepted
    // and closed by '#', 5 for right ascension, 9 for declination and 5 for azimuth.
    EXPECT_GE(checked, 18);
}

struct StillDueCase {
    const char* name;
    AngleReply kind;
    const char* sofar;
    // nullopt means the bytes so far fit no form of this kind of reply, so no count can be given.
    std::optional<std::size_t> expected;
};

class AngleStillDue : public testing::TestWithParam<StillDueCase> {};

// What a position read waits for: a first piece as long as the shortest form,
// then, once the byte after the minutes tells the form, the rest in one.
TEST_P(AngleStillDue, NamesTheFewestBytesTheFormsLeave) {
    EXPECT_EQ(AngleBytesStillDue(GetParam().kind, GetParam().sofar), GetParam().expected);
}

constexpr AngleReply kRa = AngleReply::RightAscension;
constexpr AngleReply kDec = AngleReply::Declination;
constexpr AngleReply kAz = AngleReply::Azimuth;

// The count is the shortest possible rest, not the likely one. After the minutes, right ascension
// still needs 3 bytes, because HH:MM# is no form of it, while a declination may end right there
// and needs only 1. After 12:00:36. it is 2, a digit and the '#'. A wrong shape can show at the
// first byte, as 2 is no sign for a declination; 105 fails only at its third, where ':' is due.
INSTANTIATE_TEST_SUITE_P(
    Cases, AngleStillDue,
    testing::Values(StillDueCase{"RaNotBegun", kRa, "", 8},                   // HH:MM.T#
                    StillDueCase{"RaMinutesRead", kRa, "05:30", 3},           // .T# (or :SS#)
                    StillDueCase{"RaLowTold", kRa, "05:30.", 2},              // T#
                    StillDueCase{"RaHighTold", kRa, "05:30:", 3},             // SS#
                    StillDueCase{"RaFirstPieceHigh", kRa, "05:30:00", 1},     // # (or .S#)
                    StillDueCase{"RaFirstPieceLow", kRa, "05:30.5", 1},       // # (or more tenths)
                    StillDueCase{"RaSecondsFraction", kRa, "12:00:36.0", 1},  // # (or more digits)
                    StillDueCase{"RaSecondsPoint", kRa, "12:00:36.", 2},
                    StillDueCase{"DecNotBegun", kDec, "", 7},               // sDD*MM#
                    StillDueCase{"DecFirstPieceHigh", kDec, "-12*20:", 3},  // SS#
                    StillDueCase{"DecDegreeByte", kDec,
                                 "+45\xdf"
                                 "15'",
                                 3},
                    StillDueCase{"DecMinutesRead", kDec, "+45*15", 1},
                    StillDueCase{"AzNotBegun", kAz, "", 7},  // DDD*MM#
                    StillDueCase{"AzFirstPieceHigh", kAz, "123*45:", 3},
                    // Another reply's shape: read through its '#' as it comes.
                    StillDueCase{"RaGetsDeclination", kRa, "+45", std::nullopt},
                    StillDueCase{"RaGetsLateSetterAnswer", kRa, "105", std::nullopt},
                    StillDueCase{"RaGetsAzimuth", kRa, "045", std::nullopt},
                    StillDueCase{"DecGetsRightAscension", kDec, "05", std::nullopt},
                    StillDueCase{"DecGetsClockFormat", kDec, "2", std::nullopt},
                    StillDueCase{"DecHashAsSeparator", kDec, "+45#", std::nullopt},
                    StillDueCase{"AzGetsDeclination", kAz, "+", std::nullopt},
                    StillDueCase{"AzTwoDegreeDigits", kAz, "45*", std::nullopt},
                    StillDueCase{"DecTenthsAreNoForm", kDec, "+45*15.", std::nullopt}),
    [](const testing::TestParamInfo<StillDueCase>& info) { return info.param.name; });

// The seconds field or the tenths decide. 02:30# has neither, so it must give no answer rather
// than a default.
TEST(RightAscensionPrecision, IsToldByTheReplysForm) {
    EXPECT_EQ(PrecisionOfRightAscension("02:30:00#"), Precision::High);
    EXPECT_EQ(PrecisionOfRightAscension("02:30.0#"), Precision::Low);
    EXPECT_EQ(PrecisionOfRightAscension("02:30#"), std::nullopt);
    EXPECT_EQ(PrecisionOfRightAscension("garbage#"), std::nullopt);
}

// Rounding may move a value by half a unit, and the tolerances allow a full one: 1 s of time is 15
// / 3600 degrees, a tenth of a minute 15 / 600, an arcsecond 1 / 3600. New right ascensions must
// stay clear of 360 by more than half a unit, because 359.99999 formats as 00:00:00 and comes back
// as 0.
TEST(FormatThenParse, ComesBackWithinThePrecision) {
    for (double ra : {0.0, 37.5, 82.625, 123.456789, 359.9}) {
        EXPECT_NEAR(*ParseRightAscension(FormatRightAscension(ra, Precision::High)), ra,
                    15.0 / 3600.0);
        EXPECT_NEAR(*ParseRightAscension(FormatRightAscension(ra, Precision::Low)), ra,
                    15.0 / 600.0);
    }
    for (double dec : {-90.0, -12.3456, -0.5, 0.0, 0.01, 45.25, 89.99}) {
        std::string formatted = FormatDeclination(dec, Precision::High);
        EXPECT_NEAR(*ParseDeclination(formatted), dec, 1.0 / 3600.0) << formatted;
    }
}

// The digits run against the setters' answers, where 1 means yes: here 0 is the success and 1 a
// refusal. Anything unknown, even a lone '#', must not count as a started slew.
TEST(SlewReply, FirstByteSaysStartedOrWhyNot) {
    EXPECT_EQ(ClassifySlewReply('0'), SlewStart::Started);
    EXPECT_EQ(ClassifySlewReply('1'), SlewStart::BelowHorizon);
    EXPECT_EQ(ClassifySlewReply('2'), SlewStart::AboveHighLimit);
    EXPECT_EQ(ClassifySlewReply('#'), SlewStart::Unrecognised);
    EXPECT_EQ(ClassifySlewReply('\x06'), SlewStart::Unrecognised);
}

struct BarsCase {
    const char* name;
    std::string reply;
    // true while a goto runs, false once it is done, nullopt if the reply is no bar display. The
    // last two must be kept apart: taking a foreign reply for false would report a goto as
    // finished.
    std::optional<bool> slewing;
};

class DistanceBars : public testing::TestWithParam<BarsCase> {};

TEST_P(DistanceBars, SayWhetherAGotoRunsOrRefuse) {
    EXPECT_EQ(ParseDistanceBars(GetParam().reply), GetParam().slewing);
}

// Blanks alone, or nothing, before the '#' mean done; one bar among them means running. A full
// display is 32 characters, so 33 blanks are refused. The bar 0xFF is negative where char is
// signed, and a plain comparison with the blank would put it among control bytes such as 0x06.
// Letters, digits and signs mark another command's late reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, DistanceBars,
    testing::Values(BarsCase{"AutostarDone", "#", false}, BarsCase{"AutostarBar", "\x7F#", true},
                    BarsCase{"PipeBar", "|#", true}, BarsCase{"HighByteBar", "\xFF#", true},
                    BarsCase{"ClassicDone", std::string(32, ' ') + "#", false},
                    BarsCase{"ClassicBars", "||||" + std::string(28, ' ') + "#", true},
                    BarsCase{"LeadingSpacesThenBar", "   \x7F#", true},
                    BarsCase{"TooLong", std::string(33, ' ') + "#", std::nullopt},
                    BarsCase{"NoTerminator", "\x7F", std::nullopt},
                    BarsCase{"Empty", "", std::nullopt},
                    BarsCase{"LateRightAscension", "02:30:00#", std::nullopt},
                    BarsCase{"LateDeclination", "+45*15:00#", std::nullopt},
                    BarsCase{"LateSetterAnswer", "1#", std::nullopt},
                    BarsCase{"LateRefusalText", "Object Below Horizon#", std::nullopt},
                    BarsCase{"ControlByte", "\x06#", std::nullopt},
                    BarsCase{"TwoTerminators", "##", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the site and clock the mount keeps (":Gt#", ":Gg#", ":GG#", ":GL#", ":GC#")

class SiteLatitudeParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SiteLatitudeParse, ReadsNorthPositiveDegreesOrRefuses) {
    ExpectParsed(ParseSiteLatitude(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteLatitudeParse,
    testing::Values(ParseCase{"North", "+48*00#", 48.0}, ParseCase{"South", "-33*54#", -33.9},
                    ParseCase{"WithSeconds", "+51*28:38#", 51 + 28 / 60.0 + 38 / 3600.0},
                    ParseCase{"DegreeByte",
                              "+52\xdf"
                              "30#",
                              52.5},
                    ParseCase{"NoSign", "48*00#", std::nullopt},
                    ParseCase{"BeyondPole", "+91*00#", std::nullopt},
                    ParseCase{"Empty", "#", std::nullopt}),
    Name);

class SiteLongitudeParse : public testing::TestWithParam<ParseCase> {};

// The mount counts west positive; the driver answers east positive.
TEST_P(SiteLongitudeParse, ReadsEastPositiveDegreesOrRefuses) {
    ExpectParsed(ParseSiteLongitude(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SiteLongitudeParse,
                         testing::Values(ParseCase{"EastSignedThreeDigits", "-011*30#", 11.5},
                                         ParseCase{"WestSignedThreeDigits", "+118*30#", -118.5},
                                         ParseCase{"EastTwoDigitsAsSgSendsIt", "-13*24#", 13.4},
                                         ParseCase{"ClassicWestward0To360", "346*36#", 13.4},
                                         ParseCase{"ClassicWestOfGreenwich", "118*30#", -118.5},
                                         ParseCase{"Greenwich", "+000*00#", 0.0},
                                         ParseCase{"DateLine", "+180*00#", 180.0},
                                         ParseCase{"WithSeconds", "-011*30:36#", 11.51},
                                         ParseCase{"SignedBeyond180", "+181*00#", std::nullopt},
                                         ParseCase{"ClassicFullTurn", "360*00#", std::nullopt},
                                         ParseCase{"MinutesOutOfRange", "-011*60#", std::nullopt},
                                         ParseCase{"LateRightAscension", "05:35:17#", std::nullopt},
                                         ParseCase{"Garbage", "\x7f#", std::nullopt}),
                         Name);

struct OffsetCase {
    const char* name;
    const char* reply;
    std::optional<int> minutesEast;
};

class UtcOffsetParse : public testing::TestWithParam<OffsetCase> {};

// ":GG#" gives the hours to ADD to local time to get UTC.
TEST_P(UtcOffsetParse, ReadsMinutesEastOrRefuses) {
    EXPECT_EQ(ParseUtcOffset(GetParam().reply), GetParam().minutesEast);
}

// The sign flips and hours become minutes: -05.5 is 5.5 * 60 = 330 minutes east. The limits are
// not symmetric, since civil time runs from UTC-12 to UTC+14: -14 is taken but +13 refused. Two
// hour digits and at most one decimal are allowed, which also keeps a setter's lone 1 out.
INSTANTIATE_TEST_SUITE_P(
    Cases, UtcOffsetParse,
    testing::Values(OffsetCase{"CentralEurope", "-01#", 60}, OffsetCase{"NewYork", "+05#", -300},
                    OffsetCase{"India", "-05.5#", 330}, OffsetCase{"Newfoundland", "+03.5#", -210},
                    OffsetCase{"Utc", "+00#", 0}, OffsetCase{"Kiribati", "-14#", 14 * 60},
                    OffsetCase{"NoPlaceHasIt", "+13#", std::nullopt},
                    OffsetCase{"NoSign", "05#", std::nullopt},
                    OffsetCase{"OneDigit", "+5#", std::nullopt},
                    OffsetCase{"TwoDecimals", "+05.50#", std::nullopt},
                    OffsetCase{"LateSetterAnswer", "1#", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClockReplyCase {
    const char* name;
    const char* time;
    const char* date;
    // Same sign as ParseUtcOffset's result, so that value can be passed on as it is.
    int offsetMinutesEast;
    std::optional<std::int64_t> utc;
};

class MountClockParse : public testing::TestWithParam<ClockReplyCase> {};

TEST_P(MountClockParse, ReadsTheUtcInstantOrRefuses) {
    const ClockReplyCase& c = GetParam();
    EXPECT_EQ(ParseMountClock(c.time, c.date, c.offsetMinutesEast), c.utc);
}

// UTC is local time minus the eastern offset: 21:15:30 - 60 min = 20:15:30. At -300 minutes,
// 22:04:05 on 3 July plus 5 h passes midnight and gives 03:04:05 on 4 July, so the offset has to
// act on date and time together. The year 26 is read as 2026. A day the month lacks must be
// refused, not carried into March.
INSTANTIATE_TEST_SUITE_P(
    Cases, MountClockParse,
    testing::Values(ClockReplyCase{"Utc", "20:15:30#", "12/15/26#", 0, kDec15At201530},
                    ClockReplyCase{"EastOfUtc", "21:15:30#", "12/15/26#", 60, kDec15At201530},
                    // Local time is still the day before in the west.
                    ClockReplyCase{"WestAcrossMidnight", "22:04:05#", "07/03/26#", -300,
                                   kJul4At030405},
                    ClockReplyCase{"NoSuchDay", "12:00:00#", "02/30/26#", 0, std::nullopt},
                    ClockReplyCase{"Hour24", "24:00:00#", "12/15/26#", 0, std::nullopt},
                    ClockReplyCase{"DateAsTime", "12/15/26#", "12/15/26#", 0, std::nullopt},
                    ClockReplyCase{"TwelveHourForm", "08:15:30PM#", "12/15/26#", 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::lx200
