/*
 * Carries one table row through a real driver session: the fake telescope is scripted, the session
 * opened, one operation performed, and its answer, the bytes sent and any coordinates read are
 * compared with the row. UseDriver has to come before Open, because it puts the driver file and
 * the port settings in place. SetUp and TearDown swap XDG_CONFIG_HOME around each test, and that
 * variable belongs to the whole process.
 */
#include "driver_session.h"

#include <stdlib.h>

#include <fstream>

#ifndef VELNO_BUILT_DRIVER_DIR
#error "VELNO_BUILT_DRIVER_DIR must name the folder of the built shipped drivers"
#endif

namespace velno::test {
namespace fs = std::filesystem;

void DriverSessionTest::SetUp() {
    if (const char* old = getenv("XDG_CONFIG_HOME")) {
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned. An unset variable leaves the optional empty, which differs from one set to "".
        savedConfigHome_ = old;
    }
    // The drivers' settings files come from here, never from the user's home.
    setenv("XDG_CONFIG_HOME", settingsFolder.path().c_str(), 1);
}

void DriverSessionTest::TearDown() {
    // Closed first, while the private settings folder is still the one the environment names.
    telescope.CloseCommSession();
    if (savedConfigHome_) {
        setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

void DriverSessionTest::UseDriver(const std::string& file) {
    fs::copy_file(fs::path(VELNO_BUILT_DRIVER_DIR) / file, host.DriverFolder() / file,
                  fs::copy_options::overwrite_existing);
    // The port is chosen in two steps: Port "7" selects COM7, and the Ports entry maps COM7 to the
    // fake's pseudo-terminal.
    host.profile[{"Ports", "COM7"}] = scope.SlavePath();
    host.profile[{"Telescope", "Port"}] = "7";
    host.profile[{"Telescope", "Driver"}] = file;
}

void DriverSessionTest::Script(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        // The order decides when flags are combined: hangUp wins over silent, and either one
        // leaves reply and delayMs unused.
        if (step.hangUp) {
            scope.HangUpAfter(step.expect);
        } else if (step.silent) {
            scope.StaySilent(step.expect);
        } else {
            scope.Answer(step.expect, step.reply, std::chrono::milliseconds(step.delayMs));
        }
    }
}

int DriverSessionTest::Open() {
    telescope.LoadDefaults();
    // 15 seconds is three of the library's 5 s time-outs, so an opening that fails by timing out
    // once or twice still passes the guard.
    return WithinSeconds(15, [&] { return telescope.OpenCommSession(); });
}

void DriverSessionTest::ExpectSentInOrder(const std::vector<std::string>& parts) const {
    const std::string sent = scope.Received();
    std::size_t from = 0;
    for (const std::string& part : parts) {
        const std::size_t at = sent.find(part, from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "not sent after offset " << from << ": " << part
                          << "\nall that was sent: " << sent;
            return;
        }
        // The next search starts behind this match, so a part listed twice must have been sent
        // twice. Other bytes may lie in between.
        from = at + part.size();
    }
}

void DriverSessionTest::RunCase(const SessionCase& c, const Site& site) {
    // Both parts are scripted before opening, since the driver starts talking inside Open and the
    // operation follows without a pause for more scripting.
    Script(c.connect);
    Script(c.script);
    const int opened = Open();
    // Here the opening itself is under test, so a row may expect it to fail; every other operation
    // needs an open session.
    if (c.operation == Operation::Open) {
        EXPECT_EQ(opened, c.expected);
        ExpectSentInOrder(c.sent);
        return;
    }
    ASSERT_EQ(opened, 1);
    double first = 0.0;
    double second = 0.0;
    EXPECT_EQ(WithinSeconds(15, [&] { return Perform(c.operation, site, first, second); }),
              c.expected);
    ExpectSentInOrder(c.sent);
    if (c.operation == Operation::ReadRaDec || c.operation == Operation::ReadAltAz) {
        // A failed read is compared too: its row holds 0, which matches only if the driver left
        // the initial 0.0 alone or wrote something within an arcsecond of it.
        EXPECT_NEAR(first, c.first, kArcsecond);
        EXPECT_NEAR(second, c.second, kArcsecond);
    }
}

int DriverSessionTest::Perform(Operation operation, const Site& site, double& first,
                               double& second) {
    switch (operation) {
        case Operation::Open:
            return 1;
        case Operation::ReadRaDec:
            return telescope.GetRADec(first, second);
        case Operation::ReadAltAz:
            return telescope.GetAltAz(first, second);
        case Operation::Slew:
            return telescope.SlewToRADec(kTargetRa, kTargetDec);
        case Operation::SlewThenSync:
            // Preparatory steps use EXPECT_EQ because ASSERT_EQ returns without a value and cannot
            // compile in a function returning int. After a failed step the last call therefore
            // still runs, and its answer is the one returned.
            EXPECT_EQ(telescope.SlewToRADec(kTargetRa, kTargetDec), 1);
            return telescope.Sync();
        case Operation::Sync:
            return telescope.Sync();
        case Operation::SetSite:
            return telescope.UpdatePosition(site.latitude, site.longitude, site.utcOffsetMinutes);
        case Operation::SetSiteThenTime:
            EXPECT_EQ(
                telescope.UpdatePosition(site.latitude, site.longitude, site.utcOffsetMinutes), 1);
            return telescope.UpdateTime();
        case Operation::SetTime:
            return telescope.UpdateTime();
        default:
            return PerformMotion(operation, first);
    }
}

int DriverSessionTest::IsSlewingInto(double& slewing) {
    // The call takes an int while the caller's slot is a double, hence the local. Its -1 survives
    // when the driver writes nothing, which tells that apart from the states 0 and 1.
    int value = -1;
    const int answer = telescope.IsSlewing(value);
    slewing = value;
    return answer;
}

int DriverSessionTest::PerformMotion(Operation operation, double& slewing) {
    switch (operation) {
        case Operation::AbortSlew:
            return telescope.AbortSlew();
        case Operation::IsSlewing:
            return IsSlewingInto(slewing);
        case Operation::Park:
            return telescope.Park();
        case Operation::Unpark:
            return telescope.Unpark();
        case Operation::ParkThenSlew:
            EXPECT_EQ(telescope.Park(), 1);
            return telescope.SlewToRADec(kTargetRa, kTargetDec);
        case Operation::ParkThenSync:
            // Sync takes no coordinates and relies on the target of an earlier slew, so one comes
            // before the park. SyncToRADec below brings its own position and needs none.
            EXPECT_EQ(telescope.SlewToRADec(kTargetRa, kTargetDec), 1);
            EXPECT_EQ(telescope.Park(), 1);
            return telescope.Sync();
        case Operation::ParkThenIsSlewing:
            EXPECT_EQ(telescope.Park(), 1);
            return IsSlewingInto(slewing);
        case Operation::ParkArriveThenUnpark:
            EXPECT_EQ(telescope.Park(), 1);
            // Only the success of the check is required here; the state it read goes to slewing
            // without being compared.
            EXPECT_EQ(IsSlewingInto(slewing), 1);
            return telescope.Unpark();
        case Operation::ParkAbortThenSlew:
            EXPECT_EQ(telescope.Park(), 1);
            EXPECT_EQ(telescope.AbortSlew(), 1);
            return telescope.SlewToRADec(kTargetRa, kTargetDec);
        case Operation::SyncOnPosition:
            return telescope.SyncToRADec(kSyncRa, kSyncDec);
        case Operation::ParkThenSyncOnPosition:
            EXPECT_EQ(telescope.Park(), 1);
            return telescope.SyncToRADec(kSyncRa, kSyncDec);
        default:
            break;
    }
    // Reached by an operation that neither switch handles.
    return -99;
}

void DriverSessionTest::WriteSettings(const std::string& fileName, const std::string& text) {
    // Does nothing when the folder already exists, so a test may write several files; writing the
    // same name again replaces the earlier text.
    fs::create_directories(settingsFolder.path() / "velno");
    std::ofstream(settingsFolder.path() / "velno" / fileName) << text;
}

}  // namespace velno::test
