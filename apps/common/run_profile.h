// Where a run's settings come from: the user's saved profile with this run's
// choices laid over it (--driver, --trace), or, with --simulator, a private
// profile in a private folder that points the library at a simulator
// (telescope-sim on a pseudo-terminal, or simulator.drv where it cannot
// run). Shared by the programs that host one CTelescope from the command
// line (telescopectl, velno-alpaca).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "simulator_process.h"
#include "system.h"

namespace velno::programs {

/// The simulated mount a run asked for with --simulator.
enum class Simulator { None, Lx200, NexStar };

/// The name of a driver module as the library expects it: a bare file name.
bool IsPlainDriverName(const std::string& name);

struct ProfileEntry {
    std::string section;
    std::string entry;
    std::string value;
};

/// What a run chose on its command line.
struct RunChoices {
    Simulator simulator = Simulator::None;
    std::optional<std::string> driver;
    std::optional<std::string> trace;
    /// A network address the run's port stands for (tcp:// or udp://).
    std::optional<std::string> portAddress;
};

/// The port number a run's network address (--port tcp://...) is mapped to
/// in the profile entries laid over the user's, for this run only.
constexpr int kNetworkRunPort = 98;

/// What this run uses in place of the user's saved settings, and what keeps
/// it alive: the private folder and the simulator, ended in reverse order.
struct RunProfile {
    std::unique_ptr<PrivateFolder> folder;
    std::unique_ptr<SimulatorProcess> simulator;
    std::string description;  // "lx200.drv on COM99 (/dev/pts/4)", for messages
    std::string profilePath;
    std::vector<ProfileEntry> runValues;  // over the profile, this run only
    bool ok = true;
};

/// The profile the library's default host object would use for this
/// executable: <profile folder>/<executable name>.ini.
std::string ProfilePath();

/// Sets up the run's profile before the library reads any of it. Messages
/// start with `program` ("telescopectl"). On failure `ok` is false and `err`
/// says why.
std::unique_ptr<RunProfile> PrepareProfile(const RunChoices& choices, const std::string& program,
                                           std::ostream& out, std::ostream& err);

}  // namespace velno::programs
