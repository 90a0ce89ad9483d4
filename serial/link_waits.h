// What the host's thread waits for on the serial link, and the signals that
// end its waits: bytes arriving in the ring, the line going quiet, the
// session closing, the line hanging up.
//
// There is one waiter at a time, on the thread the library calls the driver
// on. It says what would complete its wait; the reader thread wakes it only
// when a chunk it has just appended may have done so, not on every byte.
// Clearing Connected, closing the port and a hang-up wake it whatever it
// waits for. Every wait ends by its deadline on the link's clock.
//
// The goal also sets how long the reader itself sleeps: the port's wake
// threshold follows it, so the reader sleeps through the bytes a count still
// lacks and wakes once for them, but never past a byte that could be a
// terminator, and with no goal it takes every byte as it comes (the quiet
// wait and the wire trace see each arrival).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/serial_device.h"
#include "serial/link_clock.h"
#include "serial/receive_ring.h"

namespace velno {

class LinkWaits {
  public:
    using Milliseconds = std::chrono::milliseconds;
    static constexpr int kNoTerminator = -1;

    LinkWaits(const ReceiveRing& ring, const LinkClock& clock) : ring_(ring), clock_(clock) {}
    LinkWaits(const LinkWaits&) = delete;
    LinkWaits& operator=(const LinkWaits&) = delete;

    /// The session's Connected flag; clearing it wakes a waiter.
    void SetConnected(bool connected);
    int Connected() const { return connected_.load(); }
    /// Whether a port is open. Opening forgets an earlier hang-up; closing
    /// wakes a waiter.
    void SetPortOpen(bool open);

    /// The reader has appended `count` received bytes to the ring.
    void Arrived(const char* bytes, int count);
    /// The reader found that the far side hung up; wakes a waiter.
    void HungUp();
    /// The port whose wake threshold follows the waiter's goal from now on;
    /// nullptr (before the port goes) for none.
    void SetWakeGate(platform::SerialDevice* port);

    /// The exchange's wait: true as soon as the ring holds `count` bytes,
    /// false when Connected is 0 or `timeout` has passed first. Each look
    /// takes the count first, then Connected, then the time.
    bool WaitForCount(int count, Milliseconds timeout);
    /// The driver's wait: the number of unread bytes once the ring holds
    /// `count` of them or one equal to `terminator` (0..255, or
    /// kNoTerminator); 0 when the time ran out, Connected is 0, no port is
    /// open or the line hung up first. Both waits, ending without their
    /// count, return only once the reader has taken what the port held back
    /// for them, so the bytes of a reply cut short are in the ring.
    int WaitForBytes(int count, int terminator, Milliseconds timeout);
    /// 1 once no byte has arrived for `quiet` (silence before the call does
    /// not count), 0 when bytes kept arriving until `timeout`, or when
    /// Connected is 0 or no port is open.
    int WaitForQuiet(Milliseconds quiet, Milliseconds timeout);

    /// Times the reader has woken a waiter, for tests that check it wakes
    /// only when a wait may be complete.
    int Signals() const;
    /// True while a waiter has stated what would complete its wait, for
    /// tests that let the far side answer only then.
    bool Waiting() const;

  private:
    struct Goal {
        int count;
        int terminator;
    };
    class GoalScope;

    /// Arrived's part under the lock: whether the waiter is to be woken.
    bool NoteArrival(const char* bytes, int count);
    bool GoalMet(int held, int terminator) const;
    bool LineGone() const;
    int WakeThreshold() const;
    void FollowGoal();
    void ReleaseHeldBack(std::unique_lock<std::mutex>& lock);

    // How long a wait that ended unmet gives the reader to take what the
    // port held back; a bound for a reader that is gone, never reached else.
    static constexpr std::chrono::milliseconds kCatchUpLimit{500};

    const ReceiveRing& ring_;
    const LinkClock& clock_;
    // Read by the reader between waits without the lock; written under it
    // so that a waiter cannot miss the change.
    std::atomic<int> connected_{0};

    mutable std::mutex mutex_;  // taken before the ring's lock, never after
    std::condition_variable wake_;
    std::optional<Goal> goal_;
    bool portOpen_ = false;
    bool hungUp_ = false;
    LinkClock::TimePoint lastArrival_{};
    int signals_ = 0;
    platform::SerialDevice* gate_ = nullptr;
    int threshold_ = 1;        // the gate's wake threshold now
    long long arrived_ = 0;    // bytes the reader has appended, in all
    bool catchingUp_ = false;  // a wait that ended waits for the reader
};

}  // namespace velno
