// Serial devices on Windows: the communications API on an overlapped handle.
//
// Waiting for input is an overlapped one-byte ReadFile raced against a stop
// event with WaitForMultipleObjects; the byte it brings is held and handed
// out first by the next Read, and the rest of what has arrived is taken as
// ClearCommError reports it waiting. This wakes only when bytes arrive (no
// polling), ends within a millisecond or two when Wake() sets the stop
// event, and behaves the same under wine, where a blocked synchronous read
// cannot be ended from another thread and WaitCommEvent does not wait.
#include <windows.h>

#include <cstring>

#include "base/win32/system_message.h"
#include "base/win32/wide_text.h"
#include "platform/serial_device.h"
#include "platform/win32/win32_event.h"

namespace velno::platform {
namespace {

static_assert(sizeof(DCB) == sizeof(SerialSettings), "the record mirrors DCB");
static_assert(sizeof(COMMTIMEOUTS) == sizeof(PortTimeouts), "the record mirrors COMMTIMEOUTS");

// After a failed read, the next wait pauses this long first, so a line in
// an error state cannot make the reader spin.
constexpr DWORD kQuietMilliseconds = 10;

using Event = Win32Event;

// The line fields a port must have taken; flag bits are not compared, since
// drivers of ports (and wine) do not all report every one back.
bool SameLine(const DCB& wanted, const DCB& actual) {
    return wanted.BaudRate == actual.BaudRate && wanted.ByteSize == actual.ByteSize &&
           wanted.Parity == actual.Parity && wanted.StopBits == actual.StopBits;
}

class Win32SerialDevice final : public SerialDevice {
  public:
    explicit Win32SerialDevice(HANDLE port) : port_(port) {
        read_.hEvent = readEvent_.get();
        write_.hEvent = writeEvent_.get();
    }

    bool Ready() const {
        return stop_.get() != nullptr && readEvent_.get() != nullptr &&
               writeEvent_.get() != nullptr;
    }

    ~Win32SerialDevice() override {
        SetEvent(stop_.get());
        EndPendingRead();
        CloseHandle(port_);
    }

    SerialSettings ReadSettings() const override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        GetCommState(port_, &dcb);
        SerialSettings settings;
        std::memcpy(static_cast<void*>(&settings), &dcb, sizeof settings);
        return settings;
    }

    bool ApplySettings(const SerialSettings& settings) override {
        DCB wanted{};
        std::memcpy(&wanted, &settings, sizeof wanted);
        wanted.DCBlength = sizeof wanted;
        if (!SetCommState(port_, &wanted)) {
            return false;
        }
        // SetCommState may accept what the device then does not do: only
        // the read-back tells.
        DCB actual{};
        actual.DCBlength = sizeof actual;
        return GetCommState(port_, &actual) && SameLine(wanted, actual);
    }

    // Only the write bound is applied. Reads never wait here for bytes that
    // have not come: the reader's one-byte read waits for arrival, and every
    // other read takes only what is waiting.
    void SetTimeouts(const PortTimeouts& timeouts) override {
        COMMTIMEOUTS applied{};
        applied.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
        applied.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
        SetCommTimeouts(port_, &applied);
    }

    void Purge() override {
        PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    }

    // Input only, and no abort: a write still under way finishes.
    void DiscardInput() override { PurgeComm(port_, PURGE_RXCLEAR); }

    WaitResult WaitForInput() override {
        if (held_) {
            return WaitResult::InputReady;
        }
        if (quietNext_) {
            quietNext_ = false;
            if (WaitForSingleObject(stop_.get(), kQuietMilliseconds) == WAIT_OBJECT_0) {
                return WaitResult::Nothing;
            }
        }
        if (hungUp_) {
            // The line has gone: nothing will arrive; only Wake() ends this.
            WaitForSingleObject(stop_.get(), INFINITE);
            return WaitResult::Nothing;
        }
        if (!readPending_ && !StartOneByteRead()) {
            return held_ ? WaitResult::InputReady : WaitResult::Nothing;
        }
        const HANDLE events[] = {stop_.get(), readEvent_.get()};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
            return WaitResult::Nothing;  // woken; the read stays pending
        }
        FinishOneByteRead();
        return held_ ? WaitResult::InputReady : WaitResult::Nothing;
    }

    void Wake() override { SetEvent(stop_.get()); }

    bool HasHungUp() const override { return hungUp_; }

    int BytesWaiting() const override { return (held_ ? 1 : 0) + QueuedBytes(); }

    int Read(char* buffer, int size) override {
        if (size <= 0) {
            return 0;
        }
        int count = 0;
        if (held_) {
            buffer[count++] = heldByte_;
            held_ = false;
        }
        const int queued = readPending_ ? 0 : QueuedBytes();
        const int wanted = queued < size - count ? queued : size - count;
        if (wanted > 0) {
            count += ReadQueued(buffer + count, wanted);
        }
        return count;
    }

