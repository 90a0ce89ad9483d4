#include "options.h"

#include <sys/stat.h>

#include "platform/link_address.h"
#include "platform/serial_line.h"

namespace velno_indi {
namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool HasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string DriverFileProblem(const std::string& name) {
    if (name.empty()) {
        return "no driver file given";
    }
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        return "the driver file must be a name in the drivers folder, without a folder part";
    }
    if (!EndsWith(name, ".drv") || name == ".drv") {
        return "a driver file name ends in .drv";
    }
    if (HasControlCharacter(name) || name.size() > 200) {
        return "the driver file name is not usable";
    }
    return "";
}

std::string PortDeviceProblem(const std::string& path) {
    if (path.empty()) {
        return "";
    }
    if (path.rfind("/dev/", 0) != 0 || path.size() == 5) {
        return "the port's device must be a device under /dev/ (e.g. /dev/ttyUSB0)";
    }
    if (path.find("/../") != std::string::npos || EndsWith(path, "/..") ||
        HasControlCharacter(path) || path.size() > 200) {
        return "the port's device path is not usable";
    }
    return "";
}

std::string PortDeviceRefusal(const std::string& path) {
    std::string problem = PortDeviceProblem(path);
    if (!problem.empty() || path.empty()) {
        return problem;
    }
    // A device not there yet (an adapter still to be plugged in) is checked
    // when the port is opened; one that is there is checked now.
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return "";
    }
    problem = velno::platform::SerialLineProblem(path);
    return problem.empty() ? "" : "the port's device must be a serial line: " + problem;
}

std::string NetworkAddress(bool udp, const std::string& host, const std::string& port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(udp ? "udp://" : "tcp://") + (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

std::string NetworkAddressProblem(const std::string& host, const std::string& port) {
    std::string problem;
    velno::platform::ParseLinkAddress(NetworkAddress(false, host, port), &problem);
    return problem;
}

}  // namespace velno_indi
