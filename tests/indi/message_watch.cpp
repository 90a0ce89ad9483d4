#include "message_watch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace velno::test {
namespace {

// The entities the server escapes inside an attribute.
std::string Unescaped(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            const std::string e(entity);
            if (text.compare(i, e.size(), e) == 0) {
                out += c;
                i += e.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

MessageWatch::MessageWatch(int port, const std::string& device) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot reach indiserver");
    }
    const std::string request = "<getProperties version=\"1.7\" device=\"" + device + "\"/>\n";
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        throw std::runtime_error("cannot ask indiserver");
    }
}

MessageWatch::~MessageWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void MessageWatch::Drain(double seconds) {
    // Waits for the first chunk only, then takes whatever else is waiting.
    int waitMs = static_cast<int>(seconds * 1000);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) {
            return;
        }
        char buffer[65536];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        received_.append(buffer, static_cast<size_t>(n));
        waitMs = 0;
    }
}

std::string MessageWatch::Messages() {
    Drain(0);
    std::string texts;
    const std::string key = " message=\"";
    for (size_t at = received_.find(key); at != std::string::npos;
         at = received_.find(key, at + 1)) {
        const size_t start = at + key.size();
        const size_t end = received_.find('"', start);
        if (end == std::string::npos) {
            break;
        }
        texts += Unescaped(received_.substr(start, end - start)) + "\n";
    }
    return texts;
}

bool MessageWatch::WaitFor(const std::string& text, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (Messages().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Drain(0.1);
    }
    return true;
}

bool MessageWatch::WaitForState(const std::string& property, const std::string& state,
                                double seconds) {
    const std::string name = " name=\"" + property + "\"";
    const std::string wanted = " state=\"" + state + "\"";
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (size_t from = 0;;) {
        // Each update is a <set...Vector ...> tag: its attributes end at '>'.
        for (size_t at = received_.find("<set", from); at != std::string::npos;
             at = received_.find("<set", at + 1)) {
            const size_t end = received_.find('>', at);
            if (end == std::string::npos) {
                break;
            }
            const std::string tag = received_.substr(at, end - at);
            if (tag.find(name) != std::string::npos && tag.find(wanted) != std::string::npos) {
                return true;
            }
            from = end;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Drain(0.1);
    }
}

}  // namespace velno::test
