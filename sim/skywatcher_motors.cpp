// The motor controller's axes on the simulator's clock.
#include "sim/skywatcher_motors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velno::sim::skywatcher {
namespace {

// Moves two step counters along the clock. Nothing runs in the background: MotorController::Axis
// first advances the axis by the time since its last update, then hands it out to be read or
// changed. The mode, step period and mount model set the rate. A goto ends at its target, while a
// speed mode runs until Stop.
constexpr double kSiderealDaySeconds = 86164.0905;
// A fast goto runs at this many times the sidereal rate (about 3.3 deg/s),
// as the real controllers do.
constexpr double kFastGotoSidereal = 800;
// A slow goto without a step period from the client.
constexpr double kSlowGotoSidereal = 64;

// About 104.73 steps per second for EquatorialModel: 9024000 / 86164.0905.
double SiderealStepsPerSecond(const MountModel& model) {
    return model.stepsPerRevolution / kSiderealDaySeconds;
}

}  // namespace

MountModel EquatorialModel() {
    MountModel model;
    model.mountCode = 0x23;  // EQ6-R
    model.firmware = 0x0327;
    model.stepsPerRevolution = 9024000;
    model.stepsPerWormRevolution = 50133;
    model.timerFrequency = 64935;
    model.highSpeedRatio = 16;
    return model;
}

MountModel AltAzModel() {
    MountModel model;
    model.mountCode = 0xA5;  // AZ-GTi
    model.firmware = 0x0326;
    model.stepsPerRevolution = 3628800;
    model.stepsPerWormRevolution = 10080;
    model.timerFrequency = 64935;
    model.highSpeedRatio = 16;
    model.altAz = true;
    return model;
}

// Gives a speed without a sign; Advance picks the direction. With a 64935 Hz timer, a period of
// 620 is about 104.7 steps per second in kSlowSpeed and, at a ratio of 16, 16 times that in
// kFastSpeed.
double MotorAxis::StepsPerSecond() const {
    const double sidereal = SiderealStepsPerSecond(model_);
    switch (mode_) {
        case MotionMode::kFastGoto:
            return kFastGotoSidereal * sidereal * gotoScale_;
        case MotionMode::kSlowGoto:
            return (period_ == 0 ? kSlowGotoSidereal * sidereal
                                 : double(model_.timerFrequency) / period_) *
                   gotoScale_;
        case MotionMode::kSlowSpeed:
            return period_ == 0 ? 0 : double(model_.timerFrequency) / period_;
        case MotionMode::kFastSpeed:
            return period_ == 0 ? 0
                                : double(model_.timerFrequency) * model_.highSpeedRatio / period_;
    }
    return 0;
}

void MotorAxis::Advance(double now) {
    const double elapsed = std::max(0.0, now - lastTime_);
    // Set even when the axis stands still, or the idle time would count as travel after the next
    // Start.
    lastTime_ = now;
    if (!running_) {
        return;
    }
    const double travel = StepsPerSecond() * elapsed;
    if (!IsGoto()) {
        position_ += reverse_ ? -travel : travel;
        return;
    }
    const double left = target_ - position_;
    // Checked before moving so that a goto does not pass its target: with 90 steps left and 100 to
    // travel, it lands on the target and stops.
    if (std::fabs(left) <= travel) {
        position_ = target_;
        running_ = false;
    } else {
        position_ += left > 0 ? travel : -travel;
    }
}

std::int32_t MotorAxis::Position() const {
    return static_cast<std::int32_t>(std::lround(position_));
}

// An initialised axis running forward in kSlowSpeed gives 0x111; one stopped in reverse kFastGoto
// gives 0x601.
unsigned MotorAxis::Status() const {
    const bool speed = !IsGoto();
    const bool fast = mode_ == MotionMode::kFastGoto || mode_ == MotionMode::kFastSpeed;
    const unsigned modeDigit = (speed ? 1u : 0u) | (reverse_ ? 2u : 0u) | (fast ? 4u : 0u);
    return modeDigit << 8 | (running_ ? 1u : 0u) << 4 | (initialised_ ? 1u : 0u);
}

void MotorAxis::SetMode(MotionMode mode, bool reverse) {
    mode_ = mode;
    reverse_ = reverse;
}

// Uses the direction from SetMode, so the mode must be set first. From 1000, 500 steps in reverse
// give target 500.
void MotorAxis::SetRelativeTarget(std::int32_t steps) {
    target_ = Position() + (reverse_ ? -steps : steps);
}

void MotorAxis::Start(double now) {
    Advance(now);
    running_ = !IsGoto() || Position() != target_;
    if (IsGoto()) {
        // The target's side decides a goto's direction, whatever SetMode said, and Status then
        // reports it.
        reverse_ = target_ < Position();
    }
}

void MotorAxis::Stop(double now) {
    // Counts the steps made up to now before the motor stops.
    Advance(now);
    running_ = false;
}

MotorController::MotorController(const Clock& clock, const MountModel& model, double gotoScale)
    : clock_(clock), model_(model) {
    for (MotorAxis& axis : axes_) {
        axis.Configure(model, gotoScale);
        axis.Advance(clock.NowUtc());
    }
}

MotorAxis& MotorController::Axis(int index) {
    MotorAxis& axis = axes_[static_cast<size_t>(index)];
    axis.Advance(clock_.NowUtc());
    return axis;
}

}  // namespace velno::sim::skywatcher
