// The line settings a session writes into the port: the driver's four comms
// values over the record read from the port, with the fixed flags.
#pragma once

#include <cstdint>

#include "platform/serial_device.h"
#include "serial/serial_port.h"

namespace velno {

/// The flag word written back for `read`: the low 16 bits become
/// (read AND 0xD093) OR 0x5091 (binary, DTR and RTS enabled, continue on
/// XOFF, abort on error, no flow control, NULs kept, parity checking and the
/// reserved bits as read); the high 16 bits stay as read.
constexpr uint32_t ComposeFlagWord(uint32_t read) {
    return (read & 0xFFFF0000u) | ((read & 0xD093u) | 0x5091u);
}

/// `read` with the driver's values and the fixed flags written over it:
/// BaudRate takes all 32 bits, ByteSize, Parity and StopBits the low byte of
/// theirs; every other field keeps what was read.
platform::SerialSettings ComposeLineSettings(platform::SerialSettings read,
                                             const CommsParameters& parameters);

/// The port's time-outs for a CommTimeout in tenths of a second: both total
/// constants CommTimeout x 100 ms, everything else 0 (negative counts as 0).
platform::PortTimeouts MakePortTimeouts(int commTimeout);

}  // namespace velno