    bool Write(const char* data, int length) override {
        if (length <= 0) {
            return length == 0;
        }
        ResetEvent(writeEvent_.get());
        DWORD written = 0;
        if (!WriteFile(port_, data, static_cast<DWORD>(length), &written, &write_)) {
            if (GetLastError() != ERROR_IO_PENDING ||
                !GetOverlappedResult(port_, &write_, &written, TRUE)) {
                ClearErrors();
                return false;
            }
        }
        return written == static_cast<DWORD>(length);
    }

  private:
    int QueuedBytes() const {
        COMSTAT status{};
        DWORD errors = 0;
        if (!ClearCommError(port_, &errors, &status)) {
            return 0;
        }
        return static_cast<int>(status.cbInQue);
    }

    void ClearErrors() const {
        DWORD errors = 0;
        ClearCommError(port_, &errors, nullptr);
    }

    // Starts the read of one byte; false when it could not be started (the
    // byte may then have come at once and be held already).
    bool StartOneByteRead() {
        ResetEvent(readEvent_.get());
        DWORD count = 0;
        if (ReadFile(port_, &readByte_, 1, &count, &read_)) {
            TakeByte(count);
            return false;
        }
        if (GetLastError() == ERROR_IO_PENDING) {
            readPending_ = true;
            return true;
        }
        NoteFailedRead(GetLastError());
        return false;
    }

    void FinishOneByteRead() {
        DWORD count = 0;
        const BOOL done = GetOverlappedResult(port_, &read_, &count, TRUE);
        readPending_ = false;
        if (done) {
            TakeByte(count);
        } else {
            NoteFailedRead(GetLastError());
        }
    }

    void TakeByte(DWORD count) {
        if (count == 1) {
            heldByte_ = readByte_;
            held_ = true;
        }
    }

    void NoteFailedRead(DWORD error) {
        if (error == ERROR_BROKEN_PIPE || error == ERROR_NOT_READY ||
            error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_OPERATION_ABORTED) {
            hungUp_ = error != ERROR_OPERATION_ABORTED;
        }
        ClearErrors();
        quietNext_ = true;
    }

    // Reads `size` bytes that ClearCommError reported waiting.
    int ReadQueued(char* buffer, int size) {
        ResetEvent(readEvent_.get());
        DWORD count = 0;
        if (!ReadFile(port_, buffer, static_cast<DWORD>(size), &count, &read_)) {
            if (GetLastError() != ERROR_IO_PENDING ||
                !GetOverlappedResult(port_, &read_, &count, TRUE)) {
                ClearErrors();
            }
        }
        return static_cast<int>(count);
    }

    // A read still pending must end before its record and buffer go.
    void EndPendingRead() {
        if (!readPending_) {
            return;
        }
        CancelIoEx(port_, &read_);
        DWORD ignored = 0;
        GetOverlappedResult(port_, &read_, &ignored, TRUE);
        readPending_ = false;
    }

    const HANDLE port_;
    Event stop_{true};
    Event readEvent_{true};
    Event writeEvent_{true};
    OVERLAPPED read_{};
    OVERLAPPED write_{};
    // Used only by the thread that waits and reads.
    char readByte_ = 0;
    char heldByte_ = 0;
    bool held_ = false;
    bool readPending_ = false;
    bool hungUp_ = false;
    bool quietNext_ = false;
};

// Why CreateFileW refused `path` with `error`, for the user.
std::string OpenFailure(const std::string& path, DWORD error) {
    // With share mode 0, a port another program holds gives "access denied".
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        return path + " is in use by another program; close that program and try again";
    }
    return path + ": " + base::win32::SystemMessage(error);
}

}  // namespace

std::unique_ptr<SerialDevice> SerialDevice::Open(const std::string& path, std::string* reason) {
    std::string ignored;
    std::string& why = reason != nullptr ? *reason : ignored;
    // Share mode 0: a port another program holds is refused.
    HANDLE port =
        CreateFileW(base::win32::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        why = OpenFailure(path, GetLastError());
        return nullptr;
    }
    DCB probe{};
    probe.DCBlength = sizeof probe;
    if (!GetCommState(port, &probe)) {
        CloseHandle(port);  // a file, not a communications device
        why = path + " is not a serial device";
        return nullptr;
    }
    SetupComm(port, 1024, 1024);
    auto device = std::make_unique<Win32SerialDevice>(port);
    if (!device->Ready()) {
        why = path + ": " + base::win32::SystemMessage(GetLastError());
        return nullptr;
    }
    return device;
}

}  // namespace velno::platform
