// The Alpaca wire conventions shared by the device and management API:
// parameters (a GET's names matched without regard to case, a PUT's
// exactly, as the API has it), the JSON envelope
// every answer comes in, the error numbers, and the two ways a request can
// fail (an Alpaca error inside a normal answer, or HTTP 400 with a plain
// message for a request that cannot be read).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velno_alpaca {

using Json = nlohmann::json;

/// Alpaca error numbers (the ASCOM exception numbers the API carries).
enum AlpacaError : int {
    kNotImplemented = 0x400,
    kInvalidValue = 0x401,
    kValueNotSet = 0x402,
    kNotConnected = 0x407,
    kParked = 0x408,
    kSlaved = 0x409,
    kInvalidOperation = 0x40B,
    kActionNotImplemented = 0x40C,
    kOperationCancelled = 0x40E,
    kUnspecifiedError = 0x4FF,
};

/// Thrown by a member's code to answer an Alpaca error (HTTP 200).
struct DeviceError {
    int number;
    std::string message;
};

/// Thrown to answer HTTP 400 with `message` as plain text: the request
/// could not be read (a missing parameter, a value that does not parse).
struct BadRequest {
    std::string message;
};

/// How a request's parameter names are matched: a GET's in any case, a
/// PUT's exactly ("rightascension" is no RightAscension there).
enum class NameMatch { AnyCase, Exact };

/// A request's parameters (query string for GET, form body for PUT).
class Parameters {
  public:
    explicit Parameters(NameMatch match = NameMatch::AnyCase) : match_(match) {}
    void Add(const std::string& name, const std::string& value);
    std::optional<std::string> Find(const std::string& name) const;
    /// The value, or BadRequest naming the parameter.
    std::string Text(const std::string& name) const;
    /// A finite number; BadRequest when missing or not a number.
    double Number(const std::string& name) const;
    /// A whole number; BadRequest when missing or not one.
    long long Integer(const std::string& name) const;
    /// "true"/"false" in any case; BadRequest otherwise.
    bool Boolean(const std::string& name) const;
    /// ClientID and ClientTransactionID: unsigned 32-bit numbers; anything
    /// else counts as 0, as the API asks servers to be lenient here.
    std::uint32_t ClientTransactionId() const;
    std::uint32_t ClientId() const;

  private:
    std::string KeyOf(const std::string& name) const;

    NameMatch match_;
    std::map<std::string, std::string> values_;
};

std::string Lower(std::string text);

/// The answer envelope: Value (when there is one), the transaction numbers,
/// ErrorNumber and ErrorMessage.
class Envelope {
  public:
    explicit Envelope(std::uint32_t clientTransactionId);
    void SetValue(Json value) { value_ = std::move(value); }
    void SetError(int number, std::string message);
    std::string Text(std::uint32_t serverTransactionId) const;

  private:
    std::uint32_t clientTransactionId_;
    std::optional<Json> value_;
    int errorNumber_ = 0;
    std::string errorMessage_;
};

/// Server transaction numbers: 1, 2, 3... for the life of the process.
class TransactionCounter {
  public:
    std::uint32_t Next() { return ++last_; }

  private:
    std::atomic<std::uint32_t> last_{0};
};

/// JSON text that survives any bytes in its strings (invalid UTF-8 is
/// replaced, never thrown over).
std::string JsonText(const Json& value);

}  // namespace velno_alpaca
