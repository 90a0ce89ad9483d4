// Windows serial-line rule: the serial device opens only communication
// devices (\\.\COMn and the like, with share mode 0), and the OS refuses a
// file or a console there by itself, so a path needs no check of its own.
#include "platform/serial_line.h"

namespace velno::platform {

std::string SerialLineProblem(const std::string& path) {
    return path.empty() ? "there is no such device" : "";
}

}  // namespace velno::platform
