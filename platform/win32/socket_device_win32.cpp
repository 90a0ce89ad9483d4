// Network links on Windows: Winsock. A wait is WaitForMultipleObjects on
// the stop event and the socket's own event (WSAEventSelect: data arrived,
// the connection closed), so that Wake() ends it within a moment, as it
// ends a serial device's wait.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before it.
#include <windows.h>

#include <chrono>
#include <string>
#include <utility>

#include "base/win32/system_message.h"
#include "base/win32/winsock_session.h"
#include "platform/socket_device.h"
#include "platform/win32/win32_event.h"

namespace velno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// After a read that found nothing where a wait reported input, the next
// wait pauses this long first, so a socket in a strange state cannot make
// the reader spin.
constexpr DWORD kQuietMilliseconds = 10;
// What a close reads off and drops at most, so that unread input does not
// turn the close into a reset that could cost the peer the last command.
constexpr int kMostDroppedAtClose = 64 * 1024;

// A socket, closed with its owner.
class Socket {
  public:
    explicit Socket(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(socket_, other.socket_);
        return *this;
    }
    SOCKET get() const { return socket_; }

  private:
    SOCKET socket_;
};

using Event = Win32Event;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string SocketError(int error) {
    return base::win32::SystemMessage(static_cast<unsigned long>(error));
}

class Win32SocketDevice final : public SerialDevice {
  public:
    Win32SocketDevice(Socket socket, SocketKind kind) : socket_(std::move(socket)), kind_(kind) {}

    // Ties the socket's events to the wait; false when the events could not
    // be made or tied.
    bool WatchSocket() {
        return stop_.get() != nullptr && socketEvent_.get() != nullptr &&
               WSAEventSelect(socket_.get(), socketEvent_.get(), FD_READ | FD_CLOSE) == 0;
    }

    ~Win32SocketDevice() override {
        DropWaitingInput(kMostDroppedAtClose);
        if (kind_ == SocketKind::Tcp) {
            shutdown(socket_.get(), SD_SEND);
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
        if (quietNext_) {
            quietNext_ = false;
            if (WaitForSingleObject(stop_.get(), kQuietMilliseconds) == WAIT_OBJECT_0) {
                return WaitResult::Nothing;
            }
        }
        if (hungUp_) {
            WaitForSingleObject(stop_.get(), INFINITE);
            return WaitResult::Nothing;
        }
        // Input already waiting needs no event: FD_READ is posted again only
        // after a read, and a read may have left some behind.
        if (BytesWaiting() > 0) {
            inputReported_ = true;
            return WaitResult::InputReady;
        }
        const HANDLE events[] = {stop_.get(), socketEvent_.get()};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
            return WaitResult::Nothing;
        }
        WSANETWORKEVENTS seen{};
        WSAEnumNetworkEvents(socket_.get(), socketEvent_.get(), &seen);
        inputReported_ = seen.lNetworkEvents != 0;
        return inputReported_ ? WaitResult::InputReady : WaitResult::Nothing;
    }

    bool HasHungUp() const override { return hungUp_; }
    void Wake() override { SetEvent(stop_.get()); }

    int BytesWaiting() const override {
        u_long waiting = 0;
        return ioctlsocket(socket_.get(), FIONREAD, &waiting) == 0 ? static_cast<int>(waiting) : 0;
    }

    int Read(char* buffer, int size) override {
        const bool reported = std::exchange(inputReported_, false);
        const int n = recv(socket_.get(), buffer, size, 0);
        if (n > 0) {
            return n;
        }
        NoteEmptyRead(n == 0 ? 0 : WSAGetLastError(), reported);
        return 0;
    }

