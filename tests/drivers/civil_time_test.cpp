#include "common/civil_time.h"

#include <gtest/gtest.h>

#include <string>

namespace velno::drivers {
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

INSTANTIATE_TEST_SUITE_P(
    Cases, CivilTimeTest,
    testing::Values(CivilCase{"Epoch", 0, {1970, 1, 1, 0, 0, 0}},
                    CivilCase{"BeforeEpoch", -1, {1969, 12, 31, 23, 59, 59}},
                    CivilCase{"LeapDay", 1709208000, {2024, 2, 29, 12, 0, 0}},
                    CivilCase{"CenturyLeapYear", 951868800, {2000, 3, 1, 0, 0, 0}},
                    CivilCase{"Captured", 1797365730, {2026, 12, 15, 20, 15, 30}},
                    CivilCase{"NewYearsEve", 1798759800, {2026, 12, 31, 23, 30, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UtcOffset, PlausibleZonesRunFromMinus12To14Hours) {
    EXPECT_TRUE(IsPlausibleUtcOffset(-720));
    EXPECT_TRUE(IsPlausibleUtcOffset(840));
    EXPECT_FALSE(IsPlausibleUtcOffset(-721));
    EXPECT_FALSE(IsPlausibleUtcOffset(841));
}

}  // namespace
}  // namespace velno::drivers
