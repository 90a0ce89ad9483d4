#include "serial/serial_port.h"

#include "platform/link_address.h"
#include "platform/socket_device.h"
#include "serial/line_settings.h"

namespace velno {

int DrainPort(platform::SerialDevice& port, char* chunk,
              const std::function<void(const char*, int)>& sink) {
    for (int chunks = 0;;) {
        const int count = port.Read(chunk, kChunkSize);
        if (count <= 0) {
            return chunks;
        }
        sink(chunk, count);
        ++chunks;
        if (count < kChunkSize) {
            return chunks;
        }
    }
}

std::unique_ptr<platform::SerialDevice> OpenLinkDevice(const std::string& path,
                                                       std::string& reason) {
    if (!platform::NamesNetworkLink(path)) {
        return platform::SerialDevice::Open(path, &reason);
    }
    std::string problem;
    const auto address = platform::ParseLinkAddress(path, &problem);
    if (!address) {
        reason = path + " is no usable network address: " + problem;
        return nullptr;
    }
    return platform::OpenSocketDevice(*address, path, kConnectMilliseconds, &reason);
}

bool ConfigurePort(platform::SerialDevice& port, const CommsParameters& parameters) {
    return port.ApplySettings(ComposeLineSettings(port.ReadSettings(), parameters));
}

}  // namespace velno
