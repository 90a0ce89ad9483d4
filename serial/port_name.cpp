#include "serial/port_name.h"

#include <cstdio>

#include "platform/host.h"
#include "platform/serial_device_path.h"

namespace velno {

std::optional<std::string> PortName(int16_t number) {
    char name[8];
    const int length = std::snprintf(name, sizeof name, "COM%d", static_cast<int>(number));
    if (length < 0 || length >= static_cast<int>(sizeof name)) {
        return std::nullopt;
    }
    return std::string(name, static_cast<size_t>(length));
}

std::string DevicePathFor(const std::string& name, int number) {
    std::string mapped = platform::Host().GetProfileString("Ports", name, "");
    if (!mapped.empty()) {
        return mapped;
    }
    // With the profile unreadable the mapping is unknown: the OS's own device
    // for the name is a guess the user never made, and could be anything.
    if (platform::HostProfileUnreadable()) {
        return "";
    }
    return platform::DefaultSerialDevicePath(name, number);
}

}  // namespace velno
