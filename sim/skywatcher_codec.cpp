// Sky-Watcher motor-controller frames and numbers.
#include "sim/skywatcher_codec.h"

#include <cctype>

namespace velno::sim::skywatcher {
namespace {

// Turns raw line bytes into checked commands and builds the replies. Framer::Feed cuts the stream
// into frames, ParseFrame turns one frame into a Command or an Error, and Ok or Failure wraps the
// answer. Only Framer keeps state between calls. Numbers go low byte first, and positions are also
// shifted by kPositionOffset.
constexpr char kHexDigits[] = "0123456789ABCDEF";
// A frame longer than this is no command the controller knows: it answers
// the length error instead of holding bytes without end.
constexpr size_t kLongestFrame = 16;

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int HexValue(char c) {
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower <= '9' ? lower - '0' : lower - 'a' + 10;
}

Parsed Refused(Error error) {
    Parsed parsed;
    parsed.error = error;
    return parsed;
}

}  // namespace

// The open frame survives between calls, so it may arrive in pieces: ":e" gives nothing, then
// "1\r" gives "e1".
std::vector<std::string> Framer::Feed(std::string_view bytes) {
    std::vector<std::string> frames;
    for (const char byte : bytes) {
        if (byte == ':') {
            pending_.clear();
            inFrame_ = true;
        } else if (!inFrame_) {
            continue;
        } else if (byte == '\r') {
            frames.push_back(pending_);
            pending_.clear();
            inFrame_ = false;
        } else if (pending_.size() <= kLongestFrame) {
            // At most 17 bytes are kept and the rest dropped until CR. The longest valid frame has
            // 8, so a cut one cannot pass ParseFrame.
            pending_.push_back(byte);
        }
    }
    return frames;
}

std::optional<size_t> DataLength(char letter) {
    switch (letter) {
        case 'e':
        case 'a':
        case 'b':
        case 'g':
        case 's':
        case 'f':
        case 'j':
        case 'F':
        case 'J':
        case 'K':
        case 'L':
            return 0;
        case 'P':
        case 'O':
            return 1;
        case 'G':
        case 'V':
            return 2;
        case 'S':
        case 'H':
        case 'M':
        case 'I':
        case 'E':
            return 6;
        default:
            return std::nullopt;
    }
}

Parsed ParseFrame(std::string_view frame) {
    if (frame.empty()) {
        return Refused(Error::kCommandLength);
    }
    // The letter is checked before the size, so an unknown letter gets !0 at whatever length.
    const std::optional<size_t> length = DataLength(frame[0]);
    if (!length) {
        return Refused(Error::kUnknownCommand);
    }
    // Also guarantees that frame[1] exists. "G130" passes as 2 + 2 characters.
    if (frame.size() != 2 + *length) {
        return Refused(Error::kCommandLength);
    }
    const char axis = frame[1];
    if (axis != '1' && axis != '2' && axis != '3') {
        return Refused(Error::kInvalidCharacter);
    }
    const std::string_view data = frame.substr(2);
    for (const char c : data) {
        if (!IsHexDigit(c)) {
            return Refused(Error::kInvalidCharacter);
        }
    }
    Parsed parsed;
    parsed.command = Command{frame[0], axis, std::string(data)};
    return parsed;
}

std::string Ok(std::string_view data) {
    return "=" + std::string(data) + "\r";
}

std::string Failure(Error error) {
    return std::string("!") + static_cast<char>('0' + static_cast<int>(error)) + "\r";
}

std::string EncodeNumber8(std::uint32_t value) {
    return {kHexDigits[(value >> 4) & 0xF], kHexDigits[value & 0xF]};
}

// EncodeNumber8 keeps only the low eight bits, so the shifted values need no mask: 9024000 is
// 0x89B200 and becomes "00B289".
std::string EncodeNumber24(std::uint32_t value) {
    return EncodeNumber8(value) + EncodeNumber8(value >> 8) + EncodeNumber8(value >> 16);
}

std::optional<std::uint32_t> DecodeNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 6 || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (!IsHexDigit(digits[i]) || !IsHexDigit(digits[i + 1])) {
            return std::nullopt;
        }
        const auto byte =
            static_cast<std::uint32_t>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1]));
        // i counts digits, two to a byte, so 4 * i shifts by 0, 8 and 16 bits.
        value |= byte << (4 * i);
    }
    return value;
}

std::string EncodePosition(std::int32_t steps) {
    // The mask wraps the sum to 24 bits. Step -1 becomes 0x7FFFFF, sent as "FFFF7F".
    return EncodeNumber24(static_cast<std::uint32_t>(steps + kPositionOffset) & 0xFFFFFF);
}

std::optional<std::int32_t> DecodePosition(std::string_view digits) {
    // DecodeNumber also takes 2 or 4 digits, which would give a wrong position here.
    if (digits.size() != 6) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> value = DecodeNumber(digits);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value) - kPositionOffset;
}

}  // namespace velno::sim::skywatcher
