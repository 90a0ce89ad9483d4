// NexStarMount's motion beyond goto: moves through the motor controllers,
// guide pulses, tracking and the pier side.
#include <chrono>
#include <cmath>

#include "nexstar/nexstar_mount.h"

namespace velno::nexstar {
namespace {

using drivers::MotionState;

// These values also index guideFraction_ and the fractions array in SetGuideRates, both of two
// elements with right ascension first.
constexpr int kAxes[] = {VELNO_AXIS_PRIMARY, VELNO_AXIS_SECONDARY};

}  // namespace

// An axis is marked as stopped only once its stop is confirmed. After a failure it still counts as
// moving or guiding, so the next call sends the stop again.
bool NexStarMount::StopMotion(int timeout) {
    for (int axis : kAxes) {
        if (motion_.AxisMoving(axis) || motion_.Guiding(axis)) {
            if (!SendStop(StopCommand(axis), timeout)) {
                return false;
            }
            motion_.Moving(axis, 0.0);
            motion_.EndPulse(axis);
        }
    }
    return true;
}

// "L" is asked only while motion_ says a goto may still run. Only a clear "no" ends the goto. A
// lost reply returns true, so MoveAxis and PulseGuide refuse rather than drive an axis in the
// middle of a slew.
bool NexStarMount::GotoUnderway(int timeout) {
    if (!motion_.GotoMayRun()) {
        return false;
    }
    const std::optional<bool> moving = AskFlag('L', timeout);
    if (moving == std::optional<bool>(false)) {
        motion_.GotoEnded();
    }
    return moving != std::optional<bool>(false);  // unknown counts as under way
}

bool NexStarMount::MoveAxis(int axis, double degreesPerSecond, int timeout) {
    if (!std::isfinite(degreesPerSecond)) {
        return false;
    }
    // The stop comes before the refusals below, so it goes out even on a parked mount, on a
    // guiding axis or during a goto.
    if (degreesPerSecond == 0.0) {
        if (!SendStop(StopCommand(axis), timeout)) {
            return false;
        }
        motion_.Moving(axis, 0.0);
        return true;
    }
    // This first MoveCommand only tests whether the axis and speed can be expressed. GotoUnderway
    // stands last because it may cost an exchange, which the cheaper refusals save.
    if (!MoveCommand(axis, degreesPerSecond) || park_.RefusesGotos() || motion_.Guiding(axis) ||
        GotoUnderway(timeout)) {
        return false;
    }
    // The command is built again with the real direction, since DeclinationReversed may have to
    // ask for the pier side and that is worth doing only for a move that will go out.
    const std::optional<std::string> command =
        MoveCommand(axis, degreesPerSecond, DeclinationReversed(axis, timeout));
    if (!ExchangeForHash(*command, timeout)) {
        return false;
    }
    motion_.Moving(axis, degreesPerSecond);
    return true;
}

// Besides filling the cache, this notes the last mode other than off, which SetTracking resumes.
// The result is empty when the firmware is too old to be asked and no mode has been set, or when
// the query failed. A failure is not cached, so the next call asks again.
std::optional<int> NexStarMount::KnownTrackingMode(int timeout) {
    if (!trackingMode_ && version_.AtLeast(kParkVersion.major, kParkVersion.minor)) {
        trackingMode_ = AskTrackingMode(timeout);
    }
    if (trackingMode_ && *trackingMode_ != kTrackingOff) {
        trackingModeWhenOn_ = *trackingMode_;
    }
    return trackingMode_;
}

// A failed query returns nothing and caches nothing. Firmware without guide commands gets the
// fraction stored by SetGuideRates, or the default before that.
std::optional<double> NexStarMount::GuideFraction(int axis, int timeout) {
    if (!guideFraction_[axis] && HasGuideCommands()) {
        std::string reply;
        if (!Exchange(GuideRateQuery(axis), 2, timeout, reply)) {
            return std::nullopt;
        }
        const std::optional<std::uint8_t> rate = Parsed(reply, ParseByteReply);
        if (!rate) {
            return std::nullopt;
        }
        // The byte counts 256ths of sidereal: 128 is 0.5 and 255 is 0.99609375.
        guideFraction_[axis] = *rate / 256.0;
    }
    return guideFraction_[axis].value_or(kDefaultGuideFraction);
}

bool NexStarMount::PulseGuide(int direction, int milliseconds, int timeout) {
    const int axis = drivers::GuideAxis(direction);
    if (milliseconds < 0 || park_.RefusesGotos() || motion_.AxisMoving(axis) ||
        GotoUnderway(timeout)) {
        return false;
    }
    // A guide timed by the driver is a plain move that nothing else ends, so it must be stopped
    // before its mark is cleared or replaced.
    if (motion_.DriverEnds(axis) && !SendStop(StopCommand(axis), timeout)) {
        return false;  // the timed guide before this one
    }
    motion_.EndPulse(axis);
    // Checked only after that stop, so a pulse of zero length cuts short a driver-timed guide on
    // this axis.
    if (milliseconds == 0) {
        return true;
    }
    const std::optional<double> fraction = GuideFraction(axis, timeout);
    if (!fraction) {
        return false;
    }
    if (HasGuideCommands() && milliseconds <= kLongestMountPulseMs) {
        // The pulse command takes whole percent: 0.5 becomes 50, and 255/256 rounds to 100.
        const int percent = static_cast<int>(std::lround(*fraction * 100.0));
        const bool reversed = DeclinationReversed(axis, timeout);
        if (!ExchangeForHash(GuidePulseCommand(direction, percent, milliseconds, reversed),
                             timeout)) {
            return false;
        }
        // Marked only after the '#', because the mount does the timing and a refused command
        // leaves nothing to end.
        motion_.StartPulse(axis, milliseconds, MotionState::PulseEnd::ByMount);
        return true;
    }
    const int mode = KnownTrackingMode(timeout).value_or(kTrackingOff);
    // The end is marked before the move starts, so that a slow line
    // shortens the pulse rather than lengthening it.
    motion_.StartPulse(axis, milliseconds, MotionState::PulseEnd::ByDriver);
    const bool reversed = DeclinationReversed(axis, timeout);
    if (!ExchangeForHash(TimedGuideStart(direction, *fraction, mode, reversed), timeout)) {
        // A missing '#' does not prove that the move never started, so the end is sent all the
        // same.
        SendStop(TimedGuideEnd(axis, mode, trackingRate_), timeout);
        motion_.EndPulse(axis);
        return false;
    }
    return true;
}

void NexStarMount::EndDueGuides(int timeout) {
    motion_.EndDuePulses([this, timeout](int axis) {
        // The cached mode is used instead of KnownTrackingMode, so that no query holds up the end
        // of a guide already due.
        const int mode = trackingMode_.value_or(kTrackingOff);
        return SendStop(TimedGuideEnd(axis, mode, trackingRate_), timeout);
    });
}

bool NexStarMount::IsPulseGuiding(bool& guiding, int timeout) {
    // Waiting comes first, then the due ends go out, and only then is the state read, so a pulse
    // about to finish is not reported as still running.
    motion_.AwaitPulsesEndingSoon();
    EndDueGuides(timeout);
    guiding = motion_.AnyGuiding();
    return true;
}

bool NexStarMount::GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond,
                              int timeout) {
    const std::optional<double> ra = GuideFraction(VELNO_AXIS_PRIMARY, timeout);
    // When the first query fails, dec takes over its empty value. The second query is skipped and
    // the one test below covers both.
    const std::optional<double> dec = ra ? GuideFraction(VELNO_AXIS_SECONDARY, timeout) : ra;
    if (!dec) {
        return false;
    }
    raDegreesPerSecond = *ra * drivers::kSiderealDegreesPerSecond;
    decDegreesPerSecond = *dec * drivers::kSiderealDegreesPerSecond;
    return true;
}

