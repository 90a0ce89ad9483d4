// Serial devices on POSIX: termios for the line, poll() for waiting, an
// eventfd as the wake-up.
//
// The wake threshold is VMIN. With VTIME 0 a terminal's poll() reports input
// only once VMIN bytes are waiting (a hang-up still ends the wait at once),
// so a reply of known length costs the reader one wake-up, and its last byte
// ends the wait: nothing waits for a timer. The terminal looks at a sleeping
// poll() again when its settings change, so a threshold lowered by another
// thread ends a wait it no longer holds back. Changing VMIN alone is one
// ioctl that leaves the line's speed and framing as they are (read_minimum.h).
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/read_minimum.h"
#include "platform/posix/serial_line_posix.h"
#include "platform/posix/termios_settings.h"
#include "platform/serial_device.h"

namespace velno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// After a ready report with nothing to read, the next wait lasts at least
// this long, so a line in a strange state cannot make the reader spin.
constexpr int kQuietMilliseconds = 10;
// The longest a close waits for written bytes to leave before it restores
// the line's settings.
constexpr int kDrainMilliseconds = 500;

class PosixSerialDevice final : public SerialDevice {
  public:
    PosixSerialDevice(int port, int wake, const termios& found)
        : port_(port), wake_(wake), found_(found) {
        minimum_.Load(port_);
    }

    ~PosixSerialDevice() override {
        // The line is left as it was found: its settings restored once what
        // was written has gone out at the speed it was written for.
        WaitForOutputToDrain();
        tcsetattr(port_, TCSANOW, &found_);
        ioctl(port_, TIOCNXCL);
        flock(port_, LOCK_UN);
        close(port_);
        close(wake_);
    }

    SerialSettings ReadSettings() const override {
        termios attributes{};
        tcgetattr(port_, &attributes);
        return posix::FromTermios(attributes);
    }

    bool ApplySettings(const SerialSettings& settings) override {
        termios wanted{};
        if (tcgetattr(port_, &wanted) != 0 || !posix::ToTermios(settings, wanted)) {
            return false;
        }
        termios actual{};
        // tcsetattr succeeds when any part was applied; only the read-back
        // tells whether all of it was.
        if (tcsetattr(port_, TCSANOW, &wanted) != 0 || tcgetattr(port_, &actual) != 0 ||
            !posix::SameLineSettings(wanted, actual)) {
            return false;
        }
        if (!minimum_.Load(port_)) {
            return false;
        }
        threshold_ = minimum_.Current();
        RaiseModemLines(settings.Flags);
        return true;
    }

    void SetTimeouts(const PortTimeouts& timeouts) override {
        writeLimitMs_ = static_cast<int>(timeouts.WriteTotalTimeoutConstant);
    }

    void Purge() override { tcflush(port_, TCIOFLUSH); }
    void DiscardInput() override { tcflush(port_, TCIFLUSH); }

    WaitResult WaitForInput() override {
        pollfd fds[2] = {{wake_, POLLIN, 0}, {hungUp_ ? -1 : port_, POLLIN, 0}};
        if (quietNext_) {
            // Sleep on the wake-up alone first; the port is looked at after.
            quietNext_ = false;
            if (poll(fds, 1, kQuietMilliseconds) > 0) {
                return WaitResult::Nothing;
            }
        }
        if (poll(fds, 2, -1) <= 0 || (fds[0].revents & POLLIN)) {
            return WaitResult::Nothing;
        }
        return PortEvents(fds[1].revents);
    }

    bool HasHungUp() const override { return hungUp_; }

    void Wake() override {
        uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }

    int SetWakeThreshold(int bytes) override {
        const int wanted = std::clamp(bytes, 1, kMaxWakeThreshold);
        if (wanted == threshold_) {
            return threshold_;
        }
        if (minimum_.Set(port_, wanted)) {
            threshold_ = wanted;
        }
        return threshold_;
    }

    int BytesWaiting() const override {
        int waiting = 0;
        return ioctl(port_, FIONREAD, &waiting) == 0 && waiting > 0 ? waiting : 0;
    }

    int Read(char* buffer, int size) override {
        const bool reported = std::exchange(inputReported_, false);
        for (;;) {
            ssize_t n = read(port_, buffer, static_cast<size_t>(size));
            if (n > 0) {
                return static_cast<int>(n);
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // End of file, a read error, or nothing at all right after a wait
            // reported input: the next wait pauses first, so a line stuck in
            // that state is not read again and again without a break.
            if (n == 0 || errno != EAGAIN || reported) {
                quietNext_ = true;
            }
            return 0;
        }
    }

    bool Write(const char* data, int length) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(writeLimitMs_);
        int done = 0;
        while (done < length) {
            ssize_t n = write(port_, data + done, static_cast<size_t>(length - done));
            if (n > 0) {
                done += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            if (!WaitUntilWritable(deadline)) {
                return false;
            }
        }
        return true;
    }

  private:
    // What a wait that the port ended reports. Input is read without asking
    // how much there is: one read() takes it all.
    WaitResult PortEvents(short events) {
        if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            // Bytes that came before the hang-up are taken first, however
            // few the threshold asked for.
            if (BytesWaiting() > 0) {
                return WaitResult::InputReady;
            }
            // The far side went away (or the adapter was pulled): read()
            // would return 0 forever. From now on only the wake-up counts.
            hungUp_ = true;
            return WaitResult::Nothing;
        }
        inputReported_ = (events & POLLIN) != 0;
        return inputReported_ ? WaitResult::InputReady : WaitResult::Nothing;
    }

