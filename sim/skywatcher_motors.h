// A Sky-Watcher motor controller's two axes: step counts that move at the
// commanded rates on the simulator's clock. The controller knows nothing of
// the sky; the client turns steps into angles.
#pragma once

#include <array>
#include <cstdint>

#include "sim/clock.h"

namespace velno::sim::skywatcher {

/// What kind of mount the controller drives, and the numbers it reports.
struct MountModel {
    /// The mount code, the last byte of the version reply (`:e`).
    std::uint32_t mountCode = 0;
    std::uint32_t firmware = 0;  // two bytes, e.g. 0x0327 for 3.39
    std::int32_t stepsPerRevolution = 0;
    std::int32_t stepsPerWormRevolution = 0;
    std::uint32_t timerFrequency = 0;  // ticks per second of the step timer
    std::uint32_t highSpeedRatio = 0;  // fast modes step this many times per tick
    bool altAz = false;
};

/// An EQ6-R-like German equatorial mount and an AZ-GTi-like alt-az one.
MountModel EquatorialModel();
MountModel AltAzModel();

/// `:G`'s first digit.
enum class MotionMode { kFastGoto = 0, kSlowSpeed = 1, kSlowGoto = 2, kFastSpeed = 3 };

/// One axis. Gotos run at a fixed fast rate or, slow, at the rate of the
/// step period; speed modes run at the rate of the step period until
/// stopped. Acceleration is not modelled: a stop is immediate.
class MotorAxis {
  public:
    void Configure(const MountModel& model, double gotoScale) {
        model_ = model;
        gotoScale_ = gotoScale;
    }
    /// Brings the position up to `now` (seconds of the clock).
    void Advance(double now);

    bool Running() const { return running_; }
    bool Initialised() const { return initialised_; }
    std::int32_t Position() const;
    /// The `:f` status: three hex digits (mode/direction/fast, running,
    /// initialised).
    unsigned Status() const;

    void Initialise() { initialised_ = true; }
    void SetPosition(std::int32_t steps) { position_ = steps; }
    void SetMode(MotionMode mode, bool reverse);
    void SetGotoTarget(std::int32_t steps) { target_ = steps; }
    void SetRelativeTarget(std::int32_t steps);
    void SetStepPeriod(std::uint32_t ticks) { period_ = ticks == 0 ? 1 : ticks; }
    bool IsGoto() const { return mode_ == MotionMode::kFastGoto || mode_ == MotionMode::kSlowGoto; }
    void Start(double now);
    void Stop(double now);

  private:
    double StepsPerSecond() const;

    MountModel model_;
    double gotoScale_ = 1;
    double position_ = 0;
    double lastTime_ = 0;
    std::int32_t target_ = 0;
    std::uint32_t period_ = 0;  // 0: none given yet (a slow goto then uses 64x sidereal)
    MotionMode mode_ = MotionMode::kSlowSpeed;
    bool reverse_ = false;
    bool running_ = false;
    bool initialised_ = false;
};

/// The controller: both axes on one clock.
class MotorController {
  public:
    /// Gotos (not the speed modes, which clients use to track) run
    /// `gotoScale` times faster than real time, for tests.
    MotorController(const Clock& clock, const MountModel& model, double gotoScale = 1);

    const MountModel& Model() const { return model_; }
    /// Axis 0 (RA or azimuth) or 1 (Dec or altitude), brought up to now.
    MotorAxis& Axis(int index);
    double Now() const { return clock_.NowUtc(); }

  private:
    const Clock& clock_;
    MountModel model_;
    std::array<MotorAxis, 2> axes_;
};

}  // namespace velno::sim::skywatcher
