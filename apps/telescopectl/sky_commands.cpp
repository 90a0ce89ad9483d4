/*
 * Drives the telescope the way a hand paddle does, through the driver held in the session. A
 * command first asks whether the driver has the ability, then sends its request, and takes an
 * answer other than 1 as a refusal, reported on s.err with a failing exit code. A move has no end
 * of its own, so it is a start, a timed wait and a stop. A guide pulse carries its length with it,
 * so there the code only waits. The waits look for a stop request many times a second, so Ctrl-C
 * takes effect quickly.
 */
#include "sky_commands.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "velno/driver.h"
#include "velno/telescope.h"

namespace telescopectl {
namespace {

using velno::paddle::ChooseRate;
using velno::paddle::DirectionName;
using velno::paddle::RateRange;

// 15.041067 arcseconds per second over 3600 arcseconds per degree, about 0.004178 deg/s. It only
// scales the speeds shown to the user; no rate sent to the mount depends on it.
constexpr double kSiderealDegreesPerSecond = 15.041067 / 3600.0;
// A mount whose pulse never ends is not waited for longer than this beyond
// the pulse's own length.
constexpr double kGuideEndGraceSeconds = 10.0;

// MoveFor uses this axis for the rate query, the move and the stop alike, so the three cannot
// disagree.
int AxisOf(Direction direction) {
    return direction == Direction::North || direction == Direction::South ? VELNO_AXIS_SECONDARY
                                                                          : VELNO_AXIS_PRIMARY;
}

// North and east (increasing RA) are the positive senses of their axes.
double SignOf(Direction direction) {
    // MoveFor multiplies the chosen speed by this, so 2 deg/s toward the west is sent as -2.
    return direction == Direction::North || direction == Direction::East ? 1.0 : -1.0;
}

int GuideCode(Direction direction) {
    switch (direction) {
        case Direction::North:
            return VELNO_GUIDE_NORTH;
        case Direction::South:
            return VELNO_GUIDE_SOUTH;
        case Direction::East:
            return VELNO_GUIDE_EAST;
        // West leaves the switch and shares the final return, so the function returns a code on
        // every path.
        case Direction::West:
            break;
    }
    return VELNO_GUIDE_WEST;
}

// An empty optional means the driver did not answer; an empty vector means it answered with no
// ranges. MoveFor gives up on the first, and FormatRanges shows the second as "none".
std::optional<std::vector<RateRange>> AxisRanges(CTelescope& telescope, int axis) {
    // Each range takes two doubles, the minimum at 2 * i and the maximum right after it. The
    // capacity handed to the driver counts ranges, not doubles.
    double pairs[2 * VELNO_MAX_AXIS_RATES];
    int count = 0;
    if (telescope.AxisRates(axis, pairs, VELNO_MAX_AXIS_RATES, count) != 1) {
        return std::nullopt;
    }
    std::vector<RateRange> ranges;
    for (int i = 0; i < count; ++i) {
        ranges.push_back({pairs[2 * i], pairs[2 * i + 1]});
    }
    return ranges;
}

std::string FormatSpeed(double degreesPerSecond) {
    // The precision is four significant digits, not four decimals: 0.5 deg/s reads "0.5 deg/s
    // (119.7x sidereal)".
    std::ostringstream text;
    text.precision(4);
    text << degreesPerSecond << " deg/s (" << degreesPerSecond / kSiderealDegreesPerSecond
         << "x sidereal)";
    return text.str();
}

std::string FormatRanges(const std::vector<RateRange>& ranges) {
    if (ranges.empty()) {
        return "none";
    }
    std::ostringstream text;
    text.precision(4);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        text << (i > 0 ? ", " : "") << ranges[i].minimum;
        // Equal ends are one fixed rate and are shown as a single number: {0.5, 0.5} and {1, 3}
        // give "0.5, 1-3 deg/s".
        if (ranges[i].maximum != ranges[i].minimum) {
            text << "-" << ranges[i].maximum;
        }
    }
    text << " deg/s";
    return text.str();
}

// Waits `seconds`, or less when the run is stopping; true when it waited
// the whole time.
bool WaitUnlessStopped(Session& s, double seconds) {
    SteadyClock clock;
    const double end = clock.Now() + seconds;
    while (clock.Now() < end) {
        if (Stopping(s)) {
            return false;
        }
        // Short naps let a stop request be noticed within about 0.05 s. The last nap is cut to the
        // time left, and the max keeps it from going negative when the end passes between the
        // loop's test and this line.
        clock.Sleep(std::min(0.05, std::max(0.0, end - clock.Now())));
    }
    return true;
}

int StopAxis(Session& s, int axis, bool interrupted) {
    // Rate 0 stops just this axis. AbortSlew is tried only when the driver refuses that, and the
    // stop has failed only when both are refused.
    if (s.telescope.MoveAxis(axis, 0.0) != 1 && s.telescope.AbortSlew() != 1) {
        s.err << "telescopectl: the telescope did not take the stop: it may still be moving "
                 "(telescopectl stop)\n";
        return kExitFailed;
    }
    s.out << (interrupted ? "Interrupted: stopped.\n" : "Stopped.\n");
    // An interrupted move that was stopped still reports the interruption, so a script can tell it
    // from one that ran its full time. A failed stop has already returned above and outranks both.
    return interrupted ? kExitInterrupted : kExitOk;
}

const char* TrackingRateName(int rate) {
    switch (rate) {
        case VELNO_TRACK_SIDEREAL:
            return "sidereal";
        case VELNO_TRACK_LUNAR:
            return "lunar";
        case VELNO_TRACK_SOLAR:
            return "solar";
        case VELNO_TRACK_KING:
            return "king";
        default:
            return "unknown";
    }
}

// This only fills in an error message, so a failed query becomes the word "unknown" instead of a
// second error.
std::string OfferedTrackingRates(CTelescope& telescope) {
    int rates[VELNO_MAX_TRACKING_RATES];
    int count = 0;
    if (telescope.TrackingRates(rates, VELNO_MAX_TRACKING_RATES, count) != 1) {
        return "unknown";
    }
    std::string names;
    for (int i = 0; i < count; ++i) {
        names += std::string(i > 0 ? ", " : "") + TrackingRateName(rates[i]);
    }
    return names;
}

int SetOnOff(Session& s, bool on) {
    if (s.telescope.CanSetTracking() == 0) {
        return Unsupported(s, "switch tracking on or off");
    }
    if (s.telescope.SetTracking(on ? 1 : 0) != 1) {
        s.err << "telescopectl: the telescope did not take tracking " << (on ? "on" : "off")
              << "\n";
        return kExitFailed;
    }
    s.out << "Tracking " << (on ? "on" : "off") << ".\n";
    return kExitOk;
}

int SetRate(Session& s, int rate) {
    CTelescope& t = s.telescope;
    if (t.CanSetTrackingRate() == 0) {
        return Unsupported(s, "change its tracking rate");
    }
    const int answer = t.SetTrackingRate(rate);
    // An invalid value means the driver does not know this rate, so the message lists those it
    // offers. Other refusals get the plain message below.
    if (answer == VELNO_INVALID_VALUE) {
        s.err << "telescopectl: this telescope does not track at the " << TrackingRateName(rate)
              << " rate (it offers: " << OfferedTrackingRates(t) << ")\n";
        return kExitFailed;
    }
    if (answer != 1) {
        s.err << "telescopectl: the telescope did not take the " << TrackingRateName(rate)
              << " rate\n";
        return kExitFailed;
    }
    s.out << "Tracking rate " << TrackingRateName(rate) << ".\n";
    // Choosing a rate also starts tracking where the driver can switch it. The result of that
    // second step becomes the command's result, so a refusal there fails the command although the
    // new rate was taken.
    return t.CanSetTracking() != 0 ? SetOnOff(s, true) : kExitOk;
}

void PrintRates(Session& s) {
    CTelescope& t = s.telescope;
    if (t.CanReportAxisRates() != 0) {
        auto primary = AxisRanges(t, VELNO_AXIS_PRIMARY);
        auto secondary = AxisRanges(t, VELNO_AXIS_SECONDARY);
        s.out << "Moves    RA/Az: " << (primary ? FormatRanges(*primary) : "unknown")
              << "   Dec/Alt: " << (secondary ? FormatRanges(*secondary) : "unknown") << "\n";
    }
    double ra = 0.0;
    double dec = 0.0;
    // Both guide rates come from one call, so the line is left out as a whole when that call
    // fails.
    if (t.CanGetGuideRates() != 0 && t.GetGuideRates(ra, dec) == 1) {
        s.out << "Guiding  RA: " << FormatSpeed(ra) << "   Dec: " << FormatSpeed(dec) << "\n";
    }
}

}  // namespace

