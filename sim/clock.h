// The simulated mount's source of time: the system clock in the telescope
// simulator and the simulator driver, a hand-set clock in tests.
#pragma once

namespace velno::sim {

/// Seconds since 1970-01-01T00:00:00 UTC (leap seconds not counted, as in
/// POSIX time), as a double: microsecond resolution for centuries to come.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double NowUtc() const = 0;
};

/// The computer's clock.
class SystemClock : public Clock {
  public:
    double NowUtc() const override;
};

/// A clock that moves only when told to; for deterministic tests.
class ManualClock : public Clock {
  public:
    explicit ManualClock(double utc) : now_(utc) {}
    double NowUtc() const override { return now_; }
    void Set(double utc) { now_ = utc; }
    void Advance(double seconds) { now_ += seconds; }

  private:
    double now_;
};

}  // namespace velno::sim
