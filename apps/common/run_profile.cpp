// A run's settings: the user's profile with run-only choices laid over it,
// or a private profile pointing at a simulator.
#include "run_profile.h"

#include "platform/driver_folder.h"

namespace velno::programs {
namespace {

#ifndef VELNO_INSTALLED_PROGRAM_DIR
#error "VELNO_INSTALLED_PROGRAM_DIR must name the folder the programs are installed in"
#endif

constexpr int kSimulatorPort = 99;
constexpr double kSimulatorStartSeconds = 10.0;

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

// Without telescope-sim: the driver that simulates a mount in-process, from
// the drivers folder the library will load it from.
void UseSimulatorDriver(RunProfile& run, const std::string& simulatorProgram,
                        const std::string& program, std::ostream& out, std::ostream& err) {
    const std::string folder = velno::platform::ChooseDriverFolder(
        ExecutableFolder() + "drivers/", velno::platform::InstalledDriverFolder());
    const std::string driver = folder + "simulator.drv";
    if (!FileExists(driver)) {
        err << program << ": no simulator is installed: neither " << simulatorProgram << " nor "
            << driver << " exists\n";
        run.ok = false;
        return;
    }
    if (kSimulatorProcessRuns) {
        out << "telescope-sim is not installed beside " << program
            << "; using the in-process simulator driver simulator.drv instead.\n";
    }
    run.description = "simulator.drv (in-process simulator)";
    UsePrivateSettings(run, {{"Telescope", "Driver", "simulator.drv"}, {"Telescope", "Port", "1"}});
}

// telescope-sim beside this program, or the installed one when this
// program's folder is unknown (no /proc): never one of the working folder.
std::string SimulatorProgram() {
    const std::string folder = ExecutableFolder();
    return (folder.empty() ? VELNO_INSTALLED_PROGRAM_DIR "/" : folder) + "telescope-sim";
}

void StartSimulator(RunProfile& run, Simulator protocol, const std::string& program,
                    std::ostream& out, std::ostream& err) {
    const std::string name = protocol == Simulator::NexStar ? "nexstar" : "lx200";
    const std::string simulatorProgram = SimulatorProgram();
    if (!kSimulatorProcessRuns || !FileIsExecutable(simulatorProgram)) {
        UseSimulatorDriver(run, simulatorProgram, program, out, err);
        return;
    }
    const std::string log = run.folder->Path() + "/telescope-sim.log";
    std::string why;
    run.simulator = SimulatorProcess::Start(simulatorProgram, {"--protocol", name}, log,
                                            kSimulatorStartSeconds, why);
    if (!run.simulator) {
        err << program << ": the simulator " << simulatorProgram << " did not start: " << why
            << "\n";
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

}  // namespace

// Where the library's default host object keeps its profile, named after
// the executable.
bool IsPlainDriverName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

std::string ProfilePath() {
    return ProfileFolder() + "/" + ExecutableName() + ".ini";
}

std::unique_ptr<RunProfile> PrepareProfile(const RunChoices& choices, const std::string& program,
                                           std::ostream& out, std::ostream& err) {
    auto run = std::make_unique<RunProfile>();
    run->profilePath = ProfilePath();
    if (choices.simulator == Simulator::None) {
        // --driver, --trace: the user's profile (port mappings included) with
        // another driver or a trace file laid over it; the drivers keep
        // reading their own settings.
        if (choices.driver) {
            run->runValues.push_back({"Telescope", "Driver", *choices.driver});
        }
        if (choices.trace) {
            run->runValues.push_back({"Telescope", "Trace", *choices.trace});
        }
        if (choices.portAddress) {
            const std::string port = std::to_string(kNetworkRunPort);
            run->runValues.push_back({"Telescope", "Port", port});
            run->runValues.push_back({"Ports", "COM" + port, *choices.portAddress});
        }
        return run;
    }
    run->folder = PrivateFolder::Create(program);
    if (!run->folder) {
        err << program << ": could not make a private folder for this run's settings\n";
        run->ok = false;
        return run;
    }
    StartSimulator(*run, choices.simulator, program, out, err);
    if (run->ok && choices.trace) {
        run->runValues.push_back({"Telescope", "Trace", *choices.trace});
    }
    return run;
}

}  // namespace velno::programs
