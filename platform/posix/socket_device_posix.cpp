// Network links on POSIX: a non-blocking socket waited on with poll() beside
// an eventfd, the wake-up another thread uses to end a wait, as a serial
// device waits.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/socket_device.h"

namespace velno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// After a read that found nothing where a wait reported input, the next
// wait pauses this long first, so a socket in a strange state cannot make
// the reader spin.
constexpr int kQuietMilliseconds = 10;
// What a close reads off and drops at most, so that unread input does not
// turn the close into a reset that could cost the peer the last command.
constexpr int kMostDroppedAtClose = 64 * 1024;

// A descriptor, closed with its owner.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`; the events seen, 0 when the
// time ran out. A signal does not end the wait early, and nothing outlasts
// the deadline.
short WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd one{fd, events, 0};
        const int ready = poll(&one, 1, MillisecondsLeft(deadline));
        if (ready > 0) {
            return one.revents;
        }
        if (ready == 0 || errno != EINTR) {
            return 0;
        }
    }
}

class PosixSocketDevice final : public SerialDevice {
  public:
    PosixSocketDevice(Descriptor socket, Descriptor wake, SocketKind kind)
        : socket_(std::move(socket)), wake_(std::move(wake)), kind_(kind) {}

    ~PosixSocketDevice() override {
        DropWaitingInput(kMostDroppedAtClose);
        if (kind_ == SocketKind::Tcp) {
            shutdown(socket_.get(), SHUT_WR);
        }
    }

    SerialSettings ReadSettings() const override { return settings_; }
    bool ApplySettings(const SerialSettings& settings) override {
        settings_ = settings;
        return true;
    }
    void SetTimeouts(const PortTimeouts& timeouts) override {
        writeLimitMs_ = static_cast<int>(timeouts.WriteTotalTimeoutConstant);
    }
    void Purge() override { DropWaitingInput(kMostDroppedAtClose); }
    void DiscardInput() override { DropWaitingInput(kMostDroppedAtClose); }

    WaitResult WaitForInput() override {
        if (peerGone_ && !hungUp_) {
            // The read before found the connection gone: say so now, once.
            hungUp_ = true;
            return WaitResult::Nothing;
        }
        pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {hungUp_ ? -1 : socket_.get(), POLLIN, 0}};
        if (quietNext_) {
            quietNext_ = false;
            if (poll(fds, 1, kQuietMilliseconds) > 0) {
                return WaitResult::Nothing;
            }
        }
        if (poll(fds, 2, -1) <= 0 || (fds[0].revents & POLLIN)) {
            return WaitResult::Nothing;
        }
        // A closed or failed connection is found by the read that follows.
        inputReported_ = fds[1].revents != 0;
        return inputReported_ ? WaitResult::InputReady : WaitResult::Nothing;
    }

    bool HasHungUp() const override { return hungUp_; }

    void Wake() override {
        uint64_t one = 1;
        (void)!write(wake_.get(), &one, sizeof one);
    }

    int BytesWaiting() const override {
        int waiting = 0;
        return ioctl(socket_.get(), FIONREAD, &waiting) == 0 && waiting > 0 ? waiting : 0;
    }

    int Read(char* buffer, int size) override {
        const bool reported = std::exchange(inputReported_, false);
        for (;;) {
            const ssize_t n = recv(socket_.get(), buffer, static_cast<size_t>(size), MSG_DONTWAIT);
            if (n > 0) {
                return static_cast<int>(n);
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            NoteEmptyRead(n == 0 ? 0 : errno, reported);
            return 0;
        }
    }

    bool Write(const char* data, int length) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(writeLimitMs_);
        int done = 0;
        while (done < length) {
            const ssize_t n = send(socket_.get(), data + done, static_cast<size_t>(length - done),
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<int>(n);
                continue;
            }
            // On UDP an earlier datagram's "port unreachable" is reported by
            // the next call once; the datagram is sent again.
            const bool reportedBack = kind_ == SocketKind::Udp && errno == ECONNREFUSED;
            if (n < 0 && errno != EAGAIN && errno != EINTR && !reportedBack) {
                return false;
            }
            if (!reportedBack && !WaitUntilWritable(deadline)) {
                return false;
            }
        }
        return true;
    }

  private:
    // A read that brought nothing: `error` 0 is TCP's end of stream (or an
    // empty datagram). On TCP the end or a failure of the connection is a
    // hang-up, found by the next wait once every byte before it is taken.
    void NoteEmptyRead(int error, bool reported) {
        const bool tcp = kind_ == SocketKind::Tcp;
        if (tcp && error != EAGAIN) {
            peerGone_ = true;
            return;
        }
        if (error != EAGAIN || reported) {
            quietNext_ = true;
        }
    }

    bool WaitUntilWritable(Clock::time_point deadline) const {
        if (writeLimitMs_ <= 0) {
            deadline = Clock::time_point::max();
        } else if (MillisecondsLeft(deadline) == 0) {
            return false;
        }
        pollfd out{socket_.get(), POLLOUT, 0};
        const int ready = poll(&out, 1, writeLimitMs_ <= 0 ? -1 : MillisecondsLeft(deadline) + 1);
        if (ready < 0 && errno == EINTR) {
            return true;
        }
        return ready > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
    }

    void DropWaitingInput(int most) {
        char drop[1024];
        for (int dropped = 0; dropped < most;) {
            const ssize_t n = recv(socket_.get(), drop, sizeof drop, MSG_DONTWAIT);
            if (n <= 0) {
                return;
            }
            dropped += static_cast<int>(n);
        }
    }

    const Descriptor socket_;
    const Descriptor wake_;
    const SocketKind kind_;
    int writeLimitMs_ = 0;
    SerialSettings settings_;
    // Used only by the thread that waits and reads.
    bool peerGone_ = false;
    bool hungUp_ = false;
    bool quietNext_ = false;
    bool inputReported_ = false;
};

