#include "fake_alpaca.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace velno::test {
namespace {

/// Wakes `thread` through the stop pipe, waits for it, and closes the
/// socket and both ends of the pipe.
void StopAndClose(std::thread& thread, const int (&stopPipe)[2], int fd) {
    if (write(stopPipe[1], "x", 1) != 1) {
        // the thread also ends when the descriptors close below
    }
    // The join comes before the closes because the thread still polls these descriptors. Closed
    // earlier, their numbers could be reused by another socket while the thread is using them.
    thread.join();
    close(fd);
    close(stopPipe[0]);
    close(stopPipe[1]);
}

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// httplib fills params from the query string and from a body declared as a URL-encoded form. A
// body sent without that content type leaves params empty, so it is parsed here as the same
// name=value text.
std::map<std::string, std::string> FieldsOf(const httplib::Request& request) {
    httplib::Params params = request.params;
    if (params.empty() && !request.body.empty()) {
        httplib::detail::parse_query_text(request.body, params);
    }
    // Params may hold a name several times but the map holds it once, so a repeated field is
    // reduced to a single value.
    return {params.begin(), params.end()};
}

// Reads `name` case-blind, as the API's parameter names are.
std::string Field(const std::map<std::string, std::string>& fields, const std::string& name) {
    for (const auto& [key, value] : fields) {
        if (Lower(key) == Lower(name)) {
            return value;
        }
    }
    // A missing field reads the same as an empty one. Answer relies on this for requests that
    // carry no transaction number or no axis.
    return "";
}

}  // namespace

