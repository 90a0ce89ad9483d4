// Slew progress.
#include "progress.h"

#include <cmath>
#include <cstdio>

#include "angles.h"

namespace telescopectl {

void RateEstimator::Add(double seconds, double distanceDegrees) {
    samples_.push_back({seconds, distanceDegrees});
    // Keep the newest sample that is older than the window as the anchor.
    while (samples_.size() > 2 && samples_[1].seconds <= seconds - window_) {
        samples_.pop_front();
    }
}

std::optional<double> RateEstimator::Rate() const {
    if (samples_.size() < 2) {
        return std::nullopt;
    }
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double span = last.seconds - first.seconds;
    if (span < 0.1) {
        return std::nullopt;
    }
    const double rate = (first.distance - last.distance) / span;
    return rate > 1e-6 ? std::optional<double>(rate) : std::nullopt;
}

std::optional<double> RateEstimator::SecondsLeft() const {
    auto rate = Rate();
    if (!rate) {
        return std::nullopt;
    }
    return samples_.back().distance / *rate;
}

std::string ProgressLine(double distanceDegrees, std::optional<double> secondsLeft,
                         double elapsedSeconds) {
    char eta[32] = "ETA --";
    if (secondsLeft) {
        std::snprintf(eta, sizeof eta, "ETA %.0f s", std::ceil(*secondsLeft));
    }
    char line[128];
    std::snprintf(line, sizeof line, "  %s to go   %s   (%.0f s)",
                  FormatDegrees(distanceDegrees).c_str(), eta, std::floor(elapsedSeconds));
    return line;
}

void ProgressDisplay::Update(double elapsedSeconds, double distanceDegrees,
                             std::optional<double> secondsLeft) {
    const std::string line = ProgressLine(distanceDegrees, secondsLeft, elapsedSeconds);
    if (redraw_) {
        // \r back to the line's start, \033[K clears what a longer line left.
        out_ << '\r' << line << "\033[K" << std::flush;
        lineOpen_ = true;
        return;
    }
    if (lastPlainLine_ && elapsedSeconds - *lastPlainLine_ < plainInterval_) {
        return;
    }
    lastPlainLine_ = elapsedSeconds;
    out_ << line << '\n' << std::flush;
}

void ProgressDisplay::Finish(const std::string& endLine) {
    if (lineOpen_) {
        out_ << "\r\033[K";
        lineOpen_ = false;
    }
    out_ << "  " << endLine << '\n' << std::flush;
}

}  // namespace telescopectl
