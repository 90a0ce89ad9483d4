// One run of telescopectl.
#include "app.h"

#include <memory>
#include <optional>

#include "angles.h"
#include "base/shown_text.h"
#include "catalogue.h"
#include "catalogue_commands.h"
#include "command_line_host.h"
#include "commands.h"
#include "motion_commands.h"
#include "name_commands.h"
#include "paddle.h"
#include "platform/ini_profile.h"
#include "run_profile.h"
#include "sky_commands.h"
#include "system.h"
#include "velno/telescope.h"

#ifndef TELESCOPECTL_VERSION
#define TELESCOPECTL_VERSION "unknown"
#endif

namespace telescopectl {
namespace {

// What the session is about to use, for the messages around opening it.
std::string SessionDescription(CTelescope& telescope, CommandLineHost& host,
                               const RunProfile& run) {
    if (!run.description.empty()) {
        return run.description;
    }
    const std::string driver = host.GetProfileString("Telescope", "Driver", "lx200.drv");
    const std::string port = "COM" + std::to_string(telescope.GetCommPort());
    // A port mapped to a mount on the network is named with its address.
    const std::string mapped = host.GetProfileString("Ports", port, "");
    const std::string address =
        NamesNetworkAddress(mapped) ? " (" + velno::base::ShownText(mapped) + ")" : "";
    return velno::base::ShownText(driver) + " on " + port + address;
}

// Whether the profile file itself now holds the driver and port shown.
bool ProfileHolds(const std::string& path, const std::string& driver, int port) {
    velno::platform::IniProfile saved(path);
    const auto savedPort = saved.Read("Telescope", "Port");
    return saved.Problem().empty() && saved.Read("Telescope", "Driver") == driver && savedPort &&
           velno::platform::ParseProfileInt(*savedPort) == port;
}

int Configure(CTelescope& telescope, CommandLineHost& host, const RunProfile& run,
              std::ostream& out) {
    telescope.Configure();
    const std::string driver = host.GetProfileString("Telescope", "Driver", "lx200.drv");
    out << "Settings: " << SessionDescription(telescope, host, RunProfile{});
    // "kept" only for what the file holds now, read back, never on faith.
    if (!host.HasRunValues() && ProfileHolds(run.profilePath, driver, telescope.GetCommPort())) {
        out << " (kept in " << run.profilePath << ")\n";
        return kExitOk;
    }
    if (!host.WriteProblem().empty() || Interrupted()) {
        out << " (not saved: "
            << (host.WriteProblem().empty() ? "interrupted" : host.WriteProblem()) << ")\n";
        return Interrupted() ? kExitInterrupted : kExitFailed;
    }
    out << " (the defaults; nothing saved)\n";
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

// Where the observer stands, for goto <name>'s horizon: --site, else the
// simulator's, else [Site] Latitude= and Longitude= of the settings. False
// after an error when the settings hold a site that cannot be read.
bool FindSite(const Options& options, CommandLineHost& host, const RunProfile& run,
              KnownSite& where, std::ostream& err) {
    if (options.siteLatitudeDegrees) {
        where = {GeoSite{*options.siteLatitudeDegrees, *options.siteLongitudeDegrees}, "--site"};
        return true;
    }
    if (options.simulator != Simulator::None) {
        where = {kSimulatorSite, "the simulator's site, Greenwich"};
        return true;
    }
    const std::string latitude = host.GetProfileString("Site", "Latitude", "");
    const std::string longitude = host.GetProfileString("Site", "Longitude", "");
    if (latitude.empty() && longitude.empty()) {
        where = {std::nullopt, ""};
        return true;
    }
    const Reading lat = ParseLatitude(latitude);
    const Reading lon = ParseLongitude(longitude);
    if (!lat || !lon) {
        err << "telescopectl: the site in " << run.profilePath
            << " cannot be read ([Site] Latitude=" << latitude << ", Longitude=" << longitude
            << "): " << (lat ? lon.error : lat.error) << "\n";
        return false;
    }
    where = {GeoSite{*lat.value, *lon.value}, "[Site] in " + run.profilePath};
    return true;
}

// Where a goto is to point, of date: the named target's place, or the
// coordinates (J2000 ones turned to the equinox of date now).
std::optional<Equatorial> GotoTargetOfDate(const Options& options,
                                           const std::optional<Equatorial>& namedOfDate) {
    if (options.command != Command::Goto) {
        return std::nullopt;
    }
    if (namedOfDate) {
        return namedOfDate;
    }
    const Equatorial typed{HoursToRadians(options.raHours), DegreesToRadians(options.decDegrees)};
    return options.j2000 ? CatalogueToDate(typed, UtcSecondsNow()) : typed;
}

int RunCommand(const Options& options, Session& session,
               const std::optional<Equatorial>& namedOfDate) {
    switch (*options.command) {
        case Command::Status:
            return ShowStatus(session);
        case Command::Goto:
            if (namedOfDate) {
                return Goto(session, RadiansToHours(namedOfDate->raRadians),
                            RadiansToDegrees(namedOfDate->decRadians));
            }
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
        case Command::Move:
            return MoveFor(session, options.direction, options.rate, options.moveSeconds);
        case Command::Guide:
            return GuideFor(session, options.direction, options.guideMilliseconds);
        case Command::Track:
            return SetTrackingChoice(session, options.track);
        case Command::Paddle:
            return RunPaddle(session);
        case Command::Configure:
        case Command::Find:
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

int RunSession(const Options& options, const std::optional<NamedTarget>& named,
               const RunProfile& run, std::ostream& out, std::ostream& err) {
    CommandLineHost host("telescopectl", run.profilePath, err);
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
    // The port and its device are unknown: opening a port on the defaults
    // could talk to whatever happens to be there.
    if (options.simulator == Simulator::None && !host.ProfileProblem().empty()) {
        err << "telescopectl: no session opened: the settings in " << run.profilePath
            << " cannot be read (" << host.ProfileProblem() << ").\n";
        return kExitNoSession;
    }
    // A named target is settled, and refused, before the session opens:
    // nothing reaches the telescope for a goto that must not happen.
    std::optional<Equatorial> namedOfDate;
    if (named) {
        KnownSite where;
        if (!FindSite(options, host, run, where, err)) {
            return kExitUsage;
        }
        const NamedGotoPlan plan = PlanNamedGoto(*named, UtcSecondsNow(), where, out, err);
        if (!plan.ofDate) {
            return plan.refusal;
        }
        namedOfDate = plan.ofDate;
    }
    if (const auto target = GotoTargetOfDate(options, namedOfDate)) {
        if (!SunAllowsGoto(RadiansToHours(target->raRadians), RadiansToDegrees(target->decRadians),
                           options.solarFilter, out, err)) {
            return kExitFailed;
        }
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
    session.solarFilter = options.solarFilter;
    int code = Interrupted() ? kExitInterrupted : RunCommand(options, session, namedOfDate);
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
        err << "telescopectl: " << velno::base::ShownText(line.error) << "\n";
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
    if (options.command == Command::Find) {
        return FindObjects(options.name, out, err);
    }
    std::optional<NamedTarget> named;
    if (options.command == Command::Goto && !options.name.empty()) {
        named = NamedTargetOrError(options.name, err);
        if (!named) {
            return kExitUsage;
        }
    }
    CatchInterrupts("telescopectl");
    std::unique_ptr<RunProfile> run =
        PrepareProfile({options.simulator, options.driver, options.trace, options.portAddress},
                       "telescopectl", out, err);
    if (!run->ok) {
        return kExitNoSession;
    }
    return RunSession(options, named, *run, out, err);
}

}  // namespace telescopectl
