// One run of velno-alpaca: the profile, the library's thread, the device,
// discovery and the HTTP server, stopped in reverse order.
#include "server_app.h"

#include <chrono>
#include <thread>

#include "alpaca_server.h"
#include "base/shown_text.h"
#include "discovery.h"
#include "management.h"
#include "platform/ini_profile.h"
#include "run_profile.h"
#include "server_options.h"
#include "system.h"
#include "velno/telescope.h"

#ifndef VELNO_ALPACA_VERSION
#define VELNO_ALPACA_VERSION "unknown"
#endif

namespace velno_alpaca {
namespace {

constexpr const char* kProgram = "velno-alpaca";

// A simulator run has a fresh private profile each time, so its UniqueID
// is fixed by the simulator it serves; other runs keep theirs in the
// user's profile.
std::string UniqueId(const ServerOptions& options, const velno::programs::RunProfile& run) {
    if (options.simulator == velno::programs::Simulator::Lx200) {
        return "5e1a7c0d-0a1b-4c2d-8e3f-1a2b3c4d0001";
    }
    if (options.simulator == velno::programs::Simulator::NexStar) {
        return "5e1a7c0d-0a1b-4c2d-8e3f-1a2b3c4d0002";
    }
    velno::platform::IniProfile profile(run.profilePath);
    return DeviceUniqueId([&] { return profile.Read("Alpaca", "UniqueID").value_or(""); },
                          [&](const std::string& id) { profile.Write("Alpaca", "UniqueID", id); });
}

void SayWhereItListens(const ServerOptions& options, bool loopbackOnly, const std::string& families,
                       std::ostream& out) {
    const ListenAddress& listen = options.listen;
    out << kProgram << ": Alpaca telescope 0 at http://" << listen.Text()
        << "/api/v1/telescope/0/, setup at http://" << listen.Text() << "/setup\n";
    if (loopbackOnly) {
        out << kProgram << ": listening on this machine only; --listen 0.0.0.0:" << listen.port
            << " serves the network\n";
    } else {
        out << kProgram << ": listening beyond this machine on " << listen.Text()
            << ": anyone who can reach it can move the telescope (there is no password)\n";
    }
    if (!families.empty()) {
        out << kProgram << ": answering discovery on UDP " << options.discoveryPort << " ("
            << families << ")\n";
    }
    out << std::flush;
}

}  // namespace

int RunServer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const ServerCommandLine line = ParseServerCommandLine(arguments);
    if (!line.ok()) {
        err << kProgram << ": " << velno::base::ShownText(line.error) << "\n";
        return 2;
    }
    const ServerOptions& options = line.options;
    if (options.help) {
        out << ServerUsageText();
        return 0;
    }
    if (options.version) {
        out << kProgram << " " << VELNO_ALPACA_VERSION << "\n";
        return 0;
    }
    velno::programs::CatchInterrupts(kProgram);
    std::unique_ptr<velno::programs::RunProfile> run = velno::programs::PrepareProfile(
        {options.simulator, options.driver, std::nullopt, options.portAddress}, kProgram, out, err);
    if (!run->ok) {
        return 3;
    }
    ServerHost host(run->profilePath, err);
    for (const velno::programs::ProfileEntry& value : run->runValues) {
        host.SetForThisRun(value.section, value.entry, value.value);
    }
    velno::programs::HostRegistration registration(host);
    // Before the library's thread starts reading the profile: on Windows a
    // file that is open cannot be replaced (wine refuses even with
    // FILE_SHARE_DELETE), so a write racing that read would lose the ID.
    const std::string uniqueId = UniqueId(options, *run);

    velno::programs::LibraryWorker worker([](CTelescope& telescope) { telescope.LoadDefaults(); });
    DeviceOptions deviceOptions;
    deviceOptions.port = options.port.value_or(0);
    deviceOptions.version = VELNO_ALPACA_VERSION;
    deviceOptions.solarFilter = options.solarFilter;
    deviceOptions.simulator = options.simulator != velno::programs::Simulator::None;
    // Four request threads stay free for stops and reads whatever waits.
    deviceOptions.longWaits = static_cast<int>(HttpLimits{}.threads) - 4;
    TelescopeDevice device(worker, host, deviceOptions);

    ServerDescription description{VELNO_ALPACA_VERSION, device.Name(), uniqueId};
    AlpacaServer server(device, worker, host, description);
    std::string error;
    if (!server.Start(options.listen, error)) {
        err << kProgram << ": " << error << "\n";
        worker.Stop([](CTelescope&) {});
        return 3;
    }
    std::unique_ptr<DiscoveryResponder> discovery;
    if (options.discovery) {
        discovery = DiscoveryResponder::Start(options.discoveryPort, options.listen.port,
                                              server.LoopbackOnly(), error);
        if (!discovery) {
            err << kProgram << ": discovery is off: " << error << "\n";
        }
    }
    if (!run->description.empty()) {
        out << kProgram << ": serving " << run->description << "\n";
    }
    SayWhereItListens(options, server.LoopbackOnly(), discovery ? discovery->Families() : "", out);

    // Output that cannot be written (its reader went away) ends the run as
    // an interruption does, the mount stopped and the session closed.
    while (!velno::programs::Interrupted() && !server.Ended() && !out.bad()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    out << kProgram << ": stopping\n" << std::flush;
    device.StopWaiting();
    discovery.reset();
    server.Stop();
    worker.Stop([&device, &err](CTelescope& telescope) { device.CloseForExit(telescope, err); });
    return 0;
}

}  // namespace velno_alpaca