// Connects a new socket to `candidate` by `deadline`; -1 with `error` set
// when it could not.
Descriptor ConnectOne(const addrinfo& candidate, Clock::time_point deadline, int& error) {
    Descriptor socket(::socket(candidate.ai_family,
                               candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               candidate.ai_protocol));
    if (socket.get() < 0) {
        error = errno;
        return Descriptor();
    }
    if (connect(socket.get(), candidate.ai_addr, candidate.ai_addrlen) == 0) {
        return socket;
    }
    if (errno != EINPROGRESS) {
        error = errno;
        return Descriptor();
    }
    if (WaitFor(socket.get(), POLLOUT, deadline) == 0) {
        error = ETIMEDOUT;
        return Descriptor();
    }
    socklen_t size = sizeof error;
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        return Descriptor();
    }
    return socket;
}

// Commands are short and each waits for its reply: none waits to be joined
// with the next.
void SendAtOnce(int socket, SocketKind kind) {
    const int on = 1;
    if (kind == SocketKind::Tcp) {
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

class Resolved {
  public:
    explicit Resolved(addrinfo* list) : list_(list) {}
    ~Resolved() {
        if (list_ != nullptr) {
            freeaddrinfo(list_);
        }
    }
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    const addrinfo* get() const { return list_; }

  private:
    addrinfo* list_;
};

std::string ConnectFailure(const std::string& shownAs, int error, int connectMilliseconds) {
    if (error == ETIMEDOUT) {
        return shownAs + ": no answer within " + std::to_string(connectMilliseconds) + " ms (" +
               std::strerror(error) + ")";
    }
    return shownAs + ": " + std::strerror(error);
}

}  // namespace

std::unique_ptr<SerialDevice> OpenSocketDevice(const LinkAddress& address,
                                               const std::string& shownAs, int connectMilliseconds,
                                               std::string* reason) {
    std::string ignored;
    std::string& why = reason != nullptr ? *reason : ignored;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = address.kind == SocketKind::Udp ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int lookup = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &list);
    const Resolved resolved(lookup == 0 ? list : nullptr);
    if (lookup != 0) {
        why = shownAs + ": the name " + address.host + " does not resolve (" +
              (lookup == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(lookup)) + ")";
        return nullptr;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(connectMilliseconds);
    int error = EHOSTUNREACH;
    for (const addrinfo* candidate = resolved.get(); candidate != nullptr;
         candidate = candidate->ai_next) {
        Descriptor socket = ConnectOne(*candidate, deadline, error);
        if (socket.get() < 0) {
            continue;
        }
        Descriptor wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (wake.get() < 0) {
            why = shownAs + ": " + std::strerror(errno);
            return nullptr;
        }
        SendAtOnce(socket.get(), address.kind);
        return std::make_unique<PosixSocketDevice>(std::move(socket), std::move(wake),
                                                   address.kind);
    }
    why = ConnectFailure(shownAs, error, connectMilliseconds);
    return nullptr;
}

}  // namespace velno::platform
