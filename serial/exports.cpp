// The functions the library exports for serial drivers. Each refuses
// arguments it cannot use safely (a null pointer where bytes are needed, a
// negative length) instead of reading or writing out of bounds.
#include <cstring>

#include "serial/command_exchange.h"
#include "session/session_state.h"
#include "velno/driver.h"

using velno::State;

namespace {

bool UsableBytes(const void* bytes, int length) {
    return length >= 0 && (bytes != nullptr || length == 0);
}

}  // namespace

int VelnoSendBinaryData(const char* data, int length) {
    if (!UsableBytes(data, length)) {
        return 0;
    }
    // 1 only when every byte went out: a write cut short by the time-out
    // or by a line failure is a failure.
    return State().Serial.Send(data, length) ? 1 : 0;
}

int VelnoSendData(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    return VelnoSendBinaryData(text, static_cast<int>(std::strlen(text)));
}

void VelnoSerialBufferEmpty(void) {
    State().Ring.Empty();
}

int VelnoSerialBufferCharCount(void) {
    return State().Ring.Count();
}

void VelnoSerialBufferRead(char* buffer, int count) {
    if (!UsableBytes(buffer, count) || count == 0) {
        return;
    }
    State().Ring.Read(buffer, count);
}

int VelnoExecuteCommand(const char* command, int replyLength, char* reply) {
    if (command == nullptr || !UsableBytes(reply, replyLength) || reply == nullptr) {
        return 0;
    }
    return velno::ExchangeCommand(command, static_cast<int>(std::strlen(command)), replyLength,
                                  reply, true);
}

int VelnoExecuteBinaryCommand(const char* command, int commandLength, int replyLength,
                              char* reply) {
    if (!UsableBytes(command, commandLength) || !UsableBytes(reply, replyLength)) {
        return 0;
    }
    return velno::ExchangeCommand(command, commandLength, replyLength, reply, false);
}
