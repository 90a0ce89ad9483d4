// The selection dialog's handlers: the port check on OK, Cancel, the
// enabling rule on a selection change, and a driver's own configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scripted_view.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

const char* const kNotInteger = "Please enter an integer.";
const char* const kOutOfRange = "Please enter an integer between 1 and 99.";

struct PortCase {
    const char* name;
    std::string typed;
    bool accepted;
    std::string message;  // when refused
    std::string storedPort;
};

void PrintTo(const PortCase& row, std::ostream* out) {
    *out << row.name;
}

const PortCase kPortCases[] = {
    {"One", "1", true, "", "1"},
    {"NinetyNine", "99", true, "", "99"},
    {"Blanks", " 7 ", true, "", "7"},
    {"LeadingZero", "07", true, "", "7"},
    {"Zero", "0", false, kOutOfRange, ""},
    {"Hundred", "100", false, kOutOfRange, ""},
    {"Negative", "-1", false, kOutOfRange, ""},
    {"Empty", "", false, kNotInteger, ""},
    {"Letters", "abc", false, kNotInteger, ""},
    {"TrailingLetters", "5x", false, kNotInteger, ""},
    {"TooBig", "99999999999", false, kNotInteger, ""},
};

class PortOnOk : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortOnOk, IsCheckedBeforeTheDialogEnds) {
    const PortCase& row = GetParam();
    TestHost host;
    host.InstallDriver("fixture");
    CTelescope telescope;
    telescope.LoadDefaults();
    ScriptedView after;
    ScriptDialog(
        host,
        [&row](DriverSelectDialog& dialog, ScriptedView& view) {
            view.texts[kIdPortEdit] = row.typed;
            dialog.OnOK();
        },
        &after);
    telescope.Configure();
    if (row.accepted) {
        EXPECT_EQ(after.result, kIdOk);
        EXPECT_TRUE(after.validationMessages.empty());
        EXPECT_EQ(host.profileWrites, (std::vector<std::string>{"Telescope/Port=" + row.storedPort,
                                                                "Telescope/Driver=fixture.drv"}));
        EXPECT_EQ(telescope.GetCommPort(), std::stoi(row.storedPort));
        return;
    }
    EXPECT_FALSE(after.result.has_value()) << "the dialog stays open";
    EXPECT_EQ(after.validationMessages, std::vector<std::string>{row.message});
    EXPECT_EQ(after.focus, kIdPortEdit);
    EXPECT_TRUE(host.profileWrites.empty());
    EXPECT_EQ(telescope.GetCommPort(), 1);
}

