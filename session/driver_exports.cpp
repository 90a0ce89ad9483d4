// The functions the library exports for serial drivers. Each refuses
// arguments it cannot use safely (a null pointer where bytes are needed, a
// negative length) instead of reading or writing out of bounds. All of them
// work on the link the session record owns, which is why they live here and
// not in serial/: the link knows nothing of sessions.
#include <chrono>
#include <cstring>

#include "serial/command_exchange.h"
#include "serial/serial_link.h"
#include "session/session_state.h"
#include "velno/driver.h"

using velno::ReceiveRing;

namespace {

velno::SerialLink& SessionLink() {
    return velno::State().Link;
}

bool UsableBytes(const void* bytes, int length) {
    return length >= 0 && (bytes != nullptr || length == 0);
}

bool UsableWait(int count, int terminator, int timeoutMs) {
    return count >= 1 && count <= ReceiveRing::kCapacity && timeoutMs >= 0 && terminator >= -1 &&
           terminator <= 255;
}

}  // namespace

int VelnoSendBinaryData(const char* data, int length) {
    if (!UsableBytes(data, length)) {
        return 0;
    }
    // 1 only when every byte went out: a write cut short by the time-out
    // or by a line failure is a failure.
    return SessionLink().Send(data, length) ? 1 : 0;
}

int VelnoSendData(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    return VelnoSendBinaryData(text, static_cast<int>(std::strlen(text)));
}

void VelnoSerialBufferEmpty(void) {
    SessionLink().Ring().Empty();
}

int VelnoSerialBufferCharCount(void) {
    return SessionLink().Ring().Count();
}

void VelnoSerialBufferRead(char* buffer, int count) {
    if (!UsableBytes(buffer, count) || count == 0) {
        return;
    }
    SessionLink().Ring().Read(buffer, count);
}

int VelnoExecuteCommand(const char* command, int replyLength, char* reply) {
    if (command == nullptr || !UsableBytes(reply, replyLength) || reply == nullptr) {
        return 0;
    }
    return velno::ExchangeCommand(SessionLink(), command, static_cast<int>(std::strlen(command)),
                                  replyLength, reply, true);
}

int VelnoExecuteBinaryCommand(const char* command, int commandLength, int replyLength,
                              char* reply) {
    if (!UsableBytes(command, commandLength) || !UsableBytes(reply, replyLength)) {
        return 0;
    }
    return velno::ExchangeCommand(SessionLink(), command, commandLength, replyLength, reply, false);
}

int VelnoSerialBufferWait(int count, int terminator, int timeoutMs) {
    if (!UsableWait(count, terminator, timeoutMs)) {
        return -1;
    }
    return SessionLink().Waits().WaitForBytes(count, terminator,
                                              std::chrono::milliseconds(timeoutMs));
}

int VelnoSerialBufferWaitQuiet(int quietMs, int timeoutMs) {
    // A silence longer than the whole wait can never be seen within it.
    if (quietMs < 0 || timeoutMs < 0 || quietMs > timeoutMs) {
        return -1;
    }
    return SessionLink().Waits().WaitForQuiet(std::chrono::milliseconds(quietMs),
                                              std::chrono::milliseconds(timeoutMs));
}
