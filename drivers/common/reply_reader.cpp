// Polling the receive ring: the library's reader thread fills it, the driver's
// thread takes bytes out. A short sleep between looks keeps the latency of a
// reply near one byte time at 9600 baud without spinning.
#include "common/reply_reader.h"

#include <thread>

#include "velno/driver.h"

namespace velno::drivers {
namespace {

constexpr auto kPollInterval = std::chrono::microseconds(500);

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

bool SendCommand(std::string_view bytes) {
    VelnoSerialBufferEmpty();
    return VelnoSendBinaryData(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

bool ReadByte(const Deadline& deadline, char& byte) {
    for (;;) {
        if (VelnoSerialBufferCharCount() > 0) {
            VelnoSerialBufferRead(&byte, 1);
            return true;
        }
        // Look once more after the deadline so that a byte that arrived just
        // in time is not lost to the sleep.
        if (deadline.Passed()) {
            if (VelnoSerialBufferCharCount() == 0) {
                return false;
            }
            continue;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

ReadOutcome ReadThrough(char terminator, std::size_t maxLength, const Deadline& deadline,
                        std::string& reply) {
    char byte = 0;
    while (reply.size() < maxLength) {
        if (!ReadByte(deadline, byte)) {
            return ReadOutcome::TimedOut;
        }
        reply.push_back(byte);
        if (byte == terminator) {
            return ReadOutcome::Complete;
        }
    }
    return ReadOutcome::TooLong;
}

}  // namespace velno::drivers
