// telescope-sim's arguments as a table, and the traffic log's escaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "sim/traffic_log.h"

namespace velno::sim {
namespace {

struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    ParsedOptions::Outcome outcome;
    const char* errorPart;  // for kError: part of the message
};

class SimOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(SimOptionsTest, AcceptsOrNamesTheMistake) {
    const ParsedOptions parsed = ParseSimOptions(GetParam().arguments);
    EXPECT_EQ(parsed.outcome, GetParam().outcome);
    EXPECT_NE(parsed.error.find(GetParam().errorPart), std::string::npos) << parsed.error;
}

using Outcome = ParsedOptions::Outcome;

INSTANTIATE_TEST_SUITE_P(
    Arguments, SimOptionsTest,
    ::testing::Values(
        OptionsCase{"Lx200", {"--protocol", "lx200"}, Outcome::kRun, ""},
        OptionsCase{"EqualsForm", {"--protocol=nexstar", "--baud=9600"}, Outcome::kRun, ""},
        OptionsCase{"Everything",
                    {"--protocol", "lx200", "--baud", "9600", "--log", "/tmp/x.log", "--latitude",
                     "-33.9", "--longitude", "151.2", "--slew-rate", "8", "--precision", "low"},
                    Outcome::kRun,
                    ""},
        OptionsCase{"Help", {"--help"}, Outcome::kHelp, ""},
        OptionsCase{"Version", {"--version"}, Outcome::kVersion, ""},
        OptionsCase{"VersionShort", {"--protocol", "lx200", "-V"}, Outcome::kVersion, ""},
        OptionsCase{"NoProtocol", {}, Outcome::kError, "--protocol is required"},
        OptionsCase{"UnknownProtocol", {"--protocol", "meade"}, Outcome::kError, "meade"},
        OptionsCase{"MissingValue", {"--protocol"}, Outcome::kError, "needs a value"},
        OptionsCase{
            "BaudNotANumber", {"--protocol", "lx200", "--baud", "fast"}, Outcome::kError, "fast"},
        OptionsCase{"BaudFraction",
                    {"--protocol", "lx200", "--baud", "9600.5"},
                    Outcome::kError,
                    "whole number"},
        OptionsCase{"LatitudeBeyondPole",
                    {"--protocol", "lx200", "--latitude", "91", "--longitude", "0"},
                    Outcome::kError,
                    "--latitude"},
        OptionsCase{"LatitudeAlone",
                    {"--protocol", "lx200", "--latitude", "48"},
                    Outcome::kError,
                    "together"},
        OptionsCase{"SlewRateZero",
                    {"--protocol", "lx200", "--slew-rate", "0"},
                    Outcome::kError,
                    "--slew-rate"},
        OptionsCase{"TimeScaleBelowRealTime",
                    {"--protocol", "lx200", "--time-scale", "0.5"},
                    Outcome::kError,
                    "--time-scale"},
        OptionsCase{"TimeScaleTooLarge",
                    {"--protocol", "lx200", "--time-scale=1001"},
                    Outcome::kError,
                    "--time-scale"},
        OptionsCase{"UnknownOption",
                    {"--protocol", "lx200", "--port", "3"},
                    Outcome::kError,
                    "unknown option --port"},
        OptionsCase{"StrayArgument", {"--protocol", "lx200", "extra"}, Outcome::kError, "extra"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimOptionsValues, CarryWhatWasGiven) {
    const ParsedOptions parsed =
        ParseSimOptions({"--protocol", "nexstar", "--baud", "9600", "--latitude", "-33.9",
                         "--longitude", "151.2", "--log", "traffic.log", "--time-scale", "20"});
    ASSERT_EQ(parsed.outcome, Outcome::kRun);
    EXPECT_EQ(parsed.options.protocol, Protocol::kNexStar);
    EXPECT_EQ(parsed.options.baud, 9600);
    EXPECT_TRUE(parsed.options.siteGiven);
    EXPECT_DOUBLE_EQ(parsed.options.latitudeDegrees, -33.9);
    EXPECT_DOUBLE_EQ(parsed.options.longitudeDegrees, 151.2);
    EXPECT_EQ(parsed.options.logPath, "traffic.log");
    EXPECT_DOUBLE_EQ(parsed.options.timeScale, 20);
    EXPECT_DOUBLE_EQ(ParseSimOptions({"--protocol", "lx200"}).options.timeScale, 1)
        << "real time unless asked";
}

TEST(TrafficLogEscaping, ShowsEveryByteReadably) {
    EXPECT_EQ(EscapeBytes(":GR#"), "\":GR#\"");
    EXPECT_EQ(EscapeBytes(std::string("\x06\x7f#\0\xff", 5)), "\"\\x06\\x7F#\\x00\\xFF\"");
    EXPECT_EQ(EscapeBytes("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

}  // namespace
}  // namespace velno::sim
