// telescope-sim as a user or a host runs it: first line names the device,
// LX200 and NexStar answered on it, stopped by signals and by its standard
// input closing, clear errors for bad arguments. Every wait has a hang guard.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "sim_process.h"
#include "velno_temp_file.h"

namespace velno::sim::test {
namespace {

using namespace std::string_literals;

// Starts the simulator and opens its device; fails the test when either
// does not happen.
struct RunningSim {
    explicit RunningSim(const std::vector<std::string>& arguments) : process(arguments) {
        const std::optional<std::string> line = process.ReadFirstLine();
        EXPECT_TRUE(line) << "no device path on the first line";
        path = line.value_or("");
        client = std::make_unique<PtyClient>(path);
        EXPECT_TRUE(client->IsOpen()) << path;
    }
    SimProcess process;
    std::string path;
    std::unique_ptr<PtyClient> client;
};

TEST(TelescopeSim, ServesLx200OnThePrintedDevice) {
    RunningSim sim({"--protocol", "lx200"});
    EXPECT_EQ(sim.path.rfind("/dev/", 0), 0u) << sim.path;
    PtyClient& client = *sim.client;
    EXPECT_EQ(client.Exchange("\x06", 1), "P");
    EXPECT_TRUE(std::regex_match(client.Exchange(":GR#", 9), std::regex(R"(\d\d:\d\d:\d\d#)")));
    EXPECT_TRUE(
        std::regex_match(client.Exchange(":GD#", 10), std::regex(R"([+-]\d\d\*\d\d:\d\d#)")));
    EXPECT_TRUE(std::regex_match(client.Exchange(":U#:GR#", 8), std::regex(R"(\d\d:\d\d\.\d#)")));
    EXPECT_EQ(client.Exchange(":Sr05:30.0#", 1), "1");
    EXPECT_EQ(client.Exchange(":St+48*00#", 1), "1");
    EXPECT_EQ(client.Exchange(":Gt#", 7), "+48*00#");
    EXPECT_EQ(client.ExchangeUntilHash(":GVP#"), "Velno Simulator#");

    sim.process.Signal(SIGTERM);
    EXPECT_EQ(sim.process.WaitForExit(), std::optional<int>(0));
}

TEST(TelescopeSim, ServesNexStarOnThePrintedDevice) {
    RunningSim sim({"--protocol", "nexstar", "--latitude", "-33.9", "--longitude", "151.2"});
    PtyClient& client = *sim.client;
    EXPECT_EQ(client.Exchange("Kx", 2), "x#");
    EXPECT_EQ(client.Exchange("V", 3), "\x04\x15#");
    EXPECT_TRUE(
        std::regex_match(client.Exchange("e", 18), std::regex(R"([0-9A-F]{6}00,[0-9A-F]{6}00#)")));
    EXPECT_EQ(client.Exchange("w", 9), "!6\x00\x01\x97\x0c\x00\x00#"s);
    EXPECT_EQ(client.Exchange("W4\x1e\x00\x00\r\x18\x00\x00"s, 1), "#");
    EXPECT_EQ(client.Exchange("w", 9), "4\x1e\x00\x00\r\x18\x00\x00#"s);

    sim.process.CloseStandardInput();
    EXPECT_EQ(sim.process.WaitForExit(), std::optional<int>(0));
}

// A lone ":S#" used to throw out of the command handler and end the process.
TEST(TelescopeSim, Lx200SurvivesFramesTooShortForAnyCommandAndParks) {
    RunningSim sim({"--protocol", "lx200"});
    PtyClient& client = *sim.client;
    EXPECT_EQ(client.Exchange(":S#", 1), "0");
    EXPECT_EQ(client.Exchange(":G#\x06", 1), "P");
    EXPECT_EQ(client.Exchange(":hP#:D#", 2), "\x7f#");
    EXPECT_EQ(client.Exchange(":GT#", 5), "60.1#");

    sim.process.Signal(SIGTERM);
    EXPECT_EQ(sim.process.WaitForExit(), std::optional<int>(0));
}

TEST(TelescopeSim, NexStarAnswersThePointingSide) {
    RunningSim sim({"--protocol", "nexstar"});
    EXPECT_TRUE(std::regex_match(sim.client->Exchange("p", 2), std::regex("[EW]#")));
    sim.process.CloseStandardInput();
    EXPECT_EQ(sim.process.WaitForExit(), std::optional<int>(0));
}

struct StopCase {
    const char* name;
    int signal;  // 0: close standard input instead
};

class TelescopeSimStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(TelescopeSimStop, EndsCleanlyEvenWhileAClientIsConnected) {
    RunningSim sim({"--protocol", "lx200", "--baud", "1200"});
    EXPECT_EQ(sim.client->Exchange("\x06", 1), "P");
    if (GetParam().signal) {
        sim.process.Signal(GetParam().signal);
    } else {
        sim.process.CloseStandardInput();
    }
    EXPECT_EQ(sim.process.WaitForExit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Ways, TelescopeSimStop,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM}, StopCase{"Sigint", SIGINT},
                                           StopCase{"StandardInputClosed", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mount powers up at the zenith of latitude 48: a goto 10 degrees south
// of it, to Dec +38.
void GotoTenDegreesSouth(PtyClient& client) {
    const std::string ra = client.Exchange(":GR#", 9);
    ASSERT_EQ(ra.size(), 9u);
    ASSERT_EQ(client.Exchange(":St+48*00#", 1), "1");
    EXPECT_EQ(client.Exchange(":Sr" + ra, 1), "1");
    EXPECT_EQ(client.Exchange(":Sd+38*00:00#", 1), "1");
    EXPECT_EQ(client.Exchange(":MS#", 1), "0");
}

// Polls the progress bar every 0.1 s until it is empty ("#"): whether the
// slew ended within `polls` of them.
bool ArrivesWithin(PtyClient& client, int polls) {
    std::string progress;
    for (int poll = 0; poll < polls && progress != "#"; ++poll) {
        usleep(100 * 1000);
        progress = client.ExchangeUntilHash(":D#");
    }
    return progress == "#";
}

TEST(TelescopeSim, GotoArrivesAndProgressShowsOnTheLine) {
    RunningSim sim({"--protocol", "lx200", "--slew-rate", "20"});
    ASSERT_NO_FATAL_FAILURE(GotoTenDegreesSouth(*sim.client));
    EXPECT_TRUE(ArrivesWithin(*sim.client, 100));  // hang guard: 10 s
    EXPECT_EQ(sim.client->Exchange(":GD#", 10), "+38*00:00#");
}

// Sets the simulators' time scale variable for the children started while it
// lives.
class ScopedTimeScale {
  public:
    explicit ScopedTimeScale(const char* value) {
        if (value != nullptr) {
            setenv("VELNO_SIMULATOR_TIME_SCALE", value, 1);
        }
    }
    ~ScopedTimeScale() { unsetenv("VELNO_SIMULATOR_TIME_SCALE"); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;
};

struct ScaleCase {
    const char* name;
    std::vector<std::string> options;  // after --protocol lx200 --slew-rate 1
    const char* environment;           // the variable's value; null: unset
};

class TelescopeSimTimeScale : public ::testing::TestWithParam<ScaleCase> {};

// Ten degrees at one degree per second: ten seconds in real time, a fifth of
// a second fifty times faster. The slew must end well inside three seconds.
TEST_P(TelescopeSimTimeScale, RunsAGotoThatManyTimesFaster) {
    ScopedTimeScale scale(GetParam().environment);
    std::vector<std::string> arguments = {"--protocol", "lx200", "--slew-rate", "1"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    RunningSim sim(arguments);
    ASSERT_NO_FATAL_FAILURE(GotoTenDegreesSouth(*sim.client));
    EXPECT_TRUE(ArrivesWithin(*sim.client, 30)) << "still slewing after 3 s";
    EXPECT_EQ(sim.client->Exchange(":GD#", 10), "+38*00:00#");
}

INSTANTIATE_TEST_SUITE_P(Ways, TelescopeSimTimeScale,
                         ::testing::Values(ScaleCase{"Option", {"--time-scale", "50"}, nullptr},
                                           ScaleCase{"Environment", {}, "50"},
                                           ScaleCase{
                                               "OptionOverEnvironment", {"--time-scale=50"}, "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelescopeSim, ATimeScaleThatIsNoNumberInTheEnvironmentIsNamed) {
    ScopedTimeScale scale("fast");
    SimProcess process({"--protocol", "lx200"});
    EXPECT_FALSE(process.ReadFirstLine());
    EXPECT_EQ(process.WaitForExit(), std::optional<int>(2));
    EXPECT_NE(process.ErrorOutput().find("VELNO_SIMULATOR_TIME_SCALE must be a number"),
              std::string::npos)
        << process.ErrorOutput();
}

TEST(TelescopeSim, PacedLineStillAnswersAndLogsTheTraffic) {
    velno::test::TempFile log("telescope-sim.log");
    {
        RunningSim sim({"--protocol=lx200", "--baud=9600", "--log", log.path()});
        EXPECT_EQ(sim.client->Exchange("\x06", 1), "P");
        EXPECT_EQ(sim.client->Exchange(":GC#", 9).size(), 9u);
        sim.process.Signal(SIGTERM);
        EXPECT_EQ(sim.process.WaitForExit(), std::optional<int>(0));
    }
    std::ifstream file(log.path());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("serving LX200 on /dev/"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("client -> mount \"\\x06\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("mount -> client \"P\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("client -> mount \":GC#\""), std::string::npos) << text.str();
    EXPECT_TRUE(
        std::regex_search(text.str(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

TEST(TelescopeSim, AClientMayCloseAndComeBack) {
    RunningSim sim({"--protocol", "nexstar"});
    EXPECT_EQ(sim.client->Exchange("Ka", 2), "a#");
    sim.client.reset();
    PtyClient again(sim.path);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(again.Exchange("Kb", 2), "b#");
    sim.process.Signal(SIGTERM);
    EXPECT_EQ(sim.process.WaitForExit(), std::optional<int>(0));
}

TEST(TelescopeSim, HelpPrintsUsageAndOpensNothing) {
    SimProcess process({"--help"});
    const std::optional<std::string> line = process.ReadFirstLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("Usage: telescope-sim", 0), 0u) << *line;
    EXPECT_EQ(process.WaitForExit(), std::optional<int>(0));
}

struct BadArguments {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class TelescopeSimErrors : public ::testing::TestWithParam<BadArguments> {};

TEST_P(TelescopeSimErrors, ExplainAndExitNonzeroWithoutADevice) {
    SimProcess process(GetParam().arguments);
    EXPECT_FALSE(process.ReadFirstLine());  // ends without printing a device
    const std::optional<int> status = process.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    const std::string errors = process.ErrorOutput();
    EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelescopeSimErrors,
    ::testing::Values(BadArguments{"NoProtocol", {}, "--protocol is required"},
                      BadArguments{"UnknownProtocol", {"--protocol", "meade"}, "unknown protocol"},
                      BadArguments{"BadBaud", {"--protocol", "lx200", "--baud", "0"}, "--baud"},
                      BadArguments{"UnwritableLog",
                                   {"--protocol", "lx200", "--log", "/nonexistent-dir/sim.log"},
                                   "cannot write the log /nonexistent-dir/sim.log"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velno::sim::test
