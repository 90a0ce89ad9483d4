#include "serial/serial_port.h"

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

bool ConfigurePort(platform::SerialDevice& port, const CommsParameters& parameters) {
    return port.ApplySettings(ComposeLineSettings(port.ReadSettings(), parameters));
}

}  // namespace velno
