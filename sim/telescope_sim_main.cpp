// telescope-sim: a simulated telescope (LX200, NexStar or a Sky-Watcher
// motor controller) on a new pseudo-terminal or a TCP port. The first line on
// standard output is the device path to open or the address to connect to;
// the simulator then serves until it is stopped.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/shown_text.h"
#include "sim/clock.h"
#include "sim/lx200_server.h"
#include "sim/mount.h"
#include "sim/nexstar_server.h"
#include "sim/pseudo_terminal.h"
#include "sim/serve_loop.h"
#include "sim/served_line.h"
#include "sim/sim_options.h"
#include "sim/skywatcher_motors.h"
#include "sim/skywatcher_server.h"
#include "sim/time_scale.h"
#include "sim/traffic_log.h"

namespace {

using namespace velno::sim;

// Puts the simulator together from its options and runs it. main joins the time scale from the
// environment with the arguments, parses them, and either prints text and exits or calls Run. Run
// opens the log and the line, builds the simulated device, prints the address and hands everything
// to Serve, whose result becomes the exit code. Bad usage exits with kExitUsage, and a failed
// setup with kExitError.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Returns the code so that a caller can report and leave in one statement. Messages go to standard
// error because standard output carries the address.
int Fail(const std::string& message, int code = kExitError) {
    std::fprintf(stderr, "telescope-sim: %s\n", velno::base::ShownText(message).c_str());
    return code;
}

// What the simulator serves: a mount model for the hand-controller command
// sets, bare motor axes for the Sky-Watcher controller.
struct Simulated {
    // Just one of mount and motors is set, depending on the protocol.
    std::unique_ptr<Mount> mount;
    std::unique_ptr<skywatcher::MotorController> motors;
    // Declared last so that it is destroyed first: SkyWatcherServer keeps a reference to the
    // motors.
    std::unique_ptr<ProtocolServer> server;
};

// MakeSimulated handles kSkyWatcher before calling this, so what is not NexStar here is LX200.
std::unique_ptr<ProtocolServer> MakeServer(const SimOptions& options, Mount& mount) {
    if (options.protocol == Protocol::kNexStar) {
        return std::make_unique<NexStarServer>(mount);
    }
    return std::make_unique<Lx200Server>(mount, options.precision);
}

MountSettings MountSettingsFrom(const SimOptions& options) {
    MountSettings settings;
    settings.slewRateDegreesPerSecond = options.slewRateDegreesPerSecond;
    settings.timeScale = options.timeScale;
    // Without a given site the settings keep their own default. Copying the zeros would place the
    // mount at latitude 0, longitude 0.
    if (options.siteGiven) {
        settings.site = Site{Radians(options.latitudeDegrees), Radians(options.longitudeDegrees)};
    }
    return settings;
}

// The clock must outlive the result, since MotorController keeps a reference to it.
Simulated MakeSimulated(const SimOptions& options, const Clock& clock) {
    Simulated simulated;
    // Of the simulation options, this branch uses only the mount kind and the time scale; site,
    // slew rate and precision have no effect on it.
    if (options.protocol == Protocol::kSkyWatcher) {
        const bool altAz = options.skyWatcherMount == SkyWatcherMount::kAltAz;
        simulated.motors = std::make_unique<skywatcher::MotorController>(
            clock, altAz ? skywatcher::AltAzModel() : skywatcher::EquatorialModel(),
            options.timeScale);
        // The reference stays valid when simulated is returned, because moving a unique_ptr does
        // not move the object it owns.
        simulated.server = std::make_unique<SkyWatcherServer>(*simulated.motors);
        return simulated;
    }
    simulated.mount = std::make_unique<Mount>(clock, MountSettingsFrom(options));
    simulated.server = MakeServer(options, *simulated.mount);
    return simulated;
}

std::string ProtocolName(const SimOptions& options) {
    switch (options.protocol) {
        case Protocol::kNexStar:
            return "NexStar";
        case Protocol::kSkyWatcher:
            return options.skyWatcherMount == SkyWatcherMount::kAltAz
                       ? "Sky-Watcher motor controller (alt-az)"
                       : "Sky-Watcher motor controller (equatorial)";
        case Protocol::kLx200:
            break;
    }
    return "LX200";
}

// The line the options ask for: a TCP port, else a new pseudo-terminal.
std::unique_ptr<ServedLine> OpenLine(const SimOptions& options, std::string& error) {
    // Port 0 is a real choice, any free port, so the test is >= 0; only a negative value such as
    // the default -1 leads to the pseudo-terminal.
    if (options.tcpPort >= 0) {
        return TcpLine(options.tcpPort, error);
    }
    std::optional<PseudoTerminal> terminal = PseudoTerminal::Open(error);
    // A null line tells Run to stop and print the error text.
    return terminal ? TerminalLine(std::move(*terminal)) : nullptr;
}

int Run(const SimOptions& options) {
    // Comes first, so a failure here leaves no log or line opened.
    if (!PrepareSignals()) {
        return Fail("cannot take over the stop signals");
    }
    std::string error;
    TrafficLog log;
    // With an empty path, Open is not called and having no log is no error.
    if (!options.logPath.empty() && !log.Open(options.logPath, error)) {
        return Fail(error);
    }
    const std::unique_ptr<ServedLine> line = OpenLine(options, error);
    if (!line) {
        return Fail(error);
    }
    // Declared before simulated, which refers to it: locals are destroyed in reverse order, so the
    // clock goes last.
    SystemClock clock;
    const Simulated simulated = MakeSimulated(options, clock);

    // The flush matters when standard output is a pipe: the text would otherwise sit in the buffer
    // while Serve runs, and a program waiting for the address would not get it.
    if (std::printf("%s\n", line->Address().c_str()) < 0 || std::fflush(stdout) != 0) {
        return Fail("cannot write the line's address to standard output");
    }
    const std::string serving = std::string("serving ") + ProtocolName(options) + " on " +
                                line->Address() +
                                (options.baud ? ", " + std::to_string(options.baud) + " baud" : "");
    log.Note(serving);
    // The hint on how to stop is for a person at a terminal; a script that feeds standard input
    // does not get it.
    if (StandardInputIsTerminal()) {
        std::fprintf(stderr, "telescope-sim: %s; stop with Ctrl-C or Ctrl-D\n", serving.c_str());
    }
    ServeSettings settings;
    settings.baud = options.baud;
    // A null pointer stands for no log, so Serve is not handed one that was never opened.
    settings.log = log.IsOpen() ? &log : nullptr;
    return Serve(*line, *simulated.server, settings);
}

// The arguments, after a time scale from the environment that an option
// given on the command line overrides; false for a scale that is no scale.
bool Arguments(int argc, char** argv, std::vector<std::string>& arguments) {
    const char* scale = std::getenv(kTimeScaleVariable);
    // An empty variable counts as unset, not as a bad scale.
    if (scale != nullptr && *scale != '\0') {
        if (!ParseTimeScale(scale)) {
            return false;
        }
        // Goes in ahead of the real arguments so that a later option can replace it: a variable of
        // 10 with --time-scale=2 on the command line gives the parser both, 10 first.
        arguments.push_back(std::string("--time-scale=") + scale);
    }
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    if (!Arguments(argc, argv, arguments)) {
        return Fail(std::string(kTimeScaleVariable) + " must be a number from 1 to 1000",
                    kExitUsage);
    }
    const ParsedOptions parsed = ParseSimOptions(arguments);
    switch (parsed.outcome) {
        case ParsedOptions::Outcome::kHelp:
            // Help that was asked for goes to standard output with code 0. After an error the same
            // text goes to standard error with kExitUsage.
            std::fputs(SimUsage().c_str(), stdout);
            return 0;
        case ParsedOptions::Outcome::kVersion:
            std::printf("telescope-sim %s\n", TELESCOPE_SIM_VERSION);
            return 0;
        case ParsedOptions::Outcome::kError:
            std::fprintf(stderr, "telescope-sim: %s\n%s",
                         velno::base::ShownText(parsed.error).c_str(), SimUsage().c_str());
            return kExitUsage;
        case ParsedOptions::Outcome::kRun:
            break;
    }
    return Run(parsed.options);
}
