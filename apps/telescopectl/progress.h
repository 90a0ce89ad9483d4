// The progress of a slew: how fast the distance to the target shrinks, and
// how that is shown.
//
// On a terminal one line is redrawn in place; elsewhere (a pipe, a log file)
// a plain line is written now and then, so logs stay readable.
#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <string>

namespace telescopectl {

/// Estimates the time left from the distances seen over the last few seconds.
class RateEstimator {
  public:
    explicit RateEstimator(double windowSeconds = 3.0) : window_(windowSeconds) {}

    void Add(double seconds, double distanceDegrees);
    /// Degrees per second the distance shrinks by; empty until two samples
    /// span some time, or while the distance is not shrinking.
    std::optional<double> Rate() const;
    /// Seconds until the distance reaches zero at the current rate.
    std::optional<double> SecondsLeft() const;

  private:
    struct Sample {
        double seconds;
        double distance;
    };
    double window_;
    std::deque<Sample> samples_;
};

/// "  12.345° to go   ETA 8 s   (3 s)"
std::string ProgressLine(double distanceDegrees, std::optional<double> secondsLeft,
                         double elapsedSeconds);

class ProgressDisplay {
  public:
    /// `redraw`: rewrite one line in place (for a terminal).
    ProgressDisplay(std::ostream& out, bool redraw, double plainIntervalSeconds = 5.0)
        : out_(out), redraw_(redraw), plainInterval_(plainIntervalSeconds) {}

    void Update(double elapsedSeconds, double distanceDegrees, std::optional<double> secondsLeft);
    /// Replaces the progress line by the end line.
    void Finish(const std::string& endLine);

  private:
    std::ostream& out_;
    bool redraw_;
    double plainInterval_;
    std::optional<double> lastPlainLine_;
    bool lineOpen_ = false;
};

}  // namespace telescopectl