int MoveFor(Session& s, Direction direction, const RateRequest& rate, double seconds) {
    CTelescope& t = s.telescope;
    if (t.CanMoveAxis() == 0) {
        return Unsupported(s, "move at a rate");
    }
    const int axis = AxisOf(direction);
    const auto ranges = AxisRanges(t, axis);
    if (!ranges) {
        s.err << "telescopectl: the telescope did not say at which rates it moves\n";
        return kExitFailed;
    }
    // The request is matched against the ranges of the axis that will move, since the two axes may
    // offer different ones.
    const auto speed = ChooseRate(rate, *ranges);
    if (!speed) {
        s.err << "telescopectl: this telescope does not move " << DirectionName(direction)
              << " at that rate (it offers " << FormatRanges(*ranges) << ")\n";
        return kExitFailed;
    }
    // Once this is accepted the axis keeps moving until told otherwise, so every path from here
    // must reach StopAxis.
    if (t.MoveAxis(axis, SignOf(direction) * *speed) != 1) {
        s.err << "telescopectl: the telescope did not take the move (a parked telescope "
                 "or one in a goto takes none)\n";
        return kExitFailed;
    }
    // Flushed because the wait follows at once and the line could otherwise stay in the buffer
    // until the move is over.
    s.out << "Moving " << DirectionName(direction) << " at " << FormatSpeed(*speed) << " for "
          << seconds << " s\n"
          << std::flush;
    const bool whole = WaitUnlessStopped(s, seconds);
    return StopAxis(s, axis, !whole);
}

