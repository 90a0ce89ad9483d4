// Which paths may be opened as a serial port.
//
// Any path a user (or, for a network server, a remote client) names as a
// port's device is checked before it is opened: a serial port is a device
// that answers as a terminal, so that neither a file (a link under /dev/shm
// to a secret), nor a pipe, nor another program's terminal is ever taken for
// one. The serial device (serial_device.h) applies the same rule to what it
// opens; hosts that take a device path from outside (the INDI and Alpaca
// servers) call SerialLineProblem to refuse one early, with the reason.
#pragma once

#include <string>

namespace velno::platform {

/// "" when the device at `path` may be opened as a serial port; otherwise
/// why not, in a few words for the user. Opens nothing (opening a real port
/// raises its modem lines). POSIX: links and ".." are resolved first, and
/// the path must end at a character device that is a terminal; a terminal
/// some process has as its controlling terminal (a login or another
/// program's session) is refused.
std::string SerialLineProblem(const std::string& path);

}  // namespace velno::platform
