// Driver binding through OpenCommSession: which codes are asked, which
// entry points are bound, and what the user is told when binding fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "test_host.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

using Lines = std::vector<std::string>;

const Lines kAllQueries = {"DriverQuery 0", "DriverQuery 1", "DriverQuery 3", "DriverQuery 4",
                           "DriverQuery 5", "DriverQuery 6", "DriverQuery 7"};

class BindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VELNO_FIXTURE_ANSWERS");
        unsetenv("VELNO_FIXTURE_INIT");
        // Serial drivers here must not reach the machine's own /dev/ttyS0
        // (COM1 by default): the port stays unavailable in these tests.
        host.profile[{"Ports", "COM1"}] = "/nonexistent/velno-test-port";
    }
    void TearDown() override {
        telescope.CloseCommSession();
        unsetenv("VELNO_FIXTURE_ANSWERS");
    }
    // Opens with `driver` installed as the session's driver file.
    int OpenWith(const std::string& variant, const std::string& name = "") {
        std::string file = name.empty() ? variant + ".drv" : name;
        host.InstallDriver(variant, file);
        host.profile[{"Telescope", "Driver"}] = file;
        telescope.LoadDefaults();
        return telescope.OpenCommSession();
    }
    // Binding is all these tests look at; the session's own messages after
    // it (port, connection) belong to other tests.
    Lines QueriesAsked() {
        Lines asked;
        for (const std::string& line : host.TakeDriverLog()) {
            if (line.rfind("DriverQuery", 0) == 0) {
                asked.push_back(line);
            }
        }
        return asked;
    }

    TestHost host;
    CTelescope telescope;
};

TEST_F(BindingTest, AsksTheSevenCodesInOrderAndKeepsAnswersUnchanged) {
    setenv("VELNO_FIXTURE_ANSWERS", "0=1,1=5,3=2,4=3,5=7,6=-1,7=1", 1);
    ASSERT_EQ(OpenWith("fixture_managed"), 1);
    EXPECT_EQ(QueriesAsked(), kAllQueries);
    EXPECT_EQ(telescope.CanGetRADec(), 1);
    EXPECT_EQ(telescope.CanGetAltAz(), 5);
    EXPECT_EQ(telescope.CanSlew(), 2);
    EXPECT_EQ(telescope.CanSetTime(), 3);
    EXPECT_EQ(telescope.CanSetPos(), 7);
    EXPECT_EQ(telescope.CanSync(), -1);
    EXPECT_EQ(telescope.m_bCanShutdown, 1);
    EXPECT_EQ(telescope.m_bNoSerialPort, 1);
}

TEST_F(BindingTest, DriverAnsweringZeroEverywhereBindsNothingAndOpens) {
    setenv("VELNO_FIXTURE_ANSWERS", "0=0,1=0,3=0,4=0,5=0,6=0,7=0", 1);
    ASSERT_EQ(OpenWith("fixture_managed"), 1);
    EXPECT_EQ(telescope.CanGetRADec() | telescope.CanGetAltAz() | telescope.CanSlew() |
                  telescope.CanSetTime() | telescope.CanSetPos() | telescope.CanSync(),
              0);
}

