// One run of telescopectl.
#include "app.h"

#include <memory>
#include <optional>

#include "catalogue_commands.h"
#include "command_line_host.h"
#include "commands.h"
#include "motion_commands.h"
#include "simulator_process.h"
#include "system.h"
#include "velno/telescope.h"

#ifndef TELESCOPECTL_VERSION
#define TELESCOPECTL_VERSION "unknown"
#endif

namespace telescopectl {
namespace {

constexpr int kSimulatorPort = 99;
constexpr double kSimulatorStartSeconds = 10.0;

// Where the library's default host object keeps its profile, named after
// the executable.
std::string ProfilePath() {
    return ProfileFolder() + "/" + ExecutableName() + ".ini";
}

struct ProfileEntry {
    std::string section;
    std::string entry;
    std::string value;
};

// What this run uses in place of the user's saved settings, and what keeps
// it alive: the private folder and the simulator, ended in reverse order.
struct RunProfile {
    std::unique_ptr<PrivateFolder> folder;
    std::unique_ptr<SimulatorProcess> simulator;
    std::string description;  // "lx200.drv on COM99 (/dev/pts/4)", for messages
    std::string profilePath = ProfilePath();
    std::vector<ProfileEntry> runValues;  // over the profile, this run only
    bool ok = true;
};

std::string LogTail(const std::string& path) {
    auto text = ReadTextFile(path).value_or("");
    if (text.size() > 600) {
        text = "..." + text.substr(text.size() - 600);
    }
    return text;
}

// A simulator run reads none of the user's settings: the library gets a
// profile of its own (in the private folder) holding `entries`, and the
// drivers their defaults, as the simulators are what they are made for.
void UsePrivateSettings(RunProfile& run, const std::vector<ProfileEntry>& entries) {
    run.profilePath = run.folder->Path() + "/" + ExecutableName() + ".ini";
    run.runValues = entries;
    SetEnvironment(kProfileFolderVariable, run.folder->Path());
}

// Without telescope-sim: the driver that simulates a mount in-process.
void UseSimulatorDriver(RunProfile& run, const std::string& program, std::ostream& out,
                        std::ostream& err) {
    const std::string driver = ExecutableFolder() + "drivers/simulator.drv";
    if (!FileExists(driver)) {
        err << "telescopectl: no simulator is installed: neither " << program << " nor " << driver
            << " exists\n";
        run.ok = false;
        return;
    }
    if (kSimulatorProcessRuns) {
        out << "telescope-sim is not installed beside telescopectl; using the in-process "
               "simulator driver simulator.drv instead.\n";
    }
    run.description = "simulator.drv (in-process simulator)";
    UsePrivateSettings(run, {{"Telescope", "Driver", "simulator.drv"}, {"Telescope", "Port", "1"}});
}

void StartSimulator(RunProfile& run, Simulator protocol, std::ostream& out, std::ostream& err) {
    const std::string name = protocol == Simulator::NexStar ? "nexstar" : "lx200";
    const std::string program = ExecutableFolder() + "telescope-sim";
    if (!kSimulatorProcessRuns || !FileIsExecutable(program)) {
        UseSimulatorDriver(run, program, out, err);
        return;
    }
    const std::string log = run.folder->Path() + "/telescope-sim.log";
    std::string why;
    run.simulator =
        SimulatorProcess::Start(program, {"--protocol", name}, log, kSimulatorStartSeconds, why);
    if (!run.simulator) {
        err << "telescopectl: the simulator " << program << " did not start: " << why << "\n";
        const std::string tail = LogTail(log);
        if (!tail.empty()) {
            err << "its messages:\n" << tail << (tail.back() == '\n' ? "" : "\n");
        }
        run.ok = false;
        return;
    }
    const std::string device = run.simulator->DevicePath();
    const std::string port = std::to_string(kSimulatorPort);
    run.description = name + ".drv on COM" + port + " (the simulator at " + device + ")";
    UsePrivateSettings(run, {{"Telescope", "Driver", name + ".drv"},
                             {"Telescope", "Port", port},
                             {"Ports", "COM" + port, device}});
}

// Sets up the run's profile before the library reads any of it.
std::unique_ptr<RunProfile> PrepareProfile(const Options& options, std::ostream& out,
                                           std::ostream& err) {
    auto run = std::make_unique<RunProfile>();
    if (options.simulator == Simulator::None) {
        // --driver, --trace: the user's profile (port mappings included) with
        // another driver or a trace file laid over it; the drivers keep
        // reading their own settings.
        if (options.driver) {
            run->runValues.push_back({"Telescope", "Driver", *options.driver});
        }
        if (options.trace) {
            run->runValues.push_back({"Telescope", "Trace", *options.trace});
        }
        return run;
    }
    run->folder = PrivateFolder::Create("telescopectl");
    if (!run->folder) {
        err << "telescopectl: could not make a private folder for this run's settings\n";
        run->ok = false;
        return run;
    }
    StartSimulator(*run, options.simulator, out, err);
    if (run->ok && options.trace) {
        run->runValues.push_back({"Telescope", "Trace", *options.trace});
    }
    return run;
}

// What the session is about to use, for the messages around opening it.
std::string SessionDescription(CTelescope& telescope, CommandLineHost& host,
                               const RunProfile& run) {
    if (!run.description.empty()) {
        return run.description;
    }
    const std::string driver = host.GetProfileString("Telescope", "Driver", "lx200.drv");
    return driver + " on COM" + std::to_string(telescope.GetCommPort());
}

int Configure(CTelescope& telescope, CommandLineHost& host, const RunProfile& run,
              std::ostream& out) {
    telescope.Configure();
    const bool saved = ReadTextFile(run.profilePath).has_value();
    out << "Settings: " << SessionDescription(telescope, host, RunProfile{})
        << (saved ? " (kept in " + run.profilePath + ")" : " (the defaults; nothing saved)")
        << "\n";
    return kExitOk;
}

// Closes the session on every way out of the command.
class OpenSession {
  public:
    explicit OpenSession(CTelescope& telescope) : telescope_(telescope) {}
    ~OpenSession() { telescope_.CloseCommSession(); }
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;

