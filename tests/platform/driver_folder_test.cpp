// Where drivers are looked for: the host's own drivers/ when it exists,
// else the installed drivers folder, with real folders on disk.
#include "platform/driver_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_host.h"

namespace velno::platform {
namespace {
namespace fs = std::filesystem;
using velno::test::TempDir;

// What lies at the host's drivers/ and at the installed folder.
enum class Place { Missing, EmptyFolder, FolderWithDriver, File, LinkToFolder };
enum class Chosen { Own, Installed };
// How the host's own drivers folder is written: beside an executable whose
// path is known, or, when the OS would not say (no /proc), relative: the
// same folder reached from the working folder.
enum class OwnPath { Absolute, Relative };

struct FolderCase {
    const char* name;
    Place own;
    Place installed;
    bool installedKnown;  // false: no installed folder at all (Windows)
    Chosen chosen;
    OwnPath ownPath = OwnPath::Absolute;
};

void PrintTo(const FolderCase& row, std::ostream* out) {
    *out << row.name;
}

const FolderCase kFolderCases[] = {
    {"OwnFolderWithADriver", Place::FolderWithDriver, Place::FolderWithDriver, true, Chosen::Own},
    {"OwnEmptyFolderStillWins", Place::EmptyFolder, Place::FolderWithDriver, true, Chosen::Own},
    {"OwnLinkToAFolder", Place::LinkToFolder, Place::FolderWithDriver, true, Chosen::Own},
    {"NoOwnFolder", Place::Missing, Place::FolderWithDriver, true, Chosen::Installed},
    {"NoOwnFolderInstalledEmpty", Place::Missing, Place::EmptyFolder, true, Chosen::Installed},
    {"OwnNameIsAFile", Place::File, Place::FolderWithDriver, true, Chosen::Installed},
    {"NeitherKeepsTheOwnForItsMessage", Place::Missing, Place::Missing, true, Chosen::Own},
    {"InstalledNameIsAFile", Place::Missing, Place::File, true, Chosen::Own},
    {"NoInstalledFolderKnown", Place::Missing, Place::Missing, false, Chosen::Own},
    // Without the executable's path a drivers/ in the working folder is
    // never taken: the installed folder is, even missing, or none at all.
    {"OwnPathUnknown", Place::FolderWithDriver, Place::FolderWithDriver, true, Chosen::Installed,
     OwnPath::Relative},
    {"OwnPathUnknownInstalledMissing", Place::FolderWithDriver, Place::Missing, true,
     Chosen::Installed, OwnPath::Relative},
    {"OwnPathUnknownNoInstalledFolderKnown", Place::FolderWithDriver, Place::Missing, false,
     Chosen::Installed, OwnPath::Relative},
};

// Works in `folder` while it lives.
class WorkingFolder {
  public:
    explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    fs::path previous_;
};

// Makes `place` at `path` and answers the path as the library writes a
// folder: with a trailing separator.
std::string Make(Place place, const fs::path& path) {
    switch (place) {
        case Place::Missing:
            break;
        case Place::EmptyFolder:
            fs::create_directories(path);
            break;
        case Place::FolderWithDriver:
            fs::create_directories(path);
            fs::copy_file(fs::path(VELNO_FIXTURE_DIR) / "fixture.drv", path / "fixture.drv");
            break;
        case Place::File:
            std::ofstream(path) << "not a folder\n";
            break;
        case Place::LinkToFolder:
            fs::create_directories(path.string() + "-target");
            fs::create_directory_symlink(path.string() + "-target", path);
            break;
    }
    return path.string() + "/";
}

class DriverFolderChoice : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DriverFolderChoice, OwnFolderFirstThenTheInstalledOne) {
    const FolderCase& row = GetParam();
    TempDir root;
    fs::create_directories(root.path() / "bin");
    std::string own = Make(row.own, root.path() / "bin" / "drivers");
    const std::string installed =
        row.installedKnown ? Make(row.installed, root.path() / "lib" / "velno" / "drivers") : "";
    WorkingFolder working(root.path() / "bin");
    if (row.ownPath == OwnPath::Relative) {
        own = "drivers/";
    }
    EXPECT_EQ(ChooseDriverFolder(own, installed), row.chosen == Chosen::Own ? own : installed);
}

INSTANTIATE_TEST_SUITE_P(Places, DriverFolderChoice, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstalledDriverFolder, IsTheConfiguredLibraryFolder) {
    EXPECT_EQ(InstalledDriverFolder(), std::string(VELNO_EXPECTED_INSTALLED_DRIVER_DIR) + "/");
    EXPECT_EQ(InstalledDriverFolder().front(), '/');
}

}  // namespace
}  // namespace velno::platform
