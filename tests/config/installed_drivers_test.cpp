// A host without a drivers/ folder of its own lists, chooses and loads the
// drivers of the installed drivers folder; a host with one (even empty) uses
// only its own. The host is a real program run from a temporary folder,
// linked to a copy of the library whose installed folder holds fixture.drv
// and fixture_managed.drv (INSTALLED_DRIVER_DIR, filled by the build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "test_host.h"

#ifndef INSTALLED_DRIVERS_HOST
#error "INSTALLED_DRIVERS_HOST must name the host linked to the test copy of the library"
#endif

namespace velno::test {
namespace {
namespace fs = std::filesystem;

// Copies the host into `folder`, runs it there with `input` as the form's
// answers and answers what it showed on standard error.
std::string RunHost(const fs::path& folder, const std::string& input) {
    fs::copy_file(INSTALLED_DRIVERS_HOST, folder / "host");
    std::ofstream(folder / "input.txt") << input;
    const std::string command = "cd '" + folder.string() + "' && XDG_CONFIG_HOME='" +
                                folder.string() +
                                "/config' timeout 10 ./host <input.txt >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    const std::string shown = FileText(folder / "err.txt");
    EXPECT_EQ(status, 0) << shown;
    return shown;
}

// What lies beside the host where its drivers/ would be.
enum class OwnFolder { Missing, Empty, WithOwnDriver, File };

struct InstalledCase {
    const char* name;
    OwnFolder own;
    std::string input;     // the console form's answers
    std::string listed;    // a line the form shows
    std::string unlisted;  // a description that must not be listed ("" = none)
    std::string profile;   // the INI file afterwards
    std::string opened;    // what the host prints at the end
};

void PrintTo(const InstalledCase& row, std::ostream* out) {
    *out << row.name;
}

const InstalledCase kInstalledCases[] = {
    {"NoOwnFolderUsesTheInstalledOne", OwnFolder::Missing, "2\no\n", "2  Managed fixture", "",
     "[Telescope]\nPort=1\nDriver=fixture_managed.drv\n", "opened 1"},
    {"OwnNameIsAFileUsesTheInstalledOne", OwnFolder::File, "2\no\n", "1  Fixture telescope", "",
     "[Telescope]\nPort=1\nDriver=fixture_managed.drv\n", "opened 1"},
    {"OwnFolderOnly", OwnFolder::WithOwnDriver, "1\no\n", "1  Managed fixture", "Fixture telescope",
     "[Telescope]\nPort=1\nDriver=own.drv\n", "opened 1"},
    {"OwnEmptyFolderListsNothing", OwnFolder::Empty, "x\n", "(no drivers found)", "Managed fixture",
     "", "opened 0"},
};

class InstalledDrivers : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(InstalledDrivers, OwnFolderFirstThenTheInstalledOne) {
    const InstalledCase& row = GetParam();
    TempDir folder;
    switch (row.own) {
        case OwnFolder::Missing:
            break;
        case OwnFolder::Empty:
            fs::create_directory(folder.path() / "drivers");
            break;
        case OwnFolder::WithOwnDriver:
            fs::create_directory(folder.path() / "drivers");
            fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / "fixture_managed.drv",
                          folder.path() / "drivers" / "own.drv");
            break;
        case OwnFolder::File:
            std::ofstream(folder.path() / "drivers") << "not a folder\n";
            break;
    }
    const std::string shown = RunHost(folder.path(), row.input);
    EXPECT_NE(shown.find(row.listed), std::string::npos) << shown;
    if (!row.unlisted.empty()) {
        EXPECT_EQ(shown.find(row.unlisted), std::string::npos) << shown;
    }
    EXPECT_EQ(FileText(folder.path() / "config" / "host.ini"), row.profile);
    EXPECT_EQ(FileText(folder.path() / "out.txt"), row.opened + "\n") << shown;
}

INSTANTIATE_TEST_SUITE_P(Folders, InstalledDrivers, ::testing::ValuesIn(kInstalledCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With its own empty drivers/, the default driver is looked for there, and
// the message names that folder as before.
TEST(InstalledDriversMessage, NamesTheOwnFolderWhenItExists) {
    TempDir folder;
    fs::create_directory(folder.path() / "drivers");
    const std::string shown = RunHost(folder.path(), "x\n");
    EXPECT_NE(shown.find((folder.path() / "drivers" / "lx200.drv").string()), std::string::npos)
        << shown;
}

}  // namespace
}  // namespace velno::test
