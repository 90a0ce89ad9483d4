// The console form, through a real host that keeps the library's default
// application object: its INI profile, its messages on standard error and
// the dialog answered on standard input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "test_host.h"

#ifndef CONSOLE_HOST
#error "CONSOLE_HOST must name the console host executable"
#endif

namespace velno::test {
namespace {
namespace fs = std::filesystem;

struct ConsoleCase {
    const char* name;
    std::string input;    // what the user types; the input then ends
    std::string profile;  // the INI file afterwards ("" = never written)
    std::string port;     // what the host prints at the end
    std::string shown;    // a text the form must have shown
};

void PrintTo(const ConsoleCase& row, std::ostream* out) {
    *out << row.name;
}

const ConsoleCase kConsoleCases[] = {
    {"EndOfInputCancels", "", "", "port 1", "> "},
    {"ChooseAndTypePort", "1\np 7\no\n", "[Telescope]\nPort=7\nDriver=fixture.drv\n", "port 7",
     " > 1  Fixture telescope"},
    {"ManagedDriverFixesPort", "2\np 7\no\n", "[Telescope]\nPort=1\nDriver=fixture_managed.drv\n",
     "port 1", "the port is not used"},
    {"StepStopsAtNinetyNine", "1\np 98\n+\n+\n+\no\n", "[Telescope]\nPort=99\nDriver=fixture.drv\n",
     "port 99", "COM 99"},
    {"StepStopsAtOne", "1\n-\n-\no\n", "[Telescope]\nPort=1\nDriver=fixture.drv\n", "port 1",
     "COM 1"},
    {"RefusedPortThenEndOfInput", "p 0\no\n", "", "port 1",
     "Please enter an integer between 1 and 99."},
    {"CancelWritesNothing", "2\np 5\nx\n", "", "port 1", "Managed fixture"},
    {"UnknownCommandAndNumber", "hello\n9\no\n", "[Telescope]\nPort=1\nDriver=fixture.drv\n",
     "port 1", "No driver 9."},
};

class ConsoleForm : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleForm, AnswersOnStandardInput) {
    const ConsoleCase& row = GetParam();
    TestHost host;  // for its folder and fixture drivers only
    host.InstallDriver("fixture");
    host.InstallDriver("fixture_managed");
    const fs::path folder = host.DriverFolder().parent_path();
    fs::copy_file(CONSOLE_HOST, folder / "host");
    std::ofstream(folder / "input.txt") << row.input;
    const std::string command = "cd '" + folder.string() + "' && XDG_CONFIG_HOME='" +
                                folder.string() +
                                "/config' timeout 10 ./host <input.txt >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << FileText(folder / "err.txt");
    EXPECT_EQ(FileText(folder / "config" / "host.ini"), row.profile);
    EXPECT_EQ(FileText(folder / "out.txt"), row.port + "\n");
    EXPECT_NE(FileText(folder / "err.txt").find(row.shown), std::string::npos)
        << FileText(folder / "err.txt");
}

INSTANTIATE_TEST_SUITE_P(Typed, ConsoleForm, ::testing::ValuesIn(kConsoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleFormConfigure, RunsTheDriversConfiguration) {
    TestHost host;
    host.InstallDriver("fixture");
    const fs::path folder = host.DriverFolder().parent_path();
    fs::copy_file(CONSOLE_HOST, folder / "host");
    std::ofstream(folder / "input.txt") << "c\nx\n";
    host.TakeDriverLog();
    const std::string command = "cd '" + folder.string() + "' && XDG_CONFIG_HOME='" +
                                folder.string() +
                                "/config' timeout 10 ./host <input.txt >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto log = host.TakeDriverLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "DriverConfig handle"), 1);
}

}  // namespace
}  // namespace velno::test
