#include "alpaca_client.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

namespace velno::alpaca {
namespace {

constexpr std::size_t kLongestQuotedBody = 200;

// The ClientID: one random number per loaded driver, so that a server can
// tell this client's requests from other clients' (it identifies, it does
// not authenticate).
uint32_t NewClientId() {
    std::random_device random;
    return std::uniform_int_distribution<uint32_t>(1, 0x7FFFFFFF)(random);
}

std::string Hex(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(number));
    return text;
}

// A body quoted in a message: one line, printable, not too long.
std::string Quoted(const std::string& body) {
    std::string text;
    for (char c : body.substr(0, kLongestQuotedBody)) {
        const unsigned char u = static_cast<unsigned char>(c);
        text += u < 0x20 || u == 0x7F ? ' ' : c;
    }
    return body.size() > kLongestQuotedBody ? text + "..." : text;
}

AlpacaReply Failure(std::string error, int errorNumber = 0) {
    AlpacaReply reply;
    reply.errorNumber = errorNumber;
    reply.error = std::move(error);
    return reply;
}

// Ends a request that outlives its time-out. httplib bounds each read and
// write on its own, not the request as a whole: a server that trickles its
// answer a byte at a time would hold the caller for ever. At the deadline
// the watchdog shuts the client's socket down (httplib's stop() is meant to
// be called from another thread), and goes on doing so until the request
// has returned: one still connecting holds the socket's lock until its
// connection time-out, and is ended as soon as it gets the socket.
class Watchdog {
  public:
    Watchdog(httplib::Client& http, std::chrono::milliseconds limit)
        : thread_([this, &http, limit] { Watch(http, limit); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool Fired() const { return fired_; }

  private:
    void Watch(httplib::Client& http, std::chrono::milliseconds limit) {
        constexpr std::chrono::milliseconds kAgain{20};
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return done_; })) {
            return;
        }
        fired_ = true;
        while (!done_) {
            lock.unlock();
            http.stop();
            lock.lock();
            wake_.wait_for(lock, kAgain, [this] { return done_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace

AlpacaReply InterpretReply(int status, const std::string& body) {
    if (status != 200) {
        return Failure("HTTP " + std::to_string(status) + ": " + Quoted(body));
    }
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return Failure("the reply is no Alpaca JSON object: " + Quoted(body));
    }
    const auto number = reply.find("ErrorNumber");
    if (number != reply.end() && !number->is_number_integer()) {
        return Failure("the reply's ErrorNumber is no number: " + Quoted(body));
    }
    const int errorNumber = number != reply.end() ? number->get<int>() : 0;
    if (errorNumber != 0) {
        const auto message = reply.find("ErrorMessage");
        const std::string text = message != reply.end() && message->is_string()
                                     ? message->get<std::string>()
                                     : std::string("(no message)");
        return Failure(Quoted(text) + " (Alpaca error " + Hex(errorNumber) + ")", errorNumber);
    }
    AlpacaReply ok;
    ok.ok = true;
    const auto value = reply.find("Value");
    if (value != reply.end()) {
        ok.value = *value;
    }
    return ok;
}

int Deadline::LeftMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

AlpacaClient::AlpacaClient(const std::string& host, int port)
    : http_(std::make_unique<httplib::Client>(host, port)),
      origin_("http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
              std::to_string(port)),
      clientId_(NewClientId()) {
    http_->set_keep_alive(true);
    // A PUT goes out in two writes (head, form); without this the form
    // may wait for the server's delayed acknowledgement, some 40 ms.
    http_->set_tcp_nodelay(true);
}

AlpacaClient::~AlpacaClient() = default;

void AlpacaClient::Bound(int timeoutMs) {
    const int ms = std::max(timeoutMs, 1);
    const time_t seconds = ms / 1000;
    const time_t micros = (ms % 1000) * 1000;
    http_->set_connection_timeout(seconds, micros);
    http_->set_read_timeout(seconds, micros);
    http_->set_write_timeout(seconds, micros);
}

AlpacaReply AlpacaClient::Get(const std::string& path, int timeoutMs) {
    return Get(path, {}, timeoutMs);
}

AlpacaReply AlpacaClient::Get(const std::string& path, const FormFields& fields, int timeoutMs) {
    httplib::Params query = {{"ClientID", std::to_string(clientId_)},
                             {"ClientTransactionID", std::to_string(NextTransaction())}};
    query.insert(fields.begin(), fields.end());
    return Bounded(timeoutMs, [&] { return http_->Get(path, query, httplib::Headers{}); });
}

AlpacaReply AlpacaClient::Put(const std::string& path, FormFields fields, int timeoutMs) {
    fields.emplace_back("ClientID", std::to_string(clientId_));
    fields.emplace_back("ClientTransactionID", std::to_string(NextTransaction()));
    httplib::Params form;
    for (auto& [name, value] : fields) {
        form.emplace(std::move(name), std::move(value));
    }
    return Bounded(timeoutMs, [&] { return http_->Put(path, form); });
}

AlpacaReply AlpacaClient::Bounded(int timeoutMs, const std::function<httplib::Result()>& request) {
    Bound(timeoutMs);
    bool late = false;
    httplib::Result result = [&] {
        const Watchdog watchdog(*http_, std::chrono::milliseconds(std::max(timeoutMs, 1)));
        httplib::Result answer = request();
        late = watchdog.Fired();
        return answer;
    }();
    if (!result) {
        const std::string why = late ? "none complete within " + std::to_string(timeoutMs) + " ms"
                                     : httplib::to_string(result.error());
        return Failure("no answer from " + origin_ + " (" + why + ")");
    }
    return InterpretReply(result->status, result->body);
}

}  // namespace velno::alpaca
