// A TCP port as telescope-sim's served line: a listening socket on the
// loopback address, and at most one client at a time. While none is
// connected the loop polls the listener; once one is, it polls that client
// alone, and further clients wait in the listen queue until it goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sim/served_line.h"

namespace velno::sim {
namespace {

// A descriptor, closed with its owner.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

class TcpPort final : public ServedLine {
  public:
    TcpPort(int listener, int port) : listener_(listener), port_(port) {}

    std::string Address() const override { return "tcp://127.0.0.1:" + std::to_string(port_); }
    int Descriptor() const override { return client_.get() >= 0 ? client_.get() : listener_.get(); }
    const char* Kind() const override { return "TCP port"; }
    bool TakeNewClient() override { return std::exchange(newClient_, false); }

    ssize_t Receive(char* buffer, size_t size) override {
        if (client_.get() < 0) {
            return Accept();
        }
        const ssize_t count = recv(client_.get(), buffer, size, MSG_DONTWAIT);
        if (count > 0) {
            return count;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return 0;
        }
        // The client closed or reset its connection: the next may come.
        client_.Reset();
        return 0;
    }

    ssize_t Send(const char* data, size_t size) override {
        if (client_.get() < 0) {
            return static_cast<ssize_t>(size);
        }
        const ssize_t sent = send(client_.get(), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            client_.Reset();  // gone while its reply was going out
            return static_cast<ssize_t>(size);
        }
        return sent;
    }

  private:
    ssize_t Accept() {
        const int client = accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            // A client that gave up before it was taken, or a passing
            // shortage: the listener goes on.
            return errno == EBADF || errno == EINVAL || errno == ENOTSOCK ? -1 : 0;
        }
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        client_.Reset(client);
        newClient_ = true;
        return 0;
    }

    class Descriptor listener_;
    class Descriptor client_;
    const int port_;
    bool newClient_ = false;
};

std::string Failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<ServedLine> TcpLine(int port, std::string& error) {
    Descriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) {
        error = Failure("cannot make a TCP socket");
        return nullptr;
    }
    const int on = 1;
    setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t size = sizeof address;
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.get(), 8) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        error = Failure("cannot listen on TCP port " + std::to_string(port));
        return nullptr;
    }
    return std::make_unique<TcpPort>(listener.Release(), ntohs(address.sin_port));
}

}  // namespace velno::sim
