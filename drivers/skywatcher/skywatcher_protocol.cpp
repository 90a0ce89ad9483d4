// The motor controller's bytes.
#include "skywatcher/skywatcher_protocol.h"

#include <cctype>

namespace velno::skywatcher {
namespace {

constexpr std::int32_t kPositionOffset = 0x800000;
constexpr std::uint32_t kTwentyFourBits = 0xFFFFFF;

int HexValue(char c) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
        return -1;
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower <= '9' ? lower - '0' : lower - 'a' + 10;
}

char HexDigit(std::uint32_t value) {
    return "0123456789ABCDEF"[value & 0xF];
}

}  // namespace

std::string CommandText(char letter, Axis axis, std::string_view data) {
    return std::string{':', letter, static_cast<char>('0' + static_cast<int>(axis))} +
           std::string(data) + "\r";
}

std::optional<Reply> ParseReply(std::string_view text) {
    if (text.size() < 2 || text.back() != '\r') {
        return std::nullopt;
    }
    const std::string_view body = text.substr(1, text.size() - 2);
    Reply reply;
    if (text[0] == '=') {
        for (const char c : body) {
            if (HexValue(c) < 0) {
                return std::nullopt;
            }
        }
        reply.ok = true;
        reply.data = std::string(body);
        return reply;
    }
    if (text[0] == '!' && body.size() == 1 && HexValue(body[0]) >= 0 && body[0] <= '9') {
        reply.error = body[0] - '0';
        return reply;
    }
    return std::nullopt;
}

std::string EncodeNumber(std::uint32_t value) {
    std::string digits;
    for (int byte = 0; byte < 3; ++byte) {
        const std::uint32_t part = value >> (8 * byte);
        digits += HexDigit(part >> 4);
        digits += HexDigit(part);
    }
    return digits;
}

std::optional<std::uint32_t> DecodeNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 6 || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexValue(digits[i]);
        const int low = HexValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        value |= static_cast<std::uint32_t>(high * 16 + low) << (4 * i);
    }
    return value;
}

std::string EncodePosition(std::int32_t steps) {
    return EncodeNumber(static_cast<std::uint32_t>(steps + kPositionOffset) & kTwentyFourBits);
}

std::optional<std::int32_t> DecodePosition(std::string_view digits) {
    if (digits.size() != 6) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> value = DecodeNumber(digits);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value) - kPositionOffset;
}

// The digits read as the controller sends them: major, minor, mount code
// (INDI and the published command set agree on this order).
std::optional<Version> ParseVersion(std::string_view digits) {
    if (digits.size() != 6) {
        return std::nullopt;
    }
    const auto major = DecodeNumber(digits.substr(0, 2));
    const auto minor = DecodeNumber(digits.substr(2, 2));
    const auto code = DecodeNumber(digits.substr(4, 2));
    if (!major || !minor || !code) {
        return std::nullopt;
    }
    return Version{static_cast<int>(*major), static_cast<int>(*minor), static_cast<int>(*code)};
}

std::optional<Status> ParseStatus(std::string_view digits) {
    if (digits.size() != 3) {
        return std::nullopt;
    }
    const int mode = HexValue(digits[0]);
    const int motion = HexValue(digits[1]);
    const int init = HexValue(digits[2]);
    if (mode < 0 || motion < 0 || init < 0) {
        return std::nullopt;
    }
    Status status;
    status.speedMode = (mode & 1) != 0;
    status.reverse = (mode & 2) != 0;
    status.fast = (mode & 4) != 0;
    status.running = (motion & 1) != 0;
    status.initialised = (init & 1) != 0;
    return status;
}

std::string MotionData(Motion motion, bool reverse) {
    return {static_cast<char>('0' + static_cast<int>(motion)), reverse ? '1' : '0'};
}

}  // namespace velno::skywatcher
