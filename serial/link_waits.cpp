#include "serial/link_waits.h"

#include <algorithm>
#include <cstring>

namespace velno {

// States the waiter's goal for the reader while the wait lasts; made and
// ended under the lock.
class LinkWaits::GoalScope {
  public:
    GoalScope(LinkWaits& waits, Goal goal) : waits_(waits) {
        waits_.goal_ = goal;
        waits_.FollowGoal();
    }
    ~GoalScope() {
        waits_.goal_.reset();
        waits_.FollowGoal();
    }
    GoalScope(const GoalScope&) = delete;
    GoalScope& operator=(const GoalScope&) = delete;

  private:
    LinkWaits& waits_;
};

void LinkWaits::SetConnected(bool connected) {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = connected ? 1 : 0;
    wake_.notify_all();
}

void LinkWaits::SetPortOpen(bool open) {
    std::lock_guard<std::mutex> lock(mutex_);
    portOpen_ = open;
    if (open) {
        hungUp_ = false;
    }
    wake_.notify_all();
}

void LinkWaits::Arrived(const char* bytes, int count) {
    // The waiter is told once the lock is let go: woken while the reader
    // still held it, it would only go to sleep again until it was free.
    if (NoteArrival(bytes, count)) {
        wake_.notify_all();
    }
}

bool LinkWaits::NoteArrival(const char* bytes, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastArrival_ = clock_.Now();
    arrived_ += count;
    if (!goal_) {
        return catchingUp_;
    }
    const bool terminated = goal_->terminator != kNoTerminator &&
                            std::memchr(bytes, goal_->terminator, static_cast<size_t>(count));
    const bool met = terminated || ring_.Count() >= goal_->count;
    signals_ += met ? 1 : 0;
    FollowGoal();
    return met;
}

void LinkWaits::HungUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    hungUp_ = true;
    wake_.notify_all();
}

void LinkWaits::SetWakeGate(platform::SerialDevice* port) {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_ = port;
    FollowGoal();
}

// The bytes the reader may sleep through: what a count still lacks (never
// more than the ring has room for); 1 when a terminator could be the next
// byte, the goal is met or nobody waits.
int LinkWaits::WakeThreshold() const {
    if (!goal_ || goal_->terminator != kNoTerminator) {
        return 1;
    }
    const int lacking = std::min(goal_->count, ReceiveRing::kCapacity) - ring_.Count();
    return std::clamp(lacking, 1, platform::SerialDevice::kMaxWakeThreshold);
}

void LinkWaits::FollowGoal() {
    if (gate_ != nullptr) {
        threshold_ = gate_->SetWakeThreshold(WakeThreshold());
    }
}

// A wait that ends without its count leaves what came of the reply in the
// ring, as it would if the reader had taken each byte as it came: the reader
// is let go, and the wait ends once it has taken what the port held back
// (or, should the reader not get to it, after a moment).
void LinkWaits::ReleaseHeldBack(std::unique_lock<std::mutex>& lock) {
    const bool heldBack = threshold_ > 1 && gate_ != nullptr;
    goal_.reset();
    FollowGoal();
    if (!heldBack) {
        return;
    }
    const long long target = arrived_ + gate_->BytesWaiting();
    const auto giveUp = std::chrono::steady_clock::now() + kCatchUpLimit;
    catchingUp_ = true;
    while (arrived_ < target && !LineGone()) {
        if (wake_.wait_until(lock, giveUp) == std::cv_status::timeout) {
            break;
        }
    }
    catchingUp_ = false;
}

bool LinkWaits::WaitForCount(int count, Milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const LinkClock::TimePoint deadline = clock_.Now() + timeout;
    GoalScope goal(*this, {count, kNoTerminator});
    for (;;) {
        // The count comes first: a complete reply is taken even when the
        // session is closing or the time has just run out.
        if (ring_.Count() >= count) {
            return true;
        }
        if (connected_ == 0 || clock_.Now() >= deadline) {
            ReleaseHeldBack(lock);
            return false;
        }
        clock_.WaitUntil(lock, wake_, deadline);
    }
}

bool LinkWaits::GoalMet(int held, int terminator) const {
    return held > 0 && terminator != kNoTerminator && ring_.Holds(static_cast<char>(terminator));
}

bool LinkWaits::LineGone() const {
    return connected_ == 0 || !portOpen_ || hungUp_;
}

int LinkWaits::WaitForBytes(int count, int terminator, Milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const LinkClock::TimePoint deadline = clock_.Now() + timeout;
    GoalScope goal(*this, {count, terminator});
    for (;;) {
        // What arrived before a hang-up or a close still counts.
        const int held = ring_.Count();
        if (held >= count || GoalMet(held, terminator)) {
            return held;
        }
        if (LineGone() || clock_.Now() >= deadline) {
            ReleaseHeldBack(lock);
            return 0;
        }
        clock_.WaitUntil(lock, wake_, deadline);
    }
}

int LinkWaits::WaitForQuiet(Milliseconds quiet, Milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const LinkClock::TimePoint start = clock_.Now();
    const LinkClock::TimePoint deadline = start + timeout;
    // No goal: arrivals only move lastArrival_, and the waiter looks at it
    // when the quiet time it expects has passed.
    for (;;) {
        if (connected_ == 0 || !portOpen_) {
            return 0;
        }
        const LinkClock::TimePoint quietFrom = std::max(start, lastArrival_);
        const LinkClock::TimePoint now = clock_.Now();
        if (now - quietFrom >= quiet) {
            return 1;
        }
        if (now >= deadline) {
            return 0;
        }
        clock_.WaitUntil(lock, wake_, std::min(quietFrom + quiet, deadline));
    }
}

int LinkWaits::Signals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signals_;
}

bool LinkWaits::Waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return goal_.has_value();
}

}  // namespace velno
