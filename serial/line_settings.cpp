#include "serial/line_settings.h"

namespace velno {

platform::SerialSettings ComposeLineSettings(platform::SerialSettings read,
                                             const CommsParameters& parameters) {
    platform::SerialSettings settings = read;
    settings.DCBlength = sizeof(platform::SerialSettings);
    settings.wReserved = 0;
    settings.BaudRate = static_cast<uint32_t>(parameters.baudRate);
    settings.ByteSize = static_cast<uint8_t>(parameters.byteSize & 0xFF);
    settings.Parity = static_cast<uint8_t>(parameters.parity & 0xFF);
    settings.StopBits = static_cast<uint8_t>(parameters.stopBits & 0xFF);
    settings.Flags = ComposeFlagWord(read.Flags);
    return settings;
}

platform::PortTimeouts MakePortTimeouts(int commTimeout) {
    const uint32_t total = commTimeout > 0 ? static_cast<uint32_t>(commTimeout) * 100u : 0u;
    platform::PortTimeouts timeouts;
    timeouts.ReadTotalTimeoutConstant = total;
    timeouts.WriteTotalTimeoutConstant = total;
    return timeouts;
}

}  // namespace velno
