// Test support for the shipped drivers end to end: the real built .drv file
// in a test host's driver folder, a port mapped to a pseudo-terminal with a
// scripted fake telescope on its far side, and a private settings folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_telescope.h"
#include "test_host.h"
#include "velno/telescope.h"

namespace velno::test {

/// One scripted exchange: when `expect` has arrived, answer `reply` after
/// `delayMs`; with `silent` set, answer nothing; with `hangUp` set, hang up.
struct Step {
    std::string expect;
    std::string reply;
    bool silent = false;
    int delayMs = 0;
    bool hangUp = false;
};

/// Hangs the line up once `expect` has arrived (at once for "").
inline Step HangUp(std::string expect) {
    return Step{std::move(expect), {}, false, 0, true};
}

inline Step Silent(std::string expect) {
    return Step{std::move(expect), {}, true};
}

/// The library's time-out after CTelescope::LoadDefaults.
constexpr int kSessionTimeoutMs = 5000;

/// Answers `reply` just after the session's time-out has run out.
inline Step Late(std::string expect, std::string reply) {
    return Step{std::move(expect), std::move(reply), false, kSessionTimeoutMs + 300};
}

/// lx200.drv's probe ":Gc#" (the clock format), asked at the connection
/// check and after any reply that came late or wrong.
inline const Step kLx200ClockFormat = {":Gc#", "24#"};

/// `first` followed by `more`.
inline std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kArcsecond = kDegree / 3600.0;

// The target every slew goes to: RA 5h30m, Dec -12.3456 deg.
constexpr double kTargetRa = 82.5 * kDegree;
constexpr double kTargetDec = -12.3456 * kDegree;
// Where a sync on coordinates says the mount points: RA 10h17m12s, Dec +35.5.
constexpr double kSyncRa = 154.3 * kDegree;
constexpr double kSyncDec = 35.5 * kDegree;

/// What a case does once the session is open.
enum class Operation {
    Open,  // nothing more
    ReadRaDec,
    ReadAltAz,
    Slew,
    SlewThenSync,
    Sync,
    SetSite,
    SetSiteThenTime,
    SetTime,
    // The optional entry points; the slewing state read goes to `first`.
    AbortSlew,
    IsSlewing,
    Park,
    Unpark,
    ParkThenSlew,          // the park must succeed; answers the slew
    ParkThenSync,          // after a slew: the sync on its target
    ParkThenIsSlewing,     // the park must succeed
    ParkArriveThenUnpark,  // park and one slewing check must succeed
    ParkAbortThenSlew,     // park and stop must succeed
    SyncOnPosition,        // at kSyncRa, kSyncDec, without a goto first
    ParkThenSyncOnPosition,
};

/// Whether `operation` leaves a slewing state (0 or 1) in `first`.
inline bool ReadsSlewing(Operation operation) {
    return operation == Operation::IsSlewing || operation == Operation::ParkThenIsSlewing;
}

/// The site a case gives the telescope, in the host's radians.
struct Site {
    double latitude;
    double longitude;
    int utcOffsetMinutes;
};

/// What one row of a driver's session table does and expects.
struct SessionCase {
    std::vector<Step> connect;  // the fake's answers while the session opens
    std::vector<Step> script;   // ...and during the operation
    Operation operation;
    int expected;                   // the operation's answer
    std::vector<std::string> sent;  // appear in this order on the line
    double first;                   // a read's expected values, radians (0 when
    double second;                  // the read fails)
};

class DriverSessionTest : public testing::Test {
  protected:
    /// Runs one table row on the driver UseDriver installed: scripts the fake,
    /// opens the session, performs the operation on `site` and checks its
    /// answer, the bytes sent and, for reads, the values read.
    void RunCase(const SessionCase& c, const Site& site);
    /// Installs the built driver `file` and maps COM7 to the fake's line.
    void UseDriver(const std::string& file);
    /// Sets the script of the fake telescope.
    void Script(const std::vector<Step>& steps);
    /// Opens a session (the library's 5 s time-out applies).
    int Open();
    /// Fails the test unless every string in `parts` was sent, in this order.
    void ExpectSentInOrder(const std::vector<std::string>& parts) const;
    /// Does `operation` on the open session and returns its answer; a read
    /// leaves its values in `first` and `second`.
    int Perform(Operation operation, const Site& site, double& first, double& second);
    /// Writes the driver's settings file in the private settings folder.
    void WriteSettings(const std::string& fileName, const std::string& text);

    void SetUp() override;
    void TearDown() override;

    FakeTelescope scope;
    TestHost host;
    TempDir settingsFolder;
    CTelescope telescope;

  private:
    int PerformMotion(Operation operation, double& slewing);
    /// IsSlewing with its state (-1 when left alone) written to `slewing`.
    int IsSlewingInto(double& slewing);

    std::optional<std::string> savedConfigHome_;
};

/// Runs `call` and fails the test when it takes longer than `limit`: a guard
/// against a hang, not a timing requirement.
template <typename Call>
auto WithinSeconds(int limit, Call call) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(limit));
    return result;
}

}  // namespace velno::test
