/*
 * Turns angles, sites and clock times into command bytes, and replies back into values. Angles
 * travel as hex fractions of a turn, sites and times as eight-byte binary records whose writer and
 * reader must agree on the layout. The reply parsers check the length and the closing '#' and
 * return an empty optional for anything that does not fit, which lets NexStarMount stop trusting
 * the line. No state is kept between calls, so they may come in any order.
 */
#include "nexstar/nexstar_protocol.h"

#include <cmath>
#include <cstdio>

#include "base/angles.h"
#include "base/civil_time.h"

namespace velno::nexstar {
namespace {

// Powers of two are exact in a double, and so is every 32-bit fraction, so scaling by them adds no
// rounding error.
constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTwoTo16 = 65536.0;

// Eight digits at most keep the value within 32 bits. Signs, spaces and prefixes are refused,
// which a library conversion might let through. "1F" gives 1 * 16 + 15 = 31.
std::optional<std::uint32_t> ParseHex(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

/// Degrees, minutes, seconds of |degrees| rounded to the second.
struct Dms {
    int degrees;
    int minutes;
    int seconds;
    // Set when the angle rounds to nothing, so that LocationRecord writes no south or west flag
    // beside 0 degrees 0 minutes 0 seconds.
    bool zero;
};

Dms SplitToSeconds(double degrees) {
    // Rounding the total before splitting it lets the carry run through: 59.9999 degrees is
    // 215999.64 seconds, rounded to 216000, which gives 60 0 0 and not 59 59 60.
    const long total = std::lround(std::fabs(degrees) * 3600.0);
    return {static_cast<int>(total / 3600), static_cast<int>(total / 60 % 60),
            static_cast<int>(total % 60), total == 0};
}

}  // namespace

std::uint32_t TurnFraction32(double degrees) {
    const double fraction = std::floor(velno::WrapDegrees360(degrees) / 360.0 * kTwoTo32);
    // The 64-bit step has room for 4294967296, should the quotient round up to a full turn, and
    // the mask makes that 0. A direct conversion to 32 bits would be undefined there. 90 degrees
    // gives 0x40000000.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(fraction) & 0xFFFFFFFFu);
}

// One step is about 20 arc seconds, against 0.0003 for the 32-bit form. 90 degrees gives 0x4000.
std::uint16_t TurnFraction16(double degrees) {
    const double fraction = std::floor(velno::WrapDegrees360(degrees) / 360.0 * kTwoTo16);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(fraction) & 0xFFFFu);
}

// The double divisor keeps this from being an integer division. As encoding truncates, an angle
// sent and read back can come out up to one step low.
double DegreesOfFraction32(std::uint32_t fraction) {
    return fraction / kTwoTo32 * 360.0;
}

double DegreesOfFraction16(std::uint16_t fraction) {
    return fraction / kTwoTo16 * 360.0;
}

std::string PrecisePairCommand(char letter, double firstDegrees, double secondDegrees) {
    // The text takes 18 characters and the terminator: a letter, two groups of eight digits and a
    // comma.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%c%08X,%08X", letter,
                  static_cast<unsigned>(TurnFraction32(firstDegrees)),
                  static_cast<unsigned>(TurnFraction32(secondDegrees)));
    return buffer;
}

std::string PairCommand(char letter, double firstDegrees, double secondDegrees) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%04X,%04X", letter,
                  static_cast<unsigned>(TurnFraction16(firstDegrees)),
                  static_cast<unsigned>(TurnFraction16(secondDegrees)));
    return buffer;
}