int GuideFor(Session& s, Direction direction, int milliseconds) {
    CTelescope& t = s.telescope;
    if (t.CanPulseGuide() == 0) {
        return Unsupported(s, "guide");
    }
    if (t.PulseGuide(GuideCode(direction), milliseconds) != 1) {
        s.err << "telescopectl: the telescope did not take the guide pulse\n";
        return kExitFailed;
    }
    s.out << "Guiding " << DirectionName(direction) << " for " << milliseconds << " ms\n"
          << std::flush;
    const double pulse = milliseconds / 1000.0;
    // A driver that cannot say whether it still guides leaves the pulse's own length as the only
    // measure of its end.
    if (t.CanReportPulseGuiding() == 0) {
        return WaitUnlessStopped(s, pulse) ? kExitOk : kExitInterrupted;
    }
    SteadyClock clock;
    // A pulse of 1500 ms is given up on after 11.5 s: 1.5 s of its own and 10 s of grace.
    const double giveUp = clock.Now() + pulse + kGuideEndGraceSeconds;
    int guiding = 1;
    while (t.IsPulseGuiding(guiding) == 1 && guiding != 0) {
        if (Stopping(s)) {
            t.AbortSlew();
            s.out << "Interrupted: stopped.\n";
            return kExitInterrupted;
        }
        if (clock.Now() > giveUp) {
            s.err << "telescopectl: the telescope still guides " << kGuideEndGraceSeconds
                  << " s after the pulse should have ended\n";
            return kExitFailed;
        }
        clock.Sleep(0.02);
    }
    s.out << "Done.\n";
    return kExitOk;
}

int SetTrackingChoice(Session& s, TrackChoice choice) {
    switch (choice) {
        case TrackChoice::On:
            return SetOnOff(s, true);
        case TrackChoice::Off:
            return SetOnOff(s, false);
        case TrackChoice::Sidereal:
            return SetRate(s, VELNO_TRACK_SIDEREAL);
        case TrackChoice::Lunar:
            return SetRate(s, VELNO_TRACK_LUNAR);
        case TrackChoice::Solar:
            return SetRate(s, VELNO_TRACK_SOLAR);
        // King leaves the switch for the final return, as West does in GuideCode.
        case TrackChoice::King:
            break;
    }
    return SetRate(s, VELNO_TRACK_KING);
}

void PrintSkyStatus(Session& s) {
    CTelescope& t = s.telescope;
    int tracking = 0;
    int rate = 0;
    // The getter runs only when the driver claims the ability, and the value counts only when the
    // read succeeds. The line below is printed when either fact is known, for example "Tracking
    // unknown, lunar rate".
    const bool knowsTracking = t.CanGetTracking() != 0 && t.GetTracking(tracking) == 1;
    const bool knowsRate = t.CanGetTrackingRate() != 0 && t.GetTrackingRate(rate) == 1;
    if (knowsTracking || knowsRate) {
        s.out << "Tracking " << (knowsTracking ? (tracking != 0 ? "on" : "off") : "unknown");
        if (knowsRate) {
            s.out << ", " << TrackingRateName(rate) << " rate";
        }
        s.out << "\n";
    }
    int side = VELNO_PIER_UNKNOWN;
    if (t.CanGetPierSide() != 0 && t.GetPierSide(side) == 1) {
        s.out << "Pier side "
              << (side == VELNO_PIER_EAST   ? "east (telescope east of the pier, looking west)"
                  : side == VELNO_PIER_WEST ? "west (telescope west of the pier, looking east)"
                                            : "unknown")
              << "\n";
    }
    int atHome = 0;
    // The line appears only for a mount that reports being at home; one that is elsewhere, or
    // cannot tell, prints nothing.
    if (t.CanReportAtHome() != 0 && t.IsAtHome(atHome) == 1 && atHome != 0) {
        s.out << "At home\n";
    }
    PrintRates(s);
}

}  // namespace telescopectl
