#include "serial/serial_port.h"

#include <algorithm>

#include "serial/line_settings.h"
#include "serial/port_name.h"
#include "session/session_state.h"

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

int ReadPortChunk(platform::SerialDevice& port, char* buffer, int size) {
    const int waiting = port.BytesWaiting();
    if (waiting == 0) {
        return 0;
    }
    return port.Read(buffer, std::min(waiting, size));
}

int DrainPort(platform::SerialDevice& port, char* chunk,
              const std::function<void(const char*, int)>& sink) {
    int chunks = 0;
    for (int count; (count = ReadPortChunk(port, chunk, kChunkSize)) > 0; ++chunks) {
        sink(chunk, count);
    }
    return chunks;
}

bool ConfigurePort(platform::SerialDevice& port, const CommsParameters& parameters) {
    return port.ApplySettings(ComposeLineSettings(port.ReadSettings(), parameters));
}

SerialLink::~SerialLink() {
    Close();
}

void SerialLink::Reset() {
    Close();
}

PortOutcome SerialLink::Open(const std::string& path, const CommsParameters& parameters,
                             int commTimeout) {
    // Whatever ran before has ended here, so the new reader is the only one.
    Close();
    auto port = path.empty() ? nullptr : platform::SerialDevice::Open(path);
    if (port == nullptr) {
        return PortOutcome::PortOpenFailed;
    }
    port->Purge();
    PortTimeouts = MakePortTimeouts(commTimeout);
    port->SetTimeouts(PortTimeouts);
    if (!ConfigurePort(*port, parameters)) {
        return PortOutcome::PortConfigFailed;  // the device closes with `port`
    }
    PortHandle = std::move(port);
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

void SerialLink::Close() {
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
    // Only now, with the reader gone, is the descriptor given back.
    PortHandle.reset();
}

bool SerialLink::Send(const char* data, int length) {
    return PortHandle != nullptr && PortHandle->Write(data, length);
}

bool SerialLink::KeepReading() const {
    return State().Connected != 0 && !stopRequested_;
}

void SerialLink::ReaderThread(platform::SerialDevice& port) {
    SignalOnExit stopped(ReaderStopped);
    auto append = [this](const char* bytes, int count) {
        SerialBufferWrite(bytes, count);
        ++chunks_;
    };
    while (KeepReading()) {
        if (port.WaitForInput() == platform::SerialDevice::WaitResult::InputReady) {
            DrainPort(port, chunk_.data(), append);
        }
    }
}

PortOpenResult OpenSerialPort(const CommsParameters& parameters) {
    SessionState& state = State();
    std::optional<std::string> name = PortName(state.PortNumber);
    if (!name) {
        // The name could not even be formed: say which number was asked for.
        return {PortOutcome::PortOpenFailed, "COM" + std::to_string(state.PortNumber)};
    }
    const std::string path = DevicePathFor(*name, state.PortNumber);
    PortOutcome outcome = state.Serial.Open(path, parameters, state.CommTimeout);
    if (outcome == PortOutcome::PortOpened) {
        // Connected is 1 before the reader starts: the reader ends when it is 0.
        state.Connected = 1;
        state.Serial.StartReader();
    }
    return {outcome, *name};
}

void CloseSerialPort() {
    State().Serial.Close();
}

}  // namespace velno