std::optional<AnglePair> ParsePairReply(std::string_view reply) {
    if (reply.empty() || reply.back() != '#') {
        return std::nullopt;
    }
    reply.remove_suffix(1);
    const std::size_t comma = reply.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view first = reply.substr(0, comma);
    const std::string_view second = reply.substr(comma + 1);
    // The width decides the scale, so only four or eight digits on both sides will do. ParseHex
    // alone would accept a shortened group and yield a wrong angle.
    if (first.size() != second.size() || (first.size() != 8 && first.size() != 4)) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> a = ParseHex(first);
    const std::optional<std::uint32_t> b = ParseHex(second);
    if (!a || !b) {
        return std::nullopt;
    }
    if (first.size() == 8) {
        return AnglePair{DegreesOfFraction32(*a), DegreesOfFraction32(*b)};
    }
    // Four hex digits are at most 0xFFFF, so the narrowing loses nothing.
    return AnglePair{DegreesOfFraction16(static_cast<std::uint16_t>(*a)),
                     DegreesOfFraction16(static_cast<std::uint16_t>(*b))};
}

double SignedAngle(double turnDegrees) {
    return velno::WrapDegrees180(turnDegrees);
}

Equatorial EquatorialFromAxes(double raTurnDegrees, double decTurnDegrees) {
    double dec = SignedAngle(decTurnDegrees);
    double ra = raTurnDegrees;
    // Exactly 90 or -90 is left alone. An axis at 100 degrees with RA 200 becomes declination 80
    // and RA 380, wrapped to 20. An axis at 260 reads as -100 and becomes -80.
    if (dec > 90.0 || dec < -90.0) {
        // Past the pole: the same point of the sky is at 180 - dec, 12 h round.
        dec = (dec > 0.0 ? 180.0 : -180.0) - dec;
        ra += 180.0;
    }
    return {velno::WrapDegrees360(ra), dec};
}

std::array<std::uint8_t, 8> LocationRecord(double latitudeDegrees, double eastLongitudeDegrees) {
    // The sign is dropped here and returns as the flag in the fourth byte. The cap at 90 keeps the
    // record within what ParseLocationReply accepts.
    const Dms latitude = SplitToSeconds(std::fmin(std::fabs(latitudeDegrees), 90.0));
    // An east longitude of 200 wraps to -160 and is written as 160 with the west flag.
    const double east = velno::WrapDegrees180(eastLongitudeDegrees);
    const Dms longitude = SplitToSeconds(east);
    return {static_cast<std::uint8_t>(latitude.degrees),
            static_cast<std::uint8_t>(latitude.minutes),
            static_cast<std::uint8_t>(latitude.seconds),
            static_cast<std::uint8_t>(latitudeDegrees < 0.0 && !latitude.zero ? 1 : 0),
            static_cast<std::uint8_t>(longitude.degrees),
            static_cast<std::uint8_t>(longitude.minutes),
            static_cast<std::uint8_t>(longitude.seconds),
            static_cast<std::uint8_t>(east < 0.0 && !longitude.zero ? 1 : 0)};
}

std::array<std::uint8_t, 8> TimeRecord(std::int64_t unixSecondsUtc, int offsetMinutesEast) {
    // Halves round away from zero: 330 minutes gives 6 hours and -330 gives -6. The zone is added
    // before the split into fields, so the date rolls over with the hour.
    const int zoneHours = static_cast<int>(std::lround(offsetMinutesEast / 60.0));
    const velno::CivilTime local = velno::CivilTimeAt(unixSecondsUtc + zoneHours * 3600LL);
    return {static_cast<std::uint8_t>(local.hour),
            static_cast<std::uint8_t>(local.minute),
            static_cast<std::uint8_t>(local.second),
            static_cast<std::uint8_t>(local.month),
            static_cast<std::uint8_t>(local.day),
            static_cast<std::uint8_t>(((local.year - 2000) % 256 + 256) % 256),
            static_cast<std::uint8_t>(zoneHours & 0xFF),
            0};
}

std::string RecordCommand(char letter, const std::array<std::uint8_t, 8>& record) {
    // The record may hold zero bytes, so the command must be sent by its size and not as a
    // terminated string.
    std::string command(1, letter);
    for (std::uint8_t byte : record) {
        command.push_back(static_cast<char>(byte));
    }
    return command;
}

