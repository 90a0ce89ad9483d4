/*
 * Checks the conversions between Unix seconds and UTC calendar fields, the parsing of ISO date
 * texts and the limits on zone offsets. Two tables drive the first two: each row becomes a test
 * named after it, and a text to be refused is a row without seconds. All the expected numbers are
 * written out, so no conversion is checked only against its own inverse.
 */
#include "base/civil_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velno {
namespace {

struct CivilCase {
    const char* name;
    std::int64_t seconds;
    CivilTime expected;
};

class CivilTimeTest : public testing::TestWithParam<CivilCase> {};

TEST_P(CivilTimeTest, BreaksDownAndBack) {
    const CivilCase& c = GetParam();
    EXPECT_EQ(CivilTimeAt(c.seconds), c.expected);
    EXPECT_EQ(UnixSecondsOf(c.expected), c.seconds);
}

// The row at -1 needs rounding down: it is second 86399 of day -1, so 23:59:59 on 31 December,
// where truncation towards zero would land on day 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CivilTimeTest,
    testing::Values(CivilCase{"Epoch", 0, {1970, 1, 1, 0, 0, 0}},
                    CivilCase{"BeforeEpoch", -1, {1969, 12, 31, 23, 59, 59}},
                    CivilCase{"LeapDay", 1709208000, {2024, 2, 29, 12, 0, 0}},
                    CivilCase{"CenturyLeapYear", 951868800, {2000, 3, 1, 0, 0, 0}},
                    CivilCase{"Captured", 1797365730, {2026, 12, 15, 20, 15, 30}},
                    CivilCase{"NewYearsEve", 1798759800, {2026, 12, 31, 23, 30, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct IsoCase {
    const char* name;
    const char* text;
    std::optional<double> seconds;
};

class IsoUtcTest : public testing::TestWithParam<IsoCase> {};

// The UTC dates Alpaca's UTCDate and INDI's TIME_UTC carry.
TEST_P(IsoUtcTest, ReadsOrRefuses) {
    const std::optional<double> got = ParseIsoUtc(GetParam().text);
    // Stops the test when only one side has a value, so the dereference of the expected seconds
    // below is valid.
    ASSERT_EQ(got.has_value(), GetParam().seconds.has_value()) << GetParam().text;
    if (got) {
        // Near 1.8e9 neighbouring doubles lie about 2.4e-7 apart, so a seven-digit fraction cannot
        // be held exactly.
        EXPECT_NEAR(*got, *GetParam().seconds, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsoUtcTest,
    testing::Values(IsoCase{"AlpacaWithMillis", "2026-12-15T20:15:30.250Z", 1797365730.25},
                    IsoCase{"IndiWithoutZone", "2026-12-15T20:15:30", 1797365730.0},
                    IsoCase{"SevenDigitFraction", "2026-12-15T20:15:30.1234567Z",
                            1797365730.1234567},
                    IsoCase{"LeapDay", "2024-02-29T12:00:00Z", 1709208000.0},
                    IsoCase{"NoSuchDay", "2026-02-29T12:00:00Z", std::nullopt},
                    IsoCase{"Hour25", "2026-12-16T25:00:00Z", std::nullopt},
                    IsoCase{"SpaceForT", "2026-12-16 18:40:00", std::nullopt},
                    IsoCase{"WithZone", "2026-12-16T18:40:00+01:00", std::nullopt},
                    IsoCase{"EmptyFraction", "2026-12-16T18:40:00.Z", std::nullopt},
                    IsoCase{"ShortYear", "26-12-16T18:40:00Z", std::nullopt},
                    IsoCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Offsets are in minutes and both ends are included: -720 is -12 hours, 840 is +14.
TEST(UtcOffset, PlausibleZonesRunFromMinus12To14Hours) {
    EXPECT_TRUE(IsPlausibleUtcOffset(-720));
    EXPECT_TRUE(IsPlausibleUtcOffset(840));
    EXPECT_FALSE(IsPlausibleUtcOffset(-721));
    EXPECT_FALSE(IsPlausibleUtcOffset(841));
}

}  // namespace
}  // namespace velno
