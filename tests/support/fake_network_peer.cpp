#include "fake_network_peer.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "peer_sockets.h"

namespace velno::test {
namespace {

constexpr std::intptr_t kNone = -1;

NativeSocket Native(std::intptr_t socket) {
    return static_cast<NativeSocket>(socket);
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A socket of `kind` bound to a free port of 127.0.0.1; kNone on failure.
std::intptr_t BoundSocket(FakeNetworkPeer::Kind kind, int& port) {
    StartSockets();
    const bool udp = kind == FakeNetworkPeer::Kind::Udp;
    const auto socket = static_cast<std::intptr_t>(
        ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, udp ? IPPROTO_UDP : IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    SocketLength size = sizeof address;
    if (socket == kNone ||
        bind(Native(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(Native(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (socket != kNone) {
            CloseSocket(socket);
        }
        return kNone;
    }
    port = ntohs(address.sin_port);
    return socket;
}

// True when `socket` has something to read within 20 ms.
bool Readable(std::intptr_t socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(Native(socket), &set);
    timeval limit{0, 20000};
    return select(static_cast<int>(socket) + 1, &set, nullptr, nullptr, &limit) > 0;
}

void SendAll(std::intptr_t socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = static_cast<int>(
            send(Native(socket), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0));
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

std::string Scheme(FakeNetworkPeer::Kind kind) {
    return kind == FakeNetworkPeer::Kind::Udp ? "udp://" : "tcp://";
}

}  // namespace

FakeNetworkPeer::FakeNetworkPeer(Kind kind) : kind_(kind) {
    listener_ = BoundSocket(kind, port_);
    if (listener_ == kNone || (kind == Kind::Tcp && listen(Native(listener_), 4) != 0)) {
        throw std::runtime_error("the fake network peer cannot listen");
    }
    thread_ = std::thread([this] { Run(); });
}

FakeNetworkPeer::~FakeNetworkPeer() {
    stopping_ = true;
    thread_.join();
    if (client_ != kNone) {
        CloseSocket(client_);
    }
    CloseSocket(listener_);
}

std::string FakeNetworkPeer::Address() const {
    return Scheme(kind_) + "127.0.0.1:" + std::to_string(port_);
}

std::string FakeNetworkPeer::ClosedAddress(Kind kind) {
    int port = 0;
    const std::intptr_t socket = BoundSocket(kind, port);
    if (socket != kNone) {
        CloseSocket(socket);
    }
    return Scheme(kind) + "127.0.0.1:" + std::to_string(port);
}

void FakeNetworkPeer::On(const std::string& expect, Action action, const std::string& reply,
                         int repeat) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back({expect, action, reply, repeat});
}

std::string FakeNetworkPeer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool FakeNetworkPeer::WaitForReceived(size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return received_.size() >= count; });
}

int FakeNetworkPeer::Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

void FakeNetworkPeer::Run() {
    while (!stopping_) {
        if (kind_ == Kind::Udp) {
            ServeUdp();
        } else {
            ServeTcp();
        }
    }
}

void FakeNetworkPeer::ServeTcp() {
    if (client_ == kNone) {
        if (Readable(listener_)) {
            client_ = static_cast<std::intptr_t>(accept(Native(listener_), nullptr, nullptr));
            std::lock_guard<std::mutex> lock(mutex_);
            ++connections_;
            unmatchedFrom_ = received_.size();
        }
        return;
    }
    if (!Readable(client_)) {
        return;
    }
    char buffer[512];
    const int n = static_cast<int>(recv(Native(client_), buffer, sizeof buffer, 0));
    if (n <= 0) {
        CloseSocket(client_);
        client_ = kNone;
        return;
    }
    Record(buffer, n);
    for (Rule rule; client_ != kNone && FindRule(rule);) {
        Act(rule);
    }
}

void FakeNetworkPeer::ServeUdp() {
    if (!Readable(listener_)) {
        return;
    }
    char buffer[512];
    sockaddr_storage sender{};
    SocketLength size = sizeof sender;
    const int n = static_cast<int>(recvfrom(Native(listener_), buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr*>(&sender), &size));
    if (n <= 0) {
        return;
    }
    lastSender_.assign(reinterpret_cast<unsigned char*>(&sender),
                       reinterpret_cast<unsigned char*>(&sender) + size);
    {
        // A datagram is a command of its own: nothing before it is matched.
        std::lock_guard<std::mutex> lock(mutex_);
        unmatchedFrom_ = received_.size();
    }
    Record(buffer, n);
    for (Rule rule; FindRule(rule);) {
        Act(rule);
    }
}

void FakeNetworkPeer::Record(const char* bytes, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.append(bytes, static_cast<size_t>(count));
    changed_.notify_all();
}

bool FakeNetworkPeer::FindRule(Rule& found) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Rule& rule : rules_) {
        const size_t at = received_.find(rule.expect, unmatchedFrom_);
        if (at != std::string::npos) {
            unmatchedFrom_ = at + rule.expect.size();
            found = rule;
            return true;
        }
    }
    return false;
}

void FakeNetworkPeer::Act(const Rule& rule) {
    const auto to = reinterpret_cast<const sockaddr*>(lastSender_.data());
    const auto toSize = static_cast<SocketLength>(lastSender_.size());
    auto sendOne = [&](std::intptr_t socket, const std::string& bytes) {
        if (kind_ == Kind::Udp) {
            sendto(Native(socket), bytes.data(), static_cast<int>(bytes.size()), 0, to, toSize);
        } else {
            SendAll(socket, bytes);
        }
    };
    const std::intptr_t socket = kind_ == Kind::Udp ? listener_ : client_;
    switch (rule.action) {
        case Action::Reply:
            sendOne(socket, rule.reply);
            break;
        case Action::Flood:
            for (int i = 0; i < rule.repeat; ++i) {
                sendOne(socket, rule.reply);
            }
            break;
        case Action::ReplyThenReset: {
            SendAll(client_, rule.reply);
            // A zero linger turns the close into a reset.
            linger abort{1, 0};
            setsockopt(Native(client_), SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abort),
                       sizeof abort);
            CloseSocket(client_);
            client_ = kNone;
            break;
        }
        case Action::ReplyFromElsewhere: {
            int otherPort = 0;
            const std::intptr_t other = BoundSocket(Kind::Udp, otherPort);
            sendOne(other, rule.reply);
            CloseSocket(other);
            sendOne(socket, "ok#");
            break;
        }
    }
}

}  // namespace velno::test
