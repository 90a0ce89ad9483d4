// The line to a Sky-Watcher motor controller and its axis commands: one
// exchange per command, each bounded by the caller's time-out; a reply that
// did not come or came in another shape costs the line's trust.
#include "skywatcher/skywatcher_mount.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace velno::skywatcher {
namespace {

// "=" + six digits + CR is the longest reply; a few more bytes tell a
// talkative device from a slow one.
constexpr std::size_t kLongestReply = 12;
constexpr std::uint32_t kLongestPeriod = 0xFFFFFF;

// No reply is shorter than "=\r": the first two bytes are waited for at once.
std::optional<std::size_t> AtLeastTwoBytes(std::string_view sofar) {
    return sofar.size() < 2 ? std::optional<std::size_t>(2 - sofar.size()) : std::nullopt;
}

}  // namespace

std::optional<Reply> SkyWatcherMount::Exchange(char letter, Axis axis, std::string_view data,
                                               int timeout) {
    if (!line_.Regain(timeout)) {
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    if (!drivers::SendCommand(CommandText(letter, axis, data)) ||
        drivers::ReadThroughShaped('\r', AtLeastTwoBytes, kLongestReply, drivers::Deadline(timeout),
                                   text) != drivers::ReadOutcome::Complete) {
        line_.Lose();
        return std::nullopt;
    }
    const std::optional<Reply> reply = ParseReply(text);
    if (!reply) {
        line_.Lose();
        return std::nullopt;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    roundTripSeconds_ = 0.75 * roundTripSeconds_ + 0.25 * took.count();
    return reply;
}

std::optional<std::string> SkyWatcherMount::Ask(char letter, Axis axis, int timeout) {
    const std::optional<Reply> reply = Exchange(letter, axis, "", timeout);
    if (!reply || !reply->ok) {
        return std::nullopt;
    }
    return reply->data;
}

bool SkyWatcherMount::Tell(char letter, Axis axis, std::string_view data, int timeout) {
    const std::optional<Reply> reply = Exchange(letter, axis, data, timeout);
    return reply && reply->ok;
}

bool SkyWatcherMount::LearnController(int timeout) {
    for (int i = 0; i < 2; ++i) {
        const std::optional<std::string> steps = Ask('a', kAxes[i], timeout);
        const std::optional<std::uint32_t> count =
            steps && steps->size() == 6 ? DecodeNumber(*steps) : std::nullopt;
        if (!count || *count == 0) {
            return false;
        }
        stepsPerRevolution_[i] = *count;
    }
    const std::optional<std::string> frequency = Ask('b', Axis::kFirst, timeout);
    const std::optional<std::uint32_t> ticks =
        frequency && frequency->size() == 6 ? DecodeNumber(*frequency) : std::nullopt;
    if (!ticks || *ticks == 0) {
        return false;
    }
    timerFrequency_ = *ticks;
    return true;
}

bool SkyWatcherMount::ReadSteps(Steps& steps, int timeout) {
    for (int i = 0; i < 2; ++i) {
        const std::optional<std::string> digits = Ask('j', kAxes[i], timeout);
        const std::optional<std::int32_t> position =
            digits ? DecodePosition(*digits) : std::nullopt;
        if (!position) {
            line_.Lose();
            return false;
        }
        steps[i] = *position;
    }
    if (kind_ == MountKind::kEquatorial) {
        side_ = EquatorialGeometry::SideOf(AnglesOf(steps));
    }
    return true;
}

std::optional<Status> SkyWatcherMount::AxisStatus(Axis axis, int timeout) {
    const std::optional<std::string> digits = Ask('f', axis, timeout);
    return digits ? ParseStatus(*digits) : std::nullopt;
}

std::optional<bool> SkyWatcherMount::AnyRunning(int timeout) {
    bool running = false;
    for (const Axis axis : kAxes) {
        const std::optional<Status> status = AxisStatus(axis, timeout);
        if (!status) {
            return std::nullopt;
        }
        running = running || status->running;
    }
    return running;
}

// A stop decelerates on a real controller: motion settings are refused
// ("!2") until the axis reports that it stands.
bool SkyWatcherMount::StopAxis(Axis axis, int timeout) {
    if (!Tell('K', axis, "", timeout)) {
        return false;
    }
    const drivers::Deadline deadline(timeout);
    while (!deadline.Passed()) {
        const std::optional<Status> status = AxisStatus(axis, timeout);
        if (!status) {
            return false;
        }
        if (!status->running) {
            return true;
        }
        std::this_thread::sleep_for(kStatusPause);
    }
    return false;
}

bool SkyWatcherMount::StopBoth(int timeout) {
    const bool first = StopAxis(Axis::kFirst, timeout);
    return StopAxis(Axis::kSecond, timeout) && first;
}

bool SkyWatcherMount::GotoAxis(Axis axis, double target, double from, bool fast, int timeout) {
    const int index = static_cast<int>(axis) - 1;
    const double siderealStepsPerSecond = stepsPerRevolution_[index] / kSiderealDaySeconds;
    const auto period = static_cast<std::uint32_t>(
        std::max(1.0, std::round(timerFrequency_ / (kApproachSidereal * siderealStepsPerSecond))));
    const auto goal = static_cast<std::int32_t>(std::lround(target));
    return StopAxis(axis, timeout) &&
           Tell('G', axis, MotionData(fast ? Motion::kFastGoto : Motion::kSlowGoto, target < from),
                timeout) &&
           (fast || Tell('I', axis, EncodeNumber(period), timeout)) &&
           Tell('S', axis, EncodePosition(goal), timeout) && Tell('J', axis, "", timeout);
}

// A running axis in the slow speed mode and the same direction only gets
// its new period; anything else stops first, as the controller wants.
bool SkyWatcherMount::TrackAxis(Axis axis, double stepsPerSecond, int timeout) {
    const double period = timerFrequency_ / std::fabs(stepsPerSecond);
    if (!std::isfinite(period) || period > kLongestPeriod) {
        return StopAxis(axis, timeout);
    }
    const auto ticks = static_cast<std::uint32_t>(std::max(1.0, std::round(period)));
    const bool reverse = stepsPerSecond < 0;
    const std::optional<Status> status = AxisStatus(axis, timeout);
    if (!status) {
        return false;
    }
    if (status->running && status->speedMode && !status->fast && status->reverse == reverse) {
        return Tell('I', axis, EncodeNumber(ticks), timeout);
    }
    return StopAxis(axis, timeout) &&
           Tell('G', axis, MotionData(Motion::kSlowSpeed, reverse), timeout) &&
           Tell('I', axis, EncodeNumber(ticks), timeout) && Tell('J', axis, "", timeout);
}

}  // namespace velno::skywatcher