bool NexStarMount::SetGuideRates(double raDegreesPerSecond, double decDegreesPerSecond,
                                 int timeout) {
    const double fractions[] = {raDegreesPerSecond / drivers::kSiderealDegreesPerSecond,
                                decDegreesPerSecond / drivers::kSiderealDegreesPerSecond};
    // Both rates are checked before either is sent, so a bad declination rate cannot leave the
    // right ascension rate changed.
    for (double fraction : fractions) {
        // The motor controllers carry at most 255/256 of sidereal.
        if (!std::isfinite(fraction) || fraction <= 0.0 || fraction > 1.0) {
            return false;
        }
    }
    for (int axis : kAxes) {
        // A request for exactly sidereal passes the check as 1.0 and is stored as 0.99609375,
        // which GuideRates then reports.
        const double fraction = std::fmin(fractions[axis], 255.0 / 256.0);
        if (HasGuideCommands() && !ExchangeForHash(SetGuideRateCommand(axis, fraction), timeout)) {
            guideFraction_[axis].reset();  // ask the mount again
            return false;
        }
        guideFraction_[axis] = fraction;
    }
    return true;
}

bool NexStarMount::Tracking(bool& on, int timeout) {
    // Asked afresh: the hand controller's user may switch it.
    if (!version_.AtLeast(kParkVersion.major, kParkVersion.minor)) {
        return false;
    }
    // KnownTrackingMode asks only when nothing is cached, so clearing the value forces a fresh
    // "t".
    trackingMode_.reset();
    const std::optional<int> mode = KnownTrackingMode(timeout);
    if (!mode) {
        return false;
    }
    on = *mode != kTrackingOff;
    return true;
}