  private:
    CTelescope& telescope_;
};

int RunCommand(const Options& options, Session& session) {
    switch (*options.command) {
        case Command::Status:
            return ShowStatus(session);
        case Command::Goto:
            return options.j2000 ? GotoJ2000(session, options.raHours, options.decDegrees)
                                 : Goto(session, options.raHours, options.decDegrees);
        case Command::Sync:
            if (!options.syncOnPosition) {
                return SyncHere(session);
            }
            return options.j2000 ? SyncOnJ2000(session, options.raHours, options.decDegrees)
                                 : SyncOn(session, options.raHours, options.decDegrees);
        case Command::Time:
            return SetClock(session);
        case Command::Site:
            return SetSite(session, options.latitudeDegrees, options.longitudeDegrees,
                           options.utcOffsetMinutes);
        case Command::Demo:
            return Demo(session);
        case Command::Stop:
            return StopTelescope(session);
        case Command::Park:
            return ParkTelescope(session);
        case Command::Unpark:
            return UnparkTelescope(session);
        case Command::Configure:
            break;
    }
    return kExitOk;
}

void Hold(double seconds, std::ostream& err) {
    err << "telescopectl: holding the session open for " << seconds << " s\n" << std::flush;
    SteadyClock clock;
    const double end = clock.Now() + seconds;
    while (clock.Now() < end && !Interrupted()) {
        clock.Sleep(0.05);
    }
}

int RunSession(const Options& options, const RunProfile& run, std::ostream& out,
               std::ostream& err) {
    CommandLineHost host(run.profilePath, err);
    for (const ProfileEntry& value : run.runValues) {
        host.SetForThisRun(value.section, value.entry, value.value);
    }
    HostRegistration registration(host);
    CTelescope telescope;
    telescope.LoadDefaults();
    if (options.port) {
        telescope.SetCommPort(static_cast<short>(*options.port));
    }
    if (options.command == Command::Configure) {
        return Configure(telescope, host, run, out);
    }
    const std::string description = SessionDescription(telescope, host, run);
    const bool demo = options.command == Command::Demo;
    if (demo) {
        out << "telescopectl demo: a short tour of the telescope through " << description << "\n"
            << std::flush;
    }
    if (Interrupted()) {
        return kExitInterrupted;
    }
    if (telescope.OpenCommSession() == 0) {
        err << "telescopectl: could not open a session with " << description << ".\n";
        if (options.simulator == Simulator::None) {
            err << "Choose the driver and port with `telescopectl configure`, or try the "
                   "built-in simulator: `telescopectl --simulator status`.\n";
        }
        return kExitNoSession;
    }
    OpenSession open(telescope);
    Session session{telescope, out, err, WatchLimits{}, StandardOutputIsTerminal()};
    session.limits.giveUpSeconds = options.timeoutSeconds;
    int code = Interrupted() ? kExitInterrupted : RunCommand(options, session);
    if (options.holdSeconds > 0) {
        Hold(options.holdSeconds, err);
    }
    if (demo) {
        out << "\nSession closed. " << (code == kExitOk ? "The tour is over." : "") << "\n";
    }
    return code;
}

}  // namespace

int RunTelescopectl(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.ok()) {
        err << "telescopectl: " << line.error << "\n";
        return kExitUsage;
    }
    const Options& options = line.options;
    if (options.help) {
        out << UsageText();
        return kExitOk;
    }
    if (options.version) {
        out << "telescopectl " << TELESCOPECTL_VERSION << "\n";
        return kExitOk;
    }
    CatchInterrupts();
    std::unique_ptr<RunProfile> run = PrepareProfile(options, out, err);
    if (!run->ok) {
        return kExitNoSession;
    }
    return RunSession(options, *run, out, err);
}

}  // namespace telescopectl