FakeAlpacaTelescope::FakeAlpacaTelescope() : server_(std::make_unique<httplib::Server>()) {
    // The starting state of the mount. Keys are in lower case because the handler lowers the
    // member name from the path before looking it up here.
    values_ = {{"connected", false},   {"rightascension", 5.5}, {"declination", -12.25},
               {"altitude", 40.0},     {"azimuth", 120.0},      {"equatorialsystem", 1},
               {"canslewasync", true}, {"canslew", true},       {"cansync", true},
               {"canpark", true},      {"canunpark", true},     {"cansettracking", true},
               {"tracking", true},     {"slewing", false},      {"atpark", false}};
    // Motion beyond goto: a mount that moves either axis from 0 to 4 deg/s
    // and guides at half the sidereal rate.
    values_.insert({{"canmoveaxis", true},
                    {"axisrates", nlohmann::json::array({{{"Minimum", 0.0}, {"Maximum", 4.0}}})},
                    {"canpulseguide", true},
                    {"ispulseguiding", false},
                    {"cansetguiderates", true},
                    {"guideraterightascension", 0.5 * 15.041 / 3600},
                    {"guideratedeclination", 0.5 * 15.041 / 3600},
                    {"trackingrates", nlohmann::json::array({0, 1, 2})},
                    {"trackingrate", 0},
                    {"sideofpier", 0},
                    {"canfindhome", true},
                    {"athome", false}});
    // Runs on httplib's worker threads, so several requests can be in Answer at once. The member
    // name is matched in any letter case, but the rest of the path must match the pattern as
    // written.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        int status = 200;
        std::string body;
        std::string type = "application/json";
        Answer(request.method, std::stoi(request.matches[1]), Lower(request.matches[2]),
               FieldsOf(request), status, body, type);
        response.status = status;
        response.set_content(body, type.c_str());
    };
    server_->Get(R"(/api/v1/telescope/(\d+)/([A-Za-z]+))", handler);
    server_->Put(R"(/api/v1/telescope/(\d+)/([A-Za-z]+))", handler);
    server_->Get("/management/v1/configureddevices", [this](const httplib::Request&,
                                                            httplib::Response& response) {
        // ServeAsDevice may change device_ from the test thread while this list is being built.
        std::lock_guard<std::mutex> lock(mutex_);
        // A camera stands first, so a client that takes the first entry without checking its type
        // gets the wrong device.
        const nlohmann::json devices = {{{"DeviceName", "Fake camera"},
                                         {"DeviceType", "Camera"},
                                         {"DeviceNumber", 0},
                                         {"UniqueID", "c"}},
                                        {{"DeviceName", "Fake mount"},
                                         {"DeviceType", "telescope"},
                                         {"DeviceNumber", device_},
                                         {"UniqueID", "t"}}};
        response.set_content(nlohmann::json{{"Value", devices}, {"ErrorNumber", 0}}.dump(),
                             "application/json");
    });
    // An answer goes out in two writes (head, body); without this the body
    // waits for the client's delayed acknowledgement, some 40 ms a request.
    server_->set_tcp_nodelay(true);
    // Binding happens here and not in the thread, so the port number is known, and a failure can
    // be thrown, before anything runs.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the fake Alpaca server could not listen");
    }
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Lets the wait below finish even if listening fails at once, when is_running() might
        // never be seen as true.
        listenEnded_ = true;
    });
    // httplib's stop() ends only an accept loop that has begun; a test that
    // never sends a request (an absent server, say) would otherwise end
    // before it began and the destructor would wait for ever in the join.
    while (!server_->is_running() && !listenEnded_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The handlers use this object's members, so the thread has to be finished before those are
// destroyed. A request still held by HangOn delays the join until its sleep is over.
FakeAlpacaTelescope::~FakeAlpacaTelescope() {
    server_->stop();
    thread_.join();
}

// Member names here and in the fault setters below must be in lower case, as Answer sees them. A
// name such as "canmoveaxis:1" sets the value for axis 1 alone, and the other axes keep the one
// under "canmoveaxis".
void FakeAlpacaTelescope::Set(const std::string& member, nlohmann::json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[member] = std::move(value);
}

nlohmann::json FakeAlpacaTelescope::Value(const std::string& member) {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_[member];
}

// Clears both kinds of error for the member. Raw answers and delays set for it stay in force.
void FakeAlpacaTelescope::Recover(const std::string& member) {
    std::lock_guard<std::mutex> lock(mutex_);
    alpacaErrors_.erase(member);
    httpErrors_.erase(member);
}

// The failure travels inside a normal reply with HTTP status 200. FailWith("park", 1025, "no")
// makes a park request answer ErrorNumber 1025, and "atpark" keeps its value because ApplyPut is
// not reached.
void FakeAlpacaTelescope::FailWith(const std::string& member, int errorNumber,
                                   const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    alpacaErrors_[member] = {errorNumber, message};
}

// The reply is plain text with the given status and no JSON envelope. It takes precedence over
// AnswerRaw and FailWith for the same member.
void FakeAlpacaTelescope::FailHttp(const std::string& member, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    httpErrors_[member] = {status, body};
}

// The body goes out unchanged with status 200 and the JSON content type, so it can be malformed
// JSON or lack expected fields.
void FakeAlpacaTelescope::AnswerRaw(const std::string& member, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    raw_[member] = body;
}

void FakeAlpacaTelescope::HangOn(const std::string& member, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    hangs_[member] = delay;
}

void FakeAlpacaTelescope::ServeAsDevice(int device) {
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = device;
}

std::vector<AlpacaRequest> FakeAlpacaTelescope::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<AlpacaRequest> FakeAlpacaTelescope::RequestsOf(const std::string& member) {
    std::vector<AlpacaRequest> of;
    // Works on the copy Requests() returns. That call takes mutex_ itself, so locking it here as
    // well would deadlock.
    for (const auto& request : Requests()) {
        if (request.member == member) {
            of.push_back(request);
        }
    }
    return of;
}

// Called by Answer with mutex_ already held, so it must not lock again. A PUT of a member not
// named here changes nothing and still gets a success reply.
void FakeAlpacaTelescope::ApplyPut(const std::string& member,
                                   const std::map<std::string, std::string>& fields) {
    if (member == "connected" || member == "tracking") {
        // "True" and "true" both give true; any other text, or a missing field, gives false.
        values_[member] = Lower(Field(fields, member)) == "true";
    } else if (member == "slewtocoordinatesasync" || member == "slewtocoordinates" ||
               member == "synctocoordinates") {
        // The mount is there at once: enough for a driver's view.
        values_["rightascension"] = std::stod(Field(fields, "RightAscension"));
        values_["declination"] = std::stod(Field(fields, "Declination"));
    } else if (member == "park" || member == "unpark") {
        values_["atpark"] = member == "park";
    } else if (member == "moveaxis") {
        // Any rate other than zero, negative ones included, counts as moving. The axis is not
        // looked at, so the latest rate alone decides.
        values_["slewing"] = std::stod(Field(fields, "Rate")) != 0.0;
    } else if (member == "pulseguide") {
        // No timer ends the pulse: the value stays true until the test sets it to false.
        values_["ispulseguiding"] = true;
    } else if (member == "guideraterightascension" || member == "guideratedeclination") {
        values_[member] = std::stod(Field(fields, member));
    } else if (member == "trackingrate") {
        values_[member] = std::stoi(Field(fields, member));
    } else if (member == "findhome") {
        values_["athome"] = true;
    }
}

void FakeAlpacaTelescope::Answer(const std::string& method, int device, const std::string& member,
                                 const std::map<std::string, std::string>& fields, int& status,
                                 std::string& body, std::string& contentType) {
    std::chrono::milliseconds hang{0};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the delay and before any fault, so a test finds the request even if the
        // client gave up waiting or was refused.
        requests_.push_back({method, member, device, fields});
        auto found = hangs_.find(member);
        if (found != hangs_.end()) {
            hang = found->second;
        }
    }
    // Slept without the lock, so other requests and the test's own calls go on meanwhile. Settings
    // are read after the sleep, so a change made during it still affects this answer.
    std::this_thread::sleep_for(hang);
    std::lock_guard<std::mutex> lock(mutex_);
    // From here the first case that applies wins: wrong device, HTTP error, raw body, error in the
    // envelope, and last the normal answer.
    if (device != device_) {
        status = 400;
        contentType = "text/plain";
        body = "no such device";
        return;
    }
    if (auto http = httpErrors_.find(member); http != httpErrors_.end()) {
        status = http->second.first;
        contentType = "text/plain";
        body = http->second.second;
        return;
    }
    if (auto raw = raw_.find(member); raw != raw_.end()) {
        body = raw->second;
        return;
    }
    // The leading "0" lets a missing transaction number parse: "" becomes "0" and gives 0, while
    // "42" becomes "042", read as decimal, and gives 42.
    nlohmann::json reply = {
        {"ClientTransactionID", std::stoul("0" + Field(fields, "ClientTransactionID"))},
        {"ServerTransactionID", ++serverTransaction_},
        {"ErrorNumber", 0},
        {"ErrorMessage", ""}};
    if (auto error = alpacaErrors_.find(member); error != alpacaErrors_.end()) {
        reply["ErrorNumber"] = error->second.first;
        reply["ErrorMessage"] = error->second.second;
    } else if (method == "PUT") {
        // Being in the else branch means a PUT that is set to fail leaves the mount's state
        // untouched.
        ApplyPut(member, fields);
    } else if (auto axis = values_.find(member + ":" + Field(fields, "Axis"));
               axis != values_.end()) {
        reply["Value"] = axis->second;  // a member of one axis, set as "member:N"
    } else if (auto value = values_.find(member); value != values_.end()) {
        reply["Value"] = value->second;
    } else {
        // A GET for a name with no value gets this error inside a reply with HTTP status 200, as
        // FailWith's errors do.
        reply["ErrorNumber"] = 0x400;
        reply["ErrorMessage"] = member + " is not implemented";
    }
    body = reply.dump();
}