bool NexStarMount::SetTracking(bool on, int timeout) {
    bool tracking = false;
    // Tracking is read even when switching off: that read notes the mode in force before "T" 0
    // replaces it, and switching on later resumes it.
    if ((on && park_.RefusesGotos()) || !Tracking(tracking, timeout)) {
        return false;
    }
    if (tracking == on) {
        return true;
    }
    int mode = on ? trackingModeWhenOn_ : kTrackingOff;
    if (on && mode == kTrackingOff) {
        const std::optional<double> latitude = Latitude(timeout);
        if (!latitude) {
            return false;
        }
        // A site exactly on the equator counts as north.
        mode = *latitude >= 0.0 ? kTrackingEqNorth : kTrackingEqSouth;
    }
    if (!SetTrackingMode(mode, timeout)) {
        // The mount may have taken the command although the exchange failed, so the mode is no
        // longer known.
        trackingMode_.reset();
        return false;
    }
    trackingMode_ = mode;
    // Tracking starts at sidereal; another rate chosen before goes out again.
    if (on && trackingRate_ != VELNO_TRACK_SIDEREAL) {
        const std::optional<std::string> rate =
            TrackingRateCommand(trackingRate_, mode == kTrackingEqSouth);
        if (!rate || !ExchangeForHash(*rate, timeout)) {
            // The mode change has already succeeded, so the call still does. Only the remembered
            // rate falls back to the sidereal one the mount is using.
            trackingRate_ = VELNO_TRACK_SIDEREAL;
        }
    }
    return true;
}

bool NexStarMount::TrackingRate(int& rate, int) {
    rate = trackingRate_;
    return true;
}

bool NexStarMount::SetTrackingRate(int rate, int timeout) {
    const std::optional<int> mode = KnownTrackingMode(timeout);
    // An empty mode equals neither constant, so an unknown mode is treated like off or alt-az.
    const bool equatorial = mode == kTrackingEqNorth || mode == kTrackingEqSouth;
    if (!equatorial) {
        // Off or alt-az: the hand controller tracks sidereal when it tracks.
        if (rate != VELNO_TRACK_SIDEREAL) {
            return false;
        }
        trackingRate_ = rate;
        return true;
    }
    const std::optional<std::string> command = TrackingRateCommand(rate, mode == kTrackingEqSouth);
    if (!command || !ExchangeForHash(*command, timeout)) {
        return false;
    }
    trackingRate_ = rate;
    return true;
}

bool NexStarMount::PierSide(int& side, int timeout) {
    if (answersPierSide_ == std::optional<bool>(false)) {
        return false;
    }
    std::string reply;
    // Read before the exchange, which can change it. Silence on an untrusted line may come from
    // the resynchronising and says nothing about whether "p" is known.
    const bool trusted = line_.Trusted();
    if (!Exchange("p", 2, timeout, reply)) {
        if (trusted && reply.empty() && !answersPierSide_) {
            answersPierSide_ = false;  // silent: older firmware
        }
        return false;
    }
    // The shape is checked before the latitude is fetched, so a malformed reply costs no further
    // exchange.
    if (!ParsePierSide(reply)) {
        line_.Lose();
        return false;
    }
    answersPierSide_ = true;
    const bool oldFirmware =
        !version_.AtLeast(kPierSideFixedVersion.major, kPierSideFixedVersion.minor);
    std::optional<double> latitude;
    if (oldFirmware && version_.AtLeast(kSiteAndTimeVersion.major, kSiteAndTimeVersion.minor)) {
        latitude = Latitude(timeout);
    }
    // The correction applies only to old firmware at a southern site. A latitude that cannot be
    // read counts as 0, so no correction is made.
    side = *ParsePierSide(reply, oldFirmware && latitude.value_or(0.0) < 0.0);
    pierSide_ = side;
    return true;
}

bool NexStarMount::DeclinationReversed(int axis, int timeout) {
    if (axis != VELNO_AXIS_SECONDARY) {
        return false;
    }
    int side = VELNO_PIER_UNKNOWN;
    // PierSide stores its answer in pierSide_, which the last line reads; side only satisfies the
    // signature.
    if (!pierSide_ && !PierSide(side, timeout)) {
        return false;  // a mount that does not tell: north is positive
    }
    return pierSide_ == VELNO_PIER_EAST;
}

}  // namespace velno::nexstar
