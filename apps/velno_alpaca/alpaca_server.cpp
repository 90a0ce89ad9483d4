// Routing and limits of the HTTP server.
#include "alpaca_server.h"

#include <chrono>
#include <random>
#include <regex>

#include "listen_socket.h"
#include "request_origin.h"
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

Parameters ParametersOf(const httplib::Request& request, NameMatch match = NameMatch::AnyCase) {
    Parameters parameters(match);
    for (const auto& [name, value] : request.params) {
        parameters.Add(name, value);
    }
    return parameters;
}

void Plain(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", kPlain);
}

std::optional<std::string> Header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) {
        return std::nullopt;
    }
    return request.get_header_value(name);
}

}  // namespace

AlpacaServer::AlpacaServer(TelescopeDevice& device, velno::programs::LibraryWorker& worker,
                           ServerHost& host, ServerDescription description, HttpLimits limits)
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
    http_.set_socket_options([this](socket_t socket) {
        SetListenSocketOptions(socket);
        boundSocket_ = socket;
    });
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
        if (!Refused(request, response, true)) {
            ServeSetup(request, response, true);
        }
    });
}

// A server on loopback answers only requests that name this machine by a
// loopback literal, so that a web page cannot reach it through a name it
// rebinds to 127.0.0.1. A request without Host cannot come from a browser.
// What changes anything must come from no browser or from the server's own
// pages.
bool AlpacaServer::Refused(const httplib::Request& request, httplib::Response& response,
                           bool changes) const {
    const std::optional<std::string> host = Header(request, "Host");
    if (loopbackOnly_ && host && !IsLoopbackHostLiteral(*host)) {
        Plain(response, 403,
              "This server answers only requests addressed to this machine by 127.0.0.1, "
              "localhost or [::1].");
        return true;
    }
    if (changes && !IsSameOriginRequest(Header(request, "Origin"),
                                        Header(request, "Sec-Fetch-Site"), host.value_or(""))) {
        Plain(response, 403, "Refused: the request came from another site's page.");
        return true;
    }
    return false;
}

void AlpacaServer::Serve(const httplib::Request& request, httplib::Response& response,
                         Method method) {
    if (Refused(request, response, method == Method::Put)) {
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
    const Parameters parameters =
        ParametersOf(request, method == Method::Put ? NameMatch::Exact : NameMatch::AnyCase);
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

// The form is refused from the moment a connect starts: whether the
// telescope is idle is asked on the library's thread, in the same job as
// the dialog, so a connect is either wholly before the change or after it.
void AlpacaServer::ServeSetup(const httplib::Request& request, httplib::Response& response,
                              bool submit) {
    std::string notice;
    if (submit) {
        const Parameters form = ParametersOf(request);
        if (form.Find("token") != formToken_) {
            response.status = 403;
            notice = "The form has expired or did not come from this server; it was reloaded.";
        } else {
            const SetupResult result =
                ApplySetup(worker_, host_, form.Find("driver").value_or(""),
                           form.Find("port").value_or(""), [this] { return device_.Idle(); });
            response.status = result.inUse ? 409 : result.stored ? 200 : 400;
            notice = result.inUse    ? "Not saved: the telescope is connected or connecting."
                     : result.stored ? "Saved. The choice applies from the next connection."
                                     : "Not saved: " + result.message;
        }
    }
    const bool idle = device_.Idle();
    std::optional<SetupState> state = SetupState{};
    if (idle) {
        state = ReadSetup(worker_, host_);
    }
    if (!state) {
        response.status = 503;
        notice = "The telescope is busy with other requests; reload the page.";
    }
    response.set_content(SetupFormPage(state, formToken_, notice, !idle), kHtml);
}

bool AlpacaServer::Start(const ListenAddress& address, std::string& error) {
    if (!http_.bind_to_port(address.host.c_str(), address.port)) {
        error = "cannot listen on " + address.Text() +
                " (in use, or not an address of this "
                "machine)";
        return false;
    }
    const std::optional<bool> loopback = BoundToLoopback(boundSocket_);
    if (!loopback) {
        error = "cannot read the address " + address.Text() + " was bound to";
        return false;
    }
    loopbackOnly_ = *loopback;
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
