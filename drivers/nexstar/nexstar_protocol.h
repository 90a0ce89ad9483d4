// The NexStar hand-controller protocol as pure functions: the fraction-of-a-
// turn angle encoding, the command texts, the binary time and location
// records, and the replies. Nothing here touches the serial line.
//
// Angles go in and come out in degrees (right ascension too: hours x 15).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velno::nexstar {

/// The hand controller's firmware version, from the "V" command.
struct Version {
    int major = 0;
    int minor = 0;
    bool AtLeast(int wantedMajor, int wantedMinor) const {
        return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
    }
};

/// Versions from which the hand controller knows a command.
constexpr Version kPreciseRaDecVersion{1, 6};  // "e", "r"
constexpr Version kPreciseAltAzVersion{2, 2};  // "z"
constexpr Version kSiteAndTimeVersion{2, 3};   // "W", "H"
constexpr Version kSyncVersion{4, 10};         // "s", "S"
/// Parking takes "b" (2.2) with "t" and "w" (2.3).
constexpr Version kParkVersion{2, 3};

/// Tracking modes of "t" and "T".
constexpr int kTrackingOff = 0;
constexpr int kTrackingEqNorth = 2;
constexpr int kTrackingEqSouth = 3;

/// An angle as the fraction of a full turn, 32 bits ("precise") or 16 bits.
/// Negative angles wrap (-12.3456 deg -> 347.6544 deg); the fraction is
/// truncated, as hand controllers and their clients do.
std::uint32_t TurnFraction32(double degrees);
std::uint16_t TurnFraction16(double degrees);
double DegreesOfFraction32(std::uint32_t fraction);
double DegreesOfFraction16(std::uint16_t fraction);

/// `letter` followed by two precise values: "r3AAAAAAA,F7388D56".
std::string PrecisePairCommand(char letter, double firstDegrees, double secondDegrees);
/// `letter` followed by two 16-bit values: "R3AAA,F738".
std::string PairCommand(char letter, double firstDegrees, double secondDegrees);

/// Two angles, each in [0, 360), from "XXXXXXXX,XXXXXXXX#" or "XXXX,XXXX#"
/// (hex digits of either case).
struct AnglePair {
    double first = 0.0;
    double second = 0.0;
};
std::optional<AnglePair> ParsePairReply(std::string_view reply);

/// A position from the two axis angles of an "e"/"E" reply: declinations
/// past a pole (90..270 degrees on the axis) fold back, turning RA by 12 h.
struct Equatorial {
    double raDegrees = 0.0;   // [0, 360)
    double decDegrees = 0.0;  // [-90, 90]
};
Equatorial EquatorialFromAxes(double raTurnDegrees, double decTurnDegrees);
/// An altitude from its axis angle: above 180 degrees reads as negative.
double SignedAngle(double turnDegrees);

/// The 8 bytes of "W": latitude degrees, minutes, seconds, 0 north / 1 south,
/// longitude degrees, minutes, seconds, 0 east / 1 west. Rounded to the
/// nearest second; a latitude just north of the equator stays north.
std::array<std::uint8_t, 8> LocationRecord(double latitudeDegrees, double eastLongitudeDegrees);

/// The 8 bytes of "H": local hour, minute, second, month, day, year - 2000,
/// zone in whole hours east of UTC as a signed byte, daylight saving 0.
/// The zone is the offset rounded to the nearest hour, and the local time is
/// UTC plus that zone, so the hand controller's UTC is exact even for a zone
/// such as UTC+5:30 that the record cannot carry.
std::array<std::uint8_t, 8> TimeRecord(std::int64_t unixSecondsUtc, int offsetMinutesEast);

/// "W" or "H" followed by its record, as the bytes that go on the line.
std::string RecordCommand(char letter, const std::array<std::uint8_t, 8>& record);

/// The version from a "V" reply: two binary bytes and '#' (Celestron), or
/// six hex digits and '#' (SkyWatcher's form: major, minor, patch).
std::optional<Version> ParseVersionReply(std::string_view reply);
/// A one-flag reply ("L": '0'/'1' then '#'; "J": 0x00/0x01 then '#').
std::optional<bool> ParseFlagReply(std::string_view reply);
/// The tracking mode from a "t" reply: a byte 0..3 and '#' (0 off, 1 alt-az,
/// 2 EQ north, 3 EQ south; SkyWatcher's 3 is EQ with PEC).
std::optional<int> ParseTrackingModeReply(std::string_view reply);
/// The site in degrees, latitude north positive and longitude EAST
/// positive, from a "w" reply: the eight bytes of a location record (as
/// LocationRecord writes them) and '#'. A record with a field out of its
/// range is refused.
struct Site {
    double latitude;
    double eastLongitude;
};
std::optional<Site> ParseLocationReply(std::string_view reply);
/// The latitude of ParseLocationReply.
std::optional<double> ParseLocationLatitude(std::string_view reply);

/// The hand controller's clock from an "h" reply: the eight bytes of a time
/// record (local time, the zone as whole hours east and daylight saving 1/0)
/// and '#'. The zone includes daylight saving. A record with a field out of
/// its range (or a day the month does not have) is refused.
struct HandsetClock {
    std::int64_t unixSecondsUtc;
    int offsetMinutesEast;
};
std::optional<HandsetClock> ParseTimeReply(std::string_view reply);

}  // namespace velno::nexstar