FakeDiscoveryResponder::FakeDiscoveryResponder(int alpacaPort)
    : FakeDiscoveryResponder(std::vector<int>{alpacaPort}) {}

FakeDiscoveryResponder::FakeDiscoveryResponder(std::vector<int> alpacaPorts) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so the system chooses a free one; getsockname then writes the chosen
    // port back into it.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(stopPipe_) != 0) {
        throw std::runtime_error("the discovery responder could not start");
    }
    port_ = ntohs(address.sin_port);
    // The port list is captured by value because the thread outlives the constructor's argument.
    thread_ = std::thread([this, alpacaPorts] {
        for (;;) {
            pollfd ready[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            // Waits without a time limit for a datagram or the stop byte. Stop is checked first,
            // so pending datagrams do not delay the end.
            if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) {
                return;
            }
            char buffer[256];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            // The datagram must match exactly in length and text; a trailing newline or zero byte
            // is enough for it to be ignored.
            if (got <= 0 || std::string(buffer, static_cast<size_t>(got)) != "alpacadiscovery1") {
                continue;
            }
            // One probe gets a separate datagram for each port, as if several servers had
            // answered. Port 11111 gives {"AlpacaPort":11111}.
            for (int alpacaPort : alpacaPorts) {
                const std::string answer = "{\"AlpacaPort\":" + std::to_string(alpacaPort) + "}";
                sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       fromLength);
            }
        }
    });
}