std::optional<Version> ParseVersionReply(std::string_view reply) {
    if (reply.size() == 3 && reply[2] == '#') {
        // Unsigned bytes keep values above 127 from turning negative. The '#' is tested by
        // position because a binary byte may have the same value.
        return Version{static_cast<unsigned char>(reply[0]), static_cast<unsigned char>(reply[1])};
    }
    if (reply.size() == 7 && reply[6] == '#') {
        const std::optional<std::uint32_t> major = ParseHex(reply.substr(0, 2));
        const std::optional<std::uint32_t> minor = ParseHex(reply.substr(2, 2));
        const std::optional<std::uint32_t> patch = ParseHex(reply.substr(4, 2));
        // The patch digits must be valid hex although they are dropped. "040A00#" is version 4.10.
        if (major && minor && patch) {
            return Version{static_cast<int>(*major), static_cast<int>(*minor)};
        }
    }
    return std::nullopt;
}

std::optional<bool> ParseFlagReply(std::string_view reply) {
    if (reply.size() != 2 || reply[1] != '#') {
        return std::nullopt;
    }
    switch (reply[0]) {
        case '0':
        case '\0':
            return false;
        case '1':
        case '\1':
            return true;
        default:
            return std::nullopt;
    }
}

std::optional<int> ParseTrackingModeReply(std::string_view reply) {
    // A byte above 127 fails whether char is signed or not: it is either below 0 or above 3.
    if (reply.size() != 2 || reply[1] != '#' || reply[0] < kTrackingOff ||
        reply[0] > kTrackingEqSouth) {
        return std::nullopt;
    }
    return reply[0];
}

std::optional<Site> ParseLocationReply(std::string_view reply) {
    if (reply.size() != 9 || reply[8] != '#') {
        return std::nullopt;
    }
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(reply[at]); };
    const bool inRange = byte(0) <= 90 && byte(1) < 60 && byte(2) < 60 && byte(3) <= 1 &&
                         byte(4) <= 180 && byte(5) < 60 && byte(6) < 60 && byte(7) <= 1;
    const double latitude = byte(0) + byte(1) / 60.0 + byte(2) / 3600.0;
    const double longitude = byte(4) + byte(5) / 60.0 + byte(6) / 3600.0;
    // The field checks alone would pass 90 degrees 0 minutes 1 second, so the sums are limited
    // too.
    if (!inRange || latitude > 90.0 || longitude > 180.0) {
        return std::nullopt;
    }
    return Site{byte(3) == 1 ? -latitude : latitude,
                velno::WrapDegrees180(byte(7) == 1 ? -longitude : longitude)};
}

std::optional<double> ParseLocationLatitude(std::string_view reply) {
    const std::optional<Site> site = ParseLocationReply(reply);
    return site ? std::optional<double>(site->latitude) : std::nullopt;
}

std::optional<HandsetClock> ParseTimeReply(std::string_view reply) {
    if (reply.size() != 9 || reply[8] != '#') {
        return std::nullopt;
    }
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(reply[at]); };
    velno::CivilTime local;
    local.hour = byte(0);
    local.minute = byte(1);
    local.second = byte(2);
    local.month = byte(3);
    local.day = byte(4);
    local.year = 2000 + byte(5);
    const int zoneHours = static_cast<signed char>(byte(6));
    // Daylight saving adds an hour: zone -5 with the flag set is -240 minutes, and 12:00 local is
    // then 16:00 UTC.
    const int offset = (zoneHours + byte(7)) * 60;
    const bool valid = local.hour < 24 && local.minute < 60 && local.second < 60 &&
                       local.month >= 1 && local.month <= 12 && local.day >= 1 && byte(7) <= 1 &&
                       velno::CivilTimeAt(velno::UnixSecondsOf(local)) == local &&
                       velno::IsPlausibleUtcOffset(offset);
    if (!valid) {
        return std::nullopt;
    }
    return HandsetClock{velno::UnixSecondsOf(local) - offset * 60LL, offset};
}

}  // namespace velno::nexstar
