// The serial port a session owns for its driver, with its reader thread.
//
// OpenSerialPort opens the port named by PortNumber, applies the line
// settings, sets Connected and starts the ReaderThread, which sleeps until
// bytes arrive and moves every one of them into the ReceiveRing. The host's
// thread sends through the same port. CloseSerialPort wakes the reader,
// waits until it has ended and only then releases the port.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial_device.h"
#include "serial/manual_reset_event.h"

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

constexpr int kChunkSize = 1024;

/// Writes the record composed from what the port reports and the driver's
/// four values into the port; false when the port refuses any of it.
bool ConfigurePort(platform::SerialDevice& port, const CommsParameters& parameters);

/// Reads one chunk of the bytes waiting on `port`, at most `size`: the
/// number placed in `buffer`, 0 when none are waiting.
int ReadPortChunk(platform::SerialDevice& port, char* buffer, int size);

/// Drains everything waiting on `port` in chunks of at most kChunkSize
/// bytes, handing each to `sink`. Returns the number of chunks.
int DrainPort(platform::SerialDevice& port, char* chunk,
              const std::function<void(const char*, int)>& sink);

/// The port's state inside the session record: the open port, the reader
/// thread and the event it signals when it ends.
class SerialLink {
  public:
    SerialLink() = default;
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    /// Back to "no port, no reader" (done by the telescope's constructor);
    /// a reader still running is stopped and the port released.
    void Reset();

    /// Opens the device at `path` exclusively, purges it, sets the
    /// time-outs and applies the line settings. The port is closed again
    /// when any of that fails.
    PortOutcome Open(const std::string& path, const CommsParameters& parameters, int commTimeout);
    /// Starts the reader on the port Open gave (Connected is 1 by now).
    void StartReader();
    /// Stops the reader and releases the port; at once when none is open.
    void Close();
    bool IsOpen() const { return PortHandle != nullptr; }

    /// Writes all `length` bytes; false when no port is open or the write
    /// failed or ran out of time.
    bool Send(const char* data, int length);

    /// Chunks the reader has appended since the port was opened.
    int ChunksReceived() const { return chunks_.load(); }

  private:
    void ReaderThread(platform::SerialDevice& port);
    bool KeepReading() const;

    std::unique_ptr<platform::SerialDevice> PortHandle;
    platform::PortTimeouts PortTimeouts;
    ManualResetEvent ReaderStopped{true};
    std::thread reader_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> chunks_{0};
    std::array<char, kChunkSize> chunk_{};  // the reader's own, reused for every chunk
};

/// Opens the port named by PortNumber, applies the line settings, sets
/// Connected and starts the reader.
PortOpenResult OpenSerialPort(const CommsParameters& parameters);
/// With Connected already 0: wakes and ends the reader, closes the port.
/// Returns at once when no port is open.
void CloseSerialPort();

}  // namespace velno