FakeDiscoveryResponder::~FakeDiscoveryResponder() {
    StopAndClose(thread_, stopPipe_, fd_);
}

BadHttpServer::BadHttpServer(Way way) : way_(way) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(stopPipe_) != 0) {
        throw std::runtime_error("the misbehaving HTTP server could not start");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        for (;;) {
            pollfd ready[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (poll(ready, 2, -1) < 0 || ready[1].revents != 0) {
                return;
            }
            // Connections are served one at a time on this thread; later ones wait in the listen
            // queue until Serve returns.
            const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                Serve(connection);
                close(connection);
            }
        }
    });
}

BadHttpServer::~BadHttpServer() {
    StopAndClose(thread_, stopPipe_, fd_);
}

// Serves as both the pause between steps and the stop check. It polls without reading, so the stop
// byte stays in the pipe and the accept loop sees it too. A poll error also counts as a stop.
bool BadHttpServer::StopWithin(int ms) {
    pollfd stop = {stopPipe_[0], POLLIN, 0};
    return poll(&stop, 1, ms) != 0;
}

void BadHttpServer::Serve(int connection) {
    // The request: whatever its first read brings is enough here.
    pollfd request = {connection, POLLIN, 0};
    char buffer[4096];
    if (poll(&request, 1, 5000) <= 0 || recv(connection, buffer, sizeof buffer, 0) <= 0) {
        return;
    }
    // MSG_NOSIGNAL turns a write to a departed client into an error return; otherwise SIGPIPE
    // would end the whole test process. A partial write counts as failure too.
    auto send = [connection](const std::string& bytes) {
        return ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    };
    // The blank line that ends the headers is left out, so trickled bytes can go on extending the
    // X-Slow value. The short body promises 100 bytes and sends 13, then the connection stays
    // open. Any other way sends nothing at all.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const bool started = way_ == Way::TrickledHeaders ? send(head + "X-Slow: ")
                         : way_ == Way::TrickledBody ? send(head + "Content-Length: 100000\r\n\r\n")
                         : way_ == Way::ShortBody
                             ? send(head + "Content-Length: 100\r\n\r\n{\"Value\":true")
                             : true;
    const bool trickles = way_ == Way::TrickledHeaders || way_ == Way::TrickledBody;
    // One byte a fifth of a second: each read waits far less than any
    // time-out, and the whole never ends while the client stays.
    const auto end = std::chrono::steady_clock::now() + kTrickleLimit;
    while (started && std::chrono::steady_clock::now() < end && !StopWithin(200)) {
        // When nothing is trickled, the read detects the client leaving: 0 means it closed the
        // connection, while -1 with no data waiting means it is still there.
        if (trickles ? !send("a") : recv(connection, buffer, sizeof buffer, MSG_DONTWAIT) == 0) {
            return;  // the client has gone
        }
    }
}

// The port is bound but never listened on or read. A TCP connection to it is refused, and a UDP
// datagram gets no answer. Keeping the socket open stops the system from giving the port to
// someone else during the test.
ClosedPort::ClosedPort(Kind kind) {
    fd_ = socket(AF_INET, (kind == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port could be reserved");
    }
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    close(fd_);
}

}  // namespace velno::test