INSTANTIATE_TEST_SUITE_P(Typed, PortOnOk, ::testing::ValuesIn(kPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogPort, UpDownGetsRangeOneToNinetyNineAndTheSeededPort) {
    TestHost host;
    host.profile[{"Telescope", "Port"}] = "42";
    CTelescope telescope;
    telescope.LoadDefaults();
    ScriptedView opened;
    ScriptDialog(host, [&opened](DriverSelectDialog&, ScriptedView& view) { opened = view; });
    telescope.Configure();
    EXPECT_EQ(opened.spinMin, 1);
    EXPECT_EQ(opened.spinMax, 99);
    EXPECT_EQ(opened.spinPos, 42);
    EXPECT_EQ(opened.texts[kIdPortEdit], "42");
}

TEST(DialogPort, SeededPortOutsideRangeIsRefusedEvenWhileDisabledUntilCorrected) {
    TestHost host;
    host.InstallDriver("fixture_managed");
    host.InstallDriver("fixture");
    host.profile[{"Telescope", "Port"}] = "150";
    host.profile[{"Telescope", "Driver"}] = "fixture_managed.drv";
    CTelescope telescope;
    telescope.LoadDefaults();
    std::vector<std::string> firstMessages;
    bool portEnabledAtFirstOk = true;
    ScriptedView after;
    ScriptDialog(
        host,
        [&](DriverSelectDialog& dialog, ScriptedView& view) {
            EXPECT_EQ(view.texts[kIdPortEdit], "150");
            portEnabledAtFirstOk = view.Enabled(kIdPortEdit);
            dialog.OnOK();
            firstMessages = view.validationMessages;
            EXPECT_FALSE(view.result.has_value());
            view.Choose(dialog, "Fixture telescope");
            EXPECT_TRUE(view.Enabled(kIdPortEdit));
            view.texts[kIdPortEdit] = "12";
            dialog.OnOK();
        },
        &after);
    telescope.Configure();
    EXPECT_FALSE(portEnabledAtFirstOk);
    EXPECT_EQ(firstMessages, std::vector<std::string>{kOutOfRange});
    EXPECT_EQ(after.result, kIdOk);
    EXPECT_EQ(host.profileWrites,
              (std::vector<std::string>{"Telescope/Port=12", "Telescope/Driver=fixture.drv"}));
}

TEST(DialogCancel, AfterChangesLeavesProfileAndSessionAlone) {
    TestHost host;
    host.InstallDriver("fixture");
    host.InstallDriver("fixture_managed");
    host.profile[{"Telescope", "Port"}] = "4";
    host.profile[{"Telescope", "Driver"}] = "fixture.drv";
    CTelescope telescope;
    telescope.LoadDefaults();
    ScriptedView after;
    ScriptDialog(
        host,
        [](DriverSelectDialog& dialog, ScriptedView& view) {
            view.Choose(dialog, "Managed fixture");
            view.texts[kIdPortEdit] = "9";
            dialog.OnCancel();
        },
        &after);
    telescope.Configure();
    EXPECT_EQ(after.result, kIdCancel);
    EXPECT_TRUE(host.profileWrites.empty());
    EXPECT_EQ(telescope.GetCommPort(), 4);
    // The next run is seeded from the unchanged session state.
    ScriptedView reopened;
    ScriptDialog(host, [&reopened](DriverSelectDialog&, ScriptedView& view) { reopened = view; });
    telescope.Configure();
    EXPECT_EQ(reopened.SelectedText(), "Fixture telescope");
    EXPECT_EQ(reopened.texts[kIdPortEdit], "4");
}

TEST(DialogCancel, RefusedOkThenCancelWritesNothing) {
    TestHost host;
    host.InstallDriver("fixture_managed");
    host.profile[{"Telescope", "Driver"}] = "other.drv";
    CTelescope telescope;
    telescope.LoadDefaults();
    ScriptDialog(host, [](DriverSelectDialog& dialog, ScriptedView& view) {
        view.texts[kIdPortEdit] = "0";
        dialog.OnOK();
        dialog.OnCancel();
    });
    telescope.Configure();
    EXPECT_TRUE(host.profileWrites.empty());
    // A refused OK has already taken the selected file name, but only the
    // dialog's copy: the session still names the seeded driver.
    std::string seeded;
    ScriptDialog(host, [&seeded](DriverSelectDialog& dialog, ScriptedView&) {
        seeded = dialog.DriverFile();
    });
    telescope.Configure();
    EXPECT_EQ(seeded, "other.drv");
}

TEST(DialogSelection, EnablingRuleFollowsEverySelectionChange) {
    TestHost host;
    host.InstallDriver("fixture");
    host.InstallDriver("fixture_managed");
    host.InstallDriver("fixture_no_config");
    host.InstallDriver("fixture_no_comms", "nocomms.drv");
    CTelescope telescope;
    ScriptDialog(host, [](DriverSelectDialog& dialog, ScriptedView& view) {
        ASSERT_EQ(view.items.size(), 4u);
        struct Step {
            int position;
            bool config;
            bool port;
        };
        // The list: three "Fixture telescope" rows (fixture, fixture_no_config,
        // nocomms, in the order found) and "Managed fixture".
        for (const Step& step : {Step{3, true, false}, Step{1, false, true}, Step{2, true, false},
                                 Step{0, true, true}}) {
            view.selection = step.position;
            dialog.OnSelchangeDriverList();
            EXPECT_EQ(view.Enabled(kIdDriverConfig), step.config) << step.position;
            EXPECT_EQ(view.Enabled(kIdPortEdit), step.port) << step.position;
            EXPECT_EQ(view.Enabled(kIdPortSpin), step.port) << step.position;
        }
        // Nothing selected: nothing changes.
        view.selection = -1;
        dialog.OnSelchangeDriverList();
        EXPECT_TRUE(view.Enabled(kIdPortEdit));
    });
    telescope.Configure();
}

struct ConfigCase {
    const char* name;
    std::string variant;
    bool doubleClick;
    std::vector<std::string> log;
};

void PrintTo(const ConfigCase& row, std::ostream* out) {
    *out << row.name;
}

const ConfigCase kConfigCases[] = {
    {"Button", "fixture", false, {"DriverConfig handle"}},
    {"DoubleClick", "fixture", true, {"DriverConfig handle"}},
    {"ButtonWithoutConfig", "fixture_no_config", false, {}},
    {"DoubleClickWithoutConfig", "fixture_no_config", true, {}},
    // A library the driver links exports a DriverConfig; it is not the driver's.
    {"ButtonWithConfigOnlyInALinkedLibrary", "fixture_foreign", false, {}},
    {"DoubleClickWithConfigOnlyInALinkedLibrary", "fixture_foreign", true, {}},
};

class DriverConfigRun : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(DriverConfigRun, CallsTheDriverOnceAndRefreshesNothing) {
    const ConfigCase& row = GetParam();
    TestHost host;
    host.InstallDriver(row.variant);
    host.InstallDriver("fixture_managed");
    host.profile[{"Telescope", "Driver"}] = row.variant + ".drv";
    CTelescope telescope;
    telescope.LoadDefaults();
    std::vector<std::string> log;
    ScriptDialog(host, [&](DriverSelectDialog& dialog, ScriptedView& view) {
        const ScriptedView before = view;
        const std::vector<DriverListEntry> entriesBefore = dialog.Entries();
        host.TakeDriverLog();
        if (row.doubleClick) {
            dialog.OnDblclkDriverList();
        } else {
            dialog.OnDriverConfig();
        }
        log = host.TakeDriverLog();
        EXPECT_EQ(view.items, before.items);
        EXPECT_EQ(view.selection, before.selection);
        EXPECT_EQ(view.enabled, before.enabled);
        EXPECT_EQ(dialog.Entries().size(), entriesBefore.size());
    });
    telescope.Configure();
    EXPECT_EQ(log, row.log);
}

INSTANTIATE_TEST_SUITE_P(Reached, DriverConfigRun, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DriverConfigRunGone, DriverRemovedAfterListingIsPassedOver) {
    TestHost host;
    host.InstallDriver("fixture");
    CTelescope telescope;
    std::vector<std::string> log;
    std::error_code notRemoved;
    ScriptDialog(host, [&](DriverSelectDialog& dialog, ScriptedView&) {
        std::filesystem::remove(host.DriverFolder() / "fixture.drv", notRemoved);
        host.TakeDriverLog();
        dialog.OnDriverConfig();
        log = host.TakeDriverLog();
    });
    telescope.Configure();
    if (notRemoved) {
        // Windows keeps every driver it has loaded pinned for the life of the
        // process (a thread a driver leaves behind must not outlive its code),
        // and a loaded module's file cannot be removed there.
        GTEST_SKIP() << "the listed driver's file cannot be removed: " << notRemoved.message();
    }
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace velno::test