    bool Write(const char* data, int length) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(writeLimitMs_);
        int done = 0;
        while (done < length) {
            const int n = send(socket_.get(), data + done, length - done, 0);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK || !WaitUntilWritable(deadline)) {
                return false;
            }
        }
        return true;
    }

  private:
    // A read that brought nothing: `error` 0 is TCP's end of stream (or an
    // empty datagram). On TCP the end or a failure of the connection is a
    // hang-up, found by the next wait once every byte before it is taken.
    // On UDP a datagram's "port unreachable" coming back is no hang-up.
    void NoteEmptyRead(int error, bool reported) {
        if (kind_ == SocketKind::Tcp && error != WSAEWOULDBLOCK) {
            peerGone_ = true;
            return;
        }
        if (error != WSAEWOULDBLOCK || reported) {
            quietNext_ = true;
        }
    }

    bool WaitUntilWritable(Clock::time_point deadline) const {
        if (writeLimitMs_ > 0 && MillisecondsLeft(deadline) == 0) {
            return false;
        }
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket_.get(), &writable);
        const int left = MillisecondsLeft(deadline) + 1;
        timeval limit{left / 1000, (left % 1000) * 1000};
        return select(0, nullptr, &writable, nullptr, writeLimitMs_ > 0 ? &limit : nullptr) > 0;
    }

    void DropWaitingInput(int most) {
        char drop[1024];
        for (int dropped = 0; dropped < most && BytesWaiting() > 0;) {
            const int n = recv(socket_.get(), drop, sizeof drop, 0);
            if (n <= 0) {
                return;
            }
            dropped += n;
        }
    }

    const Socket socket_;
    const SocketKind kind_;
    Event stop_{true};
    Event socketEvent_{true};
    int writeLimitMs_ = 0;
    SerialSettings settings_;
    // Used only by the thread that waits and reads.
    bool peerGone_ = false;
    bool hungUp_ = false;
    bool quietNext_ = false;
    bool inputReported_ = false;
};

// Connects a new non-blocking socket to `candidate` by `deadline`; an
// invalid socket with `error` set when it could not.
Socket ConnectOne(const addrinfo& candidate, Clock::time_point deadline, int& error) {
    Socket socket(::socket(candidate.ai_family, candidate.ai_socktype, candidate.ai_protocol));
    u_long nonBlocking = 1;
    if (socket.get() == INVALID_SOCKET || ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0) {
        error = WSAGetLastError();
        return Socket();
    }
    if (connect(socket.get(), candidate.ai_addr, static_cast<int>(candidate.ai_addrlen)) == 0) {
        return socket;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        error = WSAGetLastError();
        return Socket();
    }
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.get(), &writable);
    FD_SET(socket.get(), &failed);
    const int left = MillisecondsLeft(deadline);
    timeval limit{left / 1000, (left % 1000) * 1000};
    if (select(0, nullptr, &writable, &failed, &limit) <= 0) {
        error = WSAETIMEDOUT;
        return Socket();
    }
    int size = sizeof error;
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
            0 ||
        error != 0 || FD_ISSET(socket.get(), &failed)) {
        error = error != 0 ? error : WSAECONNREFUSED;
        return Socket();
    }
    return socket;
}

// Commands are short and each waits for its reply: none waits to be joined
// with the next. A UDP socket's receives go on after "port unreachable".
void Prepare(SOCKET socket, SocketKind kind) {
    if (kind == SocketKind::Udp) {
        base::win32::IgnorePortUnreachable(socket);
        return;
    }
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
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
    if (error == WSAETIMEDOUT) {
        return shownAs + ": no answer within " + std::to_string(connectMilliseconds) + " ms (" +
               SocketError(error) + ")";
    }
    return shownAs + ": " + SocketError(error);
}

}  // namespace

std::unique_ptr<SerialDevice> OpenSocketDevice(const LinkAddress& address,
                                               const std::string& shownAs, int connectMilliseconds,
                                               std::string* reason) {
    std::string ignored;
    std::string& why = reason != nullptr ? *reason : ignored;
    std::string problem;
    if (!base::win32::WinsockStarted(&problem)) {
        why = shownAs + ": " + problem;
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = address.kind == SocketKind::Udp ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int lookup = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &list);
    const Resolved resolved(lookup == 0 ? list : nullptr);
    if (lookup != 0) {
        why = shownAs + ": the name " + address.host + " does not resolve (" + SocketError(lookup) +
              ")";
        return nullptr;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(connectMilliseconds);
    int error = WSAEHOSTUNREACH;
    for (const addrinfo* candidate = resolved.get(); candidate != nullptr;
         candidate = candidate->ai_next) {
        Socket socket = ConnectOne(*candidate, deadline, error);
        if (socket.get() == INVALID_SOCKET) {
            continue;
        }
        Prepare(socket.get(), address.kind);
        auto device = std::make_unique<Win32SocketDevice>(std::move(socket), address.kind);
        if (!device->WatchSocket()) {
            why = shownAs + ": " + SocketError(WSAGetLastError());
            return nullptr;
        }
        return device;
    }
    why = ConnectFailure(shownAs, error, connectMilliseconds);
    return nullptr;
}

}  // namespace velno::platform