    // Waits, a bounded time, until the output queue is empty: a far side
    // that reads nothing must not hold up the close.
    void WaitForOutputToDrain() const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
        int queued = 0;
        while (ioctl(port_, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
            poll(nullptr, 0, 5);
        }
    }

    bool WaitUntilWritable(Clock::time_point deadline) const {
        int timeout = -1;
        if (writeLimitMs_ > 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            timeout = static_cast<int>(left.count()) + 1;
        }
        pollfd out{port_, POLLOUT, 0};
        int ready = poll(&out, 1, timeout);
        if (ready < 0 && errno == EINTR) {
            return true;
        }
        return ready > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    }

    // DTR and RTS stay raised while the port is open. Pseudo-terminals have
    // no modem lines; the request then fails and nothing is lost.
    void RaiseModemLines(uint32_t flags) const {
        int lines = 0;
        if (dcb::DtrControl(flags) == dcb::kControlEnable) {
            lines |= TIOCM_DTR;
        }
        if (dcb::RtsControl(flags) == dcb::kControlEnable) {
            lines |= TIOCM_RTS;
        }
        if (lines != 0) {
            ioctl(port_, TIOCMBIS, &lines);
        }
    }

    const int port_;
    const int wake_;
    const termios found_;  // the line's settings before this open
    int writeLimitMs_ = 0;
    // Changed by ApplySettings and SetWakeThreshold, one call at a time.
    posix::ReadMinimum minimum_;  // the line's settings now, VMIN the threshold
    int threshold_ = 1;
    // Used only by the thread that waits and reads.
    bool hungUp_ = false;
    bool quietNext_ = false;
    bool inputReported_ = false;
};

std::string InUse(const std::string& path) {
    return path + " is in use by another program; close that program and try again";
}

// The group that may use the device at `path`: its owning group, or
// "dialout" (where serial devices belong on Debian and its kin) when that
// cannot be read. Empty for a device only root's group may use: joining a
// group would not help there.
std::string DeviceGroup(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return "dialout";
    }
    if (info.st_gid == 0) {
        return std::string();
    }
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return "dialout";
    }
    return found->gr_name;
}

// What the user is told when open() of the device failed with `error`.
std::string OpenFailure(const std::string& path, int error) {
    if (error == EBUSY) {
        return InUse(path);
    }
    const std::string system = path + ": " + std::strerror(error);
    const std::string group = error == EACCES || error == EPERM ? DeviceGroup(path) : "";
    if (group.empty()) {
        return system;
    }
    return system + "; only members of the group " + group +
           " may use it: join it with \"sudo usermod -aG " + group +
           " $USER\", then log out and in again";
}

// True when the terminal is in exclusive mode: some open file holds it so.
bool HeldExclusively(int port) {
    int exclusive = 0;
    return ioctl(port, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// Opens `path` only when it leads to a character device, and that device
// only when it answers as a serial line (serial_line.h); -1 otherwise, with
// `why` for the user.
int OpenSerialLine(const std::string& path, std::string& why) {
    const std::optional<std::string> resolved = posix::ResolvedPath(path);
    struct stat before {};
    if (!resolved || stat(resolved->c_str(), &before) != 0) {
        why = OpenFailure(path, errno);
        return -1;
    }
    if (!S_ISCHR(before.st_mode)) {
        why = path + " is not a serial device";
        return -1;
    }
    int port = open(resolved->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (port < 0) {
        why = OpenFailure(path, errno);
        return -1;
    }
    // What was opened is what was checked, and it is a free terminal.
    struct stat opened {};
    const std::string problem = fstat(port, &opened) != 0 || opened.st_rdev != before.st_rdev
                                    ? "it changed while it was opened"
                                    : posix::OpenLineProblem(port);
    if (!problem.empty()) {
        close(port);
        why = path + " is not a serial device" +
              (problem == "it is a device but no serial line" ? "" : ": " + problem);
        return -1;
    }
    return port;
}

}  // namespace

std::unique_ptr<SerialDevice> SerialDevice::Open(const std::string& path, std::string* reason) {
    std::string why;
    int port = OpenSerialLine(path, why);
    termios found{};
    if (port >= 0 && (HeldExclusively(port) || flock(port, LOCK_EX | LOCK_NB) != 0)) {
        // flock keeps out every other opener that takes the lock, root
        // included. A terminal that another program put in exclusive mode
        // (TIOCEXCL) refuses other openers by itself, except root: ask it, so
        // that root keeps out too.
        why = InUse(path);
    } else if (port >= 0 && tcgetattr(port, &found) != 0) {
        why = path + ": " + std::strerror(errno);
    }
    int wake = why.empty() ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (why.empty() && wake < 0) {
        why = path + ": " + std::strerror(errno);
    }
    if (!why.empty()) {
        if (port >= 0) {
            close(port);
        }
        if (reason != nullptr) {
            *reason = why;
        }
        return nullptr;
    }
    // Setting TIOCEXCL ourselves adds the terminal's own refusal for
    // programs that take no lock.
    ioctl(port, TIOCEXCL);
    return std::make_unique<PosixSerialDevice>(port, wake, found);
}

}  // namespace velno::platform
