// Placeholder until the serial link lands: no port can be opened yet.
#include "serial/serial_port.h"

#include "session/session_state.h"

namespace velno {

void SerialLink::Reset() {}

PortOpenResult OpenSerialPort(const CommsParameters&) {
    return {PortOutcome::PortOpenFailed, "COM" + std::to_string(State().PortNumber)};
}

void CloseSerialPort() {}

}  // namespace velno