struct FailureCase {
    const char* name;
    const char* variant;
    const char* answers;
    const char* message;  // %s = the file name as stored
    Lines queries;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class BindingFailureTest : public BindingTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BindingFailureTest, ShowsTheMessageUnloadsAndFails) {
    const FailureCase& c = GetParam();
    if (c.answers[0] != '\0') {
        setenv("VELNO_FIXTURE_ANSWERS", c.answers, 1);
    }
    const std::string file = std::string(c.variant) + ".drv";
    EXPECT_EQ(OpenWith(c.variant), 0);
    std::string expected = c.message;
    expected.replace(expected.find("%s"), 2, file);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], (ShownMessage{expected, MessageIcon::Error}));
    EXPECT_EQ(QueriesAsked(), c.queries);
    EXPECT_EQ(telescope.IsConnected(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BindingFailureTest,
    ::testing::Values(FailureCase{"NoGetCommsParameters",
                                  "fixture_no_comms",
                                  "",
                                  "Unable to locate function DriverGetCommsParameters in driver %s",
                                  {}},
                      FailureCase{"NoQuery",
                                  "fixture_no_query",
                                  "",
                                  "Unable to locate function DriverQuery in driver %s",
                                  {}},
                      FailureCase{"PromisedRADecMissing",
                                  "fixture_no_radec",
                                  "",
                                  "Unable to locate function DriverGetRADec in driver %s",
                                  {"DriverQuery 0"}},
                      // A library the driver links exports DriverGetRADec.
                      FailureCase{"PromisedRADecOnlyInALinkedLibrary",
                                  "fixture_foreign",
                                  "",
                                  "Unable to locate function DriverGetRADec in driver %s",
                                  {"DriverQuery 0"}},
                      FailureCase{"PromisedSlewMissing",
                                  "fixture_no_slew",
                                  "",
                                  "Unable to locate function DriverSlewRADec in driver %s",
                                  {"DriverQuery 0", "DriverQuery 1", "DriverQuery 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingTest, MissingRADecKeepsTheAnswerAndLeavesLaterFieldsAlone) {
    setenv("VELNO_FIXTURE_ANSWERS", "0=4", 1);
    telescope.m_bCanSync = 9;  // a field binding does not reach keeps its value
    EXPECT_EQ(OpenWith("fixture_no_radec"), 0);
    EXPECT_EQ(telescope.CanGetRADec(), 4);
    EXPECT_EQ(telescope.CanSync(), 9);
}

TEST_F(BindingTest, UnexportedCapabilityAnsweredZeroIsNotLookedUp) {
    // fixture_no_radec lacks DriverGetRADec; answering 0 makes that harmless.
    setenv("VELNO_FIXTURE_ANSWERS", "0=0", 1);
    EXPECT_EQ(OpenWith("fixture_no_radec"), 0);  // serial port: not configured here
    EXPECT_EQ(QueriesAsked(), kAllQueries);
}

TEST_F(BindingTest, BaudRateDecidesTheConnectionMode) {
    OpenWith("fixture_baud0");
    EXPECT_EQ(telescope.m_bNoSerialPort, 0);
    telescope.CloseCommSession();
    OpenWith("fixture_managed");
    EXPECT_EQ(telescope.m_bNoSerialPort, 1);
}

struct LoadFailureCase {
    const char* name;
    std::string driverFile;
    const char* fixture;  // installed under that name first, or nullptr
    // Part of the reason the host is given beside the message: the library's
    // own words for a refused name, the loader's words on Linux for a file
    // that does not load (Windows' loader's are only checked to be there).
    const char* reason;
    bool fromLoader = true;
};

void PrintTo(const LoadFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadFailureTest : public BindingTest,
                        public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(LoadFailureTest, ShowsTheFullPathAndLoadsNothing) {
    const LoadFailureCase& c = GetParam();
    if (RunsOnWindows() &&
        (std::string(c.name) == "UnresolvedSymbol" || std::string(c.name) == "MissingDependency")) {
        GTEST_SKIP() << "Windows links no module with an unresolved import or a missing "
                        "library, so the fixture cannot be built; Windows' loader refuses such "
                        "a module itself";
    }
    if (c.fixture != nullptr) {
        host.InstallDriver(c.fixture, c.driverFile);
    }
    host.profile[{"Telescope", "Driver"}] = c.driverFile;
    telescope.LoadDefaults();
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    const std::string path = host.DriverFolder().string() + kSeparator + c.driverFile;
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              (ShownMessage{"Unable to load the telescope driver:\n" + path, MessageIcon::Error}));
    const bool knownWords = !RunsOnWindows() || !c.fromLoader;
    EXPECT_NE(host.messages[0].reason.find(knownWords ? c.reason : ""), std::string::npos)
        << host.messages[0].reason;
    EXPECT_FALSE(host.messages[0].reason.empty());
    EXPECT_TRUE(host.TakeDriverLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailureTest,
    ::testing::Values(
        LoadFailureCase{"Missing", "absent.drv", nullptr, "No such file or directory"},
        LoadFailureCase{"Empty", "", nullptr, "Is a directory"},
        LoadFailureCase{"NotALibrary", "not_a_library.drv", "not_a_library", "not_a_library.drv"},
        LoadFailureCase{"UnresolvedSymbol", "unresolved.drv", "fixture_unresolved",
                        "undefined symbol: VelnoFunctionThatDoesNotExist"},
        LoadFailureCase{"MissingDependency", "needs_absent.drv", "fixture_missing_dependency",
                        "libvelno_fixture_absent.so: cannot open shared object file"},
        LoadFailureCase{"ParentFolder", "../fixture.drv", nullptr, "without a folder", false},
        LoadFailureCase{"Dot", ".", nullptr, "without a folder", false},
        LoadFailureCase{"Subfolder", "sub/fixture.drv", nullptr, "without a folder", false},
        LoadFailureCase{"TooLong", std::string(300, 'x') + ".drv", nullptr,
                        "longer than 259 characters", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingTest, NameWithAFolderNeverLoadsCodeFromOutsideTheDriverFolder) {
    // A real driver one level up must not be reached through "..".
    host.InstallDriver("fixture_managed");
    std::filesystem::rename(host.DriverFolder() / "fixture_managed.drv",
                            host.DriverFolder() / ".." / "outside.drv");
    host.profile[{"Telescope", "Driver"}] = "../outside.drv";
    telescope.LoadDefaults();
    EXPECT_EQ(telescope.OpenCommSession(), 0);
    EXPECT_TRUE(host.TakeDriverLog().empty());
}

// A driver that leaves a thread running after DriverShutdown: the host goes
// on living after the session unloads it (the module stays mapped), and the
// same file opens again. In a child process, so that a crash fails this test
// alone.
TEST_F(BindingTest, DriverThreadLeftRunningAfterShutdownDoesNotCrashTheHost) {
    if (RunsOnWindows()) {
        GTEST_SKIP() << "the careless driver is built with POSIX threads";
    }
    host.InstallDriver("fixture_leaves_thread");
    host.profile[{"Telescope", "Driver"}] = "fixture_leaves_thread.drv";
    const auto openAndCloseTwice = [this] {
        for (int round = 0; round < 2; ++round) {
            telescope.LoadDefaults();
            if (telescope.OpenCommSession() != 1) {
                std::_Exit(3);
            }
            telescope.CloseCommSession();
        }
        // Long enough for the left threads to run many times over.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::_Exit(0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openAndCloseTwice(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velno::test
