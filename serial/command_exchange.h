// Command and reply: empty the ring, send, wait for a reply of known length.
#pragma once

#include <chrono>
#include <functional>

namespace velno {

/// The clock and the sleep the exchange waits with; tests put in their own.
struct ExchangeClock {
    std::function<std::chrono::milliseconds()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    /// A monotonic millisecond clock and a real sleep.
    static const ExchangeClock& Steady();
};

constexpr std::chrono::milliseconds kReplyPollInterval{10};

/// Waits until the ring holds `replyLength` bytes: true as soon as it does,
/// false when Connected is 0 or `timeout` has passed first. Each pass looks
/// at the count first, then at Connected, then at the time, then sleeps.
bool WaitForReply(int replyLength, std::chrono::milliseconds timeout,
                  const ExchangeClock& clock = ExchangeClock::Steady());

/// The exchange behind both exported commands: sends `length` bytes of
/// `command`, waits for the reply and stores it, with a NUL after it when
/// `terminate`. 1 when the reply arrived; 0 otherwise, `reply` untouched.
int ExchangeCommand(const char* command, int length, int replyLength, char* reply, bool terminate);

}  // namespace velno
