// The Sky-Watcher motor-controller protocol's bytes, as pure functions:
// frames (":" letter axis data CR), replies ("=" data CR or "!" code CR),
// and the protocol's numbers, hex digits with the LOW byte first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velno::sim::skywatcher {

/// The error codes a controller answers with ("!0\r" ... "!8\r").
enum class Error {
    kUnknownCommand = 0,
    kCommandLength = 1,
    kMotorNotStopped = 2,
    kInvalidCharacter = 3,
    kNotInitialised = 4,
    kDriverSleeping = 5,
    kPecTraining = 7,
    kNoPecData = 8,
};

/// One command as the controller takes it: its letter, the axis ('1', '2'
/// or '3' for both) and the data digits.
struct Command {
    char letter = 0;
    char axis = 0;
    std::string data;
};

/// Cuts a byte stream into frames: from ':' up to CR, without either. Bytes
/// outside a frame are dropped; a ':' inside one starts it afresh.
class Framer {
  public:
    std::vector<std::string> Feed(std::string_view bytes);

  private:
    std::string pending_;
    bool inFrame_ = false;
};

/// Reads one frame (what Framer gives): the command, or the error the
/// controller answers it with (unknown letter, wrong length, a byte that is
/// no hex digit or no axis).
struct Parsed {
    std::optional<Command> command;
    Error error = Error::kUnknownCommand;
};
Parsed ParseFrame(std::string_view frame);

/// The number of data digits command `letter` takes, or nullopt for a
/// letter the controller does not know.
std::optional<size_t> DataLength(char letter);

/// "=" data CR.
std::string Ok(std::string_view data = "");
/// "!" code CR.
std::string Failure(Error error);

/// A 24-bit value as six hex digits, low byte first (0x3C2B1A -> "1A2B3C").
std::string EncodeNumber24(std::uint32_t value);
/// A value of up to 24 bits from 2, 4 or 6 hex digits (either case), low
/// byte first; nullopt for any other text.
std::optional<std::uint32_t> DecodeNumber(std::string_view digits);
/// An 8-bit value as two hex digits.
std::string EncodeNumber8(std::uint32_t value);

/// Positions go over the line offset by this (power-on reads 0x800000).
constexpr std::int32_t kPositionOffset = 0x800000;
/// A signed step count as the line carries it, and back.
std::string EncodePosition(std::int32_t steps);
std::optional<std::int32_t> DecodePosition(std::string_view digits);

}  // namespace velno::sim::skywatcher
