// Opening the selection dialog: which drivers are listed, in what order,
// which one is selected and which controls are enabled, and what OK then
// hands back. Each row installs drivers in a temporary driver folder and
// runs CTelescope::Configure with a scripted view that presses OK at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scripted_view.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {
namespace fs = std::filesystem;

struct Install {
    std::string variant;
    std::string name;  // empty: variant + ".drv"
};

struct ListingCase {
    const char* name;
    std::vector<Install> drivers;
    std::string seededDriver;  // the profile's "Driver"
    std::vector<std::string> items;
    std::string selected;  // "<none>" for an empty list
    bool configEnabled;
    bool portEnabled;
    std::string driverOnOk;  // what OK stores as "Driver"
};

void PrintTo(const ListingCase& row, std::ostream* out) {
    *out << row.name;
}

const std::string k127(127, 'y');
const std::string kUnterminated(127, 'x');
const std::string kTooLong = std::string(240, 'l') + ".drv";
const std::string kOverlong(127, 'z');

const ListingCase kListingCases[] = {
    {"EmptyFolder", {}, "lx200.drv", {}, "<none>", true, true, "lx200.drv"},
    {"NonLibraryIsLeftOut",
     {{"not_a_library", ""}},
     "not_a_library.drv",
     {},
     "<none>",
     true,
     true,
     "not_a_library.drv"},
    {"NoDescriptionIsLeftOut",
     {{"fixture_no_description", ""}, {"fixture_managed", ""}},
     "fixture_no_description.drv",
     {"Managed fixture"},
     "Managed fixture",
     true,
     false,
     "fixture_managed.drv"},
    {"NoConfigDisablesConfigure",
     {{"fixture_no_config", ""}},
     "fixture_no_config.drv",
     {"Fixture telescope"},
     "Fixture telescope",
     false,
     true,
     "fixture_no_config.drv"},
    {"ConfigOnlyInALinkedLibraryDisablesConfigure",
     {{"fixture_foreign", ""}},
     "fixture_foreign.drv",
     {"Fixture telescope"},
     "Fixture telescope",
     false,
     false,
     "fixture_foreign.drv"},
    {"NoCommsParametersManagesOwnConnection",
     {{"fixture_no_comms", ""}},
     "fixture_no_comms.drv",
     {"Fixture telescope"},
     "Fixture telescope",
     true,
     false,
     "fixture_no_comms.drv"},
    {"BaudMinusOneDisablesPort",
     {{"fixture_managed", ""}},
     "fixture_managed.drv",
     {"Managed fixture"},
     "Managed fixture",
     true,
     false,
     "fixture_managed.drv"},
    {"BaudZeroKeepsPort",
     {{"fixture_baud0", ""}},
     "fixture_baud0.drv",
     {"Fixture telescope"},
     "Fixture telescope",
     true,
     true,
     "fixture_baud0.drv"},
    {"SortedWithoutCaseUtf8AfterAscii",
     {{"described_zeta", ""},
      {"described_utf8", ""},
      {"fixture_managed", ""},
      {"described_beta", ""},
      {"described_alpha", ""},
      {"fixture", ""}},
     "unknown.drv",
     {"alpha", "BETA", "Fixture telescope", "Managed fixture", "zeta scope", "\xC3\x84pfel scope"},
     "alpha",
     true,
     true,
     "described_alpha.drv"},
    {"SeededNameDifferingInCase",
     {{"fixture", ""}, {"fixture_managed", ""}},
     "FIXTURE_MANAGED.DRV",
     {"Fixture telescope", "Managed fixture"},
     "Managed fixture",
     true,
     false,
     "fixture_managed.drv"},
    {"UnknownSeededNameSelectsFirst",
     {{"fixture_managed", ""}, {"described_zeta", ""}},
     "lx200.drv",
     {"Managed fixture", "zeta scope"},
     "Managed fixture",
     true,
     false,
     "fixture_managed.drv"},
    {"EmptySeededNameSelectsFirst",
     {{"fixture_managed", ""}, {"described_alpha", ""}},
     "",
     {"alpha", "Managed fixture"},
     "alpha",
     true,
     true,
     "described_alpha.drv"},
    // Found in this order: described_fixture_upper.drv, then fixture.drv;
    // the item first in the list is selected whichever file is named.
    {"EqualDescriptionsSeededFirstFile",
     {{"fixture", ""}, {"described_fixture_upper", ""}},
     "described_fixture_upper.drv",
     {"FIXTURE TELESCOPE", "Fixture telescope"},
     "FIXTURE TELESCOPE",
     true,
     true,
     "described_fixture_upper.drv"},
    {"EqualDescriptionsSeededSecondFile",
     {{"fixture", ""}, {"described_fixture_upper", ""}},
     "fixture.drv",
     {"FIXTURE TELESCOPE", "Fixture telescope"},
     "FIXTURE TELESCOPE",
     true,
     true,
     "described_fixture_upper.drv"},
    {"DescriptionWritingNothingIsEmpty",
     {{"described_nothing", ""}},
     "described_nothing.drv",
     {""},
     "",
     true,
     true,
     "described_nothing.drv"},
    {"UnterminatedDescriptionEndsAtLastByte",
     {{"described_unterminated", ""}},
     "",
     {kUnterminated},
     kUnterminated,
     true,
     true,
     "described_unterminated.drv"},
    {"DescriptionOf127Characters",
     {{"described_127", ""}},
     "",
     {k127},
     k127,
     true,
     true,
     "described_127.drv"},
    // A driver that writes past the 128 bytes it was given harms neither the
    // dialog nor the drivers listed after it; its text is cut at 127.
    {"DescriptionOf200BytesIsCut",
     {{"described_overlong_200", ""}, {"described_zeta", ""}},
     "described_zeta.drv",
     {"zeta scope", kOverlong},
     "zeta scope",
     true,
     true,
     "described_zeta.drv"},
    {"DescriptionOf4096BytesIsCut",
     {{"described_overlong_4096", ""}, {"described_alpha", ""}, {"fixture_managed", ""}},
     "described_overlong_4096.drv",
     {"alpha", "Managed fixture", kOverlong},
     kOverlong,
     true,
     true,
     "described_overlong_4096.drv"},
    {"ExtensionMatchedWithoutCase",
     {{"fixture_managed", "UPPER.DRV"}, {"fixture", "fixture.drv.bak"}, {"fixture", "plain.so"}},
     "upper.drv",
     {"Managed fixture"},
     "Managed fixture",
     true,
     false,
     "UPPER.DRV"},
    {"PathOver259CharactersIsLeftOut",
     {{"fixture_managed", kTooLong}, {"fixture", ""}},
     kTooLong,
     {"Fixture telescope"},
     "Fixture telescope",
     true,
     true,
     "fixture.drv"},
};

class DialogListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(DialogListing, ListsSelectsEnablesAndConfirms) {
    const ListingCase& row = GetParam();
    TestHost host;
    for (const Install& driver : row.drivers) {
        host.InstallDriver(driver.variant, driver.name);
    }
    host.profile[{"Telescope", "Driver"}] = row.seededDriver;
    host.profile[{"Telescope", "Port"}] = "3";
    CTelescope telescope;
    telescope.LoadDefaults();

    ScriptedView opened;
    ScriptDialog(host, [&opened](DriverSelectDialog& dialog, ScriptedView& view) {
        opened = view;
        dialog.OnOK();
    });
    telescope.Configure();

    EXPECT_EQ(opened.items, row.items);
    EXPECT_EQ(opened.SelectedText(), row.selected);
    EXPECT_EQ(opened.Enabled(kIdDriverConfig), row.configEnabled);
    EXPECT_EQ(opened.Enabled(kIdPortEdit), row.portEnabled);
    EXPECT_EQ(opened.Enabled(kIdPortSpin), row.portEnabled);
    EXPECT_EQ(opened.texts[kIdPortEdit], "3");
    EXPECT_EQ(host.profileWrites,
              (std::vector<std::string>{"Telescope/Port=3", "Telescope/Driver=" + row.driverOnOk}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DialogListing, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogListingFolder, MissingFolderGivesEmptyListAndKeepsSeededName) {
    TestHost host;
    fs::remove_all(host.DriverFolder());
    host.profile[{"Telescope", "Driver"}] = "lx200.drv";
    CTelescope telescope;
    telescope.LoadDefaults();
    ScriptedView opened;
    ScriptDialog(host, [&opened](DriverSelectDialog& dialog, ScriptedView& view) {
        opened = view;
        dialog.OnDriverConfig();  // nothing selected: does nothing
        dialog.OnOK();
    });
    telescope.Configure();
    EXPECT_TRUE(opened.items.empty());
    EXPECT_EQ(opened.selection, -1);
    EXPECT_TRUE(opened.Enabled(kIdDriverConfig));
    EXPECT_TRUE(opened.Enabled(kIdPortEdit));
    EXPECT_TRUE(opened.Enabled(kIdPortSpin));
    EXPECT_EQ(host.profileWrites,
              (std::vector<std::string>{"Telescope/Port=1", "Telescope/Driver=lx200.drv"}));
}

TEST(DialogListingFolder, FolderOfDriversNamedDrvIsNotLoaded) {
    TestHost host;
    fs::create_directories(host.DriverFolder() / "folder.drv");
    host.InstallDriver("fixture");
    CTelescope telescope;
    ScriptedView opened;
    ScriptDialog(
        host, [](DriverSelectDialog&, ScriptedView&) {}, &opened);
    telescope.Configure();
    EXPECT_EQ(opened.items, (std::vector<std::string>{"Fixture telescope"}));
}

TEST(DialogListingFolder, ItemTheListRefusesLeavesItsDriverOut) {
    TestHost host;
    host.InstallDriver("fixture");
    CTelescope telescope;
    DriverSelectDialog* seen = nullptr;
    size_t entries = 99;
    ScriptDialog(
        host,
        [&](DriverSelectDialog& dialog, ScriptedView&) {
            seen = &dialog;
            entries = dialog.Entries().size();
        },
        nullptr, [](ScriptedView& view) { view.refuseItems = true; });
    telescope.Configure();
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(entries, 0u);
}

TEST(DialogListingCalls, EachDriverIsAskedItsDescriptionAndCommsButNotConfigured) {
    TestHost host;
    host.InstallDriver("fixture");
    host.InstallDriver("fixture_no_comms");
    host.InstallDriver("fixture_no_description");
    CTelescope telescope;
    std::vector<DriverListEntry> entries;
    std::string folder;
    ScriptDialog(host, [&](DriverSelectDialog& dialog, ScriptedView&) {
        entries = dialog.Entries();
        folder = dialog.DriverFolderPath();
    });
    host.TakeDriverLog();
    telescope.Configure();
    // fixture.drv, then fixture_no_comms.drv; the third is not described.
    EXPECT_EQ(host.TakeDriverLog(),
              (std::vector<std::string>{"DriverDescription", "DriverGetCommsParameters",
                                        "DriverDescription"}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_strFileName, "fixture.drv");
    EXPECT_EQ(entries[0].m_bNoPort, 0);
    EXPECT_EQ(entries[1].m_strFileName, "fixture_no_comms.drv");
    EXPECT_EQ(entries[1].m_bNoPort, 1);
    EXPECT_EQ(entries[1].m_bHasConfig, 1);
    EXPECT_EQ(folder, host.DriverFolder().string() + kSeparator);
}

}  // namespace
}  // namespace velno::test

namespace velno::test {
namespace {

// A host folder nested so deep that its driver folder's path has `length`
// characters, with one driver in it.
std::string HostWithDriverFolderOfLength(TestHost& host, size_t length,
                                         const std::string& driverName) {
    fs::path folder = host.DriverFolder().parent_path();
    const size_t tail = (kSeparator + "drivers" + kSeparator).size();
    // Each step adds "/" and a name; no step may leave just one character.
    while (folder.string().size() + tail < length) {
        const size_t remaining = length - folder.string().size() - tail;
        size_t name = std::min<size_t>(100, remaining - 1);
        if (remaining - 1 - name == 1) {
            --name;
        }
        folder /= std::string(name, 'd');
    }
    fs::create_directories(folder / "drivers");
    fs::copy_file(host.DriverFolder() / "fixture.drv", folder / "drivers" / driverName);
    host.executablePath = (folder / "host").string();
    return (folder / "drivers").string() + kSeparator;
}

struct FolderLengthCase {
    const char* name;
    size_t length;
    std::string driverName;
    bool listed;
    bool folderKept;
};

void PrintTo(const FolderLengthCase& row, std::ostream* out) {
    *out << row.name;
}

const FolderLengthCase kFolderLengthCases[] = {
    {"DriverPathFitsExactly", 248, "fixture.drv", true, true},  // 248 + 11 = 259
    {"DriverPathWouldNotFit", 249, "fixture.drv", false, true},
    // ".drv" matches "*.drv" and is one character shorter than the pattern.
    {"PatternFitsExactly", 254, ".drv", true, true},  // 254 + 5 = 259
    {"PatternWouldNotFit", 255, ".drv", false, true},
    {"FolderWouldNotFit", 262, "fixture.drv", false, false},
};

class DriverFolderLength : public ::testing::TestWithParam<FolderLengthCase> {};

TEST_P(DriverFolderLength, PathsOver259CharactersAreNeverBuilt) {
    if (RunsOnWindows()) {
        GTEST_SKIP() << "Windows creates no folder whose path is longer than 248 characters "
                        "without long-path support, so these folders cannot be made";
    }
    const FolderLengthCase& row = GetParam();
    TestHost host;
    host.InstallDriver("fixture");
    const std::string folder = HostWithDriverFolderOfLength(host, row.length, row.driverName);
    ASSERT_EQ(folder.size(), row.length);
    CTelescope telescope;
    std::vector<std::string> items;
    std::string folderSeen;
    ScriptDialog(host, [&](DriverSelectDialog& dialog, ScriptedView& view) {
        items = view.items;
        folderSeen = dialog.DriverFolderPath();
    });
    telescope.Configure();
    EXPECT_EQ(items.size(), row.listed ? 1u : 0u);
    EXPECT_EQ(folderSeen, row.folderKept ? folder : std::string());
}

INSTANTIATE_TEST_SUITE_P(Lengths, DriverFolderLength, ::testing::ValuesIn(kFolderLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under AddressSanitizer the sanitizer sees the driver's write first and stops the
// program with its report, which is just as immediate.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kOverrunReport =
    "described_overlong_70000\\.drv wrote past the end of the buffer|AddressSanitizer";
#else
constexpr const char* kOverrunReport =
    "described_overlong_70000\\.drv wrote past the end of the buffer";
#endif

// A driver that writes 70,000 bytes into the description buffer runs into
// the guard after it: the program stops at once, naming the driver file,
// instead of going on with a damaged heap.
TEST(DialogListingGuard, DescriptionFarPastItsBufferStopsNamingTheDriver) {
    if (RunsOnWindows()) {
        GTEST_SKIP() << "death tests do not run under wine";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestHost host;
            host.InstallDriver("stopping/described_overlong_70000", "described_overlong_70000.drv");
            CTelescope telescope;
            ScriptDialog(host, [](DriverSelectDialog& dialog, ScriptedView&) { dialog.OnOK(); });
            telescope.Configure();
        },
        kOverrunReport);
}

// A driver stuck in DriverDescription costs the dialog a bounded wait: it is
// left out of the list, the user is told, and the other drivers are listed.
// A second listing in the same process does not wait for it again.
TEST(DialogListingGuard, DriverStuckDescribingItselfIsLeftOutAfterABoundedWait) {
    TestHost host;
    host.InstallDriver("fixture", "stuck.drv");
    host.InstallDriver("described_alpha");
    setenv("VELNO_FIXTURE_HANG", "DriverDescription", 1);
    CTelescope telescope;
    ScriptedView opened;
    ScriptDialog(host, [&opened](DriverSelectDialog& dialog, ScriptedView& view) {
        opened = view;
        dialog.OnOK();
    });
    const auto started = std::chrono::steady_clock::now();
    telescope.Configure();
    telescope.Configure();
    unsetenv("VELNO_FIXTURE_HANG");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // hang guard
    EXPECT_EQ(opened.items, (std::vector<std::string>{"alpha"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("stuck.drv did not describe itself"), std::string::npos)
        << host.messages[0].text;
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Error);
}

}  // namespace
}  // namespace velno::test
