// Stop, park and unpark.
#include "motion_commands.h"

#include <string>

#include "system.h"
#include "velno/telescope.h"

namespace telescopectl {
namespace {

// Asks for one of the optional operations: kExitOk when the telescope took
// it, else kExitFailed after saying why.
int Ask(Session& s, int (CTelescope::*can)(), int (CTelescope::*operation)(), const char* verb) {
    if ((s.telescope.*can)() == 0) {
        return Unsupported(s, verb);
    }
    if ((s.telescope.*operation)() == 0) {
        s.err << "telescopectl: the telescope did not accept the " << verb << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

// Waits until the driver says the park has ended; Ctrl-C stops the mount.
int WaitForPark(Session& s) {
    SteadyClock clock;
    const double giveUp = clock.Now() + s.limits.giveUpSeconds;
    auto state = SlewStateReader(s.telescope);
    while (state() != SlewState::NotSlewing) {
        if (Stopping(s)) {
            return StopAfterInterrupt(s);
        }
        if (clock.Now() >= giveUp) {
            s.out << "  stopped waiting after " << s.limits.giveUpSeconds
                  << " s: the telescope is still on its way (wait longer with --timeout)\n";
            return kExitFailed;
        }
        clock.Sleep(s.limits.pollSeconds);
    }
    s.out << "  parked\n";
    return kExitOk;
}

// After a stop the telescope took: what it says of its motion now.
std::string Stopped(Session& s) {
    auto state = SlewStateReader(s.telescope);
    if (!state) {
        return "the telescope was told to stop";
    }
    switch (state()) {
        case SlewState::NotSlewing:
            return "the telescope was stopped";
        case SlewState::Slewing:
            return "the telescope was told to stop but still reports a slew";
        case SlewState::Unknown:
            break;
    }
    return "the telescope was told to stop (it did not say whether it still moves)";
}

}  // namespace

std::function<SlewState()> SlewStateReader(CTelescope& telescope) {
    if (telescope.CanReportSlewing() == 0) {
        return {};
    }
    return [&telescope] {
        int slewing = 0;
        if (telescope.IsSlewing(slewing) == 0) {
            return SlewState::Unknown;
        }
        return slewing != 0 ? SlewState::Slewing : SlewState::NotSlewing;
    };
}

int StopTelescope(Session& s) {
    if (Ask(s, &CTelescope::CanAbortSlew, &CTelescope::AbortSlew, "stop") != kExitOk) {
        return kExitFailed;
    }
    s.out << "Stop: " << Stopped(s) << " (tracking goes on).\n";
    return kExitOk;
}

int ParkTelescope(Session& s) {
    if (Ask(s, &CTelescope::CanPark, &CTelescope::Park, "park") != kExitOk) {
        return kExitFailed;
    }
    s.out << "Parking: the telescope moves to its park position and stops tracking there.\n"
          << std::flush;
    if (s.telescope.CanReportSlewing() == 0) {
        s.out << "  (its driver does not report when it is there)\n";
        return kExitOk;
    }
    return WaitForPark(s);
}

int UnparkTelescope(Session& s) {
    if (Ask(s, &CTelescope::CanUnpark, &CTelescope::Unpark, "unpark") != kExitOk) {
        return kExitFailed;
    }
    s.out << "Unparked: the telescope tracks and takes gotos again.\n";
    return kExitOk;
}

void PrintMotionStatus(Session& s) {
    CTelescope& t = s.telescope;
    if (auto state = SlewStateReader(t)) {
        const SlewState now = state();
        s.out << "Slewing  "
              << (now == SlewState::Slewing      ? "yes"
                  : now == SlewState::NotSlewing ? "no"
                                                 : "(the read failed)")
              << "\n";
    }
    auto yesNo = [](int capability) { return capability != 0 ? "yes" : "no"; };
    s.out << "Can      stop: " << yesNo(t.CanAbortSlew())
          << "   report slewing: " << yesNo(t.CanReportSlewing())
          << "   park: " << yesNo(t.CanPark()) << "   unpark: " << yesNo(t.CanUnpark()) << "\n";
}

int StopAfterInterrupt(Session& s) {
    if (s.telescope.CanAbortSlew() == 0) {
        s.out << "  the telescope may still be moving: its driver cannot stop a slew\n";
    } else if (s.telescope.AbortSlew() == 0) {
        s.out << "  Ctrl-C: the telescope did not accept the stop; it may still be moving\n";
    } else {
        s.out << "  Ctrl-C: " << Stopped(s) << " before the session closed\n";
    }
    return kExitInterrupted;
}

}  // namespace telescopectl
