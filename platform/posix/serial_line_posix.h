// The POSIX side of the serial-line rule, shared by the check on a path and
// the serial device's check on what it has opened.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace velno::platform::posix {

/// The path with every link and ".." resolved, or nothing when it leads
/// nowhere.
std::optional<std::string> ResolvedPath(const std::string& path);

/// "" when the open descriptor `fd` is a terminal that may serve as a
/// serial port: a character device, a terminal, and nobody's controlling
/// terminal. Otherwise why not.
std::string OpenLineProblem(int fd);

/// The id of a process that has the terminal `device` as its controlling
/// terminal, or 0 when none does (as far as /proc shows this process).
pid_t ControllingProcess(dev_t device);

}  // namespace velno::platform::posix
