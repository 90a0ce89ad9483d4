#include "serial/port_name.h"

#include <cstdio>

#include "platform/host.h"

namespace velno {
namespace {

struct DefaultDevices {
    int first;
    int last;
    const char* prefix;
};

constexpr DefaultDevices kDefaultDevices[] = {
    {1, 32, "/dev/ttyS"},
    {33, 64, "/dev/ttyUSB"},
    {65, 96, "/dev/ttyACM"},
};

}  // namespace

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
    for (const DefaultDevices& range : kDefaultDevices) {
        if (number >= range.first && number <= range.last) {
            return range.prefix + std::to_string(number - range.first);
        }
    }
    return "";
}

}  // namespace velno
