// Routing and limits of the HTTP server.
#include "alpaca_server.h"

#include <chrono>
#include <random>
#include <regex>

#include "setup_page.h"

namespace velno_alpaca {
namespace {

const char* const kJson = "application/json";
const char* const kPlain = "text/plain; charset=utf-8";
const char* const kHtml = "text/html; charset=utf-8";
const char* const kSetupIndex = "/setup";
const char* const kSetupForm = "/setup/v1/telescope/0/setup";

std::string RandomToken() {
    std::random_device entropy;
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) {
        token += kDigits[entropy() & 0xF];
    }
    return token;
}

Parameters ParametersOf(const httplib::Request& request) {
    Parameters parameters;
    for (const auto& [name, value] : request.params) {
        parameters.Add(name, value);
    }
    return parameters;
}

void Plain(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", kPlain);
}

// The host part of a Host header: "127.0.0.1", "localhost", "::1".
std::string HostPart(const std::string& header) {
    if (!header.empty() && header.front() == '[') {
        const size_t close = header.find(']');
        return close == std::string::npos ? header : header.substr(1, close - 1);
    }
    return header.substr(0, header.find(':'));
}

}  // namespace

AlpacaServer::AlpacaServer(TelescopeDevice& device, TelescopeWorker& worker, ServerHost& host,
                           ServerDescription description, HttpLimits limits)
    : device_(device),
      worker_(worker),
      host_(host),
      description_(std::move(description)),
      limits_(limits),
      formToken_(RandomToken()) {
    const size_t threads = limits_.threads;
    http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_.set_payload_max_length(limits_.maxBody);
    http_.set_read_timeout(limits_.readTimeoutSeconds, 0);
    http_.set_write_timeout(limits_.writeTimeoutSeconds, 0);
    http_.set_keep_alive_timeout(limits_.keepAliveSeconds);
    http_.set_keep_alive_max_count(limits_.keepAliveRequests);
    // An answer goes out in two writes (head, body); without this the second
    // waits for the client's delayed acknowledgement, about 40 ms.
    http_.set_tcp_nodelay(true);
    Route();
}

AlpacaServer::~AlpacaServer() {
    Stop();
}

void AlpacaServer::Route() {
    http_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Serve(request, response, Method::Get);
    });
    http_.Put(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Serve(request, response, Method::Put);
    });
    http_.Post(kSetupForm, [this](const httplib::Request& request, httplib::Response& response) {
        if (!HostHeaderAllowed(request)) {
            Plain(response, 403, "This server answers only requests addressed to this machine.");
            return;
        }
        ServeSetup(request, response, true);
    });
}

// A server on loopback answers only requests that name a loopback host, so
// that a web page cannot reach it through a name it rebinds to 127.0.0.1.
bool AlpacaServer::HostHeaderAllowed(const httplib::Request& request) const {
    if (!loopbackOnly_) {
        return true;
    }
    const std::string host = HostPart(request.get_header_value("Host"));
    return host.empty() || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

void AlpacaServer::Serve(const httplib::Request& request, httplib::Response& response,
                         Method method) {
    if (!HostHeaderAllowed(request)) {
        Plain(response, 403, "This server answers only requests addressed to this machine.");
        return;
    }
    try {
        if (request.path.rfind("/api/", 0) == 0) {
            ServeApi(request, response, method);
        } else if (request.path.rfind("/management/", 0) == 0) {
            ServeManagement(request, response, method);
        } else if (method == Method::Get &&
                   (request.path == kSetupIndex || request.path == "/setup/")) {
            response.set_content(SetupIndexPage(), kHtml);
        } else if (method == Method::Get && request.path == kSetupForm) {
            ServeSetup(request, response, false);
        } else {
            Plain(response, 404, "Nothing here. The telescope is /api/v1/telescope/0/.");
        }
    } catch (const BadRequest& bad) {
        Plain(response, 400, bad.message);
    }
}

void AlpacaServer::ServeApi(const httplib::Request& request, httplib::Response& response,
                            Method method) {
    static const std::regex kPath("/api/v1/([a-z]+)/([0-9]+)/([a-z]+)");
    std::smatch parts;
    if (!std::regex_match(request.path, parts, kPath)) {
        throw BadRequest{"Not an Alpaca device path: /api/v1/telescope/0/<member>, in lower case."};
    }
    if (parts[1] != "telescope" || parts[2] != "0") {
        throw BadRequest{"No such device: this server has telescope 0 only."};
    }
    const std::string member = parts[3];
    if (!device_.Knows(method, member)) {
        throw BadRequest{"Telescope has no member " + member + " for " +
                         (method == Method::Get ? "GET" : "PUT") + "."};
    }
    const Parameters parameters = ParametersOf(request);
    Envelope envelope(parameters.ClientTransactionId());
    device_.Answer(method, member, parameters, envelope);
    response.set_content(envelope.Text(transactions_.Next()), kJson);
}

void AlpacaServer::ServeManagement(const httplib::Request& request, httplib::Response& response,
                                   Method method) {
    const std::optional<Json> value =
        method == Method::Get ? ManagementValue(request.path, description_) : std::nullopt;
    if (!value) {
        throw BadRequest{
            "No such management member (GET /management/apiversions, "
            "/management/v1/description, /management/v1/configureddevices)."};
    }
    const Parameters parameters = ParametersOf(request);
    Envelope envelope(parameters.ClientTransactionId());
    envelope.SetValue(*value);
    response.set_content(envelope.Text(transactions_.Next()), kJson);
}

void AlpacaServer::ServeSetup(const httplib::Request& request, httplib::Response& response,
                              bool submit) {
    std::string notice;
    if (submit && !device_.Connected()) {
        const Parameters form = ParametersOf(request);
        if (form.Find("token") != formToken_) {
            response.status = 403;
            notice = "The form has expired or did not come from this server; it was reloaded.";
        } else {
            const SetupResult result = ApplySetup(worker_, host_, form.Find("driver").value_or(""),
                                                  form.Find("port").value_or(""));
            response.status = result.stored ? 200 : 400;
            notice = result.stored ? "Saved. The choice applies from the next connection."
                                   : "Not saved: " + result.message;
        }
    }
    const bool connected = device_.Connected();
    if (submit && connected) {
        response.status = 409;
    }
    std::optional<SetupState> state = SetupState{};
    if (!connected) {
        state = ReadSetup(worker_, host_);
    }
    if (!state) {
        response.status = 503;
        notice = "The telescope is busy with other requests; reload the page.";
    }
    response.set_content(SetupFormPage(state, formToken_, notice, connected), kHtml);
}

bool AlpacaServer::Start(const ListenAddress& address, std::string& error) {
    loopbackOnly_ = address.LoopbackOnly();
    if (!http_.bind_to_port(address.host.c_str(), address.port)) {
        error = "cannot listen on " + address.Text() +
                " (in use, or not an address of this "
                "machine)";
        return false;
    }
    thread_ = std::thread([this] {
        http_.listen_after_bind();
        ended_ = true;
    });
    // httplib's stop() ends only an accept loop that has begun: a Stop()
    // before the thread got that far would leave it accepting and the join
    // waiting for ever. Start returns once the loop runs (or has ended).
    while (!http_.is_running() && !ended_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void AlpacaServer::Stop() {
    http_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool AlpacaServer::Ended() const {
    return ended_;
}

}  // namespace velno_alpaca
