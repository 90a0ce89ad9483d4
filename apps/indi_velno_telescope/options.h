// Checks of the two options that name files: a client anywhere on the
// network may set them, so they are held to what the device needs.
#pragma once

#include <string>

namespace velno_indi {

/// "" when `name` is a driver file name the device may load: a plain name
/// ending in ".drv", found in the installed drivers folder (no folder part).
/// Otherwise why not.
std::string DriverFileProblem(const std::string& name);

/// "" when `path` may serve as the device of the serial port: empty (the
/// library's own mapping) or an absolute path under /dev/ without "..".
/// Otherwise why not.
std::string PortDeviceProblem(const std::string& path);

/// PortDeviceProblem, and for a device that is there, whether it is a serial
/// line (no file behind a link, no other program's terminal:
/// platform/serial_line.h). "" when it may be used; otherwise why not.
std::string PortDeviceRefusal(const std::string& path);

/// The link address the network mode's address and port stand for:
/// "tcp://HOST:PORT" or "udp://HOST:PORT", an IPv6 address in brackets.
std::string NetworkAddress(bool udp, const std::string& host, const std::string& port);

/// "" when `host` and `port` make a usable network address (the name is
/// resolved only when the device connects); otherwise why not.
std::string NetworkAddressProblem(const std::string& host, const std::string& port);

}  // namespace velno_indi
