// Serial devices: one RAII object per open port.
//
// The library describes a port's line settings with the settings record
// below, a plain mirror of the Windows serial-settings record (DCB): the
// session composes it, and each OS translates it to what its serial
// interface takes. The POSIX implementation opens the device exclusively (a
// non-blocking flock, and it refuses a terminal another program put in
// exclusive mode, since root passes TIOCEXCL; it sets TIOCEXCL itself), puts it
// in raw mode through termios, and waits for input with poll() on the port
// and an eventfd, the wake-up another thread uses to end a wait; the wake
// threshold is the line's VMIN, which a terminal's poll() honours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velno::platform {

/// The line-settings record, field for field and bit for bit as the Windows
/// DCB (28 bytes), so that a Windows implementation hands it on unchanged.
struct SerialSettings {
    uint32_t DCBlength = sizeof(SerialSettings);
    uint32_t BaudRate = 0;
    uint32_t Flags = 0;  // fBinary (bit 0) ... fAbortOnError (bit 14), fDummy2 (15..31)
    uint16_t wReserved = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    uint16_t wReserved1 = 0;
};
static_assert(sizeof(SerialSettings) == 28, "the record keeps the DCB's layout");

/// Bits and fields of SerialSettings::Flags.
namespace dcb {
constexpr uint32_t fBinary = 1u << 0;
constexpr uint32_t fParity = 1u << 1;
constexpr uint32_t fOutxCtsFlow = 1u << 2;
constexpr uint32_t fOutxDsrFlow = 1u << 3;
constexpr int kDtrControlShift = 4;  // two bits
constexpr uint32_t fDsrSensitivity = 1u << 6;
constexpr uint32_t fTXContinueOnXoff = 1u << 7;
constexpr uint32_t fOutX = 1u << 8;
constexpr uint32_t fInX = 1u << 9;
constexpr uint32_t fErrorChar = 1u << 10;
constexpr uint32_t fNull = 1u << 11;
constexpr int kRtsControlShift = 12;  // two bits
constexpr uint32_t fAbortOnError = 1u << 14;
constexpr uint32_t kControlDisable = 0;
constexpr uint32_t kControlEnable = 1;
constexpr uint32_t kControlHandshake = 2;

constexpr uint32_t DtrControl(uint32_t flags) {
    return (flags >> kDtrControlShift) & 3u;
}
constexpr uint32_t RtsControl(uint32_t flags) {
    return (flags >> kRtsControlShift) & 3u;
}
}  // namespace dcb

/// Time-outs in milliseconds, as the Windows COMMTIMEOUTS record; 0 in both
/// total fields of a direction means no time-out for it.
struct PortTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

class SerialDevice {
  public:
    /// Opens the device at `path` for reading and writing, exclusively: a
    /// device that another program (or another open in this process) holds
    /// is refused. Only a serial line is opened (serial_line.h: links
    /// resolved, a terminal that is nobody's controlling terminal). The
    /// line's settings are restored as they were found when the object goes.
    /// nullptr when it cannot be opened or is no serial line; `reason`, when
    /// given, then receives why, one line for the user: the system's error, a
    /// port in use by another program, what makes it no serial line, or (for
    /// a device the user may not open) the group to join and how.
    static std::unique_ptr<SerialDevice> Open(const std::string& path,
                                              std::string* reason = nullptr);

    virtual ~SerialDevice() = default;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    /// The device's current line settings as a settings record.
    virtual SerialSettings ReadSettings() const = 0;
    /// Applies `settings` and raises DTR and RTS. False, with the device's
    /// settings possibly changed, when any value cannot be honoured exactly
    /// (the settings are read back and compared).
    virtual bool ApplySettings(const SerialSettings& settings) = 0;
    /// Bounds later writes by WriteTotalTimeoutConstant (0: no bound).
    virtual void SetTimeouts(const PortTimeouts& timeouts) = 0;
    /// Discards whatever both queues hold.
    virtual void Purge() = 0;
    /// Discards received bytes not yet read; bytes already written still go
    /// out (the OS sends them before it lets the device go).
    virtual void DiscardInput() = 0;

    enum class WaitResult { InputReady, Nothing };
    /// Sleeps until input is waiting (as many bytes as the wake threshold
    /// asks; fewer once the line hangs up) or Wake() is called (InputReady
    /// or Nothing). After the line has hung up it sleeps until Wake() alone.
    virtual WaitResult WaitForInput() = 0;
    /// Ends the current wait and every later one at once. Any thread.
    virtual void Wake() = 0;

    /// The most bytes a wait can be held back for.
    static constexpr int kMaxWakeThreshold = 255;
    /// Holds waits back until `bytes` (1 to kMaxWakeThreshold) are waiting,
    /// so that a reply of known length wakes the waiting thread once instead
    /// of once a byte; a wait under way follows the change at once (a lower
    /// threshold that is met ends it). Returns the threshold now in force: an
    /// implementation that cannot hold a wait back keeps 1. Any thread, one
    /// call at a time.
    virtual int SetWakeThreshold(int /*bytes*/) { return 1; }
    /// True once a wait has found that the far side hung up (the line
    /// will deliver nothing more). Asked by the thread that waits, after a
    /// wait that returned Nothing. An implementation that cannot tell says
    /// false, and waiters then run into their time-outs.
    virtual bool HasHungUp() const { return false; }

    /// Number of received bytes waiting, 0 when none or on error.
    virtual int BytesWaiting() const = 0;
    /// Reads up to `size` waiting bytes without blocking; 0 when none. Fewer
    /// than `size` means that nothing more was waiting.
    virtual int Read(char* buffer, int size) = 0;
    /// Writes all `length` bytes within the write time-out; false when the
    /// line failed or the time ran out first.
    virtual bool Write(const char* data, int length) = 0;

  protected:
    SerialDevice() = default;
};

}  // namespace velno::platform
