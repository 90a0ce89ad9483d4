#include "serial/serial_link.h"

#include "serial/line_settings.h"
#include "serial/port_name.h"

namespace velno {
namespace {

// Signals ReaderStopped on every way out of the reader.
class SignalOnExit {
  public:
    explicit SignalOnExit(ManualResetEvent& event) : event_(event) {}
    ~SignalOnExit() { event_.Set(); }
    SignalOnExit(const SignalOnExit&) = delete;
    SignalOnExit& operator=(const SignalOnExit&) = delete;

  private:
    ManualResetEvent& event_;
};

}  // namespace

SerialLink::SerialLink(const LinkClock& clock) : waits_(ring_, clock), clock_(clock) {}

SerialLink::~SerialLink() {
    CloseSerialPort();
}

void SerialLink::Reset() {
    SetConnected(false);
    CloseSerialPort();
    ring_.Empty();
}

PortOutcome SerialLink::OpenDevice(const std::string& path, const CommsParameters& parameters,
                                   std::string& reason) {
    // Whatever ran before has ended here, so the new reader is the only one.
    CloseSerialPort();
    if (path.empty()) {
        reason = "no device belongs to this port (the profile's [Ports] section can name one)";
        return PortOutcome::PortOpenFailed;
    }
    auto port = OpenLinkDevice(path, reason);
    if (port == nullptr) {
        return PortOutcome::PortOpenFailed;
    }
    port->Purge();
    PortTimeouts = MakePortTimeouts(commTimeout_);
    port->SetTimeouts(PortTimeouts);
    if (!ConfigurePort(*port, parameters)) {
        return PortOutcome::PortConfigFailed;  // the device closes with `port`
    }
    PortHandle = std::move(port);
    waits_.SetWakeGate(PortHandle.get());
    waits_.SetPortOpen(true);
    return PortOutcome::PortOpened;
}

void SerialLink::StartReader() {
    stopRequested_ = false;
    chunks_ = 0;
    // Reset before the start, so that a close right after this open waits
    // for the reader even if the reader has not run a single step yet.
    ReaderStopped.Reset();
    reader_ = std::thread([this, &port = *PortHandle] { ReaderThread(port); });
}

void SerialLink::CloseSerialPort() {
    waits_.SetPortOpen(false);
    if (PortHandle == nullptr) {
        return;
    }
    stopRequested_ = true;
    PortHandle->Wake();
    // Only the input is discarded: what the driver wrote last, typically
    // its shutdown command, must still reach the telescope.
    PortHandle->DiscardInput();
    ReaderStopped.Wait();
    if (reader_.joinable()) {
        reader_.join();
    }
    // Only now, with the reader gone, is the descriptor given back; the
    // trace has recorded its last chunk and is closed with the port.
    waits_.SetWakeGate(nullptr);
    PortHandle.reset();
    trace_.reset();
}

bool SerialLink::Send(const char* data, int length) {
    if (PortHandle == nullptr) {
        return false;
    }
    if (trace_ == nullptr) {
        return PortHandle->Write(data, length);
    }
    return TracedSend(data, length);
}

bool SerialLink::TracedSend(const char* data, int length) {
    // Recorded before the write, so a reply that comes while a long write
    // is still going out appears after it.
    trace_->Sent(data, length);
    const bool sent = PortHandle->Write(data, length);
    if (!sent) {
        trace_->SendFailed();
    }
    return sent;
}

bool SerialLink::KeepReading() const {
    return Connected() != 0 && !stopRequested_;
}

void SerialLink::ReaderThread(platform::SerialDevice& port) {
    SignalOnExit stopped(ReaderStopped);
    auto append = [this](const char* bytes, int count) {
        Append(bytes, count);
        ++chunks_;
    };
    while (KeepReading()) {
        if (port.WaitForInput() == platform::SerialDevice::WaitResult::InputReady) {
            DrainPort(port, chunk_.data(), append);
        } else if (port.HasHungUp()) {
            // Every byte that came before the hang-up is in the ring by now.
            waits_.HungUp();
        }
    }
}

void SerialLink::Append(const char* bytes, int count) {
    if (trace_ != nullptr) {
        trace_->Received(bytes, count);
    }
    ring_.Write(bytes, count);
    waits_.Arrived(bytes, count);
}

void SerialLink::NoteInTrace(const std::string& subject, const std::string& text) {
    if (trace_ != nullptr) {
        trace_->Note(text);
        return;
    }
    if (tracePath_.empty()) {
        return;
    }
    if (auto file = platform::TraceFile::Create(tracePath_)) {
        WireTrace(std::move(file), clock_, subject).Note(text);
    }
}

bool SerialLink::StartTrace(const std::string& port, std::string& problem) {
    if (tracePath_.empty()) {
        return true;
    }
    auto file = platform::TraceFile::Create(tracePath_, &problem);
    if (file == nullptr) {
        return false;
    }
    trace_ = std::make_unique<WireTrace>(std::move(file), clock_, port);
    return true;
}

PortOpenResult SerialLink::OpenSerialPort(int16_t portNumber, const CommsParameters& parameters) {
    const std::optional<std::string> name = PortName(portNumber);
    if (!name) {
        // The name could not even be formed: say which number was asked for.
        return {PortOutcome::PortOpenFailed, "COM" + std::to_string(portNumber)};
    }
    return OpenSerialPort(DevicePathFor(*name, portNumber), parameters, *name);
}

PortOpenResult SerialLink::OpenSerialPort(const std::string& devicePath,
                                          const CommsParameters& parameters,
                                          const std::string& portName) {
    const bool named = !portName.empty();
    PortOpenResult result{PortOutcome::PortOpenFailed, named ? portName : devicePath};
    result.outcome = OpenDevice(devicePath, parameters, result.reason);
    if (result.outcome != PortOutcome::PortOpened) {
        return result;
    }
    const std::string traced = named ? portName + " (" + devicePath + ")" : devicePath;
    result.traceFailed = !StartTrace(traced, result.traceProblem);
    // Connected is 1 before the reader starts: the reader ends when it is 0.
    SetConnected(true);
    StartReader();
    return result;
}

}  // namespace velno
