// Network links: a TCP connection or a connected UDP socket that the serial
// link uses as it uses a serial device (serial_device.h), so that nothing
// above the link can tell them apart.
//
// Line settings mean nothing on a socket: they are accepted, reported as
// they were applied, and ignored. A wait sleeps on the socket and the same
// wake-up as a serial device's. TCP: the peer closing or resetting the
// connection is a hang-up. UDP: the socket is connected to the peer's
// address, so the system drops datagrams from anywhere else; one received
// datagram is one read, and an error the network reports back (the peer's
// port closed) is no hang-up: UDP has no connection to lose, and a silent
// peer runs into the waiter's time-out.
#pragma once

#include <memory>
#include <string>

#include "platform/link_address.h"
#include "platform/serial_device.h"

namespace velno::platform {

/// Resolves `address` (getaddrinfo; every address it gives is tried in
/// turn) and connects to it within `connectMilliseconds` in all. nullptr
/// when the name does not resolve, no address accepts within the time or a
/// socket cannot be made; `reason`, when given, then receives why, one line
/// for the user that starts with `shownAs` and ends with the system's reason.
std::unique_ptr<SerialDevice> OpenSocketDevice(const LinkAddress& address,
                                               const std::string& shownAs, int connectMilliseconds,
                                               std::string* reason = nullptr);

}  // namespace velno::platform
