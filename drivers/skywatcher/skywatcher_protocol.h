// The Sky-Watcher motor-controller protocol as the driver speaks it, as pure
// functions: commands (":" letter axis data CR), replies ("=" data CR, or
// "!" and an error digit), 24-bit numbers as six hex digits LOW byte first,
// positions offset by 0x800000, and the status word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velno::skywatcher {

/// The two axes: RA (or azimuth) and Dec (or altitude).
enum class Axis { kFirst = 1, kSecond = 2 };

/// ":" letter axis data CR.
std::string CommandText(char letter, Axis axis, std::string_view data = "");

/// A reply, read up to and including its CR.
struct Reply {
    bool ok = false;   // "=": the data follows; "!": `error` holds the digit
    std::string data;  // without '=' and CR
    int error = -1;
};
/// nullopt for anything that is no reply of the controller's shape.
std::optional<Reply> ParseReply(std::string_view text);

/// Six hex digits, low byte first (0x3C2B1A -> "1A2B3C").
std::string EncodeNumber(std::uint32_t value);
/// Two, four or six hex digits, low byte first; nullopt for anything else.
std::optional<std::uint32_t> DecodeNumber(std::string_view digits);
/// A step count as the controller carries it (offset 0x800000), and back.
std::string EncodePosition(std::int32_t steps);
std::optional<std::int32_t> DecodePosition(std::string_view digits);

/// The version reply (`:e`): firmware and the mount's code.
struct Version {
    int major = 0;
    int minor = 0;
    int mountCode = 0;
};
std::optional<Version> ParseVersion(std::string_view digits);
/// Mount codes from 0x80 on are alt-azimuth mounts (AZ-GTi, Merlin...).
inline bool IsAltAzMountCode(int code) {
    return code >= 0x80;
}

/// The status reply (`:f`): three hex digits.
struct Status {
    bool running = false;
    bool initialised = false;
    bool speedMode = false;  // false: a goto
    bool reverse = false;
    bool fast = false;
};
std::optional<Status> ParseStatus(std::string_view digits);

/// `:G`'s data: the motion mode and direction.
enum class Motion { kFastGoto = 0, kSlowSpeed = 1, kSlowGoto = 2, kFastSpeed = 3 };
std::string MotionData(Motion motion, bool reverse);

}  // namespace velno::skywatcher
