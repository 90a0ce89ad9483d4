// Test support: a scripted Alpaca telescope, an HTTP server (cpp-httplib) on
// loopback inside the test process, answering the Telescope API from a table
// of member values, with errors, HTTP failures and hangs on request; and a
// discovery responder on a UDP port of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace velno::test {

struct AlpacaRequest {
    std::string method;  // "GET" or "PUT"
    std::string member;  // lower case, as in the path
    int device;
    std::map<std::string, std::string> fields;  // query (GET) or form (PUT)
};

class FakeAlpacaTelescope {
  public:
    FakeAlpacaTelescope();
    ~FakeAlpacaTelescope();
    FakeAlpacaTelescope(const FakeAlpacaTelescope&) = delete;
    FakeAlpacaTelescope& operator=(const FakeAlpacaTelescope&) = delete;

    int port() const { return port_; }

    /// The Value a GET of `member` answers; "member:N" is its answer for
    /// Axis=N alone.
    void Set(const std::string& member, nlohmann::json value);
    nlohmann::json Value(const std::string& member);
    /// `member` answers with this Alpaca error (GET and PUT).
    void FailWith(const std::string& member, int errorNumber, const std::string& message);
    /// `member` answers normally again (no Alpaca or HTTP error).
    void Recover(const std::string& member);
    /// `member` answers with this HTTP status and plain body.
    void FailHttp(const std::string& member, int status, const std::string& body);
    /// `member` answers with `body` as it is (not JSON, say).
    void AnswerRaw(const std::string& member, const std::string& body);
    /// `member` answers only after `delay`.
    void HangOn(const std::string& member, std::chrono::milliseconds delay);
    /// Serves the telescope under this device number (others get HTTP 400).
    void ServeAsDevice(int device);

    std::vector<AlpacaRequest> Requests();
    /// The requests of one member, in order.
    std::vector<AlpacaRequest> RequestsOf(const std::string& member);

  private:
    void Answer(const std::string& method, int device, const std::string& member,
                const std::map<std::string, std::string>& fields, int& status, std::string& body,
                std::string& contentType);
    void ApplyPut(const std::string& member, const std::map<std::string, std::string>& fields);

    std::mutex mutex_;
    std::map<std::string, nlohmann::json> values_;
    std::map<std::string, std::pair<int, std::string>> alpacaErrors_;
    std::map<std::string, std::pair<int, std::string>> httpErrors_;
    std::map<std::string, std::string> raw_;
    std::map<std::string, std::chrono::milliseconds> hangs_;
    std::vector<AlpacaRequest> requests_;
    int device_ = 0;
    int serverTransaction_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;
};

/// Answers "alpacadiscovery1" on a UDP port on loopback with
/// {"AlpacaPort": alpacaPort}, or with one such answer for each of several
/// ports (as many servers on one machine would); anything else gets no
/// answer.
class FakeDiscoveryResponder {
  public:
    explicit FakeDiscoveryResponder(int alpacaPort);
    explicit FakeDiscoveryResponder(std::vector<int> alpacaPorts);
    ~FakeDiscoveryResponder();
    FakeDiscoveryResponder(const FakeDiscoveryResponder&) = delete;
    FakeDiscoveryResponder& operator=(const FakeDiscoveryResponder&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

/// An HTTP server on loopback that misbehaves on every connection: it
/// reads the request, then answers in one of these ways, and ends a
/// connection only when the client goes or after `kTrickleLimit`.
class BadHttpServer {
  public:
    enum class Way {
        TrickledHeaders,  // a status line, then endless header bytes, one at a time
        TrickledBody,     // a long Content-Length, then its bytes one at a time
        ShortBody,        // fewer bytes than its Content-Length, then silence
        Silent,           // reads the request, never answers
    };
    static constexpr std::chrono::seconds kTrickleLimit{60};

    explicit BadHttpServer(Way way);
    ~BadHttpServer();
    BadHttpServer(const BadHttpServer&) = delete;
    BadHttpServer& operator=(const BadHttpServer&) = delete;
    int port() const { return port_; }

  private:
    void Serve(int connection);
    /// Waits `ms` for the stop pipe; true when the server is to stop.
    bool StopWithin(int ms);

    Way way_;
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

/// A loopback port held, bound and never listening or read, for as long as
/// the object lives: a TCP connection to it is refused and a datagram to it
/// gets no answer. Held rather than released, so that no other test's
/// server can take it meanwhile.
class ClosedPort {
  public:
    enum class Kind { Tcp, Udp };
    explicit ClosedPort(Kind kind = Kind::Tcp);
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace velno::test
