// CTelescope::Configure from end to end: what it seeds the dialog with, and
// what it stores, in which order, for each way the dialog can end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_view.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

TEST(Configure, ConfirmingUnchangedWritesPortThenDriverAndLoadDefaultsReadsThemBack) {
    TestHost host;
    host.InstallDriver("fixture");
    host.profile[{"Telescope", "Port"}] = "5";
    host.profile[{"Telescope", "Driver"}] = "FIXTURE.DRV";
    CTelescope telescope;
    telescope.LoadDefaults();
    std::string seededDriver;
    int seededPort = 0;
    ScriptDialog(host, [&](DriverSelectDialog& dialog, ScriptedView&) {
        seededDriver = dialog.DriverFile();
        seededPort = dialog.Port();
        dialog.OnOK();
    });
    host.profileWrites.clear();
    telescope.Configure();
    EXPECT_EQ(seededDriver, "FIXTURE.DRV");
    EXPECT_EQ(seededPort, 5);
    // The file name as the folder listing gave it.
    EXPECT_EQ(host.profileWrites,
              (std::vector<std::string>{"Telescope/Port=5", "Telescope/Driver=fixture.drv"}));
    EXPECT_EQ(telescope.GetCommPort(), 5);
    telescope.LoadDefaults();
    EXPECT_EQ(telescope.GetCommPort(), 5);
}

TEST(Configure, SeedsThePortAsTheSessionHoldsItNarrowed) {
    TestHost host;
    host.InstallDriver("fixture");
    host.profile[{"Telescope", "Port"}] = "70000";  // 70000 & 0xFFFF = 4464
    CTelescope telescope;
    telescope.LoadDefaults();
    ScriptedView after;
    ScriptDialog(
        host, [](DriverSelectDialog& dialog, ScriptedView&) { dialog.OnOK(); }, &after);
    telescope.Configure();
    EXPECT_EQ(after.texts[kIdPortEdit], "4464");
    EXPECT_EQ(after.spinPos, 4464);
    EXPECT_FALSE(after.result.has_value());
    EXPECT_TRUE(host.profileWrites.empty());

    telescope.SetCommPort(-3);
    ScriptDialog(
        host, [](DriverSelectDialog&, ScriptedView&) {}, &after);
    telescope.Configure();
    EXPECT_EQ(after.texts[kIdPortEdit], "-3");
}

TEST(Configure, ChangedChoiceIsStoredInSessionAndProfile) {
    TestHost host;
    host.InstallDriver("fixture");
    host.InstallDriver("fixture_managed");
    CTelescope telescope;
    telescope.LoadDefaults();
    ScriptDialog(host, [](DriverSelectDialog& dialog, ScriptedView& view) {
        view.Choose(dialog, "Managed fixture");
        view.texts[kIdPortEdit] = "17";
        dialog.OnOK();
    });
    telescope.Configure();
    EXPECT_EQ(
        host.profileWrites,
        (std::vector<std::string>{"Telescope/Port=17", "Telescope/Driver=fixture_managed.drv"}));
    EXPECT_EQ(telescope.GetCommPort(), 17);
    // The session opens the newly chosen driver.
    host.TakeDriverLog();
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    EXPECT_EQ(host.TakeDriverLog().front(), "DriverGetCommsParameters");
    EXPECT_EQ(telescope.m_bNoSerialPort, 1);
    telescope.CloseCommSession();
}

class ConfigureResult : public ::testing::TestWithParam<int> {};

TEST_P(ConfigureResult, AnythingButOkStoresNothing) {
    TestHost host;
    host.InstallDriver("fixture");
    host.profile[{"Telescope", "Port"}] = "2";
    CTelescope telescope;
    telescope.LoadDefaults();
    const int result = GetParam();
    host.onDialog = [result](DriverSelectDialog& dialog) {
        dialog.SetPort(9);
        dialog.SetDriverFile("changed.drv");
        return result;
    };
    telescope.Configure();
    EXPECT_TRUE(host.profileWrites.empty());
    EXPECT_EQ(telescope.GetCommPort(), 2);
}

INSTANTIATE_TEST_SUITE_P(Results, ConfigureResult, ::testing::Values(2, 0, -1, 3));

TEST(Configure, DuringAnOpenSessionChangesOnlyTheNextSession) {
    TestHost host;
    host.InstallDriver("fixture_managed");
    host.InstallDriver("fixture");
    host.profile[{"Telescope", "Driver"}] = "fixture_managed.drv";
    CTelescope telescope;
    telescope.LoadDefaults();
    ASSERT_EQ(telescope.OpenCommSession(), 1);
    ScriptDialog(host, [](DriverSelectDialog& dialog, ScriptedView& view) {
        view.Choose(dialog, "Fixture telescope");
        view.texts[kIdPortEdit] = "8";
        dialog.OnOK();
    });
    telescope.Configure();
    // The dialog loaded and unloaded the session's own file; the session's
    // copy is still loaded and answers.
    EXPECT_EQ(telescope.IsConnected(), 1);
    host.TakeDriverLog();
    double ra = 0;
    double dec = 0;
    EXPECT_EQ(telescope.GetRADec(ra, dec), 1);
    EXPECT_EQ(host.TakeDriverLog(), (std::vector<std::string>{"DriverGetRADec 50"}));
    EXPECT_EQ(telescope.m_bNoSerialPort, 1);
    EXPECT_EQ(telescope.CloseCommSession(), 1);
    EXPECT_EQ(host.profile[std::make_pair(std::string("Telescope"), std::string("Driver"))],
              "fixture.drv");
}

}  // namespace
}  // namespace velno::test
