// The command line as a table: what each argument list reads to, and the
// usage errors, each with the part of the message that tells the user why.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

namespace telescopectl {
namespace {

using velno::paddle::ChooseRate;
using velno::paddle::RateRange;

struct GoodLine {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<Command> command;
    Simulator simulator;
    std::optional<int> port;
    std::optional<std::string> driver;
};

class GoodCommandLine : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodCommandLine, ReadsToTheOptions) {
    const GoodLine& c = GetParam();
    CommandLine line = ParseCommandLine(c.arguments);
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.options.command, c.command);
    EXPECT_EQ(line.options.simulator, c.simulator);
    EXPECT_EQ(line.options.port, c.port);
    EXPECT_EQ(line.options.driver, c.driver);
}

using S = Simulator;
const GoodLine kGoodLines[] = {
    {"Status", {"status"}, Command::Status, S::None, {}, {}},
    {"SimulatorDefaultsToLx200", {"--simulator", "status"}, Command::Status, S::Lx200, {}, {}},
    {"SimulatorNexStar", {"--simulator", "nexstar", "demo"}, Command::Demo, S::NexStar, {}, {}},
    {"SimulatorInline", {"--simulator=nexstar", "time"}, Command::Time, S::NexStar, {}, {}},
    {"OptionAfterCommand", {"status", "--simulator"}, Command::Status, S::Lx200, {}, {}},
    {"Port", {"--port", "7", "sync"}, Command::Sync, S::None, 7, {}},
    {"PortInline", {"--port=12", "status"}, Command::Status, S::None, 12, {}},
    {"Driver", {"--driver", "nexstar.drv", "status"}, Command::Status, S::None, {}, "nexstar.drv"},
    {"PortAndDriver",
     {"--port", "3", "--driver=lx200.drv", "time"},
     Command::Time,
     S::None,
     3,
     "lx200.drv"},
    {"Help", {"--help"}, std::nullopt, S::None, {}, {}},
    {"HelpShort", {"-h"}, std::nullopt, S::None, {}, {}},
    {"Version", {"--version"}, std::nullopt, S::None, {}, {}},
    {"HelpWinsOverCommand", {"goto", "--help"}, std::nullopt, S::None, {}, {}},
    {"Configure", {"configure"}, Command::Configure, S::None, {}, {}},
    {"Stop", {"stop"}, Command::Stop, S::None, {}, {}},
    {"Park", {"--simulator", "park"}, Command::Park, S::Lx200, {}, {}},
    {"Unpark", {"unpark"}, Command::Unpark, S::None, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Lines, GoodCommandLine, ::testing::ValuesIn(kGoodLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandArguments, GotoReadsRightAscensionAndDeclination) {
    CommandLine line = ParseCommandLine({"goto", "05h35m17s",
                                         "-05\xC2\xB0"
                                         "23'28\""});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_NEAR(line.options.raHours, 5 + 35 / 60.0 + 17 / 3600.0, 1e-12);
    EXPECT_NEAR(line.options.decDegrees, -(5 + 23 / 60.0 + 28 / 3600.0), 1e-12);
}

// goto takes a name when its first argument starts with a letter: all its
// arguments, joined; coordinates otherwise, exactly as before.
struct NameLine {
    const char* name;
    std::vector<std::string> arguments;
    const char* expected;
};
class GotoName : public ::testing::TestWithParam<NameLine> {};

TEST_P(GotoName, JoinsTheArgumentsIntoTheName) {
    CommandLine line = ParseCommandLine(GetParam().arguments);
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.options.name, GetParam().expected);
}

const NameLine kNameLines[] = {
    {"OneWord", {"goto", "M42"}, "M42"},
    {"TwoWords", {"goto", "m", "31"}, "m 31"},
    {"Quoted", {"goto", "Rigil Kentaurus"}, "Rigil Kentaurus"},
    {"WithOptions",
     {"--simulator", "goto", "alpha", "centauri", "--site", "0,0"},
     "alpha centauri"},
    {"Sun", {"goto", "Sun", "--yes-i-have-a-solar-filter"}, "Sun"},
    {"Find", {"find", "orion", "nebula"}, "orion nebula"},
    {"CoordinatesAreNoName", {"goto", "5h", "5d"}, ""},
};
INSTANTIATE_TEST_SUITE_P(Lines, GotoName, ::testing::ValuesIn(kNameLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandArguments, SiteOptionTakesLatitudeCommaLongitude) {
    CommandLine line = ParseCommandLine({"goto", "Vega", "--site", "33.87S,151.2E"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_NEAR(*line.options.siteLatitudeDegrees, -33.87, 1e-12);
    EXPECT_NEAR(*line.options.siteLongitudeDegrees, 151.2, 1e-12);
}

TEST(CommandArguments, NegativeNumbersAreArgumentsNotOptions) {
    CommandLine line = ParseCommandLine({"--simulator", "goto", "5:35:17", "-5:23:28"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_NEAR(line.options.decDegrees, -(5 + 23 / 60.0 + 28 / 3600.0), 1e-12);
    line = ParseCommandLine({"site", "-33.87", "-.5"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_NEAR(line.options.longitudeDegrees, -0.5, 1e-12);
}

TEST(CommandArguments, GotoTakesJNowUnlessToldJ2000) {
    CommandLine line = ParseCommandLine({"goto", "5h", "5d"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_FALSE(line.options.j2000);
    line = ParseCommandLine({"goto", "5h", "5d", "--j2000"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_TRUE(line.options.j2000);
    EXPECT_NE(UsageText().find("unless\n  --j2000 is given"), std::string::npos);
}

TEST(CommandArguments, SyncWithoutArgumentsSyncsOnTheTarget) {
    CommandLine line = ParseCommandLine({"sync"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_FALSE(line.options.syncOnPosition);
}

TEST(CommandArguments, SyncReadsCoordinatesAsGotoDoesJ2000Included) {
    CommandLine line = ParseCommandLine({"sync", "05h35m17s", "-5:23:28", "--j2000"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.options.command, Command::Sync);
    EXPECT_TRUE(line.options.syncOnPosition);
    EXPECT_TRUE(line.options.j2000);
    EXPECT_NEAR(line.options.raHours, 5 + 35 / 60.0 + 17 / 3600.0, 1e-12);
    EXPECT_NEAR(line.options.decDegrees, -(5 + 23 / 60.0 + 28 / 3600.0), 1e-12);
}

TEST(CommandArguments, DoubleDashEndsOptions) {
    CommandLine line = ParseCommandLine({"goto", "--", "5h", "-5d"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_NEAR(line.options.decDegrees, -5.0, 1e-12);
}

TEST(CommandArguments, SiteWithAndWithoutUtcOffset) {
    CommandLine line = ParseCommandLine({"site", "51.4769N", "0.0005W", "+5:30"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_NEAR(line.options.latitudeDegrees, 51.4769, 1e-12);
    EXPECT_NEAR(line.options.longitudeDegrees, -0.0005, 1e-12);
    EXPECT_EQ(line.options.utcOffsetMinutes, 330);
    line = ParseCommandLine({"site", "51.4769N", "0.0005W"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.options.utcOffsetMinutes, std::nullopt);
}

TEST(CommandArguments, TraceTakesAFileForThisRun) {
    CommandLine line = ParseCommandLine({"--trace", "line trace.txt", "status"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.options.trace, "line trace.txt");
    EXPECT_EQ(ParseCommandLine({"status"}).options.trace, std::nullopt);
}

TEST(CommandArguments, TimeoutAndHoldTakeSeconds) {
    CommandLine line = ParseCommandLine({"--timeout", "30", "--hold=2.5", "status"});
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.options.timeoutSeconds, 30.0);
    EXPECT_EQ(line.options.holdSeconds, 2.5);
}

struct BadLine {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
};

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLine, IsAUsageErrorThatSaysWhy) {
    CommandLine line = ParseCommandLine(GetParam().arguments);
    ASSERT_FALSE(line.ok());
    EXPECT_NE(line.error.find(GetParam().reason), std::string::npos) << line.error;
}

const BadLine kBadLines[] = {
    {"Nothing", {}, "no command"},
    {"UnknownCommand", {"fly"}, "unknown command \"fly\""},
    {"StopWithArgument", {"stop", "now"}, "takes no arguments"},
    {"J2000WithStatus", {"--j2000", "status"}, "--j2000 is for goto"},
    {"J2000WithAValue", {"--j2000=yes", "goto", "5h", "5d"}, "unknown option --j2000"},
    {"UnknownOption", {"--fast", "status"}, "unknown option --fast"},
    {"GotoMissingDec", {"goto", "5h"}, "usage: telescopectl goto <ra> <dec>"},
    {"GotoTooMany", {"goto", "5h", "5d", "7"}, "usage: telescopectl goto"},
    {"SyncWithOneCoordinate", {"sync", "5h"}, "usage: telescopectl sync [<ra> <dec>]"},
    {"SyncTooMany", {"sync", "5h", "5d", "7"}, "usage: telescopectl sync"},
    {"SyncBadDec", {"sync", "5h", "-91"}, "bad declination \"-91\""},
    {"J2000WithPlainSync", {"--j2000", "sync"}, "--j2000 is for goto and sync <ra> <dec>"},
    {"StatusWithArgument", {"status", "now"}, "takes no arguments"},
    {"SiteMissingLongitude", {"site", "51N"}, "usage: telescopectl site"},
    {"GotoBadRa", {"goto", "25h", "5d"}, "bad right ascension \"25h\""},
    {"GotoBadDec", {"goto", "5h", "95"}, "bad declination \"95\""},
    {"SiteBadLatitude", {"site", "51E", "0"}, "bad latitude"},
    {"SiteBadOffset", {"site", "51N", "0", "+20"}, "bad UTC offset"},
    {"PortMissingValue", {"status", "--port"}, "--port needs a value"},
    {"PortNotANumber", {"--port", "COM3", "status"}, "bad port \"COM3\""},
    {"PortZero", {"--port", "0", "status"}, "bad port"},
    {"PortTooLarge", {"--port", "256", "status"}, "bad port"},
    {"DriverWithFolder", {"--driver", "../evil.drv", "status"}, "bad driver"},
    {"DriverAbsolute", {"--driver", "/tmp/x.drv", "status"}, "bad driver"},
    {"DriverNewline", {"--driver", "a\nPort=5", "status"}, "bad driver"},
    {"SimulatorUnknown", {"--simulator=celestron", "status"}, "choose lx200 or nexstar"},
    {"SimulatorWithPort", {"--simulator", "--port", "3", "status"}, "leave out --port"},
    {"SimulatorWithDriver", {"--simulator", "--driver", "x.drv", "status"}, "leave out"},
    {"ConfigureWithSimulator", {"--simulator", "configure"}, "configure changes your saved"},
    {"ConfigureWithDriver", {"--driver", "x.drv", "configure"}, "configure changes"},
    {"TraceMissingValue", {"status", "--trace"}, "--trace needs a value"},
    {"TraceEmpty", {"--trace=", "status"}, "bad trace file"},
    {"TraceNewline", {"--trace", "t.txt\nDriver=x.drv", "status"}, "bad trace file"},
    {"ConfigureWithTrace", {"--trace", "t.txt", "configure"}, "configure changes"},
    {"TimeoutNotANumber", {"--timeout", "long", "status"}, "bad --timeout"},
    {"TimeoutNegative", {"--timeout", "-5", "status"}, "bad --timeout"},
    {"GotoNothing", {"goto"}, "usage: telescopectl goto <ra> <dec>  or  telescopectl goto <name>"},
    {"FindNothing", {"find"}, "usage: telescopectl find <text>"},
    {"J2000WithName", {"--j2000", "goto", "Vega"}, "a name's catalogue position is J2000"},
    {"SolarFilterWithStatus", {"status", "--yes-i-have-a-solar-filter"}, "is for goto and demo"},
    {"SiteWithStatus", {"status", "--site", "0,0"}, "--site is for goto <name>"},
    {"SiteWithoutComma", {"goto", "Vega", "--site", "51N"}, "bad site"},
    {"SiteBadLongitude", {"goto", "Vega", "--site", "51N,200"}, "bad longitude"},
    {"SiteMissingValue", {"goto", "Vega", "--site"}, "--site needs a value"},
    {"MoveUp", {"move", "up", "2"}, "bad direction \"up\""},
    {"MoveNoTime", {"move", "north"}, "usage: telescopectl move"},
    {"MoveZeroSeconds", {"move", "n", "0"}, "bad duration"},
    {"MoveAnHour", {"move", "n", "3600"}, "bad duration"},
    {"MoveNaN", {"move", "n", "nan"}, "bad duration"},
    {"RateUnknown", {"move", "n", "2", "--rate", "warp"}, "bad rate \"warp\""},
    {"RateNegative", {"move", "n", "2", "--rate=-1"}, "bad rate"},
    {"RateInfinite", {"move", "n", "2", "--rate=inf"}, "bad rate"},
    {"RateWithGuide", {"guide", "n", "200", "--rate", "max"}, "--rate is for move"},
    {"GuideFraction", {"guide", "e", "1.5"}, "bad pulse"},
    {"GuideTooLong", {"guide", "e", "60001"}, "bad pulse"},
    {"GuideNegative", {"guide", "e", "--", "-5"}, "bad pulse"},
    {"TrackFast", {"track", "fast"}, "bad tracking \"fast\""},
    {"TrackNothing", {"track"}, "usage: telescopectl track"},
};

struct PaddleLine {
    std::vector<std::string> arguments;
    Direction direction;
    std::optional<NamedRate> named;
    double degreesPerSecond;
    double seconds;
    int milliseconds;
};

TEST(PaddleCommands, ReadDirectionRateDurationAndTracking) {
    const PaddleLine lines[] = {
        {{"move", "north", "2"}, Direction::North, NamedRate::Centering, 0.0, 2.0, 0},
        {{"move", "w", "0.5", "--rate", "guide"}, Direction::West, NamedRate::Guide, 0.0, 0.5, 0},
        {{"--rate=max", "move", "east", "600"}, Direction::East, NamedRate::Max, 0.0, 600.0, 0},
        {{"move", "s", "1", "--rate", "0.25"}, Direction::South, std::nullopt, 0.25, 1.0, 0},
        {{"guide", "s", "1500"}, Direction::South, NamedRate::Centering, 0.0, 0.0, 1500},
        {{"guide", "east", "0"}, Direction::East, NamedRate::Centering, 0.0, 0.0, 0},
    };
    for (const PaddleLine& expected : lines) {
        CommandLine line = ParseCommandLine(expected.arguments);
        ASSERT_TRUE(line.ok()) << line.error;
        EXPECT_EQ(line.options.direction, expected.direction) << expected.arguments[1];
        EXPECT_EQ(line.options.rate.named, expected.named);
        EXPECT_EQ(line.options.rate.degreesPerSecond, expected.degreesPerSecond);
        EXPECT_EQ(line.options.moveSeconds, expected.seconds);
        EXPECT_EQ(line.options.guideMilliseconds, expected.milliseconds);
    }
    for (auto [word, choice] : {std::pair{"on", TrackChoice::On},
                                {"off", TrackChoice::Off},
                                {"lunar", TrackChoice::Lunar},
                                {"king", TrackChoice::King}}) {
        CommandLine line = ParseCommandLine({"track", word});
        ASSERT_TRUE(line.ok()) << line.error;
        EXPECT_EQ(line.options.track, choice) << word;
    }
}

// The four names on a mount with four fixed speeds are those speeds in
// order; on a mount that moves at any speed in a range they are the usual
// speeds, or the nearest the mount offers.
TEST(PaddleCommands, NamedRatesMeanTheMountsOwnSpeeds) {
    const std::vector<RateRange> fourFixed = {
        {2.0, 2.0}, {0.0042, 0.0042}, {0.5, 0.5}, {0.03, 0.03}};
    const std::vector<RateRange> continuous = {{0.0, 4.0}};
    const std::vector<RateRange> fastOnly = {{0.1, 0.1}, {1.0, 3.0}};
    const double sidereal = 15.041067 / 3600.0;
    struct {
        const std::vector<RateRange>* ranges;
        RateRequest request;
        std::optional<double> speed;
    } cases[] = {
        {&fourFixed, {NamedRate::Guide, 0}, 0.0042},
        {&fourFixed, {NamedRate::Centering, 0}, 0.03},
        {&fourFixed, {NamedRate::Find, 0}, 0.5},
        {&fourFixed, {NamedRate::Max, 0}, 2.0},
        {&fourFixed, {std::nullopt, 0.5}, 0.5},
        {&fourFixed, {std::nullopt, 0.6}, std::nullopt},
        {&continuous, {NamedRate::Guide, 0}, 0.5 * sidereal},
        {&continuous, {NamedRate::Centering, 0}, 8 * sidereal},
        {&continuous, {NamedRate::Find, 0}, 1.0},
        {&continuous, {NamedRate::Max, 0}, 4.0},
        {&continuous, {std::nullopt, 4.5}, std::nullopt},
        {&fastOnly, {NamedRate::Guide, 0}, 0.1},
        {&fastOnly, {NamedRate::Find, 0}, 1.0},
        {&fastOnly, {std::nullopt, 2.5}, 2.5},
    };
    for (const auto& c : cases) {
        const auto speed = ChooseRate(c.request, *c.ranges);
        ASSERT_EQ(speed.has_value(), c.speed.has_value());
        if (speed) {
            EXPECT_NEAR(*speed, *c.speed, 1e-12);
        }
    }
    EXPECT_FALSE(ChooseRate({NamedRate::Max, 0}, {}).has_value()) << "a mount without rates";
}

INSTANTIATE_TEST_SUITE_P(Lines, BadCommandLine, ::testing::ValuesIn(kBadLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Usage, NamesEveryCommandAndTheExitCodes) {
    const std::string text = UsageText();
    for (const char* word : {"configure",
                             "status",
                             "goto",
                             "goto <name>",
                             "find <text>",
                             "--site",
                             "--yes-i-have-a-solar-filter",
                             "sync",
                             "time",
                             "site",
                             "demo",
                             "--simulator",
                             "--port",
                             "--driver",
                             "--trace",
                             "move <dir>",
                             "guide <dir>",
                             "track <how>",
                             "--rate",
                             "Exit status",
                             "0 success",
                             "2 usage error",
                             "3 no session"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace telescopectl
