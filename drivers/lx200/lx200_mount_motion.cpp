// Lx200Mount's motion beyond goto: moves at the handbox's speeds, guide
// pulses, tracking and the pier side.
#include <chrono>
#include <cmath>

#include "lx200/lx200_mount.h"

namespace velno::lx200 {
namespace {

using drivers::MotionState;

// PierSide dereferences ParsePierSide's result without testing it, which holds only because this
// check has already passed the same reply.
bool IsPierSideReply(std::string_view reply) {
    return ParsePierSide(reply).has_value();
}

}  // namespace

bool Lx200Mount::Send(std::string_view letters, int timeout) {
    return Exchange(Cmd(letters), Framing::None, timeout).fits;
}

// Stops both directions, so the caller need not know which one was running. A failed first stop
// keeps the second from going out, and recording the outcome is left to the caller.
bool Lx200Mount::StopAxis(int axis) {
    return SendStop(StopLetters(axis, true)) && SendStop(StopLetters(axis, false));
}

bool Lx200Mount::StopMotion() {
    if (!motion_.AnyAxisMoving() && !motion_.AnyGuiding()) {
        return true;
    }
    if (!SendStop("Q")) {
        return false;
    }
    // Cleared only once the stop has gone out: after a failure the record still shows motion, so
    // the next call sends the stop again instead of returning early.
    motion_.StopAll();
    return true;
}

// The mount is asked only while motion_ allows for a goto; an answer that the slew is done clears
// that, so later moves need no query.
bool Lx200Mount::GotoUnderway(int timeout) {
    if (!motion_.GotoMayRun()) {
        return false;
    }
    bool slewing = false;
    if (!ReadDistanceBars(slewing, timeout)) {
        // A mount without the distance bars cannot tell: let the move go.
        // One that failed to answer this time may still be slewing.
        if (!answersDistanceBars_) {
            motion_.GotoEnded();
        }
        return answersDistanceBars_;
    }
    if (!slewing) {
        motion_.GotoEnded();
    }
    return slewing;
}

bool Lx200Mount::StartMove(int axis, bool positive, Speed speed, int timeout) {
    // The handbox user may have picked another speed since: select it always.
    return Send(RateLetters(speed), timeout) && Send(MoveLetters(axis, positive), timeout);
}

bool Lx200Mount::MoveAxis(int axis, double degreesPerSecond, int timeout) {
    if (!std::isfinite(degreesPerSecond)) {
        return false;
    }
    // Zero is a stop and is handled ahead of the checks below, so it goes out even when parked,
    // guiding or in a goto.
    if (degreesPerSecond == 0.0) {
        if (!StopAxis(axis)) {
            return false;
        }
        motion_.Moving(axis, 0.0);
        return true;
    }
    const std::optional<Speed> speed = SpeedOf(degreesPerSecond);
    const int other = 1 - axis;
    // Both axes can run together only at one speed. Signs are dropped first, so with the other
    // axis at -0.5 a request for 0.5 compares equal. GotoUnderway comes last because it may query
    // the mount.
    if (!speed || park_.RefusesGotos() || motion_.AnyGuiding() ||
        (motion_.AxisMoving(other) &&
         !drivers::SameSpeed(std::fabs(motion_.MoveRate(other)), std::fabs(degreesPerSecond))) ||
        GotoUnderway(timeout)) {
        return false;
    }
    const bool positive = degreesPerSecond > 0.0;
    const bool reverses = motion_.AxisMoving(axis) && (motion_.MoveRate(axis) > 0.0) != positive;
    // Only the old direction is stopped: going from +0.5 to -0.5, positive is false and the stop
    // names the positive direction.
    if (reverses && !SendStop(StopLetters(axis, !positive))) {
        return false;
    }
    if (!StartMove(axis, positive, *speed, timeout)) {
        motion_.Moving(axis, 0.0);  // perhaps moving, perhaps not: a stop still goes out
        return false;
    }
    motion_.Moving(axis, degreesPerSecond);
    return true;
}

bool Lx200Mount::PulseGuide(int direction, int milliseconds, int timeout) {
    // The counterpart of MoveAxis's AnyGuiding test: moves and pulses exclude each other, while a
    // pulse on the other axis is no obstacle.
    if (milliseconds < 0 || park_.RefusesGotos() || motion_.AnyAxisMoving() ||
        GotoUnderway(timeout)) {
        return false;
    }
    const int axis = drivers::GuideAxis(direction);
    if (motion_.DriverEnds(axis) && !StopAxis(axis)) {
        return false;  // the pulse before this one, in either direction
    }
    motion_.EndPulse(axis);
    if (milliseconds == 0) {
        return true;
    }
    const std::optional<std::string> pulse = PulseLetters(direction, milliseconds);
    // The mount times the pulse itself only when PulseLetters yields a command and NamesProduct
    // agrees; otherwise the driver starts a move at guide speed and has to stop it.
    if (pulse && NamesProduct(timeout)) {
        if (!Send(*pulse, timeout)) {
            return false;
        }
        motion_.StartPulse(axis, milliseconds, MotionState::PulseEnd::ByMount);
        return true;
    }
    // The speed goes first (it brings a line not trusted back in step);
    // the end is marked before the move starts, so that a slow line
    // shortens the pulse rather than lengthening it.
    if (!Send(RateLetters(Speed::Guide), timeout)) {
        return false;
    }
    motion_.StartPulse(axis, milliseconds, MotionState::PulseEnd::ByDriver);
    if (!Send(MoveLetters(axis, drivers::GuidePositive(direction)), timeout)) {
        StopAxis(axis);
        motion_.EndPulse(axis);
        return false;
    }
    return true;
}

void Lx200Mount::EndDueGuides(int timeout) {
    (void)timeout;  // the stops have no reply
    motion_.EndDuePulses([this](int axis) { return StopAxis(axis); });
}

bool Lx200Mount::IsPulseGuiding(bool& guiding, int timeout) {
    // The wait comes first, so that pulses running out during it are stopped by this call and no
    // longer counted as guiding.
    motion_.AwaitPulsesEndingSoon();
    EndDueGuides(timeout);
    guiding = motion_.AnyGuiding();
    return true;
}

bool Lx200Mount::GuideRates(double& raDegreesPerSecond, double& decDegreesPerSecond, int) {
    raDegreesPerSecond = DegreesPerSecond(Speed::Guide);
    decDegreesPerSecond = DegreesPerSecond(Speed::Guide);
    return true;
}

bool Lx200Mount::Tracking(bool& on, int) {
    on = tracking_ && !park_.Parked();
    return true;
}

std::optional<Lx200Mount::Answer> Lx200Mount::AskOptional(std::optional<bool>& answered,
                                                          std::string_view letters, Framing framing,
                                                          Fits fits, int timeout) {
    // Empty means not yet known, false that the mount stayed silent, true that it gave a fitting
    // reply. Testing !answered instead would skip the very first question.
    if (answered == std::optional<bool>(false)) {
        return std::nullopt;
    }
    const std::optional<int> window =
        answered ? std::nullopt : std::optional<int>(probeMilliseconds_);
    Answer answer = Exchange(Cmd(letters), framing, timeout, fits, window);
    if (answer.Silent()) {
        answered = false;
    } else if (answer.fits) {
        answered = true;
        return answer;
    }
    // A reply that came but did not fit leaves answered as it was, so the question can be asked
    // again.
    return std::nullopt;
}

bool Lx200Mount::SetTracking(bool on, int timeout) {
    // Only switching on is refused here; switching off goes through while parked.
    if (on && park_.RefusesGotos()) {
        return false;
    }
    const std::optional<Answer> answer =
        AskOptional(switchesTracking_, on ? "Te" : "Td", Framing::OneByte, IsSetterAnswer, timeout);
    if (!answer || answer->reply != "1") {
        return false;
    }
    tracking_ = on;
    return true;
}

bool Lx200Mount::TrackingRate(int& rate, int) {
    rate = trackingRate_;
    return true;
}

bool Lx200Mount::SetTrackingRate(int rate, int timeout) {
    const std::optional<std::string_view> letters = TrackingRateLetters(rate);
    if (!letters || !Send(*letters, timeout)) {
        return false;
    }
    // Remembered only after the command went out, since TrackingRate reports this value without
    // asking the mount.
    trackingRate_ = rate;
    return true;
}

bool Lx200Mount::PierSide(int& side, int timeout) {
    const std::optional<Answer> answer =
        AskOptional(answersPierSide_, "pS", Framing::ThroughHash, IsPierSideReply, timeout);
    if (!answer) {
        return false;
    }
    side = *ParsePierSide(answer->reply);
    return true;
}

}  // namespace velno::lx200
