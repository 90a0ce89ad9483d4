// Reading replies of unknown length from the library's receive ring.
//
// VelnoExecuteCommand serves replies whose length is known. Many replies end
// with a terminator instead ('#' in LX200), or begin with one byte that says
// whether more follows; these helpers send a command and then sleep in the
// library's VelnoSerialBufferWait until the bytes they need have arrived,
// taking them out of the ring up to a deadline that the caller's time-out
// sets. Nothing here polls, and nothing waits longer than that deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velno::drivers {

/// A point in time derived from a driver time-out in tenths of a second.
class Deadline {
  public:
    explicit Deadline(int timeoutTenths);
    /// A deadline `milliseconds` from now, but never later than `limit`.
    static Deadline Within(const Deadline& limit, int milliseconds);
    bool Passed() const;
    /// Milliseconds until the deadline, rounded up; 0 once it has passed.
    int MillisecondsLeft() const;

  private:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(Clock::time_point when) : when_(when) {}
    Clock::time_point when_;
};

/// Discards stale received bytes, then sends `bytes` (binary-safe). False
/// when the library did not write every byte.
bool SendCommand(std::string_view bytes);

/// Takes one received byte, waiting for it until `deadline`.
bool ReadByte(const Deadline& deadline, char& byte);

enum class ReadOutcome { Complete, TimedOut, TooLong };

/// Appends received bytes to `reply` until one equal to `terminator` has been
/// appended (Complete), the deadline passes (TimedOut), or `reply` reaches
/// `maxLength` bytes without it (TooLong).
ReadOutcome ReadThrough(char terminator, std::size_t maxLength, const Deadline& deadline,
                        std::string& reply);

/// The fewest bytes that must still follow `sofar` (a reply begun, its
/// terminator not yet among it) before it can be complete; nothing when
/// `sofar` has no shape that tells.
using BytesStillDue = std::function<std::optional<std::size_t>(std::string_view sofar)>;

/// As ReadThrough, for a reply whose shape tells how many bytes it still
/// lacks: those are waited for in one piece, so that neither this thread nor
/// the library's reader wakes for each of them, and the bytes after them
/// tell what is still due. Once `due` knows no more, the rest is read as
/// ReadThrough reads it. A reply that ends sooner than its shape said (a
/// malformed one) is still taken, once the deadline passes; bytes after its
/// terminator stay unread.
ReadOutcome ReadThroughShaped(char terminator, const BytesStillDue& due, std::size_t maxLength,
                              const Deadline& deadline, std::string& reply);

/// Appends received bytes to `reply` until it holds `length` bytes
/// (Complete) or the deadline passes (TimedOut; the bytes of a reply cut
/// short then stay unread).
ReadOutcome ReadExactly(std::size_t length, const Deadline& deadline, std::string& reply);

/// Takes every received byte off the line and throws it away until no byte
/// has arrived for `quietMs` milliseconds, for at most `boundMs` in all. True
/// when the line went quiet; false when bytes kept coming until the bound.
bool DrainUntilQuiet(int quietMs, int boundMs);

/// Whether the next reply on the line will be the answer to the next command.
///
/// A mount that answers after the time-out has run out delivers its reply
/// while the driver already waits for the answer to its next command, and
/// that late reply would be taken for it. So after a command went
/// unanswered, or was answered in a shape it cannot have, the driver stops
/// trusting the line, and trusts it again only once it has been quiet for a
/// while: whatever was still on its way has arrived by then and is thrown
/// away.
class LineTrust {
  public:
    /// A reply did not come in time, or came in the wrong shape.
    void Lose() { trusted_ = false; }
    /// Before a command: when the line is not trusted, drains it until it has
    /// been quiet for a fifth of the time-out (at least 200 ms), for at most
    /// the whole time-out. True when the next reply can be trusted; false
    /// when the line kept talking, and then nothing should be sent.
    bool Regain(int timeoutTenths);
    bool Trusted() const { return trusted_; }

  private:
    bool trusted_ = true;
};

}  // namespace velno::drivers
