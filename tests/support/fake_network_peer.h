// Test support: a scripted telescope on the far side of a network link, on
// the loopback address: a TCP listener that takes one client at a time, or
// a UDP socket that answers whoever sent the last datagram. Map its
// Address() to a port name (Ports/COM<n>=tcp://127.0.0.1:PORT) and the
// library connects to it as a host's profile would have it.
//
// Rules stand for the peer's whole life: whenever `expect` has arrived
// (since the last match; on UDP within one datagram) the peer acts. Faults
// a network gives are actions of their own: a reset in the middle of a
// reply, a flood, a reply from another address.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velno::test {

class FakeNetworkPeer {
  public:
    enum class Kind { Tcp, Udp };
    enum class Action {
        Reply,               // sends `reply` (on UDP as one datagram)
        ReplyThenReset,      // TCP: sends `reply`, then resets the connection
        Flood,               // sends `reply` `repeat` times (UDP: a datagram each)
        ReplyFromElsewhere,  // UDP: `reply` from another socket, then "ok#" from this one
    };

    /// Binds a free port on 127.0.0.1 and starts the peer's thread. Throws
    /// on failure.
    explicit FakeNetworkPeer(Kind kind);
    ~FakeNetworkPeer();
    FakeNetworkPeer(const FakeNetworkPeer&) = delete;
    FakeNetworkPeer& operator=(const FakeNetworkPeer&) = delete;

    /// "tcp://127.0.0.1:PORT" or "udp://127.0.0.1:PORT".
    std::string Address() const;
    /// A standing rule; the first rule whose `expect` has arrived acts.
    void On(const std::string& expect, Action action, const std::string& reply = "",
            int repeat = 1);
    /// Everything received so far, in order.
    std::string Received() const;
    /// Waits until at least `count` bytes have been received in total.
    bool WaitForReceived(size_t count) const;
    /// Connections accepted so far (TCP).
    int Connections() const;

    /// A TCP or UDP address on 127.0.0.1 where nobody listens.
    static std::string ClosedAddress(Kind kind);

  private:
    struct Rule {
        std::string expect;
        Action action;
        std::string reply;
        int repeat;
    };
    void Run();
    void ServeTcp();
    void ServeUdp();
    void Act(const Rule& rule);
    // Looks for a rule in what has not matched yet; false when none.
    bool FindRule(Rule& found);
    void Record(const char* bytes, int count);

    const Kind kind_;
    std::intptr_t listener_ = -1;  // the TCP listener or the UDP socket
    std::intptr_t client_ = -1;    // the TCP client being served
    int port_ = 0;
    std::vector<unsigned char> lastSender_;  // UDP: whom to answer
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Rule> rules_;
    std::string received_;
    size_t unmatchedFrom_ = 0;
    int connections_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velno::test
