// The serial port a session owns for its driver, with its reader thread.
#pragma once

#include <string>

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
    std::string portName;  // "COM" + PortNumber, for the caller's messages
};

/// The port's state inside the session record: the open port, the reader
/// thread and the event it signals when it ends.
class SerialLink {
  public:
    /// Back to "no port, no reader" (done by the telescope's constructor).
    void Reset();
};

/// Opens the port named by PortNumber, applies the line settings, sets
/// Connected and starts the reader.
PortOpenResult OpenSerialPort(const CommsParameters& parameters);
/// With Connected already 0: wakes and ends the reader, closes the port.
/// Returns at once when no port is open.
void CloseSerialPort();

}  // namespace velno
