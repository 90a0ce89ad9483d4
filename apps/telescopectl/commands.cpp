// The telescope commands.
#include "commands.h"

#include <ctime>

#include "angles.h"
#include "catalogue_commands.h"
#include "motion_commands.h"
#include "sky.h"
#include "sky_commands.h"
#include "sun_guard.h"
#include "system.h"
#include "velno/telescope.h"

namespace telescopectl {
namespace {

const char* YesNo(int capability) {
    return capability != 0 ? "yes" : "no";
}

std::optional<Equatorial> ReadPosition(CTelescope& telescope) {
    double ra = 0.0;
    double dec = 0.0;
    if (telescope.GetRADec(ra, dec) == 0) {
        return std::nullopt;
    }
    return Equatorial{ra, dec};
}

int PrintRADec(Session& s) {
    if (s.telescope.CanGetRADec() == 0) {
        s.out << "RA/Dec   (this telescope does not report it)\n";
        return kExitOk;
    }
    auto position = ReadPosition(s.telescope);
    if (!position) {
        s.out << "RA/Dec   (the read failed)\n";
        return kExitFailed;
    }
    s.out << "RA/Dec   "
          << FormatPosition(RadiansToHours(position->raRadians),
                            RadiansToDegrees(position->decRadians))
          << "   JNow\n"
          << J2000Line(*position);
    return kExitOk;
}

int PrintAltAz(Session& s) {
    if (s.telescope.CanGetAltAz() == 0) {
        s.out << "Alt/Az   (this telescope does not report it)\n";
        return kExitOk;
    }
    double alt = 0.0;
    double az = 0.0;
    if (s.telescope.GetAltAz(alt, az) == 0) {
        s.out << "Alt/Az   (the read failed)\n";
        return kExitFailed;
    }
    const double altDegrees = RadiansToDegrees(alt);
    const double azDegrees = RadiansToDegrees(az);
    s.out << "Alt/Az   alt " << FormatDeclination(altDegrees) << " (" << FormatDegrees(altDegrees)
          << ")   az " << FormatAzimuth(azDegrees) << " (" << FormatDegrees(azDegrees) << ")\n";
    return kExitOk;
}

// Worst of two exit codes: an interruption over a failure over success.
int Worse(int a, int b) {
    auto rank = [](int code) { return code == kExitInterrupted ? 3 : code == kExitOk ? 0 : 1; };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace

int Unsupported(Session& s, const std::string& what) {
    s.err << "telescopectl: this telescope cannot " << what << " (its driver does not offer it)\n";
    return kExitFailed;
}

std::string FormatPosition(double raHours, double decDegrees) {
    return FormatRightAscension(raHours) + " (" + FormatDegrees(raHours * 15.0) + ")   " +
           FormatDeclination(decDegrees) + " (" + FormatDegrees(decDegrees) + ")";
}

bool Stopping(const Session& s) {
    return Interrupted() || s.out.bad();
}

int ShowStatus(Session& s) {
    int code = PrintRADec(s);
    code = Worse(code, PrintAltAz(s));
    CTelescope& t = s.telescope;
    s.out << "Can      read RA/Dec: " << YesNo(t.CanGetRADec())
          << "   read Alt/Az: " << YesNo(t.CanGetAltAz()) << "   slew: " << YesNo(t.CanSlew())
          << "   sync: " << YesNo(t.CanSync()) << "   set time: " << YesNo(t.CanSetTime())
          << "   set site: " << YesNo(t.CanSetPos()) << "\n";
    PrintMotionStatus(s);
    PrintSkyStatus(s);
    return code;
}

int Goto(Session& s, double raHours, double decDegrees) {
    if (s.telescope.CanSlew() == 0) {
        return Unsupported(s, "slew");
    }
    s.out << "Slewing to " << FormatPosition(raHours, decDegrees) << "\n" << std::flush;
    const Equatorial target{HoursToRadians(raHours), DegreesToRadians(decDegrees)};
    const int answer = s.telescope.SlewToRADec(target.raRadians, target.decRadians);
    if (answer == -1) {
        s.out << "  stopped: the telescope refused the target (below the horizon or out of its "
                 "reach)\n";
        return kExitFailed;
    }
    if (answer == 0) {
        s.out << "  stopped: the telescope did not accept the slew"
              << (s.telescope.CanUnpark() != 0 ? " (a parked telescope takes no goto: "
                                                 "`telescopectl unpark` first)"
                                               : "")
              << "\n";
        return kExitFailed;
    }
    if (s.telescope.CanGetRADec() == 0) {
        s.out << "  the slew has started; this telescope does not report its position, so its "
                 "arrival cannot be followed\n";
        return kExitOk;
    }
    SteadyClock clock;
    SlewWatch watch{[&] { return ReadPosition(s.telescope); }, [&] { return Stopping(s); }, clock,
                    s.limits, SlewStateReader(s.telescope)};
    ProgressDisplay display(s.out, s.redrawProgress);
    const SlewResult result = WatchSlew(target, watch, display);
    display.Finish(EndLine(result, s.limits));
    switch (result.outcome) {
        case SlewOutcome::Arrived:
            return kExitOk;
        case SlewOutcome::Interrupted:
            return StopAfterInterrupt(s);
        default:
            return kExitFailed;
    }
}

int SyncHere(Session& s) {
    if (s.telescope.CanSync() == 0) {
        return Unsupported(s, "sync");
    }
    if (s.telescope.Sync() == 0) {
        s.err << "telescopectl: the telescope did not accept the sync\n";
        return kExitFailed;
    }
    s.out << "Synced: the telescope takes its current target as its position.\n";
    return PrintRADec(s);
}

int SyncOn(Session& s, double raHours, double decDegrees) {
    s.out << "Syncing on " << FormatPosition(raHours, decDegrees) << "\n" << std::flush;
    if (s.telescope.SyncToRADec(HoursToRadians(raHours), DegreesToRadians(decDegrees)) == 0) {
        // The library answers 0 both for a refusal and for a driver without
        // the entry point; the old sync is named as the way left.
        s.err << "telescopectl: the telescope did not accept the sync on these coordinates (its "
                 "driver may only sync on its last goto's target: `telescopectl sync`)\n";
        return kExitFailed;
    }
    s.out << "Synced: the telescope takes these coordinates as its position.\n";
    return PrintRADec(s);
}

int SetClock(Session& s) {
    if (s.telescope.CanSetTime() == 0) {
        return Unsupported(s, "set its clock");
    }
    if (s.telescope.UpdateTime() == 0) {
        s.err << "telescopectl: the telescope did not accept the time\n";
        return kExitFailed;
    }
    s.out << "Clock set from this computer: " << UtcNowText() << "\n";
    return kExitOk;
}

int SetSite(Session& s, double latitudeDegrees, double longitudeDegrees,
            std::optional<int> utcOffsetMinutes) {
    if (s.telescope.CanSetPos() == 0) {
        return Unsupported(s, "take a site");
    }
    const int offset = utcOffsetMinutes.value_or(LocalUtcOffsetMinutes());
    if (s.telescope.UpdatePosition(DegreesToRadians(latitudeDegrees),
                                   DegreesToRadians(longitudeDegrees), offset) == 0) {
        s.err << "telescopectl: the telescope did not accept the site\n";
        return kExitFailed;
    }
    s.out << "Site set: " << FormatLatitude(latitudeDegrees) << "  "
          << FormatLongitude(longitudeDegrees) << "  (UTC offset " << FormatUtcOffset(offset)
          << ")\n";
    return kExitOk;
}

int Demo(Session& s) {
    // The Royal Observatory, Greenwich.
    constexpr double kLatitude = 51.4778;
    constexpr double kLongitude = -0.0014;
    int code = kExitOk;
    auto step = [&](const char* title, auto&& action) {
        if (code == kExitInterrupted || Stopping(s)) {
            code = kExitInterrupted;
            return;
        }
        s.out << "\n== " << title << "\n";
        code = Worse(code, action());
    };
    step("Where the telescope points", [&] { return ShowStatus(s); });
    step("Set the telescope's clock", [&] {
        return s.telescope.CanSetTime() != 0 ? SetClock(s) : (s.out << "  skipped\n", kExitOk);
    });
    step("Set the site: the Royal Observatory, Greenwich", [&] {
        return s.telescope.CanSetPos() != 0 ? SetSite(s, kLatitude, kLongitude, std::nullopt)
                                            : (s.out << "  skipped\n", kExitOk);
    });
    for (const DemoTarget& target : DemoTargets(kLatitude, kLongitude, std::time(nullptr))) {
        const std::string title = "Slew to " + target.name;
        step(title.c_str(), [&]() -> int {
            if (s.telescope.CanSlew() == 0) {
                s.out << "  skipped\n";
                return kExitOk;
            }
            if (!SunAllowsGoto(target.raHours, target.decDegrees, s.solarFilter, s.out, s.err)) {
                return kExitFailed;
            }
            return Goto(s, target.raHours, target.decDegrees);
        });
    }
    step("Sync", [&] {
        return s.telescope.CanSync() != 0 ? SyncHere(s) : (s.out << "  skipped\n", kExitOk);
    });
    step("Where the telescope points now", [&] { return ShowStatus(s); });
    return code;
}

bool SunAllowsGoto(double raHours, double decDegrees, bool solarFilter, std::ostream& out,
                   std::ostream& err) {
    const velno::apps::SunCheck check =
        velno::apps::CheckSunDistanceNow(raHours, decDegrees, solarFilter);
    const std::string text = velno::apps::SunCheckText(check, "give --yes-i-have-a-solar-filter");
    if (check.Refused()) {
        err << "telescopectl: " << text << " The goto was not sent to the telescope.\n";
        return false;
    }
    if (!text.empty()) {
        out << text << "\n";
    }
    return true;
}

}  // namespace telescopectl
