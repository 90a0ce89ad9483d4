// The Host and Origin checks.
#include "request_origin.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace velno_alpaca {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool AllDigits(const std::string& text, size_t longest) {
    return !text.empty() && text.size() <= longest &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Four decimal numbers of 0 to 255, the first 127.
bool IsLoopbackDottedQuad(const std::string& text) {
    const std::vector<std::string> parts = Split(text, '.');
    if (parts.size() != 4) {
        return false;
    }
    for (const std::string& part : parts) {
        if (!AllDigits(part, 3) || std::stoi(part) > 255) {
            return false;
        }
    }
    return std::stoi(parts[0]) == 127;
}

}  // namespace

bool IsLoopbackHostLiteral(const std::string& header) {
    const std::string host = Lower(header);
    std::string name = host;
    std::string port;
    if (host.rfind("[::1]", 0) == 0) {
        name = "[::1]";
        port = host.substr(name.size());
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon);
    }
    if (!port.empty() && (port[0] != ':' || !AllDigits(port.substr(1), 5))) {
        return false;
    }
    return name == "localhost" || name == "[::1]" || IsLoopbackDottedQuad(name);
}

bool IsSameOriginRequest(const std::optional<std::string>& origin,
                         const std::optional<std::string>& secFetchSite, const std::string& host) {
    if (secFetchSite && *secFetchSite != "same-origin" && *secFetchSite != "none") {
        return false;
    }
    return !origin || (!host.empty() && Lower(*origin) == "http://" + Lower(host));
}

}  // namespace velno_alpaca
