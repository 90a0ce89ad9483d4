// The serial port's pieces below the link: the driver's line values, the
// outcome of an opening, and the reader's draining of a port in chunks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/serial_device.h"

namespace velno {

/// The four values DriverGetCommsParameters reports.
struct CommsParameters {
    int baudRate = 0;
    int parity = 0;
    int byteSize = 0;
    int stopBits = 0;
};

enum class PortOutcome { PortOpened, PortOpenFailed, PortConfigFailed };

struct PortOpenResult {
    PortOutcome outcome;
    std::string portName;        // "COM" + PortNumber, for the caller's messages
    std::string reason = {};     // why the port did not open, for the user; else empty
    bool traceFailed = false;    // a trace was asked for and could not be started
    std::string traceProblem{};  // then why, in words for the user
};

constexpr int kChunkSize = 1024;

/// The longest the opening of a network link waits for the peer to accept.
constexpr int kConnectMilliseconds = 5000;

/// Opens what a port's device path names: a network link for "tcp://" and
/// "udp://" addresses (platform/socket_device.h), else the serial device.
/// nullptr when it cannot be opened; `reason` then says why, for the user.
std::unique_ptr<platform::SerialDevice> OpenLinkDevice(const std::string& path,
                                                       std::string& reason);

/// Writes the record composed from what the port reports and the driver's
/// four values into the port; false when the port refuses any of it.
bool ConfigurePort(platform::SerialDevice& port, const CommsParameters& parameters);

/// Drains everything waiting on `port` in chunks of at most kChunkSize
/// bytes, handing each to `sink`. Returns the number of chunks. A chunk
/// short of kChunkSize ends it: the port had nothing more, so a reply costs
/// one read and no question of how much is waiting.
int DrainPort(platform::SerialDevice& port, char* chunk,
              const std::function<void(const char*, int)>& sink);

}  // namespace velno
