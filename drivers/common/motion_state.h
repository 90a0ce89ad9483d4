// What a serial mount driver knows of the motion it commanded itself: the
// axes it set moving, the guide pulses under way and whether its last goto
// may still run. Hand controllers report little of this, and the library
// calls a driver on one thread only (the Velno functions serve no other), so
// a guide pulse that the driver must end itself by a stop command ends at
// the first call into the driver after its end time: DueStops names those.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "velno/driver.h"

namespace velno::drivers {

/// The sidereal rate in degrees per second (15.041 arcseconds per second).
constexpr double kSiderealDegreesPerSecond = 15.041 / 3600.0;

/// The axis a guide direction moves: north/south the secondary, east/west
/// the primary; and whether it moves toward the positive side.
inline int GuideAxis(int direction) {
    return direction == VELNO_GUIDE_NORTH || direction == VELNO_GUIDE_SOUTH ? VELNO_AXIS_SECONDARY
                                                                            : VELNO_AXIS_PRIMARY;
}
inline bool GuidePositive(int direction) {
    return direction == VELNO_GUIDE_NORTH || direction == VELNO_GUIDE_EAST;
}

/// Whether two rates are the same fixed speed, allowing for the rounding of
/// a value that went through a host's own units.
inline bool SameSpeed(double a, double b) {
    return std::fabs(a - b) <= 1e-6 * std::fabs(b);
}

class MotionState {
  public:
    using Clock = std::chrono::steady_clock;

    /// Who ends a guide pulse: the mount times it itself, or the driver
    /// started a move at the guide rate and must send its stop.
    enum class PulseEnd { ByMount, ByDriver };

    // ---- Moves an axis makes at a host's request (DriverMoveAxis) --------
    void Moving(int axis, double degreesPerSecond) { moveRate_[axis] = degreesPerSecond; }
    double MoveRate(int axis) const { return moveRate_[axis]; }
    bool AxisMoving(int axis) const { return moveRate_[axis] != 0.0; }
    bool AnyAxisMoving() const { return AxisMoving(0) || AxisMoving(1); }

    // ---- Guide pulses ------------------------------------------------------
    void StartPulse(int axis, int milliseconds, PulseEnd end) {
        pulses_[axis] = Pulse{Clock::now() + std::chrono::milliseconds(milliseconds), end};
    }
    /// True while the pulse on `axis` has not reached its end time, and
    /// while a pulse the driver ends still waits for its stop.
    bool Guiding(int axis) const {
        const std::optional<Pulse>& pulse = pulses_[axis];
        return pulse && (pulse->end == PulseEnd::ByDriver || Clock::now() < pulse->until);
    }
    bool AnyGuiding() const { return Guiding(0) || Guiding(1); }
    bool DriverEnds(int axis) const {
        return pulses_[axis] && pulses_[axis]->end == PulseEnd::ByDriver;
    }
    /// Whether the driver-ended pulse on `axis` is due for its stop.
    bool StopDue(int axis) const {
        return DriverEnds(axis) && Clock::now() >= pulses_[axis]->until;
    }
    /// Time until the end of the pulse on `axis`, zero once it has passed.
    Clock::duration TimeLeft(int axis) const {
        if (!pulses_[axis]) {
            return Clock::duration::zero();
        }
        const Clock::duration left = pulses_[axis]->until - Clock::now();
        return left > Clock::duration::zero() ? left : Clock::duration::zero();
    }
    void EndPulse(int axis) { pulses_[axis].reset(); }

    /// Ends the pulses whose time is up: one the driver ends once
    /// `stop(axis)` has sent its stop (a stop that did not go out leaves it
    /// due, to be sent again at the next call), one the mount timed at once.
    template <typename Stop>
    void EndDuePulses(Stop stop) {
        for (int axis : {VELNO_AXIS_PRIMARY, VELNO_AXIS_SECONDARY}) {
            if (StopDue(axis) ? stop(axis) : !DriverEnds(axis) && !Guiding(axis)) {
                EndPulse(axis);
            }
        }
    }

    /// Sleeps until the end of each pulse the driver ends that is due within
    /// a quarter second, so that a host polling the guide state sees it end
    /// on time rather than at its next poll.
    void AwaitPulsesEndingSoon() const {
        constexpr auto kSoon = std::chrono::milliseconds(250);
        for (int axis : {VELNO_AXIS_PRIMARY, VELNO_AXIS_SECONDARY}) {
            if (DriverEnds(axis) && TimeLeft(axis) <= kSoon) {
                std::this_thread::sleep_for(TimeLeft(axis));
            }
        }
    }

    /// After a stop of everything (abort, goto, park): nothing moves.
    void StopAll() {
        moveRate_ = {0.0, 0.0};
        pulses_ = {};
    }

    // ---- The last goto ---------------------------------------------------
    void GotoStarted() { gotoMayRun_ = true; }
    void GotoEnded() { gotoMayRun_ = false; }
    bool GotoMayRun() const { return gotoMayRun_; }

  private:
    struct Pulse {
        Clock::time_point until;
        PulseEnd end;
    };
    std::array<double, 2> moveRate_{0.0, 0.0};
    std::array<std::optional<Pulse>, 2> pulses_{};
    bool gotoMayRun_ = false;
};

}  // namespace velno::drivers
