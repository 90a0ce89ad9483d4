// Waiting on the receive ring: the library's reader thread fills it and
// wakes this thread when the bytes asked for have arrived, so a reply is
// taken the moment it is complete and a wait costs no CPU.
#include "common/reply_reader.h"

#include <algorithm>
#include <climits>

#include "velno/driver.h"

namespace velno::drivers {
namespace {

constexpr int kShortestQuietMilliseconds = 200;
// The most unread bytes the library's ring holds.
constexpr std::size_t kRingCapacity = 1023;
constexpr int kNoTerminator = -1;

// Waits until `count` bytes (or `terminator`) are unread; their number, or
// 0 when the deadline passed or the line is gone first.
int WaitForBytes(std::size_t count, int terminator, const Deadline& deadline) {
    const int held = VelnoSerialBufferWait(static_cast<int>(std::min(count, kRingCapacity)),
                                           terminator, deadline.MillisecondsLeft());
    return std::max(held, 0);
}

}  // namespace

Deadline::Deadline(int timeoutTenths)
    : when_(Clock::now() +
            std::chrono::milliseconds(100LL * (timeoutTenths > 0 ? timeoutTenths : 0))) {}

Deadline Deadline::Within(const Deadline& limit, int milliseconds) {
    const Clock::time_point soon = Clock::now() + std::chrono::milliseconds(milliseconds);
    return Deadline(soon < limit.when_ ? soon : limit.when_);
}

bool Deadline::Passed() const {
    return Clock::now() >= when_;
}

int Deadline::MillisecondsLeft() const {
    const auto left = when_ - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(rounded, INT_MAX));
}

bool SendCommand(std::string_view bytes) {
    VelnoSerialBufferEmpty();
    return VelnoSendBinaryData(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

bool ReadByte(const Deadline& deadline, char& byte) {
    if (WaitForBytes(1, kNoTerminator, deadline) == 0) {
        return false;
    }
    VelnoSerialBufferRead(&byte, 1);
    return true;
}

ReadOutcome ReadThrough(char terminator, std::size_t maxLength, const Deadline& deadline,
                        std::string& reply) {
    const int wanted = static_cast<unsigned char>(terminator);
    while (reply.size() < maxLength) {
        // Woken once, when the terminator or all the bytes the reply may
        // still take have arrived. Bytes after the terminator stay unread.
        const int held = WaitForBytes(maxLength - reply.size(), wanted, deadline);
        if (held == 0) {
            return ReadOutcome::TimedOut;
        }
        for (int i = 0; i < held && reply.size() < maxLength; ++i) {
            char byte = 0;
            VelnoSerialBufferRead(&byte, 1);
            reply.push_back(byte);
            if (byte == terminator) {
                return ReadOutcome::Complete;
            }
        }
    }
    return ReadOutcome::TooLong;
}

ReadOutcome ReadThroughShaped(char terminator, const BytesStillDue& due, std::size_t maxLength,
                              const Deadline& deadline, std::string& reply) {
    while (reply.size() < maxLength) {
        const std::optional<std::size_t> missing = due(reply);
        if (!missing || *missing == 0) {
            break;
        }
        // None of the bytes before the last of these can end a reply of
        // this shape, so they are waited for as a count: one wake for all.
        const std::size_t wanted = std::min(*missing, maxLength - reply.size());
        const int held = WaitForBytes(wanted, kNoTerminator, deadline);
        if (held == 0) {
            break;  // ReadThrough takes what came before the deadline
        }
        // A reply of another shape may end sooner: taken through its
        // terminator, and not a byte further.
        const std::size_t taking = std::min(wanted, static_cast<std::size_t>(held));
        for (std::size_t i = 0; i < taking; ++i) {
            char byte = 0;
            VelnoSerialBufferRead(&byte, 1);
            reply.push_back(byte);
            if (byte == terminator) {
                return ReadOutcome::Complete;
            }
        }
    }
    return ReadThrough(terminator, maxLength, deadline, reply);
}

ReadOutcome ReadExactly(std::size_t length, const Deadline& deadline, std::string& reply) {
    while (reply.size() < length) {
        // One wait for every byte still missing: this thread is woken once
        // for the reply, and the library's reader can sleep through it too.
        const std::size_t missing = length - reply.size();
        const int held = WaitForBytes(missing, kNoTerminator, deadline);
        if (held == 0) {
            return ReadOutcome::TimedOut;
        }
        const std::size_t taking = std::min(missing, static_cast<std::size_t>(held));
        const std::size_t from = reply.size();
        reply.resize(from + taking);
        VelnoSerialBufferRead(&reply[from], static_cast<int>(taking));
    }
    return ReadOutcome::Complete;
}

// The library sleeps until nothing has arrived for quietMs; what came
// before that is stale and goes.
bool DrainUntilQuiet(int quietMs, int boundMs) {
    const int bound = std::max(boundMs, 0);
    const int quiet = std::min(std::max(quietMs, 0), bound);
    const bool quietNow = VelnoSerialBufferWaitQuiet(quiet, bound) == 1;
    VelnoSerialBufferEmpty();
    return quietNow;
}

bool LineTrust::Regain(int timeoutTenths) {
    if (trusted_) {
        return true;
    }
    const int boundMs = 100 * (timeoutTenths > 0 ? timeoutTenths : 0);
    const int quietMs = std::min(std::max(boundMs / 5, kShortestQuietMilliseconds), boundMs);
    trusted_ = DrainUntilQuiet(quietMs, boundMs);
    return trusted_;
}

}  // namespace velno::drivers
