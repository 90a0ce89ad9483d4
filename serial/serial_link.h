// The serial link a session owns for its driver: the receive ring, the port
// with its reader thread, the Connected flag the reader watches, and the
// session's time-out for exchanges.
//
// OpenSerialPort opens the port named by the port number, applies the line
// settings, sets Connected and starts the reader, which sleeps until bytes
// arrive and moves every one of them into the ring. The host's thread sends
// through the same port and waits on the ring (LinkWaits); while it waits for
// a count of bytes, the reader sleeps until that many have arrived (the
// port's wake threshold follows the wait), so a reply of known length wakes
// each thread once. CloseSerialPort
// wakes the reader, waits until it has ended and only then releases the
// port.
//
// With a trace path set, OpenSerialPort also starts a wire trace (see
// wire_trace.h) that records what Send writes and what the reader appends;
// CloseSerialPort ends it after the reader, so the file is complete when it returns.
// Without one, each of those paths pays a single null test.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial_device.h"
#include "serial/link_clock.h"
#include "serial/link_waits.h"
#include "serial/manual_reset_event.h"
#include "serial/receive_ring.h"
#include "serial/serial_port.h"
#include "serial/wire_trace.h"

namespace velno {

class SerialLink {
  public:
    explicit SerialLink(const LinkClock& clock = LinkClock::Steady());
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    /// Back to "not connected, no port, no reader, nothing unread" (done by
    /// the first telescope object); a reader still running is stopped and
    /// the port released.
    void Reset();

    /// The session's time-out in tenths of a second (0 until the settings
    /// are loaded).
    void SetCommTimeout(int tenths) { commTimeout_ = tenths; }
    int CommTimeout() const { return commTimeout_; }
    /// Where the next OpenSerialPort starts a wire trace; empty (the
    /// default) for none. Taken at the next opening, not by an open port.
    void SetTracePath(const std::string& path) { tracePath_ = path; }
    const std::string& TracePath() const { return tracePath_; }
    /// True while a wire trace records this port.
    bool Tracing() const { return trace_ != nullptr; }
    /// Writes `text` (a failure and its reason) to the running wire trace,
    /// or, with none running but a trace path set, to a new trace of
    /// `subject` at that path. Does nothing without a trace path.
    void NoteInTrace(const std::string& subject, const std::string& text);
    /// Connected: the reader runs while it is nonzero, and an exchange fails
    /// once it is 0. Clearing it wakes a waiting exchange.
    void SetConnected(bool connected) { waits_.SetConnected(connected); }
    int Connected() const { return waits_.Connected(); }

    /// Opens the port named by `portNumber` (its device comes from the
    /// profile's [Ports] entry or the OS's default), then as below.
    PortOpenResult OpenSerialPort(int16_t portNumber, const CommsParameters& parameters);
    /// Opens the device at `devicePath` exclusively, purges it, sets the
    /// time-outs from the session's time-out and applies the line settings
    /// (the port is closed again when any of that fails); then starts the
    /// wire trace when a trace path is set, sets Connected and starts the
    /// reader. A trace that cannot be started leaves the port open and says
    /// so in the result. `portName` names the port in the result and the
    /// trace; empty names it by its path.
    PortOpenResult OpenSerialPort(const std::string& devicePath, const CommsParameters& parameters,
                                  const std::string& portName = "");
    /// Wakes a waiter, stops the reader (the caller has cleared Connected
    /// first, or the reader is told to stop here), releases the port and
    /// ends the wire trace; at once when no port is open.
    void CloseSerialPort();
    bool IsOpen() const { return PortHandle != nullptr; }

    /// Writes all `length` bytes; false when no port is open or the write
    /// failed or ran out of time.
    bool Send(const char* data, int length);

    ReceiveRing& Ring() { return ring_; }
    LinkWaits& Waits() { return waits_; }

    /// What the reader does with each chunk it drains: append it to the
    /// ring and tell a waiter. Tests play the reader through it.
    void Append(const char* bytes, int count);

    /// Chunks the reader has appended since the port was opened.
    int ChunksReceived() const { return chunks_.load(); }

  private:
    /// `reason` receives why the device did not open (PortOpenFailed).
    PortOutcome OpenDevice(const std::string& path, const CommsParameters& parameters,
                           std::string& reason);
    void StartReader();
    void ReaderThread(platform::SerialDevice& port);
    bool KeepReading() const;
    bool TracedSend(const char* data, int length);
    /// Starts the trace when a path is set; false when it could not be.
    /// `problem` then says why.
    bool StartTrace(const std::string& port, std::string& problem);

    ReceiveRing ring_;
    LinkWaits waits_;  // refers to ring_, declared before it
    int commTimeout_ = 0;
    const LinkClock& clock_;
    std::string tracePath_;
    // Set before the reader starts and reset after it has ended, so the
    // reader reads it without a lock; the trace locks its own writes.
    std::unique_ptr<WireTrace> trace_;

    std::unique_ptr<platform::SerialDevice> PortHandle;
    platform::PortTimeouts PortTimeouts;
    ManualResetEvent ReaderStopped{true};
    std::thread reader_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> chunks_{0};
    std::array<char, kChunkSize> chunk_{};  // the reader's own, reused for every chunk
};

}  // namespace velno
