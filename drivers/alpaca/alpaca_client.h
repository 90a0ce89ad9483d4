// One Alpaca device over HTTP: the request forms of the Alpaca API (GET with
// a query, PUT form-encoded, ClientID and ClientTransactionID on each) and
// the reply's envelope (Value, ErrorNumber, ErrorMessage). Every request is
// bounded by the time-out it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Client;
class Result;
}  // namespace httplib

namespace velno::alpaca {

/// Alpaca's error numbers the driver tells apart.
constexpr int kNotImplemented = 0x400;
constexpr int kInvalidValue = 0x401;

struct AlpacaReply {
    bool ok = false;
    nlohmann::json value;  // the reply's Value (null when it has none)
    int errorNumber = 0;   // the device's ErrorNumber, 0 for a transport or HTTP failure
    std::string error;     // what went wrong, for the user
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class AlpacaClient {
  public:
    AlpacaClient(const std::string& host, int port);
    ~AlpacaClient();
    AlpacaClient(const AlpacaClient&) = delete;
    AlpacaClient& operator=(const AlpacaClient&) = delete;

    /// GET `path` (e.g. "/api/v1/telescope/0/rightascension").
    AlpacaReply Get(const std::string& path, int timeoutMs);
    /// GET `path` with `fields` in its query (Axis=0, say).
    AlpacaReply Get(const std::string& path, const FormFields& fields, int timeoutMs);
    /// PUT `path` with `fields` form-encoded.
    AlpacaReply Put(const std::string& path, FormFields fields, int timeoutMs);

    /// "http://host:port", for messages.
    const std::string& Origin() const { return origin_; }

  private:
    void Bound(int timeoutMs);
    /// Runs `request` with every wait bounded by `timeoutMs`, and the
    /// whole of it too.
    AlpacaReply Bounded(int timeoutMs, const std::function<httplib::Result()>& request);
    uint32_t NextTransaction() { return ++transaction_; }

    std::unique_ptr<httplib::Client> http_;
    std::string origin_;
    uint32_t clientId_;
    uint32_t transaction_ = 0;
};

/// One time-out shared by a series of requests (opening a session: discovery,
/// the servers' lists, the device's own answers): each request gets what is
/// left of it, so the series as a whole keeps to the time-out.
class Deadline {
  public:
    explicit Deadline(int timeoutMs)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
    /// Milliseconds left; 0 once passed.
    int LeftMs() const;

  private:
    std::chrono::steady_clock::time_point end_;
};

/// The reply's envelope read from an HTTP status and body (pure; the tests
/// and AlpacaClient use it).
AlpacaReply InterpretReply(int status, const std::string& body);

}  // namespace velno::alpaca
