// Parameters and answer envelopes of the Alpaca API.
#include "alpaca_protocol.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velno_alpaca {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Parameters::KeyOf(const std::string& name) const {
    return match_ == NameMatch::AnyCase ? Lower(name) : name;
}

void Parameters::Add(const std::string& name, const std::string& value) {
    // The first of repeated names counts, as a form's first field would.
    values_.emplace(KeyOf(name), value);
}

std::optional<std::string> Parameters::Find(const std::string& name) const {
    auto found = values_.find(KeyOf(name));
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string Parameters::Text(const std::string& name) const {
    auto value = Find(name);
    if (!value) {
        for (const auto& [given, ignored] : values_) {
            if (Lower(given) == Lower(name)) {
                throw BadRequest{"Missing parameter " + name + " (a PUT's parameter names are " +
                                 "case-sensitive; " + given + " is not " + name + ")."};
            }
        }
        throw BadRequest{"Missing parameter " + name + "."};
    }
    return *value;
}

double Parameters::Number(const std::string& name) const {
    const std::string text = Text(name);
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod reads the C locale's decimal point: the process never sets
    // another locale.
    const double value = std::strtod(begin, &end);
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' ||
        errno == ERANGE || !std::isfinite(value)) {
        throw BadRequest{"Parameter " + name + " is not a number."};
    }
    return value;
}

long long Parameters::Integer(const std::string& name) const {
    const std::string text = Text(name);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' ||
        errno == ERANGE) {
        throw BadRequest{"Parameter " + name + " is not a whole number."};
    }
    return value;
}

bool Parameters::Boolean(const std::string& name) const {
    const std::string text = Lower(Text(name));
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    throw BadRequest{"Parameter " + name + " is neither True nor False."};
}

namespace {

std::uint32_t Unsigned32(const std::optional<std::string>& text) {
    if (!text || text->empty() || !std::isdigit(static_cast<unsigned char>((*text)[0]))) {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value > std::numeric_limits<std::uint32_t>::max()) {
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t Parameters::ClientTransactionId() const {
    return Unsigned32(Find("ClientTransactionID"));
}

std::uint32_t Parameters::ClientId() const {
    return Unsigned32(Find("ClientID"));
}

Envelope::Envelope(std::uint32_t clientTransactionId) : clientTransactionId_(clientTransactionId) {}

void Envelope::SetError(int number, std::string message) {
    errorNumber_ = number;
    errorMessage_ = std::move(message);
    value_.reset();
}

std::string Envelope::Text(std::uint32_t serverTransactionId) const {
    Json body = Json::object();
    if (value_) {
        body["Value"] = *value_;
    }
    body["ClientTransactionID"] = clientTransactionId_;
    body["ServerTransactionID"] = serverTransactionId;
    body["ErrorNumber"] = errorNumber_;
    body["ErrorMessage"] = errorMessage_;
    return JsonText(body);
}

std::string JsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velno_alpaca
